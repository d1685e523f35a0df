// RUN.COM: runs one case of the DOS tests in DOSBox. It reads CASE.BIN
// (case_format.h), prepares the display as the case says, starts the
// program (LAB6.COM) and, at each of its waits for a key, writes the display
// to DUMP.BIN and hands it the case's next key or Ctrl-Break; when the
// program has ended, the exit status, the Ctrl-Break vectors from before and
// after, and the display.
//
// A wait is the program giving up its time slice (int 2Fh AX=1680h), which
// the helper answers as done, so the program looks for the key at once.
#include <cstdint>

#include "console/dos/bios.h"
#include "tests/dos/case_format.h"

extern "C" {
// Shared with the interrupt handlers below.
dos::FarPointer lab6_run_old_multiplex;
dos::FarPointer lab6_run_old_timer;
std::uint16_t lab6_run_caller_ss;
std::uint32_t lab6_run_caller_esp;
std::uint16_t lab6_run_saved_ss;
std::uint32_t lab6_run_saved_esp;
std::uint8_t lab6_run_exec_carry;
// The timer's break: armed, the program's segment and code range, where it came.
std::uint8_t lab6_run_break_armed;
std::uint16_t lab6_run_program_segment;
std::uint16_t lab6_run_code_first;
std::uint16_t lab6_run_code_end;
std::uint16_t lab6_run_break_at;
alignas(4) std::uint8_t lab6_run_hook_stack[4096];
void lab6_run_idle_hook();
void lab6_run_timer_hook();
std::uint8_t lab6_run_at_wait();
}

// int 2Fh: AX=1680h runs lab6_run_at_wait on a stack of the helper's own,
// with DS and ES the helper's, and returns what it returns in AL; every other call
// goes to the handler before. int 08h, while armed: a tick that interrupts
// the program in the code range does what the BIOS does for Ctrl-Break
// (the buffer emptied, the 0000h entry stored, int 1Bh) and disarms; every
// tick goes on to the handler before.
asm(R"(
  .pushsection .text.lab6_run_hooks, "ax", @progbits
  .code16
  .globl lab6_run_idle_hook
lab6_run_idle_hook:
  cmpw $0x1680, %ax
  je 1f
  ljmp *%cs:lab6_run_old_multiplex
1:
  movw %ss, %cs:lab6_run_caller_ss
  movl %esp, %cs:lab6_run_caller_esp
  movw %cs, %ax
  movw %ax, %ss
  movl $lab6_run_hook_stack+4096, %esp
  pushw %ds
  pushw %es
  pushw %fs
  pushl %ebp
  pushl %edi
  pushl %esi
  pushl %edx
  pushl %ecx
  pushl %ebx
  movw %ax, %ds
  movw %ax, %es
  cld
  calll lab6_run_at_wait
  popl %ebx
  popl %ecx
  popl %edx
  popl %esi
  popl %edi
  popl %ebp
  popw %fs
  popw %es
  popw %ds
  movw %cs:lab6_run_caller_ss, %ss
  movl %cs:lab6_run_caller_esp, %esp
  movb $0x16, %ah
  iret

  .globl lab6_run_timer_hook
lab6_run_timer_hook:
  cmpb $0, %cs:lab6_run_break_armed
  je 9f
  push %bp
  mov %sp, %bp
  push %ax
  push %cx
  push %ds
  movw 4(%bp), %ax
  cmpw %cs:lab6_run_program_segment, %ax
  jne 8f
  movw 2(%bp), %ax
  cmpw %cs:lab6_run_code_first, %ax
  jb 8f
  cmpw %cs:lab6_run_code_end, %ax
  jae 8f
  movw %ax, %cs:lab6_run_break_at
  movb $0, %cs:lab6_run_break_armed
  pushw $0x40
  popw %ds
  cli
  movw 0x1C, %ax
  movw %ax, 0x1A
  orb $0x80, 0x71
  movw $0x0500, %ax
  xorw %cx, %cx
  int $0x16
  int $0x1B
8:
  pop %ds
  pop %cx
  pop %ax
  pop %bp
9:
  ljmp *%cs:lab6_run_old_timer
  .code16gcc
  .popsection
)");

namespace {

using dos_case::Case;
using dos_case::Step;
using dos_case::StepKind;
using dos_case::Tag;

Case the_case;
std::uint8_t next_step = 0;
std::uint16_t dump = 0;
dos_case::End end_record;
// The cells of one snapshot, read before they are written.
std::uint16_t cells[80 * 64];

inline void out(std::uint16_t port, std::uint8_t value) { asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port)); }

std::uint16_t open_file(const char* name, bool create) {
  const dos::Registers r = dos::call<0x21>(
      {.ax = static_cast<std::uint16_t>(create ? 0x3C00 : 0x3D00), .cx = 0, .dx = dos::offset_of(name)});
  if (r.carry) dos::exit_process(1);
  return r.ax;
}

