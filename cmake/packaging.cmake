# The manual pages, and the Debian package that `cpack -G DEB` makes from a build directory:
# brixsel_<version>_<arch>.deb, installing into /usr, with its library dependencies found by
# dpkg-shlibdeps (package dpkg-dev).

install(FILES man/brixsel.1 man/brixcmd.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brixsel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "brixsel maintainers")
set(CPACK_PACKAGE_CONTACT "brixsel maintainers <maintainers@brixsel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "gives a packet file the next numbered extension")
set(CPACK_PACKAGE_DESCRIPTION
    "brixsel renames the packet file u<id> in a packet directory to u<id>.<nnn> and advances\n"
    "the three-digit counter kept in ftp.ext, wrapping from 999 to 000, as the DOS utility of\n"
    "its kind did. It maps DOS drive letters onto directories, draws on the terminal as on a\n"
    "PC text screen, and brings its own DOS-style command interpreter, brixcmd.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
