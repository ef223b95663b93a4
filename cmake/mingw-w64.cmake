# Cross-compiling the Windows (x86-64) target on Debian with the MinGW-w64 compilers
# (g++-mingw-w64-x86-64-posix: the "posix" thread model, which std::thread needs).
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# Libraries come from the prefix scripts/windows-deps.sh fills (SYNCSERVICE_WIN_DEPS, default
# ~/.cache/syncservice/win64-deps) and from the compiler's own sysroot; nothing from the build
# machine's /usr/include or /usr/lib is visible, except Boost's headers (header-only for us), which
# are exposed through an include folder that holds nothing but a link to /usr/include/boost.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
set(CMAKE_AR ${_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

if(DEFINED ENV{SYNCSERVICE_WIN_DEPS} AND NOT "$ENV{SYNCSERVICE_WIN_DEPS}" STREQUAL "")
  set(SYNCSERVICE_WIN_DEPS "$ENV{SYNCSERVICE_WIN_DEPS}" CACHE PATH "Windows dependency prefix")
else()
  set(SYNCSERVICE_WIN_DEPS "$ENV{HOME}/.cache/syncservice/win64-deps" CACHE PATH
      "Windows dependency prefix")
endif()

# Search the dependency prefix first, then the MinGW sysroot; programs (nasm, pkg-config, ...)
# are the build machine's.
set(CMAKE_FIND_ROOT_PATH "${SYNCSERVICE_WIN_DEPS}" /usr/${_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The prefix holds static libraries only; prefer them wherever a DLL import library also exists.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .dll.a .lib)

# pkg-config answers for the prefix only (cairo, freetype, pixman ...), never for the host.
set(ENV{PKG_CONFIG_LIBDIR} "${SYNCSERVICE_WIN_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static)

# Boost (headers only) from the Debian package, without the rest of /usr/include.
set(_boost_only "${SYNCSERVICE_WIN_DEPS}/boost-include")
if(EXISTS /usr/include/boost AND NOT EXISTS "${_boost_only}/boost")
  file(MAKE_DIRECTORY "${_boost_only}")
  file(CREATE_LINK /usr/include/boost "${_boost_only}/boost" SYMBOLIC)
endif()
set(Boost_INCLUDE_DIR "${_boost_only}" CACHE PATH "Boost headers (the host's, exposed alone)")
set(Boost_NO_BOOST_CMAKE ON)
