# The Windows packages, `cpack` in a Windows build, each one folder
# lab6-VERSION-win64 (unzipped side by side, they fill the same folder):
# - lab6-VERSION-win64.zip: lab6.exe, stripped, the readme for Windows users,
#   the licence and the manual for Windows (lab6.txt), all texts with a
#   byte order mark and CR LF line ends;
# - lab6-VERSION-win64-debug.zip: lab6.exe.debug, the debugging information
#   taken out of lab6.exe, which names it in its .gnu_debuglink section, so
#   that addr2line -e lab6.exe finds it beside lab6.exe and names the line of
#   a run-time error report.
# A build without debugging information, or without objcopy (a compiler that
# is not MinGW's), gives the first zip only, with lab6.exe as it is linked.
set(windows_package ${CMAKE_CURRENT_BINARY_DIR}/windows-package)
set(windows_texts)
function(windows_text name input)
  add_custom_command(
    OUTPUT ${windows_package}/${name}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${windows_package}/${name} -DVERSION=${PROJECT_VERSION}
            -P ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
    VERBATIM)
  set(windows_texts ${windows_texts} ${windows_package}/${name} PARENT_SCOPE)
endfunction()

windows_text(README.txt ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt)
windows_text(LICENSE.txt ${PROJECT_SOURCE_DIR}/LICENSE)
windows_text(lab6.txt ${PROJECT_SOURCE_DIR}/packaging/windows/lab6.txt)
add_custom_target(windows_texts ALL DEPENDS ${windows_texts})
install(FILES ${windows_texts} DESTINATION . COMPONENT program)

string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
if(MINGW AND CMAKE_OBJCOPY AND " ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}} " MATCHES " -g[0-9]* ")
  add_custom_command(
    OUTPUT ${windows_package}/lab6.exe ${windows_package}/lab6.exe.debug
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:lab6> lab6.exe.debug
    # The link names the file and holds its CRC: the debug file comes first.
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=lab6.exe.debug $<TARGET_FILE:lab6> lab6.exe
    DEPENDS lab6
    WORKING_DIRECTORY ${windows_package}
    VERBATIM)
  add_custom_target(windows_stripped ALL DEPENDS ${windows_package}/lab6.exe ${windows_package}/lab6.exe.debug)
  install(PROGRAMS ${windows_package}/lab6.exe DESTINATION . COMPONENT program)
  install(FILES ${windows_package}/lab6.exe.debug DESTINATION . COMPONENT debug)
  set(CPACK_COMPONENTS_ALL program debug)
else()
  install(TARGETS lab6 RUNTIME DESTINATION . COMPONENT program)
  set(CPACK_COMPONENTS_ALL program)
endif()

set(CPACK_PACKAGE_NAME lab6)
set(CPACK_PACKAGE_VENDOR "lab6 developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen Russian console program: laboratory work 6, variant 13")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_PROGRAM_FILE_NAME lab6-${PROJECT_VERSION}-win64)
set(CPACK_ARCHIVE_DEBUG_FILE_NAME lab6-${PROJECT_VERSION}-win64-debug)
include(CPack)
