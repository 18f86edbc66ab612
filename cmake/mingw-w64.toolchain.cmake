# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX thread
# model, which std::thread and std::mutex need):
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.toolchain.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZELVO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZELVO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELVO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELVO_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZELVO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static C and C++ runtimes and winpthread, so the programs run without MinGW's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Never below -Og, whatever the build type. Under C++23 <typeinfo> defines
# type_info::operator== inline (it is constexpr there), but MinGW's
# libstdc++.a also holds a plain out-of-line copy in tinfo.o, which every
# program links (type_info's destructor and vtable live there). Without
# optimisation GCC inlines nothing and gives each object its own COMDAT copy
# of the operator, and the PE linker refuses a COMDAT beside a plain
# definition: "multiple definition of std::type_info::operator==". With the
# inliner on, the operator is folded into its callers and no copy is made.
# The build types' own -O flags come after this one and win; Debug builds
# get -Og -g, which GCC means for debugging.
set(CMAKE_CXX_FLAGS_INIT "-Og")
