# Builds the program for WebAssembly with Debian's Emscripten (emscripten),
# for Node.js and the page in web/:
#   cmake -S . -B build-web --toolchain cmake/emscripten.cmake
# CMake runs the tests under Node.js. Emscripten's JavaScript tools need
# Debian's Node.js modules (acorn) on NODE_PATH, which Debian's Node.js does
# not search by itself: every compile and link is started with it set.
execute_process(COMMAND em-config EMSCRIPTEN_ROOT
                OUTPUT_VARIABLE emscripten_root OUTPUT_STRIP_TRAILING_WHITESPACE)
include(${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)
set(node_path_launcher ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_COMPILER_LAUNCHER ${node_path_launcher})
set(CMAKE_CXX_LINKER_LAUNCHER ${node_path_launcher})
set(CMAKE_C_COMPILER_LAUNCHER ${node_path_launcher})
set(CMAKE_C_LINKER_LAUNCHER ${node_path_launcher})
