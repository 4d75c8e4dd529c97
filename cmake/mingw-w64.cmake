# What the MinGW-w64 toolchain files beside this one share; each names its
# triplet (mingw_triplet), its processor and its compilers, then includes
# this. Every program, the tests too, links everything in (the C++ runtime,
# libgcc and the threads library of the posix flavour, which GoogleTest
# needs), so that each runs under Wine, or on a Windows machine that has no
# MinGW.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -static")
