# Cross-compiling for arm64 Linux with Debian's g++-aarch64-linux-gnu; run under qemu-aarch64.
# The lean digest build (VORN_DIGEST_ONLY) needs nothing beyond the cross toolchain. The full
# build (`vorn` and the whole digest) also needs Debian's arm64 builds of the engine's libraries:
# pass -DVORN_AARCH64_SYSROOT=<folder> with the folder that tools/aarch64-sysroot.sh filled.
# Binaries find those libraries at run time by their build RPATH, so
# `qemu-aarch64 -L /usr/aarch64-linux-gnu <program>` runs them as they are.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)

# The compiler checks that CMake runs in their own projects see the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORN_AARCH64_SYSROOT)
if(VORN_AARCH64_SYSROOT)
  if(NOT EXISTS "${VORN_AARCH64_SYSROOT}/.complete")
    message(FATAL_ERROR "VORN_AARCH64_SYSROOT: ${VORN_AARCH64_SYSROOT} is not a finished sysroot "
                        "(fill it with tools/aarch64-sysroot.sh)")
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH "${VORN_AARCH64_SYSROOT}")
  set(ENV{PKG_CONFIG_LIBDIR}
      "${VORN_AARCH64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${VORN_AARCH64_SYSROOT}/usr/share/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "${VORN_AARCH64_SYSROOT}")
  set(vorn_sysroot_libs "${VORN_AARCH64_SYSROOT}/usr/lib/aarch64-linux-gnu" "${VORN_AARCH64_SYSROOT}/lib/aarch64-linux-gnu")
  # The libraries' own dependencies are found by the linker and, at run time, by the loader:
  # the build RPATH names the sysroot's folders, as an old-style RPATH, which (unlike RUNPATH)
  # also serves the libraries' dependencies (libicuuc's libicudata, ...).
  set(vorn_sysroot_link_flags "-Wl,--disable-new-dtags")
  foreach(dir IN LISTS vorn_sysroot_libs)
    string(APPEND vorn_sysroot_link_flags " -Wl,-rpath-link,${dir}")
  endforeach()
  set(CMAKE_EXE_LINKER_FLAGS_INIT "${vorn_sysroot_link_flags}")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "${vorn_sysroot_link_flags}")
  set(CMAKE_BUILD_RPATH ${vorn_sysroot_libs})
  # The libraries' architecture-specific headers (lua5.4-deb-multiarch.h, ...), which a native
  # Debian compiler finds in /usr/include/<triplet> by itself.
  set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES "${VORN_AARCH64_SYSROOT}/usr/include/aarch64-linux-gnu")
  set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES "${VORN_AARCH64_SYSROOT}/usr/include/aarch64-linux-gnu")
endif()
