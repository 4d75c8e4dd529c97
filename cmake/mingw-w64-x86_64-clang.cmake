# Cross-builds the program for 64-bit Windows with clang as the compiler and
# Debian's MinGW-w64 for the rest (clang, g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows-clang \
#     --toolchain cmake/mingw-w64-x86_64-clang.cmake -DCMAKE_CROSSCOMPILING_EMULATOR=wine
# Debian's clang does not find the GCC it would borrow the C++ library from
# (its folder is named "12-posix", not a version), so its headers, its
# folder and its libraries are named here, the threads library last, since
# the C++ library needs it.
set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${mingw_triplet})
set(CMAKE_CXX_COMPILER_TARGET ${mingw_triplet})
file(GLOB mingw_gcc LIST_DIRECTORIES true /usr/lib/gcc/${mingw_triplet}/*-posix)
list(GET mingw_gcc 0 mingw_gcc)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
    ${mingw_gcc}/include/c++ ${mingw_gcc}/include/c++/${mingw_triplet})
set(CMAKE_EXE_LINKER_FLAGS_INIT -L${mingw_gcc})
set(CMAKE_CXX_STANDARD_LIBRARIES "-lstdc++ -lgcc_eh -lpthread" CACHE STRING
    "What the C++ programs link, at the end")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
