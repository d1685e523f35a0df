# The DOS package, `cpack` in the DOS build: lab6-VERSION-dos.zip, its three
# files at the top with 8.3 names, as a DOS user unzips them into a folder of
# their own:
#   LAB6.COM      the program
#   README.TXT    the readme for DOS users (packaging/dos/README.txt)
#   LICENSE.TXT   the licence, without the notes on the web page's font
# The texts are code page 866 with CR LF line ends, as TYPE shows them.
# LAB6_DOS_COM names the program.
find_program(LAB6_ICONV iconv)
if(NOT LAB6_ICONV)
  message(FATAL_ERROR "The DOS package's texts are converted to code page 866 with iconv (package libc-bin)")
endif()
set(dos_package ${CMAKE_CURRENT_BINARY_DIR}/dos-package)
set(dos_texts)
# dos_text(NAME INPUT [UNTIL]): INPUT as NAME in the package, up to the line
# UNTIL if given.
function(dos_text name input)
  set(until)
  if(ARGC GREATER 2)
    set(until -DUNTIL=${ARGV2})
  endif()
  add_custom_command(
    OUTPUT ${dos_package}/${name}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${dos_package}/${name} -DICONV=${LAB6_ICONV} ${until}
            -P ${PROJECT_SOURCE_DIR}/cmake/dos_text.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/dos_text.cmake
    VERBATIM)
  set(dos_texts ${dos_texts} ${dos_package}/${name} PARENT_SCOPE)
endfunction()
dos_text(README.TXT ${PROJECT_SOURCE_DIR}/packaging/dos/README.txt)
dos_text(LICENSE.TXT ${PROJECT_SOURCE_DIR}/LICENSE ---)
add_custom_target(dos_texts ALL DEPENDS ${dos_texts})
# One component, so that nothing else the build installs (lab6.elf) goes in.
install(FILES ${dos_texts} DESTINATION . COMPONENT dos)
install(FILES ${LAB6_DOS_COM} DESTINATION . RENAME LAB6.COM COMPONENT dos)

set(CPACK_PACKAGE_NAME lab6)
set(CPACK_PACKAGE_VENDOR "lab6 developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen Russian console program: laboratory work 6, variant 13")
set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL dos)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_DOS_FILE_NAME lab6-${PROJECT_VERSION}-dos)
include(CPack)
