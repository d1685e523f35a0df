# The web page's zip, `cpack` in a web build: lab6-VERSION-web.zip, one
# folder lab6-VERSION-web holding the site as the build leaves it in web/
# (the page, its modules, lab6.js, lab6.wasm and the font), ready for any
# static host; README.TXT, which says what the page is and how to serve it;
# and LICENSE.txt, which says where the font comes from.
install(DIRECTORY ${CMAKE_BINARY_DIR}/web/ DESTINATION . COMPONENT web)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/web/README.TXT DESTINATION . COMPONENT web)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT web)

set(CPACK_PACKAGE_NAME lab6)
set(CPACK_PACKAGE_VENDOR "lab6 developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen Russian console program: laboratory work 6, variant 13, in a web page")
set(CPACK_SYSTEM_NAME web)
set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL web)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_WEB_FILE_NAME lab6-${PROJECT_VERSION}-web)
include(CPack)
