# Building lab6.com for DOS on Linux with Debian's g++ (or clang++) and its
# 32-bit multilib (package g++-multilib): code for a 386 running in real
# mode, as a .COM program of one 64 KB segment. Nothing of any C or C++
# library goes in; the program's own freestanding run-time
# (console/dos/runtime) stands in for the few pieces the compiler needs.
#
#   -m16 -march=i386   32-bit code with operand-size prefixes, run in real
#                      mode (needs a 386; Debian's default i686 would emit
#                      CMOV, which DOSBox lacks)
#   -ffreestanding -fno-builtin
#                      no hosted library behind the code
#   -fno-rtti -fno-threadsafe-statics -fno-pic -fno-stack-protector
#                      none of the run-time support those would call
#   -mno-sse -mno-mmx  no registers a 386 does not have
#   -fexceptions       kept, for the `throw` in the program texts' compile-
#                      time conversion; nothing throws at run time, and the
#                      linker script drops the unwinding tables
#
# The linker script (console/dos/com.ld) puts the start-up first at 0x100
# and stops the link when the program, its data and its stack outgrow the
# segment; objcopy turns the ELF into the .COM, and the ELF stays beside it
# for addr2line (cmake/dos_program.cmake).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER g++)
endif()

set(lab6_dos_flags
    "-m16 -march=i386 -ffreestanding -fno-builtin -fno-rtti -fno-threadsafe-statics -fno-pic -fno-stack-protector -mno-sse -mno-mmx -fexceptions -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "${lab6_dos_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -static -Wl,--build-id=none")
# No program can be linked before the run-time is built: the compiler
# checks compile only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# The cells of an 80 x 80 screen at most (80 x 50 text is the tallest a VGA
# gives), so that they fit the segment with the rest.
set(LAB6_MAX_SCREEN_SIDE 80 CACHE STRING "The largest screen side the console model holds")
set(LAB6_DOS ON)
