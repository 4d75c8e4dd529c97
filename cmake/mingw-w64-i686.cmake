# Cross-builds the program for 32-bit Windows with Debian's MinGW-w64
# (g++-mingw-w64-i686-posix); its tests run under Wine's 32-bit half
# (wine32, with the i386 architecture added):
#   cmake -S . -B build-windows-i686 \
#     --toolchain cmake/mingw-w64-i686.cmake -DCMAKE_CROSSCOMPILING_EMULATOR=wine
# The .exe is large-address-aware: on 64-bit Windows it may use 4 GiB, not
# 2, for a long key or a large table.
set(mingw_triplet i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_EXE_LINKER_FLAGS_INIT -Wl,--large-address-aware)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
