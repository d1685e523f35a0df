// What one fixed lab6 session costs the terminal, frame by frame (a frame is
// everything written between two waits for a key, the start and the end
// included): the bytes of each frame against its budget, the write calls that
// carry them, and that a terminal fed only those bytes shows, after every
// frame, exactly what redrawing every cell from scratch would show.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "console/screen.h"
#include "console/terminal/frame.h"
#include "console/terminal/terminal.h"
#include "tests/e2e/harness/lab6_screen.h"
#include "tests/e2e/harness/process_probe.h"
#include "tests/e2e/harness/pty_session.h"
#include "tests/e2e/harness/replay.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// What rows 5 and 6, columns 1 to 75, show after a frame.
enum class Results { none, zero_counts_20_4, zero_counts_16_8, statistics };

struct Step {
  const char* name;
  std::string_view key;       // as the terminal sends it; empty for the start
  console::KeyStroke stroke;  // the same key as the program reads it
  std::size_t budget;         // bytes the frame may take
  int item;                   // highlighted after the frame; 0 once the program has ended
  Results results;
};

// Byte budgets per kind of frame.
constexpr std::size_t start_up = 256;  // modes, title and menu
constexpr std::size_t highlight_move = 64;
constexpr std::size_t first_procedure = 200;     // rows 5-6 and the menu reopened
constexpr std::size_t repeated_procedure = 120;  // the counts and two labels
constexpr std::size_t first_function = 180;      // the statistics line after the counts
constexpr std::size_t repeated_function = 16;    // nothing changes
constexpr std::size_t exit_item = 80;            // the blanked bar and the restored modes

constexpr console::KeyStroke right{0, 77};
constexpr console::KeyStroke left{0, 75};
constexpr console::KeyStroke enter{13, 0};

// The menu reopens on its first item after every command, so the Enter after
// a command chooses "ФУНКЦИЯ".
const Step script[] = {
    {"start-up", "", {}, start_up, 1, Results::none},
    {"Right", keys::right, right, highlight_move, 2, Results::none},
    {"Left", keys::left, left, highlight_move, 1, Results::none},
    {"Right", keys::right, right, highlight_move, 2, Results::none},
    {"Enter: ПРОЦЕДУРА", keys::enter, enter, first_procedure, 1, Results::zero_counts_20_4},
    {"Right", keys::right, right, highlight_move, 2, Results::zero_counts_20_4},
    {"Left", keys::left, left, highlight_move, 1, Results::zero_counts_20_4},
    {"Right", keys::right, right, highlight_move, 2, Results::zero_counts_20_4},
    {"Enter: ПРОЦЕДУРА again", keys::enter, enter, repeated_procedure, 1, Results::zero_counts_16_8},
    {"Enter: ФУНКЦИЯ", keys::enter, enter, first_function, 1, Results::statistics},
    {"Enter: ФУНКЦИЯ again", keys::enter, enter, repeated_function, 1, Results::statistics},
    {"Right", keys::right, right, highlight_move, 2, Results::statistics},
    {"Right", keys::right, right, highlight_move, 3, Results::statistics},
    {"Enter: ВЫХОД", keys::enter, enter, exit_item, 0, Results::statistics},
};
constexpr std::size_t frame_count = std::size(script);

std::string zero_count_row(std::string_view caption, int count) {
  return in_cells(lab6::zero_count(caption, count), 75);
}

// Rows 5 and 6, columns 1 to 75, as the results should show them; blank on
// a fresh terminal before any command.
std::array<std::string, 2> rows_for(Results results) {
  switch (results) {
    case Results::none:
      return {std::string(75, ' '), std::string(75, ' ')};
    case Results::zero_counts_20_4:
      return {zero_count_row(lab6::zeros_in_a, 20), zero_count_row(lab6::zeros_in_b, 4)};
    case Results::zero_counts_16_8:
      return {zero_count_row(lab6::zeros_in_a, 16), zero_count_row(lab6::zeros_in_b, 8)};
    case Results::statistics:
      return {"Средние значения массивов X и Y и их отклонения равны: 0.000; 0.000; 0.000;", in_cells(" 0.000", 75)};
  }
  return {};
}

