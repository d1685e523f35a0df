# A UTF-8 text as a DOS user's TYPE shows it: code page 866 bytes and CR LF
# line ends.
#   cmake -DINPUT=README.txt -DOUTPUT=out/README.TXT -DICONV=/usr/bin/iconv [-DUNTIL=---] -P dos_text.cmake
# With UNTIL, the text ends before its first line that reads UNTIL, and the
# blank lines before that line are dropped too. A character that code page
# 866 lacks stops the build, naming the file.
file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
if(DEFINED UNTIL)
  string(FIND "\n${text}" "\n${UNTIL}\n" until_at)
  if(until_at LESS 0)
    message(FATAL_ERROR "${INPUT} has no line \"${UNTIL}\"")
  endif()
  string(SUBSTRING "${text}" 0 ${until_at} text)
endif()
string(REGEX REPLACE "\n+$" "" text "${text}")
string(APPEND text "\n")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}.utf8" "${text}")
execute_process(COMMAND "${ICONV}" -f UTF-8 -t CP866 "${OUTPUT}.utf8"
                OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE result ERROR_VARIABLE error)
file(REMOVE "${OUTPUT}.utf8")
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${INPUT}: not all of it is in code page 866: ${error}")
endif()
