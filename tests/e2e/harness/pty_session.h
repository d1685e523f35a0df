// End-to-end harness: runs a program in a fresh pseudo-terminal, feeds
// everything it writes there into a libvterm terminal emulator (emulator.h),
// and lets a test type keys, send signals, resize the terminal, wait for the
// screen or for the end of the process, and inspect the bytes, the cells,
// the termios settings and the exit status. lab6's own screen and what the
// tests expect of it are in lab6_screen.h; how sessions are recorded and
// replayed, in README.md here.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator.h"
#include "posix.h"
#include "recording.h"

namespace e2e {

class FrameReader;

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// Empty when the two settings are equal; otherwise one line per differing field.
std::string termios_difference(const termios& before, const termios& after);

// Where one of the child's standard streams goes.
struct Stream {
  enum class Kind { terminal, pipe, null_device, file, closed };
  Kind kind = Kind::pipe;
  std::string path;  // for Kind::file

  static Stream terminal() { return {Kind::terminal, {}}; }
  // Standard output and error: captured by the harness. Standard input: a
  // pipe the test writes with write_standard_input.
  static Stream pipe() { return {Kind::pipe, {}}; }
  static Stream null_device() { return {Kind::null_device, {}}; }
  // Standard output and error: created or truncated. Standard input: read.
  static Stream file(std::string path) { return {Kind::file, std::move(path)}; }
  // Not open at all in the child.
  static Stream closed() { return {Kind::closed, {}}; }
};

// Path of the lab6 binary under test: $LAB6_PROGRAM if set, else the one built.
std::string lab6_binary();

struct SessionOptions {
  std::string program = lab6_binary();
  std::vector<std::string> arguments;  // after argv[0]
  int columns = 80;
  int rows = 25;
  // Whether the pty tells its size at start. Some terminals report 0 x 0
  // until their window has been laid out: then the pty says 0 x 0 while the
  // emulator has `columns` x `rows`, until the first resize().
  bool size_known_at_start = true;
  // What the terminal showed before the program started, fed to the emulator
  // before the child runs (text, colours, a cursor move: anything).
  std::string prefill;
  // The pty's termios at start; default: the kernel's settings of a fresh pty.
  std::optional<termios> initial_termios;
  Stream standard_input = Stream::terminal();
  Stream standard_output = Stream::pipe();
  Stream standard_error = Stream::pipe();
  // Send the emulator's answers to status queries back to the program, as a
  // real terminal does.
  bool answer_queries = true;
  // Make the pty the child's controlling terminal. Without it the child
  // still leads a session of its own, but has no terminal: opening /dev/tty
  // fails, as in a detached job.
  bool controlling_terminal = true;
  // Added to (or replacing in) the harness's own environment.
  std::vector<std::string> environment = {"TERM=xterm"};
  // Run the program as a shell runs a foreground job: the session leader is
  // a stand-in shell that stays in its own process group and waits, and the
  // program gets a process group of its own, made the terminal's foreground
  // group. Only then do stop signals stop it: a session leader's own group
  // has no parent in the session, so the kernel discards stops sent to it.
  // The stand-in ends as the program did (same status, same signal), signals
  // and /proc look at the program itself (program_pid), and needs a
  // controlling terminal.
  bool as_job = false;
  // With as_job: the program's group is left in the background, as after
  // `lab6 &`; the stand-in shell's group keeps the terminal.
  bool in_background = false;
  // RLIMIT_NOFILE for the program, as `ulimit -n` sets it; none: as inherited.
  std::optional<unsigned> open_file_limit;
  // Whether the child may dump core; off for a test that crashes it on purpose.
  bool dump_core = true;
  // While the suite records its sessions (see PtySession::recording), a
  // session of lab6 runs lab6's recording build in its place. Off for a
  // session that measures the program's own calls, writes, waits or
  // descriptors: it runs lab6 itself, and is not recorded.
  bool record_frames = true;
};

// An interactive bash that runs lab6 by name: no start-up files, no history,
// the prompt "$ ", lab6's folder first on its PATH, the shell's prompt and a
// command's output both on the terminal, as in a terminal window; frames not
// recorded.
SessionOptions interactive_shell();

struct ExitStatus {
  enum class Kind { exited, signalled, timed_out };
  Kind kind = Kind::timed_out;
  int code = -1;   // for Kind::exited
  int signal = 0;  // for Kind::signalled, and SIGKILL after a time-out

