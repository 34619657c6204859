# The zip that `cpack` makes from a Windows build directory, brixsel-<version>-win64.zip: one
# folder with both programs, z\command.com beside them, and in doc\ the README, the licence
# and the manual pages as plain text with Windows line ends. The pages are typeset by groff on
# the build machine when it has it (a cross build on Debian does), and shipped as their source
# otherwise.

find_program(BRIXSEL_GROFF groff)
set(windows_doc ${CMAKE_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${windows_doc})
foreach(page brixsel brixcmd)
  set(source ${CMAKE_SOURCE_DIR}/man/${page}.1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  set(text "")
  if(BRIXSEL_GROFF)
    # Plain characters only: no overstrike for bold or underline, which Notepad would show.
    execute_process(COMMAND ${BRIXSEL_GROFF} -mandoc -Tascii -P-c -P-b -P-u -P-o ${source}
                    OUTPUT_VARIABLE text RESULT_VARIABLE typeset ERROR_QUIET)
    if(NOT typeset EQUAL 0)
      set(text "")
    endif()
  endif()
  if(text STREQUAL "")
    file(READ ${source} text)
  endif()
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${windows_doc}/${page}.txt "${text}")
  install(FILES ${windows_doc}/${page}.txt DESTINATION doc)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION doc)
# The Task Scheduler set-up; its task names the folder unpacked as C:\brixsel.
install(FILES ${CMAKE_SOURCE_DIR}/contrib/windows/brixsel-task.xml
              ${CMAKE_SOURCE_DIR}/contrib/windows/brixsel-task.cmd DESTINATION contrib)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME brixsel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "brixsel maintainers")
set(CPACK_PACKAGE_FILE_NAME brixsel-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