void write_bytes(const void* data, std::uint16_t size) { dos::write_handle(dump, data, size); }

void write_tag(Tag tag) { write_bytes(&tag, 1); }

// The display as the BIOS has it: mode, size, page, cursor, then the cells.
void write_snapshot() {
  const dos::Registers mode = dos::call<0x10>({.ax = 0x0F00});
  dos_case::Snapshot shot;
  shot.mode = dos::low_byte(mode.ax);
  shot.columns = dos::high_byte(mode.ax);
  shot.page = dos::high_byte(mode.bx);
  const std::uint8_t last_row = dos::peek8(dos::bios_data, 0x84);
  shot.rows = last_row != 0 ? last_row + 1 : 25;
  const dos::Registers cursor = dos::call<0x10>({.ax = 0x0300, .bx = dos::high(shot.page)});
  shot.cursor_x = dos::low_byte(cursor.dx);
  shot.cursor_y = dos::high_byte(cursor.dx);
  if (shot.columns > 80) shot.columns = 80;
  if (shot.rows > 64) shot.rows = 64;
  const std::uint16_t segment = shot.mode == 7 ? 0xB000 : 0xB800;
  const std::uint16_t base = dos::peek16(dos::bios_data, 0x4E);
  const int count = shot.rows * shot.columns;
  for (int i = 0; i < count; ++i) cells[i] = dos::peek16(segment, static_cast<std::uint16_t>(base + 2 * i));
  write_bytes(&shot, sizeof shot);
  write_bytes(cells, static_cast<std::uint16_t>(count * 2));
}

void prepare_display() {
  if (the_case.mode != dos_case::keep_mode) dos::call<0x10>({.ax = the_case.mode});
  if (the_case.font_8x8 != 0) dos::call<0x10>({.ax = 0x1112, .bx = 0});
  if (the_case.page != 0) dos::call<0x10>({.ax = static_cast<std::uint16_t>(0x0500 | the_case.page)});
  if (the_case.fill == 0) return;
  const dos::Registers mode = dos::call<0x10>({.ax = 0x0F00});
  const int columns = dos::high_byte(mode.ax);
  const std::uint8_t page = dos::high_byte(mode.bx);
  const std::uint8_t last_row = dos::peek8(dos::bios_data, 0x84);
  const int rows = last_row != 0 ? last_row + 1 : 25;
  const std::uint16_t segment = dos::low_byte(mode.ax) == 7 ? 0xB000 : 0xB800;
  const std::uint16_t base = dos::peek16(dos::bios_data, 0x4E);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const bool under_cursor = x == the_case.cursor_x && y == the_case.cursor_y;
      const std::uint8_t attribute = under_cursor ? the_case.cursor_attribute : the_case.fill_attribute;
      const auto word = static_cast<std::uint16_t>(dos_case::pattern_character(x, y) | dos::high(attribute));
      dos::poke16(segment, static_cast<std::uint16_t>(base + 2 * (y * columns + x)), word);
    }
  }
  dos::call<0x10>({.ax = 0x0200,
                   .bx = dos::high(page),
                   .dx = static_cast<std::uint16_t>(dos::high(the_case.cursor_y) | the_case.cursor_x)});
}

void store_key(std::uint8_t character, std::uint8_t scan) {
  dos::call<0x16>({.ax = 0x0500, .cx = static_cast<std::uint16_t>(dos::high(scan) | character)});
}

// What a PC BIOS's keyboard handler does for Ctrl-Break.
void bios_break() {
  asm volatile("cli");
  dos::poke16(dos::bios_data, 0x1A, dos::peek16(dos::bios_data, 0x1C));
  dos::poke8(dos::bios_data, 0x71, static_cast<std::uint8_t>(dos::peek8(dos::bios_data, 0x71) | 0x80));
  asm volatile("sti");
  store_key(0, 0);
  dos::call<0x1B>({});
}

// The wait an outside step marks has come: from now on the keys come from
// outside.
bool outside = false;

// The timer at about 2 kHz (0: the BIOS's 18.2 Hz).
void set_timer_divisor(std::uint16_t divisor) {
  out(0x43, 0x36);
  out(0x40, dos::low_byte(divisor));
  out(0x40, dos::high_byte(divisor));
}

}  // namespace

