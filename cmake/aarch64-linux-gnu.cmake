# Cross build for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu; tests run under
# qemu-user (Debian's qemu-user), which also runs the binary that the end-to-end tests start.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(QUORLEN_EMULATOR qemu-aarch64 CACHE STRING "Runs the target's programs")
set(QUORLEN_EMULATOR_SYSROOT /usr/aarch64-linux-gnu CACHE PATH "Libraries for the emulator")
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORLEN_EMULATOR} -L ${QUORLEN_EMULATOR_SYSROOT})
# Only the target's own pkg-config files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
