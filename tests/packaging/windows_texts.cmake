# The Windows zip's texts as a Windows user opens them:
#   cmake -DFOLDER=build/windows-package -DVERSION=1.0.0 -P windows_texts.cmake
# Each of README.txt, LICENSE.txt and lab6.txt begins with a UTF-8 byte order
# mark and ends every line with CR LF, and no @NAME@ is left unfilled. The
# manual, lab6.txt, is the Windows one: it tells what a console user needs
# and nothing of Unix signals or terminals.
set(failures "")
string(ASCII 239 187 191 byte_order_mark)

foreach(name README.txt LICENSE.txt lab6.txt)
  set(file ${FOLDER}/${name})
  if(NOT EXISTS ${file})
    string(APPEND failures "\n${name}: not made")
    continue()
  endif()
  file(READ ${file} bytes HEX LIMIT 3)
  if(NOT bytes STREQUAL "efbbbf")
    string(APPEND failures "\n${name}: no byte order mark (it begins ${bytes})")
  endif()
  # Every line feed comes after a carriage return, and every carriage return
  # before a line feed; the text ends with a line end. Read as bytes (a text
  # read drops carriage returns), one " xx" each.
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "(..)" " \\1" bytes "${hex}")
  string(REPLACE " 0d 0a" "" bare "${bytes}")
  string(FIND "${bare}" " 0a" lone_line_feed)
  string(FIND "${bare}" " 0d" lone_carriage_return)
  if(NOT lone_line_feed EQUAL -1 OR NOT lone_carriage_return EQUAL -1)
    string(APPEND failures "\n${name}: a line end that is not CR LF")
  endif()
  file(READ ${file} text)
  if(NOT bytes MATCHES " 0d 0a$")
    string(APPEND failures "\n${name}: the last line has no line end")
  endif()
  if(text MATCHES "@[A-Z_]+@")
    string(APPEND failures "\n${name}: ${CMAKE_MATCH_0} left unfilled")
  endif()
endforeach()

if(EXISTS ${FOLDER}/lab6.txt)
  file(READ ${FOLDER}/lab6.txt manual)
  # What the manual must tell.
  set(told
      "Ctrl+Break"
      "Command Prompt"
      "console window"
      "without a Break or Pause key"
      "On-Screen Keyboard"
      "Closing the console window"
      "%ERRORLEVEL%"
      "$LASTEXITCODE"
      "255   Ctrl+Break, a closed window"
      "Runtime error 005 at 0040:1A2B."
      "lab6-${VERSION}-win64-debug.zip"
      "addr2line -f -C -e lab6.exe 0x00401A2B"
      "ФУНКЦИЯ at start")
  foreach(phrase IN LISTS told)
    string(FIND "${manual}" "${phrase}" at)
    if(at EQUAL -1)
      string(APPEND failures "\nlab6.txt: does not say \"${phrase}\"")
    endif()
  endforeach()
  # What belongs to the Unix manual page, not to this one: signals, the
  # terminal and its settings, the shell's job control, manual page
  # references. Windows Terminal is the one terminal it names.
  string(TOLOWER "${manual}" lowered)
  string(REGEX REPLACE "[ \t\n]+" " " lowered "${lowered}")
  string(REPLACE "windows terminal" "" lowered "${lowered}")
  set(unix
      "sig"
      "terminal"
      "stty"
      "termios"
      "xterm"
      "tmux"
      "/dev/"
      "ctrl-\\"
      "suspend"
      " fg"
      "man lab6"
      "(1)"
      "dpkg")
  foreach(word IN LISTS unix)
    string(FIND "${lowered}" "${word}" at)
    if(NOT at EQUAL -1)
      string(SUBSTRING "${lowered}" ${at} 40 context)
      string(APPEND failures "\nlab6.txt: says \"${word}\" (at \"${context}\")")
    endif()
  endforeach()
endif()

if(failures)
  message(FATAL_ERROR "The Windows texts in ${FOLDER}:${failures}")
endif()
message(STATUS "README.txt, LICENSE.txt and lab6.txt: byte order mark, CR LF line ends; lab6.txt is the Windows manual")