// Returns what int 2Fh AX=1680h returns in AL: 0 when the time slice was
// given up (the program looks for a key again at once), 80h when the call
// is not known (it halts until the next interrupt).
extern "C" std::uint8_t lab6_run_at_wait() {
  if (outside) return 0x80;
  write_tag(Tag::wait);
  write_snapshot();
  if (next_step >= the_case.step_count) {
    // The program waits for more than the script has: end it.
    end_record.out_of_keys = 1;
    dos::exit_process(dos_case::out_of_keys_status);
  }
  Step step = the_case.steps[next_step++];
  while (step.kind == StepKind::draw && next_step < the_case.step_count) {
    const dos::Registers mode = dos::call<0x10>({.ax = 0x0F00});
    const std::uint16_t segment = dos::low_byte(mode.ax) == 7 ? 0xB000 : 0xB800;
    const auto offset = static_cast<std::uint16_t>(dos::peek16(dos::bios_data, 0x4E) +
                                                   2 * (step.row * dos::high_byte(mode.ax) + step.scan));
    dos::poke16(segment, offset, static_cast<std::uint16_t>(step.character | dos::high(dos_case::drawn_attribute)));
    step = the_case.steps[next_step++];
  }
  switch (step.kind) {
    case StepKind::draw:
      break;
    case StepKind::key:
      store_key(step.character, step.scan);
      break;
    case StepKind::bios_break:
      bios_break();
      break;
    case StepKind::outside:
      outside = true;
      dos::call<0x21>({.ax = 0x3E00, .bx = open_file("READY.FLG", true)});
      return 0x80;
    case StepKind::key_then_break_in_code:
      // The program, as the process now running.
      lab6_run_program_segment = dos::call<0x21>({.ax = 0x6200}).bx;
      lab6_run_code_first = the_case.code_first;
      lab6_run_code_end = the_case.code_end;
      lab6_run_break_armed = 1;
      set_timer_divisor(596);
      store_key(step.character, step.scan);
      break;
  }
  return 0;
}

int main() {
  const std::uint16_t case_file = open_file("CASE.BIN", false);
  dos::call<0x21>({.ax = 0x3F00, .bx = case_file, .cx = sizeof the_case, .dx = dos::offset_of(&the_case)});
  dos::call<0x21>({.ax = 0x3E00, .bx = case_file});
  if (the_case.step_count > dos_case::max_steps) the_case.step_count = dos_case::max_steps;

  prepare_display();
  dump = open_file("DUMP.BIN", true);
  write_tag(Tag::before);
  write_snapshot();

  for (int i = 0; i < 3; ++i) {
    const dos::FarPointer v = dos::get_vector(dos_case::watched_vectors[i]);
    end_record.before[i] = {v.offset, v.segment};
  }
  const std::uint16_t segment = dos::code_segment();
  lab6_run_old_multiplex = dos::get_vector(0x2F);
  lab6_run_old_timer = dos::get_vector(0x08);
  dos::set_vector(0x2F, {dos::offset_of(&lab6_run_idle_hook), segment});
  dos::set_vector(0x08, {dos::offset_of(&lab6_run_timer_hook), segment});

  // The helper keeps its 64 KB; the program gets the rest.
  dos::call<0x21>({.ax = 0x4A00, .bx = 0x1000});
  struct {
    std::uint16_t environment = 0;
    dos::FarPointer tail;
    dos::FarPointer fcb1;
    dos::FarPointer fcb2;
  } exec_block;
  static const char empty_tail[] = {0, '\r'};
  exec_block.tail = {dos::offset_of(empty_tail), segment};
  exec_block.fcb1 = {0x5C, segment};
  exec_block.fcb2 = {0x6C, segment};
  asm volatile(
      "pushal\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "pushw %%fs\n\t"
      "movw %%ss, %%cs:lab6_run_saved_ss\n\t"
      "movl %%esp, %%cs:lab6_run_saved_esp\n\t"
      "movw $0x4B00, %%ax\n\t"
      "int $0x21\n\t"
      "cli\n\t"
      "movw %%cs:lab6_run_saved_ss, %%ss\n\t"
      "movl %%cs:lab6_run_saved_esp, %%esp\n\t"
      "sti\n\t"
      "setc %%cs:lab6_run_exec_carry\n\t"
      "popw %%fs\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "popal\n\t"
      "cld"
      :
      : "d"(dos::offset_of(the_case.program)), "b"(dos::offset_of(&exec_block))
      : "memory", "cc");

  lab6_run_break_armed = 0;
  set_timer_divisor(0);
  dos::set_vector(0x08, lab6_run_old_timer);
  dos::set_vector(0x2F, lab6_run_old_multiplex);
  end_record.not_started = lab6_run_exec_carry;
  const dos::Registers status = dos::call<0x21>({.ax = 0x4D00});
  end_record.status = dos::low_byte(status.ax);
  end_record.how = dos::high_byte(status.ax);
  end_record.break_at = lab6_run_break_at;
  for (int i = 0; i < 3; ++i) {
    const dos::FarPointer v = dos::get_vector(dos_case::watched_vectors[i]);
    end_record.after[i] = {v.offset, v.segment};
    // A program that left a vector of its own behind would take DOSBox down
    // with it: the helper puts it back once it has noted it.
    if (!(end_record.after[i] == end_record.before[i]))
      dos::set_vector(dos_case::watched_vectors[i], {end_record.before[i].offset, end_record.before[i].segment});
  }
  write_tag(Tag::end);
  write_bytes(&end_record, sizeof end_record);
  write_snapshot();
  dos::call<0x21>({.ax = 0x3E00, .bx = dump});
  return 0;
}
