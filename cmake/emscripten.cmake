# Emscripten: lab6 as WebAssembly for the web page (cmake --preset web).
# Debian's emscripten package by default; EMSCRIPTEN names another copy.
if(DEFINED ENV{EMSCRIPTEN})
  set(lab6_emscripten_root "$ENV{EMSCRIPTEN}")
else()
  set(lab6_emscripten_root /usr/share/emscripten)
endif()
include("${lab6_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")

# em++ optimises the module's JavaScript with acorn, which it finds through
# NODE_PATH; Debian keeps its Node modules in /usr/share/nodejs, where a Node
# from elsewhere does not look. Every compile and link is run with it, and so
# is the configure step's own.
set(lab6_node_path /usr/share/nodejs)
if(DEFINED ENV{NODE_PATH} AND NOT "$ENV{NODE_PATH}" STREQUAL "")
  string(REPLACE ":" ";" lab6_node_paths "$ENV{NODE_PATH}")
  if(NOT lab6_node_path IN_LIST lab6_node_paths)
    set(lab6_node_path "$ENV{NODE_PATH}:${lab6_node_path}")
  else()
    set(lab6_node_path "$ENV{NODE_PATH}")
  endif()
endif()
set(ENV{NODE_PATH} "${lab6_node_path}")
set(CMAKE_CXX_COMPILER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${lab6_node_path}")
set(CMAKE_CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${lab6_node_path}")
