# ARMv6 with VFPv2 (no fused multiply-add).  Debian's hard-float libraries
# are ARMv7 code, so this uses the soft-float-ABI toolchain (ARMv5 libraries)
# with -mfloat-abi=softfp: floating point still runs on the VFP unit.
# Linked statically; tests run on an ARM1176 under qemu so that any ARMv7
# instruction fails them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv6l)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(BENCH_TARGET armv6 CACHE STRING "" FORCE)
set(BENCH_ARCH_FLAGS "-march=armv6+fp -mfpu=vfp -mfloat-abi=softfp -marm -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
set(CMAKE_C_FLAGS_INIT "${BENCH_ARCH_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${BENCH_ARCH_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -cpu arm1176)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
