// The PC's services as a real-mode program reaches them: software
// interrupts with their registers, memory in other segments (the text
// buffer, the BIOS data area), interrupt vectors, and the end of the process.
//
// The code runs as 32-bit code in real mode (g++ -m16): every pointer of the
// program is an offset into its one segment, where CS, DS, ES and SS all
// point. Other segments are reached through FS, which the compiler never
// uses, loaded afresh for every access.
#pragma once

#include <cstdint>

namespace dos {

// The registers a service takes and gives back, and the flags it reports
// in: the carry (a DOS call failed) and zero (int 16h: no key waiting).
struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  bool carry = false;
  bool zero = false;
};

// int `Vector` with `r`. Some BIOSes change BP, SI and DI in their video
// services: they are kept around the call (which leaves the compiler two
// registers for the flags).
template <std::uint8_t Vector>
inline Registers call(Registers r) {
  asm volatile("push %%ebp\n\tpush %%esi\n\tpush %%edi\n\tint %[vector]\n\tpop %%edi\n\tpop %%esi\n\tpop %%ebp"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(r.carry), "=@ccz"(r.zero)
               : [vector] "i"(Vector)
               : "memory");
  return r;
}

constexpr std::uint16_t high(std::uint8_t value) { return static_cast<std::uint16_t>(value << 8); }
constexpr std::uint8_t high_byte(std::uint16_t value) { return static_cast<std::uint8_t>(value >> 8); }
constexpr std::uint8_t low_byte(std::uint16_t value) { return static_cast<std::uint8_t>(value); }

// Memory in another segment.
inline std::uint8_t peek8(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t value;
  asm volatile("mov %w[segment], %%fs\n\tmovb %%fs:(%[offset]), %[value]"
               : [value] "=q"(value)
               : [segment] "r"(segment), [offset] "r"(std::uint32_t{offset}));
  return value;
}
inline std::uint16_t peek16(std::uint16_t segment, std::uint16_t offset) {
  std::uint16_t value;
  asm volatile("mov %w[segment], %%fs\n\tmovw %%fs:(%[offset]), %w[value]"
               : [value] "=r"(value)
               : [segment] "r"(segment), [offset] "r"(std::uint32_t{offset}));
  return value;
}
inline void poke8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  asm volatile("mov %w[segment], %%fs\n\tmovb %[value], %%fs:(%[offset])"
               :
               : [segment] "r"(segment), [offset] "r"(std::uint32_t{offset}), [value] "q"(value)
               : "memory");
}
inline void poke16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  asm volatile("mov %w[segment], %%fs\n\tmovw %w[value], %%fs:(%[offset])"
               :
               : [segment] "r"(segment), [offset] "r"(std::uint32_t{offset}), [value] "r"(value)
               : "memory");
}

// The BIOS data area.
inline constexpr std::uint16_t bios_data = 0x40;

// The program's own segment.
inline std::uint16_t code_segment() {
  std::uint16_t segment;
  asm("mov %%cs, %w0" : "=r"(segment));
  return segment;
}

// The offset of something in the program's segment.
template <typename T>
inline std::uint16_t offset_of(T* pointer) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// An interrupt vector: where its handler is. Laid out as the vector table
// and a far jump through memory have it.
struct FarPointer {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;
  friend constexpr bool operator==(const FarPointer&, const FarPointer&) = default;
};

// int 21h AH=35h: the vector `number`.
inline FarPointer get_vector(std::uint8_t number) {
  FarPointer vector;
  asm volatile("pushw %%es\n\tint $0x21\n\tmov %%es, %w[segment]\n\tpopw %%es"
               : "=b"(vector.offset), [segment] "=r"(vector.segment)
               : "a"(static_cast<std::uint16_t>(0x3500 | number))
               : "memory");
  return vector;
}

// int 21h AH=25h: the vector `number` becomes `vector`.
inline void set_vector(std::uint8_t number, FarPointer vector) {
  asm volatile("pushw %%ds\n\tmov %w[segment], %%ds\n\tint $0x21\n\tpopw %%ds"
               :
               : "a"(static_cast<std::uint16_t>(0x2500 | number)), "d"(vector.offset), [segment] "b"(vector.segment)
               : "memory");
}

// int 21h AH=40h: writes `size` bytes to the handle; the bytes written, or
// -1 when DOS refused.
inline int write_handle(std::uint16_t handle, const void* data, std::uint16_t size) {
  const Registers r = call<0x21>({.ax = 0x4000, .bx = handle, .cx = size, .dx = offset_of(data)});
  return r.carry ? -1 : r.ax;
}

// int 21h AH=4Ch: ends the process with `status`.
[[noreturn]] inline void exit_process(std::uint8_t status) {
  call<0x21>({.ax = static_cast<std::uint16_t>(0x4C00 | status)});
  __builtin_unreachable();
}

}  // namespace dos
