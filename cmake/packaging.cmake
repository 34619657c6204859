# What an install puts beside the programs (manual pages, copyright, changelog), and the Debian
# package that `cpack -G DEB` makes from a build directory: brixsel_<version>_<arch>.deb,
# installing into /usr, with its library dependencies found by dpkg-shlibdeps (package dpkg-dev).
# The package's files are those of `cmake --install`, laid out as Debian policy asks.

set(CPACK_PACKAGE_CONTACT "brixsel maintainers <maintainers@brixsel.invalid>")

# Manual pages and the changelog are installed compressed, as gzip -9n makes them (no name or
# time inside, so the same sources give the same bytes). Without gzip (a Windows host) the
# pages are installed as they are.
find_program(BRIXSEL_GZIP gzip)
set(compressed_dir ${CMAKE_BINARY_DIR}/compressed)
set(compressed_files)
function(brixsel_compressed source destination)
  get_filename_component(name ${source} NAME)
  if(NOT BRIXSEL_GZIP)
    install(FILES ${source} DESTINATION ${destination})
    return()
  endif()
  set(output ${compressed_dir}/${destination}/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${compressed_dir}/${destination}/${name}
    COMMAND ${BRIXSEL_GZIP} -9nf ${compressed_dir}/${destination}/${name}
    DEPENDS ${source} VERBATIM)
  install(FILES ${output} DESTINATION ${destination})
  set(compressed_files ${compressed_files} ${output} PARENT_SCOPE)
endfunction()

brixsel_compressed(${CMAKE_SOURCE_DIR}/man/brixsel.1 ${CMAKE_INSTALL_MANDIR}/man1)
brixsel_compressed(${CMAKE_SOURCE_DIR}/man/brixcmd.1 ${CMAKE_INSTALL_MANDIR}/man1)
brixsel_compressed(${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_INSTALL_DOCDIR})
# The unattended set-ups (cron, systemd), where Debian keeps a package's examples.
install(FILES ${CMAKE_SOURCE_DIR}/contrib/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/contrib/cron ${CMAKE_SOURCE_DIR}/contrib/systemd
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
add_custom_target(brixsel_compressed_files ALL DEPENDS ${compressed_files})

# The copyright file in Debian's machine-readable form, its licence text taken from LICENSE so
# that the two never differ: the permission notice, each line indented, blank lines as " .".
file(READ ${CMAKE_SOURCE_DIR}/LICENSE license)
string(REGEX REPLACE "^.*Copyright[^\n]*\n\n" "" license "${license}")
string(REGEX REPLACE "\n$" "" license "${license}")
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " license "${license}")
set(BRIXSEL_LICENSE_BODY " ${license}")
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brixsel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "brixsel maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "gives a packet file the next numbered extension")
# Lines of at most 79 characters: the control file indents each by one blank.
set(CPACK_PACKAGE_DESCRIPTION
    "brixsel renames the packet file u<id> in a packet directory to u<id>.<nnn>\n"
    "and advances the three-digit counter kept in ftp.ext, wrapping from 999 to\n"
    "000, as the DOS utility of its kind did. It maps DOS drive letters onto\n"
    "directories, draws on the terminal as on a PC text screen, and brings its\n"
    "own DOS-style command interpreter, brixcmd.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The architecture of the programs inside, which for a cross build is not the build machine's
# that cpack would ask for: Debian's name for the compiler's target (aarch64-linux-gnu: arm64).
if(CMAKE_CXX_LIBRARY_ARCHITECTURE)
  find_program(BRIXSEL_DPKG_ARCHITECTURE dpkg-architecture)
  if(BRIXSEL_DPKG_ARCHITECTURE)
    execute_process(
      COMMAND ${BRIXSEL_DPKG_ARCHITECTURE} -t ${CMAKE_CXX_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
      OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
  endif()
endif()
if(CMAKE_CROSSCOMPILING AND NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  message(WARNING "No Debian architecture known for ${CMAKE_CXX_LIBRARY_ARCHITECTURE}: set "
                  "CPACK_DEBIAN_PACKAGE_ARCHITECTURE, or the package is labelled the build "
                  "machine's")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Directories made by cpack are 0755 and the files 0644 or 0755, as policy asks, whatever the
# umask of the one who builds the package.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
