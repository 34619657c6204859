# The zip that `cpack` makes from a Windows build directory, brixsel-<version>-win64.zip: one
# folder with the programs, z\command.com, the launcher brixsel.cmd, README.txt and LICENSE.txt
# beside them, the topic pages in docs\, and in doc\ the manual pages as plain text with Windows line ends. The pages are
# typeset by groff on the build machine when it has it (a cross build on Debian does), and
# shipped as their source otherwise.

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
# The README and the licence beside the programs, where a Windows user looks first, and the
# launcher (brixsel.cmd runs the program beside it in the folder it is started in): text files
# with Windows line ends, as Notepad and cmd want them.
foreach(document README.md:README.txt LICENSE:LICENSE.txt packaging/windows/brixsel.cmd:brixsel.cmd)
  string(REPLACE ":" ";" names ${document})
  list(GET names 0 source)
  list(GET names 1 shipped)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${source})
  file(READ ${CMAKE_SOURCE_DIR}/${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${windows_doc}/${shipped} "${text}")
  install(FILES ${windows_doc}/${shipped} DESTINATION .)
endforeach()
# The pages by topic that README.txt points to, as docs\<page>.md beside it, so that its links
# hold in the unpacked folder too.
file(GLOB topic_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
file(MAKE_DIRECTORY ${windows_doc}/docs)
foreach(page ${topic_pages})
  get_filename_component(name ${page} NAME)
  file(READ ${page} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${windows_doc}/docs/${name} "${text}")
  install(FILES ${windows_doc}/docs/${name} DESTINATION docs)
endforeach()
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
