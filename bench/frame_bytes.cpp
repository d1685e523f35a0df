// Bytes per frame for a fixed session, beside what redrawing every cell the
// program has drawn would cost. A frame is everything sent between two waits
// for a key; the first carries the modes, the last the restored ones.
//
//   build/test/bench/frame_bytes
#include <cstdio>
#include <string>
#include <vector>

#include "app/program.h"
#include "console/console.h"
#include "console/terminal/frame.h"
#include "console/terminal/terminal.h"

namespace {

using namespace console;

struct Step {
  const char* name;
  KeyStroke key;
};

constexpr KeyStroke right{0, 77};
constexpr KeyStroke left{0, 75};
constexpr KeyStroke enter{13, 0};

const Step script[] = {
    {"Right", right},
    {"Left", left},
    {"Right", right},
    {"Enter: zero count", enter},
    {"Right", right},
    {"Left", left},
    {"Right", right},
    {"Enter: zero count again", enter},
    {"Enter: statistics", enter},
    {"Enter: statistics again", enter},
    {"Right", right},
    {"Right", right},
    {"Enter: exit", enter},
};

struct Frame {
  std::string name;
  std::size_t bytes = 0;
  std::size_t full_redraw = 0;
};

struct Ended {};

class CountingHost final : public ConsoleHost {
 public:
  CountingHost() : buffer_(max_frame_bytes) {}

  ScreenSize start() override {
    minimal_.reset(80, 25);
    full_.reset(80, 25);
    frames.push_back({"start-up"});
    frames.back().bytes = frames.back().full_redraw = terminal_start_modes.size();
    return {80, 25};
  }

  std::uint16_t present(const Screen& screen) override {
    frames.back().bytes += minimal_.render(screen, buffer_);
    full_.forget();
    frames.back().full_redraw += full_.render(screen, buffer_);
    return 0;
  }

  bool wait_key(KeyStroke& key) override {
    key = script[next_].key;
    frames.push_back({script[next_].name});
    ++next_;
    return true;
  }

  // Every key of the script is read by a wait: none is typed ahead.
  void poll_keys() override {}
  void discard_keys() override {}

  [[noreturn]] void end_process(int /*status*/, std::string_view /*report*/) override {
    frames.back().bytes += terminal_leave_modes.size();
    frames.back().full_redraw += terminal_leave_modes.size();
    throw Ended{};
  }

  std::vector<Frame> frames;

 private:
  FrameWriter minimal_;
  FrameWriter full_;
  std::vector<char> buffer_;
  std::size_t next_ = 0;
};

}  // namespace

int main() {
  static CountingHost host;
  try {
    app::run_program(host);
  } catch (const Ended&) {
  }
  std::size_t total = 0;
  std::size_t total_full = 0;
  std::printf("%-26s %8s %12s\n", "frame", "bytes", "full redraw");
  for (const Frame& frame : host.frames) {
    std::printf("%-26s %8zu %12zu\n", frame.name.c_str(), frame.bytes, frame.full_redraw);
    total += frame.bytes;
    total_full += frame.full_redraw;
  }
  std::printf("%-26s %8zu %12zu\n", "total", total, total_full);
  std::printf("full redraw / sent: %.1f\n", static_cast<double>(total_full) / static_cast<double>(total));
}
