# A UTF-8 text as Windows users' editors read it best: CR LF line ends and a
# byte order mark, so that Notepad takes it for UTF-8 whatever its default.
#   cmake -DINPUT=README.txt -DOUTPUT=out/README.txt [-DVERSION=1.0.0] -P windows_text.cmake
# With VERSION, @VERSION@ in the text becomes it.
file(READ "${INPUT}" text)
if(DEFINED VERSION)
  string(CONFIGURE "${text}" text @ONLY)
endif()
string(ASCII 239 187 191 byte_order_mark)
string(REGEX REPLACE "^${byte_order_mark}" "" text "${text}")
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${byte_order_mark}${text}")