// The bytes of a frame, escapes made readable, whole: also compared.
std::string readable(std::string_view bytes) { return readable_bytes(bytes, std::string::npos); }

// What one run of the script saw.
struct ScriptRun {
  std::vector<std::string> frames;
  // Write calls and bytes the program made during each frame, from
  // /proc/<pid>/io; -1 for the last one, which ends with the process, and
  // for the first where a sanitizer's run time writes before main.
  std::vector<long long> write_calls;
  std::vector<long long> bytes_written;
};

// Drives `program` (the process that reads the keys: the session's child, or
// the one under a tracer) through the script, calling `after_frame` with the
// step's number and the frame's bytes once each frame is complete.
ScriptRun run_script(PtySession& session, pid_t program, Milliseconds per_frame,
                     const std::function<void(std::size_t, const std::string&)>& after_frame = {}) {
  ScriptRun run;
  ProcessIo before{};
  for (std::size_t i = 0; i < frame_count; ++i) {
    run.frames.push_back(i == 0 ? first_frame(session, program, per_frame)
                                : next_frame(session, program, script[i].key, per_frame));
    const std::optional<ProcessIo> now = i + 1 < frame_count ? process_io(program) : std::nullopt;
    const bool seen = now && (i > 0 || !built_with_address_sanitizer);
    run.write_calls.push_back(seen ? now->write_calls - before.write_calls : -1);
    run.bytes_written.push_back(seen ? now->bytes_written - before.bytes_written : -1);
    if (now) before = *now;
    if (after_frame) after_frame(i, run.frames.back());
  }
  // The frames cut what the terminal got, with nothing left out between them.
  std::string all;
  for (const std::string& frame : run.frames) all += frame;
  EXPECT_EQ(readable(all), readable(session.output())) << "bytes outside every frame";
  return run;
}

// Whether the screen shows what the step leads to: the highlight (or the
// blanked bar after the end) and the results rows of a fresh terminal.
std::string screen_mismatch(const PtySession& session, const Step& step) {
  std::ostringstream out;
  if (step.item == 0) {
    if (session.text(lab6::menu_first_column, lab6::menu_row, 31) != std::string(31, ' '))
      out << "the bar is not blanked\n";
  } else if (!lab6::menu_shows(session.screen(), step.item)) {
    out << "item " << step.item << " is not highlighted\n" << lab6::describe_menu(session.screen());
  }
  const std::array<std::string, 2> rows = rows_for(step.results);
  for (int row = 0; row < 2; ++row) {
    const std::string shown = session.text(1, 5 + row, 75);
    if (shown != rows[static_cast<std::size_t>(row)]) {
      out << "row " << 5 + row << ": [" << shown << "], expected [" << rows[static_cast<std::size_t>(row)] << "]\n";
    }
  }
  if (!out.str().empty()) out << session.screen_dump();
  return out.str();
}

TEST(Lab6Frames, EachFrameStaysWithinItsBudgetInOneWrite) {
  // The calls are lab6's own: not those of its recording build.
  SessionOptions options;
  options.record_frames = false;
  PtySession session(options);
  const ScriptRun run =
      run_script(session, session.child_pid(), 10s, [&session](std::size_t i, const std::string& frame) {
        EXPECT_EQ(screen_mismatch(session, script[i]), "")
            << "after frame " << i << " (" << script[i].name << "): " << readable(frame);
      });
  EXPECT_TRUE(session.wait_exit(5s).exited_with(0)) << *session.exit_status();

  std::size_t total = 0;
  std::printf("%-26s %6s %7s %12s\n", "frame", "bytes", "budget", "write calls");
  for (std::size_t i = 0; i < frame_count; ++i) {
    const std::string& frame = run.frames[i];
    total += frame.size();
    std::printf("%-26s %6zu %7zu %12s\n", script[i].name, frame.size(), script[i].budget,
                run.write_calls[i] < 0 ? "-" : std::to_string(run.write_calls[i]).c_str());
    EXPECT_LE(frame.size(), script[i].budget) << "frame " << i << " (" << script[i].name << "): " << readable(frame);
    if (run.write_calls[i] < 0) continue;
    // The start may set the modes in a call of its own.
    EXPECT_LE(run.write_calls[i], frame.empty() ? 0
                                  : i == 0      ? 2
                                                : 1)
        << "frame " << i << " (" << script[i].name << "): " << readable(frame);
    EXPECT_GE(run.write_calls[i], frame.empty() ? 0 : 1) << "frame " << i << " (" << script[i].name << ")";
    // Every byte written went to the terminal and arrived there unchanged.
    EXPECT_EQ(run.bytes_written[i], static_cast<long long>(frame.size()))
        << "frame " << i << " (" << script[i].name << ")";
  }
  std::printf("%-26s %6zu\n", "total", total);
  const std::string start_up(console::terminal_start_modes);
  EXPECT_TRUE(run.frames[0].starts_with(start_up)) << readable(run.frames[0]);
  EXPECT_TRUE(run.frames.back().ends_with(console::terminal_leave_modes)) << readable(run.frames.back());
}

