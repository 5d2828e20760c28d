# The DOS edition's toolchain: Debian's own g++ in 16-bit real mode (-m16,
# code for a 386 or later), freestanding (no C++ runtime, no exceptions, no
# RTTI), linked by ld with a linker script that writes the MZ header, then
# cut to the bare file with objcopy. Programs built with it supply their own
# start code and runtime (src/text/dos/dos_start.cpp, dos_runtime.cpp).
set(CMAKE_SYSTEM_NAME Generic)
# The top-level CMakeLists.txt builds the DOS edition's programs.
set(KAVRID_DOS ON)
set(CMAKE_SYSTEM_PROCESSOR i386)

set(CMAKE_CXX_COMPILER g++)
# A test program cannot be linked without a start and a linker script.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# -fno-optimize-sibling-calls: a call is never turned into a jump, so that
# a return address is always the code right behind its call (the stop line
# names the check by it).
set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics \
-fno-pic -fno-pie -fno-stack-protector -fcf-protection=none -fno-asynchronous-unwind-tables \
-mgeneral-regs-only -ffunction-sections -fdata-sections -fno-optimize-sibling-calls")

find_program(KAVRID_DOS_LD ld REQUIRED)
find_program(KAVRID_DOS_OBJCOPY objcopy REQUIRED)
set(CMAKE_CXX_LINK_EXECUTABLE
    "${KAVRID_DOS_LD} -m elf_i386 -nostdlib -static --gc-sections --no-check-sections --no-warn-rwx-segments <LINK_FLAGS> <OBJECTS> <LINK_LIBRARIES> -o <TARGET>.elf"
    "${KAVRID_DOS_OBJCOPY} -O binary <TARGET>.elf <TARGET>")
