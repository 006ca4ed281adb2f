# 64-bit ARM (ARMv8-A, the instruction set every 64-bit ARM board has),
# linked statically so that a binary copied to a board runs whatever its
# distribution.  Tests run on a Cortex-A53 under qemu, the smallest core of
# the 64-bit boards.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(BENCH_TARGET aarch64 CACHE STRING "" FORCE)
set(BENCH_ARCH_FLAGS "-march=armv8-a")
set(CMAKE_C_FLAGS_INIT "${BENCH_ARCH_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${BENCH_ARCH_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -cpu cortex-a53)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