// --------------------------------------------------------------------------
// The full redraws to compare with: the same keys given to the program in
// this process, on a console host that forgets what the terminal shows
// before every frame, so each frame it renders repaints every cell the
// program has drawn.

struct Ended {};
struct OutOfKeys {};

class RedrawingHost final : public console::ConsoleHost {
 public:
  RedrawingHost() : buffer_(console::max_frame_bytes) {}

  console::ScreenSize start() override {
    writer_.reset(80, 25);
    return {80, 25};
  }
  std::uint16_t present(const console::Screen& screen) override {
    writer_.forget();
    const std::size_t length = writer_.render(screen, buffer_);
    redraws.emplace_back(buffer_.data(), length);
    return 0;
  }
  bool wait_key(console::KeyStroke& key) override {
    if (next_ + 1 >= frame_count) throw OutOfKeys{};
    key = script[++next_].stroke;
    return true;
  }
  // Every key of the script is read by a wait: none is typed ahead.
  void poll_keys() override {}
  void discard_keys() override {}
  [[noreturn]] void end_process(int status, std::string_view /*report*/) override {
    end_status = status;
    throw Ended{};
  }

  std::vector<std::string> redraws;
  int end_status = -1;

 private:
  console::FrameWriter writer_;
  std::vector<char> buffer_;
  std::size_t next_ = 0;
};

// The program keeps its generator for the whole process, so it runs here
// once; every test of this process shares the result.
const std::vector<std::string>& full_redraws() {
  static const std::vector<std::string> redraws = [] {
    static RedrawingHost host;
    try {
      app::run_program(host);
    } catch (const Ended&) {
    } catch (const OutOfKeys&) {
      ADD_FAILURE() << "the program wanted more keys than the script has";
    }
    EXPECT_EQ(host.end_status, 0);
    return host.redraws;
  }();
  return redraws;
}

struct Terminal {
  const char* name;
  std::string prefill;
};

void PrintTo(const Terminal& terminal, std::ostream* out) { *out << terminal.name; }

class Lab6FrameContents : public testing::TestWithParam<Terminal> {};

TEST_P(Lab6FrameContents, EveryFrameLeavesWhatAFullRedrawShows) {
  const std::vector<std::string>& redraws = full_redraws();
  ASSERT_EQ(redraws.size(), frame_count) << "frames the program presents for the script";

  SessionOptions options;
  options.prefill = GetParam().prefill;
  PtySession session(options);
  const ScriptRun run = run_script(session, session.child_pid(), 10s, [&](std::size_t i, const std::string& frame) {
    Emulator reference(80, 25);
    reference.feed(options.prefill);
    reference.feed(console::terminal_enter_modes);
    reference.feed(redraws[i]);
    if (i + 1 == frame_count) reference.feed(console::terminal_leave_modes);
    EXPECT_EQ(snapshot_differences(reference.snapshot(), session.screen().snapshot()), "")
        << "after frame " << i << " (" << script[i].name << "), sent " << readable(frame) << "\nshown:\n"
        << session.screen_dump() << "a full redraw shows:\n"
        << reference.dump();
  });
  EXPECT_TRUE(session.wait_exit(5s).exited_with(0)) << *session.exit_status();

  // The bytes saved are real: the session as a whole sent less than its
  // frames redrawn in full would have.
  std::size_t sent = 0;
  std::size_t redrawn = 0;
  for (std::size_t i = 0; i < frame_count; ++i) {
    sent += run.frames[i].size();
    redrawn += redraws[i].size();
  }
  EXPECT_LT(sent, redrawn);
}

