# The Windows package, `cpack` in a Windows build: lab6-1.0.0-win64.zip, one
# folder with lab6.exe, README.md and the manual as plain text (lab6.txt,
# made with groff where it is installed).
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)

find_program(LAB6_GROFF groff)
if(LAB6_GROFF)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/lab6.txt
    COMMAND ${CMAKE_COMMAND} -DGROFF=${LAB6_GROFF} -DMANUAL=${PROJECT_SOURCE_DIR}/doc/lab6.1
            -DTEXT=${CMAKE_CURRENT_BINARY_DIR}/lab6.txt -P ${PROJECT_SOURCE_DIR}/cmake/manual_text.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/lab6.1 ${PROJECT_SOURCE_DIR}/cmake/manual_text.cmake
    VERBATIM)
  add_custom_target(manual_text ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/lab6.txt)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/lab6.txt DESTINATION .)
else()
  message(WARNING "groff was not found: the package will not hold the manual (lab6.txt)")
endif()

set(CPACK_PACKAGE_NAME lab6)
set(CPACK_PACKAGE_VENDOR "lab6 developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen Russian console program: laboratory work 6, variant 13")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
include(CPack)
