# Cross build for big-endian 64-bit IBM Z Linux with Debian's g++-s390x-linux-gnu; tests run
# under qemu-user (Debian's qemu-user), which also runs the binary that the end-to-end tests
# start.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(QUORLEN_EMULATOR qemu-s390x CACHE STRING "Runs the target's programs")
set(QUORLEN_EMULATOR_SYSROOT /usr/s390x-linux-gnu CACHE PATH "Libraries for the emulator")
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORLEN_EMULATOR} -L ${QUORLEN_EMULATOR_SYSROOT})
# Only the target's own pkg-config files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/s390x-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