INSTANTIATE_TEST_SUITE_P(Terminals, Lab6FrameContents,
                         testing::Values(Terminal{"blank", ""},
                                         Terminal{"prefilled", patterned_prefill(80, 25, Position{5, 10})}),
                         [](const testing::TestParamInfo<Terminal>& info) { return std::string(info.param.name); });

// --------------------------------------------------------------------------
// The write calls themselves, as strace sees them.

TEST(Lab6Frames, EachFrameIsOneWriteCallToTheTerminal) {
  const std::string strace = find_strace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  TemporaryDirectory directory;
  const std::string log = directory.file("strace.log");
  PtySession session(
      lab6_under_strace(strace, {"-f", "-qq", "-xx", "-s", "65536", "-e", "trace=openat,write", "-o", log}));
  const TracedLab6 traced = wait_for_traced_lab6(session, 10s);
  if (!traced.skip.empty()) GTEST_SKIP() << traced.skip;
  ASSERT_TRUE(traced.pid) << traced.failure;
  const pid_t program = *traced.pid;
  const ScriptRun run = run_script(session, program, 20s);
  ASSERT_TRUE(session.wait_exit(10s).exited_with(0)) << *session.exit_status() << "\n" << session.standard_error();

  const std::vector<TracedCall> calls = parse_strace_log(read_whole_file(log));
  long long terminal = -1;
  std::vector<const TracedCall*> writes;
  std::vector<const TracedCall*> elsewhere;
  for (const TracedCall& call : calls) {
    if (call.pid != program) continue;
    if (call.name == "openat" && call.string_argument(1) == "/dev/tty" && !call.failed()) terminal = call.result;
    if (call.name != "write") continue;
    if (terminal >= 0 && call.integer_argument(0) == terminal) {
      writes.push_back(&call);
    } else {
      elsewhere.push_back(&call);
    }
  }
  ASSERT_GE(terminal, 0) << "no open of /dev/tty in the log";
  // The program writes nowhere else (the wake-up pipe only takes signals).
  // AddressSanitizer's run time writes to pipes of its own.
  if (!built_with_address_sanitizer) {
    for (const TracedCall* write : elsewhere) ADD_FAILURE() << "a write to file " << write->arguments[0];
  }

  for (const TracedCall* write : writes) {
    EXPECT_FALSE(write->failed()) << "a write failed with " << write->error;
    // A short write would take another call for the rest.
    EXPECT_EQ(write->integer_argument(2), write->result) << "a short write";
    EXPECT_TRUE(write->string_argument(1).has_value()) << write->arguments[1];
  }
  if (HasFailure()) return;

  // Cut the writes along the frames: each frame must be exactly the bytes of
  // one write, but for the modes the start and the end may send on their own.
  std::size_t next = 0;
  std::size_t non_empty = 0;
  for (std::size_t i = 0; i < frame_count; ++i) {
    const std::string& frame = run.frames[i];
    if (!frame.empty()) ++non_empty;
    std::string carried;
    std::vector<std::string> pieces;
    while (carried.size() < frame.size() && next < writes.size()) {
      pieces.push_back(*writes[next++]->string_argument(1));
      carried += pieces.back();
    }
    ASSERT_EQ(readable(carried), readable(frame)) << "frame " << i << " (" << script[i].name << ")";
    std::size_t allowed = frame.empty() ? 0 : 1;
    if (pieces.size() == 2 && i == 0 && pieces.front() == console::terminal_start_modes) allowed = 2;
    if (pieces.size() == 2 && i + 1 == frame_count && pieces.back() == console::terminal_leave_modes) allowed = 2;
    EXPECT_EQ(pieces.size(), allowed) << "write calls for frame " << i << " (" << script[i].name << ")";
  }
  EXPECT_EQ(next, writes.size()) << "writes after the last frame";
  std::printf("%zu frames, %zu of them with bytes to send: %zu write calls to the terminal (fd %lld), %zu elsewhere\n",
              frame_count, non_empty, writes.size(), terminal, elsewhere.size());
}

}  // namespace
}  // namespace e2e
