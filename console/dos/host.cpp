// The console on a PC under DOS: the BIOS's video services and its text
// buffer, its keyboard services, and DOS's vectors, standard output and exit.
//
// DOS services used, and no others:
//   int 21h AH=25h, AH=35h  set and get an interrupt vector
//   int 21h AH=40h          write the run-time error report to handle 1
//   int 21h AH=4Ch          end with a status
//   int 2Fh AX=1680h        give up the time slice while waiting for a key
// BIOS services: int 10h AH=00h, 02h, 03h, 06h, 0Eh, 0Fh; int 16h AH=00h, 01h;
// the BIOS data area at 0040h (rows, active page and its offset, shift
// state).
#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/console.h"
#include "console/dos/bios.h"
#include "console/dos/runtime.h"

// What the interrupt handlers below share with the host, by plain names.
extern "C" {
// The address of the model's break flag, which the handlers set.
std::uint16_t lab6_dos_break_flag;
// The keyboard interrupt's handler before ours, which ours chains to.
dos::FarPointer lab6_dos_old_keyboard;
// The last two bytes the keyboard sent: the older in the low byte.
std::uint16_t lab6_dos_last_scans;
void lab6_dos_break_hook();
void lab6_dos_keyboard_hook();
}

// The handlers run on whatever stack and data segment they interrupt, so
// they reach their data through CS. Ctrl-Break (int 1Bh, from the BIOS's
// keyboard handler) and DOS's Ctrl-C (int 23h) only set the flag. The
// keyboard handler also looks for Ctrl held with the Pause key (E1 1D 45,
// which some BIOSes never turn into int 1Bh) or with the Break key, then
// hands the byte on to the handler it replaced. The Break key is taken at
// its release (E0 C6), the code on which a BIOS that does raise int 1Bh
// raises it: taken at its press (E0 46), the program could end before the
// release came, and the BIOS's own Ctrl-Break would then reach DOS after the
// end, a second ^C at the prompt.
asm(R"(
  .pushsection .text.lab6_dos_hooks, "ax", @progbits
  .code16
  .globl lab6_dos_break_hook
lab6_dos_break_hook:
  push %bx
  movw %cs:lab6_dos_break_flag, %bx
  movb $1, %cs:(%bx)
  pop %bx
  iret

  .globl lab6_dos_keyboard_hook
lab6_dos_keyboard_hook:
  push %ax
  push %bx
  push %ds
  inb $0x60, %al
  cmpb $0x45, %al
  jne 1f
  cmpw $0x1DE1, %cs:lab6_dos_last_scans
  je 2f
  jmp 3f
1:
  cmpb $0xC6, %al
  jne 3f
  cmpb $0xE0, %cs:lab6_dos_last_scans+1
  jne 3f
2:
  pushw $0x40
  popw %ds
  testb $0x04, 0x17
  jz 3f
  movw %cs:lab6_dos_break_flag, %bx
  movb $1, %cs:(%bx)
3:
  movb %cs:lab6_dos_last_scans+1, %ah
  movb %ah, %cs:lab6_dos_last_scans
  movb %al, %cs:lab6_dos_last_scans+1
  pop %ds
  pop %bx
  pop %ax
  ljmp *%cs:lab6_dos_old_keyboard
  .code16gcc
  .popsection
)");

namespace console {

namespace {

// A 386 has no compare-and-swap, but the flag is only ever stored, and
// exchanged with XCHG: one byte, which the handlers set to 1.
static_assert(sizeof(std::atomic<bool>) == 1, "the interrupt handlers set the break flag as one byte");

constexpr std::uint8_t vector_keyboard = 0x09;
constexpr std::uint8_t vector_break = 0x1B;
constexpr std::uint8_t vector_dos_break = 0x23;

// The standard text modes: 40 x 25 grey and colour, 80 x 25 grey and colour,
// and the monochrome adapter's 80 x 25.
bool is_text_mode(std::uint8_t mode) { return mode <= 3 || mode == 7; }

dos::Registers video(dos::Registers r) { return dos::call<0x10>(r); }
dos::Registers keyboard(std::uint8_t service) { return dos::call<0x16>({.ax = dos::high(service)}); }

class PcDisplay final : public ConsoleHost {
 public:
  ScreenSize start() override {
    dos::Registers mode = video({.ax = 0x0F00});
    if (!is_text_mode(dos::low_byte(mode.ax))) {
      // Mode 3 clears the screen: blanks in light grey, the cursor at the top left.
      video({.ax = 0x0003});
      mode = video({.ax = 0x0F00});
    }
    segment_ = dos::low_byte(mode.ax) == 7 ? 0xB000 : 0xB800;
    columns_ = dos::high_byte(mode.ax);
    page_ = dos::peek8(dos::bios_data, 0x62);
    // The BIOS of an EGA or later keeps the rows less one; an older one keeps
    // nothing there, and has 25.
    const std::uint8_t last_row = dos::peek8(dos::bios_data, 0x84);
    rows_ = last_row != 0 ? last_row + 1 : 25;
    page_offset_ = dos::peek16(dos::bios_data, 0x4E);
    hook();
    return {columns_, rows_};
  }

  bool read_display(std::span<Cell> cells, int& cursor_x, int& cursor_y) override {
    std::size_t i = 0;
    for (int y = 0; y < screen.screen_rows; ++y) {
      for (int x = 0; x < screen.screen_columns; ++x) {
        const std::uint16_t word = dos::peek16(segment_, cell_offset(x, y));
        cells[i++] = Cell{dos::low_byte(word), dos::high_byte(word)};
      }
    }
    const dos::Registers cursor = video({.ax = 0x0300, .bx = dos::high(page_)});
    cursor_x = shown_x_ = dos::low_byte(cursor.dx);
    cursor_y = shown_y_ = dos::high_byte(cursor.dx);
    return true;
  }