  bool exited_with(int expected) const { return kind == Kind::exited && code == expected; }
  bool operator==(const ExitStatus&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

// What /proc/<pid>/stat and status tell about a running process.
struct ProcessStatus {
  char state = '?';  // R running, S sleeping, T stopped, Z zombie, ...
  long voluntary_switches = 0;
  long involuntary_switches = 0;
};
std::optional<ProcessStatus> process_status_of(pid_t pid);

class PtySession {
 public:
  // Starts the program; throws std::runtime_error when it cannot be started.
  explicit PtySession(const SessionOptions& options = {});
  // Kills a child still running (the whole process group) and reaps it.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // --- the screen
  const Emulator& screen() const { return *emulator_; }
  Cell cell(int column, int row) const { return emulator_->cell(column, row); }
  std::string row_text(int row) const { return emulator_->row_text(row); }
  std::string text(int column, int row, int length) const { return emulator_->text(column, row, length); }
  Position cursor() const { return emulator_->cursor(); }
  bool cursor_visible() const { return emulator_->cursor_visible(); }
  std::string screen_dump() const { return emulator_->dump(); }
  // A fresh emulator fed with the pre-fill and every byte read so far, resizes
  // included: the same screen, to probe without disturbing this one.
  std::unique_ptr<Emulator> replay() const;
  // Whether the terminal wraps at the right margin after what was read so far
  // (probed on a replay).
  bool emulator_autowraps() const;
  // Whether the terminal wrapped before the program started: the pre-fill
  // alone, probed.
  bool emulator_autowrapped_at_start() const;

  // --- input
  // Writes the bytes to the terminal as typed keys, reading output meanwhile
  // so that neither side can block the other. Throws std::runtime_error if
  // they cannot be written within `limit`.
  void send(std::string_view bytes, Milliseconds limit = Milliseconds(5000));
  // Reads until nothing has arrived for `quiet` (or `limit` has passed);
  // returns what arrived. Nothing arriving within `quiet` gives "".
  std::string settle(Milliseconds quiet = Milliseconds(50), Milliseconds limit = Milliseconds(3000));
  // send() then settle(): the bytes written in response to the input (plus
  // anything that arrived while it was being written).
  std::string send_and_settle(std::string_view bytes, Milliseconds quiet = Milliseconds(50),
                              Milliseconds limit = Milliseconds(3000));
  // Pipe standard input only.
  void write_standard_input(std::string_view bytes);
  void close_standard_input();

  // --- waiting
  // Reads output until the condition holds on the screen (true), or the time
  // runs out or the terminal is closed and drained without it (false).
  bool wait_until(const std::function<bool(const Emulator&)>& condition, Milliseconds timeout = Milliseconds(5000));
  // Waits for the child to end and reads everything it wrote to the
  // terminal, so the final frame is on the screen. On time-out the process group is killed
  // and the status says timed_out.
  ExitStatus wait_exit(Milliseconds timeout = Milliseconds(5000));
  // Reads what is there without waiting; true once the child has ended.
  bool has_exited();
  std::optional<ExitStatus> exit_status() const { return status_; }
  // One round of reading: waits at most `timeout` for something to happen.
  // Returns whether anything was read or the child's state changed.
  bool pump(Milliseconds timeout);

  // --- what the program wrote
  // Each read from the pty's master side.
  const std::vector<std::string>& chunks() const { return chunks_; }
  const std::string& output() const { return output_; }
  std::size_t output_size() const { return output_.size(); }
  std::string output_since(std::size_t offset) const;
  // Standard output and error when they are pipes: what has been read so far
  // (all of it after wait_exit).
  const std::string& standard_output() const { return captured_output_; }
  const std::string& standard_error() const { return captured_error_; }
  // The last setting of a DEC private mode in everything read so far.
  std::optional<bool> last_private_mode(int mode) const { return e2e::last_private_mode(output_, mode); }

  // --- terminal modes (read on the master side)
  const termios& termios_at_start() const { return termios_at_start_; }
  termios current_termios() const;
  // Taken when the child's end was noticed.
  std::optional<termios> termios_at_exit() const { return termios_at_exit_; }

  // --- the process
  pid_t child_pid() const { return pid_; }
  // The program under test: the child, or with as_job the stand-in shell's child.
  pid_t program_pid() const { return program_pid_; }
  // Of the program; nothing once the child has been reaped.
  std::optional<ProcessStatus> process_status() const;
  // Reads output while waiting for the child to reach a /proc state (say 'T'
  // after a stop signal). Stops are not announced, so this looks every few
  // milliseconds.
  bool wait_for_state(char state, Milliseconds timeout = Milliseconds(5000));
  // To the program alone; ignored once the child has been reaped.
  void send_signal(int signal);
  // TIOCSWINSZ on the master (the kernel sends SIGWINCH) and the emulator.
  void resize(int columns, int rows);
  // Closes the master side: the kernel hangs up the terminal.
  void hang_up();
  // Draws on the emulator's screen as the terminal itself, or some other
  // program, might while the program is stopped or the window is resized
  // (clearing it, say): the bytes go to the emulator and to replay(), not to
  // the program, and are no part of output().
  void draw_over(std::string_view bytes);
  int master_fd() const { return master_.get(); }

  // --- the recording
  // When LAB6_E2E_RECORDINGS names a folder, a session of lab6 is recorded
  // for the replay into other terminal emulators: it runs lab6's recording
  // build (frame_record.h), the harness takes each frame's screen from it as
  // the frame's bytes arrive, and the whole session is written to the
  // folder, named after the running test, when the session ends. Nothing
  // otherwise. What has been taken so far, or nothing when not recording.
  const Recording* recording();

 private:
  struct ChildPlan;
  void start(const SessionOptions& options);
  void open_terminal(const SessionOptions& options);
  ChildPlan plan_child(const SessionOptions& options);
  [[noreturn]] static void run_child(const ChildPlan& plan);
  Fd open_stream(const Stream& stream, bool input, Fd& parent_end);
  void wait_for_start(const SessionOptions& options, const Fd& report, const Fd& job_report);
  std::string start_recording(const SessionOptions& options, std::vector<std::string>& environment);
  void take_recorded_frames();
  void save_recording() noexcept;
  bool read_master();
  static bool read_pipe(Fd& fd, std::string& into);
  bool reap(bool block);
  void kill_child();
  bool drained() const;

  std::unique_ptr<Emulator> emulator_;
  std::string prefill_;
  int start_columns_ = 80;
  int start_rows_ = 25;
  Fd master_;
  Fd slave_;  // held open by the harness, never the child's
  Fd pid_fd_;
  Fd input_pipe_;
  Fd output_pipe_;
  Fd error_pipe_;
  pid_t pid_ = -1;
  pid_t program_pid_ = -1;
  bool master_ended_ = false;
  std::optional<ExitStatus> status_;
  termios termios_at_start_{};
  std::optional<termios> termios_at_exit_;
  std::vector<std::string> chunks_;
  // The keys, resizes and drawings over the screen, at their place in output_.
  std::vector<RecordedEvent> events_;
  std::string output_;
  std::string captured_output_;
  std::string captured_error_;
  // While recording.
  std::unique_ptr<FrameReader> frame_reader_;
  std::unique_ptr<Recording> recording_;
  std::string recording_folder_;
};

// Names the sessions recorded from now on: the tests name each after the
// test that runs it. Without a namer, "session". The later sessions of one
// name are "NAME#2", "NAME#3" and so on.
void name_recordings(std::function<std::string()> namer);
// The recordings that could not be written, one line each. (The session
// writes its recording as it ends, in its destructor, which cannot throw.)
std::vector<std::string> recording_problems();

// What terminals send for the keys the tests type.
namespace keys {
inline constexpr std::string_view left = "\x1b[D";
inline constexpr std::string_view right = "\x1b[C";
inline constexpr std::string_view up = "\x1b[A";
inline constexpr std::string_view down = "\x1b[B";
inline constexpr std::string_view left_ss3 = "\x1bOD";
inline constexpr std::string_view right_ss3 = "\x1bOC";
inline constexpr std::string_view up_ss3 = "\x1bOA";
inline constexpr std::string_view down_ss3 = "\x1bOB";
inline constexpr std::string_view home = "\x1b[H";
inline constexpr std::string_view end = "\x1b[F";
inline constexpr std::string_view insert = "\x1b[2~";
inline constexpr std::string_view delete_key = "\x1b[3~";
inline constexpr std::string_view page_up = "\x1b[5~";
inline constexpr std::string_view page_down = "\x1b[6~";
inline constexpr std::string_view f1 = "\x1bOP";
inline constexpr std::string_view f5 = "\x1b[15~";
inline constexpr std::string_view enter = "\r";
inline constexpr std::string_view keypad_enter = "\x1bOM";
// Ctrl-J, and what some terminals (alacritty) send for the keypad's Enter.
inline constexpr std::string_view line_feed = "\n";
inline constexpr std::string_view escape = "\x1b";
inline constexpr std::string_view backspace = "\x7f";
inline constexpr std::string_view tab = "\t";
inline constexpr std::string_view ctrl_backslash = "\x1c";  // Ctrl-Break
inline constexpr std::string_view ctrl_c = "\x03";
inline constexpr std::string_view ctrl_q = "\x11";
inline constexpr std::string_view ctrl_s = "\x13";
inline constexpr std::string_view ctrl_z = "\x1a";
}  // namespace keys

}  // namespace e2e
