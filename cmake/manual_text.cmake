# The manual page as plain UTF-8 text, without overstrikes or colours:
#   cmake -DGROFF=groff -DMANUAL=doc/lab6.1 -DTEXT=lab6.txt -P manual_text.cmake
execute_process(
  COMMAND ${GROFF} -man -Tutf8 -P-cbou ${MANUAL}
  OUTPUT_FILE ${TEXT}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${TEXT})
  message(FATAL_ERROR "groff could not lay out ${MANUAL}: ${result}")
endif()
