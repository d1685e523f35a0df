// The terminal as a console host: one write per frame, and the keys read
// from it. The device itself is tty.h's, what it sends input.h's.
#include "console/terminal/terminal.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <string_view>

#include "console/console.h"
#include "console/terminal/frame.h"
#include "console/terminal/frame_observer.h"
#include "console/terminal/input.h"
#include "console/terminal/tty.h"

namespace console {

namespace {

using tty::shared;

bool operator==(const ScreenSize& a, const ScreenSize& b) { return a.columns == b.columns && a.rows == b.rows; }

// The frame being sent; static, so nothing is allocated while the program runs.
std::array<char, CutMend::max_bytes + std::max(terminal_start_modes.size(), terminal_enter_modes.size()) +
                     terminal_clear_screen.size() + max_frame_bytes>
    frame_buffer;

class Terminal final : public ConsoleHost {
 public:
  ScreenSize start() override {
    tty::open();
    tty::install_signal_handlers();
    tty::enter_raw_mode();
    // A terminal that does not tell its size is taken as 80 x 25 until it
    // does; from then on it has been resized.
    size_ = tty::size();
    const ScreenSize size = size_ == ScreenSize{0, 0} ? ScreenSize{80, 25} : size_;
    frames_.reset(size.columns, size.rows);
    return size;
  }

  std::uint16_t present(const Screen& screen) override {
    // Given back (stopped in the background with a break pending): nothing
    // is drawn on a terminal that is not ours. Continued while another
    // program of ours had it: drawn once that one has given it back.
    if (!shared.in_raw_mode && !(shared.terminal_wanted && tty::take_terminal_when_free())) return 0;
    std::size_t length = 0;
    auto send_first = [&length](std::string_view bytes) {
      std::copy(bytes.begin(), bytes.end(), frame_buffer.begin() + static_cast<std::ptrdiff_t>(length));
      length += bytes.size();
    };
    if (shared.cut.pending()) {
      // Nobody knows what the cut frame left: this one draws everything,
      // after the rest of a character it cut.
      length += shared.cut.take(frame_buffer.data() + length);
      frames_.forget();
    }
    // Where the queries end in this frame, if it carries them.
    std::size_t queries_end = 0;
    if (!queried_) {
      // The start: the modes, with the queries among them.
      queried_ = true;
      shared.repaint_requested = false;
      frames_.forget();
      queries_end = length + terminal_start_modes.find(terminal_queries) + terminal_queries.size();
      send_first(terminal_start_modes);
      input_.expect_answers();
    } else if (shared.repaint_requested.exchange(false)) {
      frames_.forget();
      send_first(terminal_enter_modes);
    }
    // After a stop or a resize nobody knows where the terminal has put the
    // text it showed: it is cleared, and everything the program drew is
    // drawn again, so that no copy of it stays anywhere else.
    bool cleared = shared.continued.exchange(false);
    if (shared.resized.exchange(false)) {
      const ScreenSize now = tty::size();
      if (!(now == ScreenSize{0, 0}) && !(now == size_)) {
        size_ = now;
        frames_.set_visible_size(now.columns, now.rows);
        cleared = true;
      }
    }
    if (cleared) {
      frames_.forget();
      send_first(terminal_clear_screen);
    }
    length += frames_.render(screen, std::span(frame_buffer).subspan(length));
    if (length == 0) return 0;
    if (shared.hung_up) return display_write_failed;
    shared.modes_sent = true;
    std::size_t taken = 0;
    const tty::Written written = tty::write_frame(frame_buffer.data(), length, input_, taken);
    // The queries never got to the terminal: no answer will come, and the
    // end has none to wait for.
    if (written == tty::Written::failed && taken < queries_end) input_.answers_lost();
    frame_sent(SentFrame{screen, std::string_view(frame_buffer.data(), length), frames_.visible_columns(),
                         frames_.visible_rows(), cleared, written != tty::Written::all});
    switch (written) {
      case tty::Written::all:
        return 0;
      case tty::Written::given_up:
        // A break ends the program next, or a repaint redraws everything.
        shared.cut.note({frame_buffer.data(), length}, taken);
        return 0;
      case tty::Written::failed:
        // The terminal shows none of the frame, or some of it: a frame after
        // this one (the break's, at the end) draws everything again, led by
        // the reset where it stopped part way.
        frames_.forget();
        if (taken > 0) shared.cut.note({frame_buffer.data(), length}, taken);
        break;
    }
    return display_write_failed;
  }

  bool wait_key(KeyStroke& key) override { return input_.wait_key(key); }

  void poll_keys() override { input_.poll_keys(); }

  void discard_keys() override { input_.discard_keys(); }

  [[noreturn]] void end_process(int status, std::string_view report) override {
    shared.ending = true;
    // Answers still on their way would reach whatever reads the terminal
    // next, and they say how to leave it; the keys a break dropped go once
    // they are in (at once when none is due).
    if (shared.in_raw_mode) input_.await_answers(shared.answers_due_at - tty::now_ms());
    tty::restore();
    // The break signals stay caught to the last: one that comes now only
    // sets a flag nobody reads, and the end keeps its status.
    if (!report.empty()) tty::write_out(STDOUT_FILENO, report);
    std::exit(status);
  }

 private:
  FrameWriter frames_;
  // The size the terminal last reported, {0, 0} while it has told none.
  ScreenSize size_{0, 0};
  TerminalReader input_;
  // Whether the queries have been sent.
  bool queried_ = false;
};

Terminal the_terminal;

}  // namespace

ConsoleHost& platform_host() { return the_terminal; }

}  // namespace console