  // The text buffer is the display, and its own record of what is shown.
  // The windows that scrolled since the last frame scroll there too, in
  // order, through the BIOS: the cells in them the program never wrote move
  // with the rest. Then every cell the program wrote goes into the buffer
  // where the buffer holds something else; a cell it never wrote keeps
  // whatever is there, drawn by whoever drew it. A record of scrolls that
  // overflowed gives no count for its last window, which spans all the
  // windows from there on: in it every cell unlike the screen's is written.
  std::uint16_t present(const Screen& shown) override {
    const Scrolls& scrolls = shown.scrolls;
    const WindowScroll* spanned = nullptr;
    for (std::size_t i = 0; i < scrolls.count; ++i) {
      const WindowScroll& w = scrolls.windows[i];
      if (scrolls.overflowed && i + 1 == scrolls.count) {
        spanned = &w;
        break;
      }
      video({.ax = static_cast<std::uint16_t>(0x0600 | w.rows),
             .bx = dos::high(shown.text_attribute),
             .cx = static_cast<std::uint16_t>(dos::high(w.top) | w.left),
             .dx = static_cast<std::uint16_t>(dos::high(w.bottom) | w.right)});
    }
    for (int y = 0; y < shown.screen_rows; ++y) {
      for (int x = 0; x < shown.screen_columns; ++x) {
        const bool in_span = spanned != nullptr && x >= spanned->left && x <= spanned->right && y >= spanned->top &&
                             y <= spanned->bottom;
        if (!in_span && !shown.written[shown.index(x, y)]) continue;
        const Cell cell = shown.cell(x, y);
        const auto word = static_cast<std::uint16_t>(cell.character | dos::high(cell.attribute));
        const std::uint16_t offset = cell_offset(x, y);
        if (dos::peek16(segment_, offset) != word) dos::poke16(segment_, offset, word);
      }
    }
    if (shown.cursor_x != shown_x_ || shown.cursor_y != shown_y_) {
      shown_x_ = shown.cursor_x;
      shown_y_ = shown.cursor_y;
      video({.ax = 0x0200, .bx = dos::high(page_), .dx = static_cast<std::uint16_t>(dos::high(shown_y_) | shown_x_)});
    }
    // The teletype rings the bell for BEL and moves no cursor.
    for (unsigned bell = 0; bell < shown.bells; ++bell) video({.ax = 0x0E07, .bx = dos::high(page_)});
    return 0;
  }

  bool wait_key(KeyStroke& key) override {
    for (;;) {
      if (screen.break_flag) return false;
      if (!keyboard(0x01).zero) {
        const std::uint16_t code = keyboard(0x00).ax;
        key = {dos::low_byte(code), dos::high_byte(code)};
        return true;
      }
      idle();
    }
  }

  // Ctrl-Break sets the break flag the moment it is pressed, from the
  // interrupt handlers: there is nothing to look for.
  void poll_keys() override {}

  void discard_keys() override {
    while (!keyboard(0x01).zero) keyboard(0x00);
  }

  [[noreturn]] void end_process(int status, std::string_view report) override {
    restore();
    if (!report.empty()) dos::write_handle(1, report.data(), static_cast<std::uint16_t>(report.size()));
    dos::exit_process(static_cast<std::uint8_t>(status));
  }

 private:
  std::uint16_t cell_offset(int x, int y) const {
    return static_cast<std::uint16_t>(page_offset_ + (y * columns_ + x) * 2);
  }

  // Until the next interrupt (a key, or the timer's tick): the time slice is
  // given up where a multitasking system offers that (under Windows, say,
  // where HLT traps), else the processor halts. A key that comes between the
  // look and the halt waits for the timer's next tick, 55 ms at most.
  static void idle() {
    if (dos::low_byte(dos::call<0x2F>({.ax = 0x1680}).ax) == 0) return;
    asm volatile("sti\n\thlt");
  }

  void hook() {
    lab6_dos_break_flag = dos::offset_of(&screen.break_flag);
    lab6_dos_last_scans = 0;
    saved_break_ = dos::get_vector(vector_break);
    saved_dos_break_ = dos::get_vector(vector_dos_break);
    lab6_dos_old_keyboard = dos::get_vector(vector_keyboard);
    const std::uint16_t segment = dos::code_segment();
    hooked_ = true;
    dos::at_end(restore);
    dos::set_vector(vector_break, {dos::offset_of(&lab6_dos_break_hook), segment});
    dos::set_vector(vector_dos_break, {dos::offset_of(&lab6_dos_break_hook), segment});
    dos::set_vector(vector_keyboard, {dos::offset_of(&lab6_dos_keyboard_hook), segment});
  }

  // Every way out comes here, abort() too; the second time does nothing.
  static void restore() {
    if (!hooked_) return;
    hooked_ = false;
    dos::set_vector(vector_keyboard, lab6_dos_old_keyboard);
    dos::set_vector(vector_dos_break, saved_dos_break_);
    dos::set_vector(vector_break, saved_break_);
  }

  std::uint16_t segment_ = 0xB800;
  int columns_ = 80;
  int rows_ = 25;
  std::uint8_t page_ = 0;
  std::uint16_t page_offset_ = 0;
  int shown_x_ = 0;
  int shown_y_ = 0;
  static inline bool hooked_ = false;
  static inline dos::FarPointer saved_break_;
  static inline dos::FarPointer saved_dos_break_;
};

PcDisplay the_display;

}  // namespace

ConsoleHost& platform_host() { return the_display; }

}  // namespace console
