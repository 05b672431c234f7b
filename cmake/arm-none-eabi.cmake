# Cross build for Cortex-M with Debian's arm-none-eabi toolchain and newlib:
#   cmake -S . -B build/cortex-m4f -DCMAKE_TOOLCHAIN_FILE=cmake/arm-none-eabi.cmake \
#         -DKORVAN_CORTEX_M=m4f
# KORVAN_CORTEX_M picks the core: m0plus (no FPU), m4f (single-precision FPU), m7 (single- and
# double-precision FPU). The library builds with its own flags on top of these; only libkorvan.a,
# the port template and the bare-metal programs of tests/target are built.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
# There is nothing to run while configuring: the compiler checks link a static library instead.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(KORVAN_CORTEX_M "m4f" CACHE STRING "Cortex-M core: m0plus, m4f or m7")
set_property(CACHE KORVAN_CORTEX_M PROPERTY STRINGS m0plus m4f m7)
if(KORVAN_CORTEX_M STREQUAL "m0plus")
  set(korvan_core_flags "-mcpu=cortex-m0plus -mthumb -mfloat-abi=soft")
elseif(KORVAN_CORTEX_M STREQUAL "m4f")
  set(korvan_core_flags "-mcpu=cortex-m4 -mthumb -mfpu=fpv4-sp-d16 -mfloat-abi=hard")
elseif(KORVAN_CORTEX_M STREQUAL "m7")
  set(korvan_core_flags "-mcpu=cortex-m7 -mthumb -mfpu=fpv5-d16 -mfloat-abi=hard")
else()
  message(FATAL_ERROR "KORVAN_CORTEX_M must be m0plus, m4f or m7, not '${KORVAN_CORTEX_M}'")
endif()
# Every function and object in a section of its own, so that the linker keeps only what a program
# calls.
set(CMAKE_C_FLAGS_INIT "${korvan_core_flags} -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "${korvan_core_flags} -ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${korvan_core_flags} -Wl,--gc-sections")
# -O2, as most firmware is built, rather than CMake's -O3.
set(CMAKE_C_FLAGS_RELEASE_INIT "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-O2 -DNDEBUG")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
