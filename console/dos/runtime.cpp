// The run-time of a .COM program built with g++ -m16: the start-up, the
// memory and string functions the compiler calls, the 64-bit division the
// real arithmetic needs, and the few hooks of C++ a static object and a
// virtual destructor refer to. Nothing else of a C or C++ library is there.
#include "console/dos/runtime.h"

#include <cstddef>
#include <cstdint>

#include "console/dos/bios.h"

extern "C" {
// Placed by the linker script (com.ld).
extern char __bss_start[];
extern char __bss_end[];
using Constructor = void (*)();
extern Constructor __init_array_start[];
extern Constructor __init_array_end[];

void lab6_dos_construct();
[[noreturn]] void lab6_dos_exit(int status);
}

// main, as the start-up calls it: clang takes it for an ordinary function
// when freestanding, and mangles its name.
#if defined(__clang__)
#define LAB6_DOS_MAIN "_Z4mainv"
#else
#define LAB6_DOS_MAIN "main"
#endif

// DOS jumps to offset 0x100 with CS = DS = ES = SS = the program's segment
// and SP at the top of it (FFFEh when 64 KB are free). The compiler's code
// addresses the stack through ESP, so its upper half is cleared; the
// direction flag is cleared as the compiler expects; .bss, which the file
// does not hold, is zeroed. Then the static objects are constructed, main
// runs, and its result is the exit status.
asm(R"(
  .pushsection .start, "ax", @progbits
  .code16
  .globl _start
_start:
  cld
  movzwl %sp, %esp
  andl $0xFFFC, %esp
  movw $__bss_start, %di
  movw $__bss_end, %cx
  subw %di, %cx
  xorb %al, %al
  rep stosb
  calll lab6_dos_construct
  calll )" LAB6_DOS_MAIN R"(
  pushl %eax
  calll lab6_dos_exit
  .code16gcc
  .popsection
)");

namespace dos {

namespace {

void (*cleanup)() = nullptr;

}  // namespace

void at_end(void (*function)()) { cleanup = function; }

[[noreturn]] void end(std::uint8_t status) {
  if (cleanup != nullptr) cleanup();
  exit_process(status);
}

}  // namespace dos

extern "C" {

void lab6_dos_construct() {
  for (Constructor* c = __init_array_start; c != __init_array_end; ++c) (*c)();
}

[[noreturn]] void lab6_dos_exit(int status) { dos::end(static_cast<std::uint8_t>(status)); }

// ES is DS throughout, as the compiler assumes, so the string instructions
// work within the program's segment.
void* memcpy(void* to, const void* from, std::size_t size) {
  void* result = to;
  asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(size) : : "memory");
  return result;
}

void* memmove(void* to, const void* from, std::size_t size) {
  if (to <= from || static_cast<const char*>(from) + size <= static_cast<char*>(to)) return memcpy(to, from, size);
  // Overlapping, the target above: copied from the last byte down.
  void* result = to;
  char* last_to = static_cast<char*>(to) + size - 1;
  const char* last_from = static_cast<const char*>(from) + size - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(last_to), "+S"(last_from), "+c"(size) : : "memory");
  return result;
}

void* memset(void* to, int value, std::size_t size) {
  void* result = to;
  asm volatile("rep stosb" : "+D"(to), "+c"(size) : "a"(value) : "memory");
  return result;
}

int memcmp(const void* left, const void* right, std::size_t size) {
  const auto* a = static_cast<const unsigned char*>(left);
  const auto* b = static_cast<const unsigned char*>(right);
  for (std::size_t i = 0; i < size; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

std::size_t strlen(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

[[noreturn]] void abort() { dos::end(dos::abort_status); }

// 64-bit division, as the compiler calls it for 32-bit code.
std::uint64_t __udivmoddi4(std::uint64_t dividend, std::uint64_t divisor, std::uint64_t* remainder) {
  const dos::Quotient q = dos::divide(dividend, divisor);
  if (remainder != nullptr) *remainder = q.remainder;
  return q.quotient;
}
std::uint64_t __udivdi3(std::uint64_t dividend, std::uint64_t divisor) {
  return dos::divide(dividend, divisor).quotient;
}

// A pure virtual function called, which no object of the program does.
void __cxa_pure_virtual() { abort(); }

// Static objects with a destructor are registered for the end of the
// program; this one never returns from main, and ends through DOS.
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }

}  // extern "C"

// A virtual destructor's deleting form names it; nothing is ever allocated.
void operator delete(void*) noexcept { abort(); }
void operator delete(void*, std::size_t) noexcept { abort(); }
