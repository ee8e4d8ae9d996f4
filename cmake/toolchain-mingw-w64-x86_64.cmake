# Cross-compiling for Windows x86-64 on Debian with mingw-w64 (posix threads).
#
#   cmake -S . -B build-win \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64-x86_64.cmake \
#     -DPREVADEL_WIN_DEPS="$(scripts/windows-deps.sh)"
#
# PREVADEL_WIN_DEPS is the prefix scripts/windows-deps.sh builds (Tcl/Tk, ICU,
# GoogleTest); the environment variable of that name works too.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The compilers by their posix-thread names: the unsuffixed x86_64-w64-mingw32-g++
# is an alternative that installing the win32 variant silently takes over, and
# only the posix variant has std::thread and std::mutex.
set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
set(CMAKE_AR ${_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT PREVADEL_WIN_DEPS AND DEFINED ENV{PREVADEL_WIN_DEPS})
  set(PREVADEL_WIN_DEPS "$ENV{PREVADEL_WIN_DEPS}")
endif()
set(PREVADEL_WIN_DEPS "${PREVADEL_WIN_DEPS}" CACHE PATH
    "Prefix of the Windows dependencies built by scripts/windows-deps.sh")
# try_compile projects run this file again without the cache: hand the value on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PREVADEL_WIN_DEPS)

# Libraries, headers and packages come from the mingw sysroot and the
# dependency prefix only, never from the build machine; programs from the
# build machine only.
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw} ${PREVADEL_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config (tcl, tk, icu-uc) reads the prefix's .pc files and nothing of the
# build machine's.
if(PREVADEL_WIN_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} "${PREVADEL_WIN_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# The C and C++ runtimes are linked in (libgcc, libstdc++ and winpthreads):
# the programs then need only the Tcl/Tk DLLs beside them, and a different
# libstdc++-6.dll or libwinpthread-1.dll found first on a user's PATH cannot
# break them. Windows' own import libraries stay dynamic (they are .a files
# naming system DLLs); Tcl/Tk come in through their import libraries by path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Tests and other built programs run under Wine (scripts/wine-env.sh sets up
# the prefix, the locale, the fonts and the DLL search path).
get_filename_component(_prevadel_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR
    env "PREVADEL_WIN_DEPS=${PREVADEL_WIN_DEPS}" "${_prevadel_root}/scripts/wine-run.sh")
