// End-to-end harness: runs a program in a fresh pseudo-terminal, feeds
// everything it writes there into a libvterm terminal emulator, and lets a
// test type keys, send signals, resize the terminal, wait for the screen or
// for the end of the process, and inspect the bytes, the cells, the termios
// settings and the exit status.
//
// Coordinates are 1-based (column, row), like the program's own screen
// positions.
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

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace e2e {

struct Recording;
class FrameReader;

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// The colour of a cell as the emulator holds it. A colour the program never
// set is the terminal's default, which is not the same as palette index 0:
// a program that wants black must say so.
struct Colour {
  enum class Kind { terminal_default, indexed, rgb };
  Kind kind = Kind::terminal_default;
  int index = -1;  // palette index, for Kind::indexed
  int red = 0;     // for Kind::rgb
  int green = 0;
  int blue = 0;

  static Colour palette(int index);
  static Colour terminal_default();
  bool operator==(const Colour&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Colour& colour);

// One screen cell; also used for the emulator's current pen (text empty).
struct Cell {
  std::string text;  // UTF-8; a blank or never written cell is " "
  Colour foreground;
  Colour background;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
  int width = 1;
  // The emulator did not report this cell and it is taken as blank (tmux's
  // capture leaves out the erased end of a row).
  bool unseen = false;

  bool operator==(const Cell&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Cell& cell);

struct Position {
  int column = 1;
  int row = 1;
  bool operator==(const Position&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Position& position);

// A libvterm terminal of a fixed size that can be fed bytes and read back.
class Emulator {
 public:
  Emulator(int columns, int rows);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  int columns() const { return columns_; }
  int rows() const { return rows_; }

  void feed(std::string_view bytes);
  void resize(int columns, int rows);

  // Throws std::out_of_range outside the screen.
  Cell cell(int column, int row) const;
  // The whole row, one cell after the other, blanks as spaces.
  std::string row_text(int row) const;
  // `length` cells of one row from `column` on.
  std::string text(int column, int row, int length) const;
  // Every row, right-trimmed, numbered, with the cursor: for failure messages.
  std::string dump() const;

  Position cursor() const;
  bool cursor_visible() const { return cursor_visible_; }
  bool alternate_screen() const { return alternate_screen_; }
  int bell_count() const { return bell_count_; }
  // The attributes the next character written would get.
  Cell pen() const;

  // Every cell, the cursor and its visibility, to compare later.
  struct Snapshot {
    int columns = 0;
    int rows = 0;
    std::vector<Cell> cells;  // row by row
    Position cursor;
    bool cursor_visible = true;
  };
  Snapshot snapshot() const;

  // Whether the emulator wraps at the right margin now. This writes into the
  // emulator, so use it on a copy (PtySession::replay) once the screen has
  // been checked.
  bool probe_autowrap();

  // Bytes the terminal sends back on its own (answers to status queries).
  void on_reply(std::function<void(std::string_view)> reply);

 private:
  struct Hooks;  // the libvterm callbacks

  int columns_;
  int rows_;
  VTerm* terminal_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  bool cursor_visible_ = true;
  bool alternate_screen_ = false;
  int bell_count_ = 0;
  std::function<void(std::string_view)> reply_;
  std::unique_ptr<Hooks> hooks_;
};

// Whether two cells look the same. A blank shows only its background (and an
// underline): its foreground, weight, slant and blink do not show, unless it
// is in reverse video.
bool looks_same(const Cell& a, const Cell& b);

// Empty when the two screens look the same; otherwise the first differing
// cells (at most `limit`), the cursor and its visibility, one per line.
std::string snapshot_differences(const Emulator::Snapshot& expected, const Emulator::Snapshot& actual, int limit = 10);

// A screen full of known text, as earlier commands might leave it: every cell
// shows prefill_cell(column, row), the odd rows in the terminal's default
// colours, the even rows red on blue. The cursor is left at `cursor`, and the
// colours are reset.
std::string patterned_prefill(int columns, int rows, Position cursor);
Cell prefill_cell(int column, int row);
// Empty when cells first_column to last_column of `row` still show the
// pre-fill; otherwise the cells that do not, one per line.
std::string prefill_differences(const Emulator& screen, int first_column, int last_column, int row);

// The last setting of DEC private mode `mode` (CSI ? ... h / l) in a byte
// stream: true for set, false for reset, nothing if the stream never sets it.
// Mode 7 is autowrap, 25 cursor visibility, 47/1047/1049 the alternate screen.
std::optional<bool> last_private_mode(std::string_view stream, int mode);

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
// Path of lab6's recording build (frame_record.h), which the recorded
// sessions run in place of lab6; "" when the tests run another lab6
// ($LAB6_PROGRAM), which is then not recorded.
std::string lab6_recording_binary();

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

struct ExitStatus {
  enum class Kind { exited, signalled, timed_out };
  Kind kind = Kind::timed_out;
  int code = -1;   // for Kind::exited
  int signal = 0;  // for Kind::signalled, and SIGKILL after a time-out

  bool exited_with(int expected) const { return kind == Kind::exited && code == expected; }
  bool operator==(const ExitStatus&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

// What /proc tells about the running child.
struct ProcessStatus {
  char state = '?';  // R running, S sleeping, T stopped, Z zombie, ...
  long voluntary_switches = 0;
  long involuntary_switches = 0;
};

// One read from the pty's master side.
struct Chunk {
  Clock::time_point time;
  std::string bytes;
};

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
  const std::vector<Chunk>& chunks() const { return chunks_; }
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
  // To the program's process group: the child's, which leads its own
  // session, or with as_job the program's own.
  void send_signal_to_group(int signal);
  // TIOCSWINSZ on the master (the kernel sends SIGWINCH) and the emulator.
  void resize(int columns, int rows);
  // Closes the master side: the kernel hangs up the terminal.
  void hang_up();
  // Draws on the emulator's screen as the terminal itself, or some other
  // program, might while the program is stopped or the window is resized
  // (clearing it, say): the bytes go to the emulator and to replay(), not to
  // the program, and are no part of output().
  void draw_over(std::string_view bytes);
  int master_fd() const { return master_; }

  // --- the recording
  // When LAB6_E2E_RECORDINGS names a folder, a session of lab6 is recorded
  // for the replay into other terminal emulators: it runs lab6's recording
  // build (frame_record.h), the harness takes each frame's screen from it as
  // the frame's bytes arrive, and the whole session is written to the
  // folder, named after the running test, when the session ends. Nothing
  // otherwise. What has been taken so far, or nothing when not recording.
  const Recording* recording();

 private:
  struct Resize {
    std::size_t chunk_index;
    int columns;
    int rows;
  };
  struct Overdraw {
    std::size_t chunk_index;
    std::size_t resizes_before;  // resizes_ entries made before it
    std::string bytes;
  };

  void start(const SessionOptions& options);
  std::string start_recording(const SessionOptions& options, std::vector<std::string>& environment);
  void take_recorded_frames();
  void save_recording() noexcept;
  bool read_master();
  static bool read_pipe(int& fd, std::string& into);
  bool reap(bool block);
  void kill_child();
  bool drained() const;

  std::unique_ptr<Emulator> emulator_;
  std::string prefill_;
  int start_columns_ = 80;
  int start_rows_ = 25;
  int master_ = -1;
  int slave_ = -1;  // held open by the harness, never the child's
  int pid_fd_ = -1;
  int input_pipe_ = -1;
  int output_pipe_ = -1;
  int error_pipe_ = -1;
  pid_t pid_ = -1;
  pid_t program_pid_ = -1;
  bool master_ended_ = false;
  std::optional<ExitStatus> status_;
  termios termios_at_start_{};
  std::optional<termios> termios_at_exit_;
  std::vector<Chunk> chunks_;
  std::vector<Resize> resizes_;
  std::vector<Overdraw> overdraws_;
  std::string output_;
  std::string captured_output_;
  std::string captured_error_;
  // While recording.
  std::unique_ptr<FrameReader> frame_reader_;
  std::unique_ptr<Recording> recording_;
  std::string recording_folder_;
};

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
inline constexpr std::string_view ctrl_m = "\x0d";
inline constexpr std::string_view ctrl_q = "\x11";
inline constexpr std::string_view ctrl_s = "\x13";
inline constexpr std::string_view ctrl_z = "\x1a";
}  // namespace keys

// The screen layout of lab6, shared by its end-to-end tests.
namespace lab6 {

inline constexpr std::string_view title = "Лабораторная работа - 6, вариант - 13.";
inline constexpr int title_length = 38;

struct MenuLabel {
  std::string_view text;
  int first_column;  // on row 24
  int length;
};
inline constexpr int menu_row = 24;
inline constexpr int menu_first_column = 25;
inline constexpr int menu_last_column = 55;
inline constexpr MenuLabel menu_labels[3] = {
    {"ФУНКЦИЯ", 27, 7},
    {"ПРОЦЕДУРА", 37, 9},
    {"ВЫХОД", 49, 5},
};

// Palette indices the terminal shows for the program's colours.
inline constexpr int light_grey = 7;  // the start attribute
inline constexpr int yellow = 11;     // PC colour 14
inline constexpr int white = 15;      // PC colour 15
inline constexpr int black = 0;

// Whether the menu bar shows item `item` (1 to 3) highlighted: every label in
// place, that one yellow, the others white, all on black, and the cursor
// just after the yellow label.
bool menu_shows(const Emulator& screen, int item);
// The same without the cursor, wherever output after the menu left it.
bool menu_labels_show(const Emulator& screen, int item);
// 1 to 3 when the bar shows exactly one consistent highlight, 0 otherwise.
int highlighted_item(const Emulator& screen);
// The three labels with their colours, and the cursor: for failure messages.
std::string describe_menu(const Emulator& screen);

// Empty when the program, now ended, left the terminal as it found it: the
// same termios, autowrap as it was before the start, the main screen, and the
// pen reset so that the next prompt is not coloured; otherwise what is not,
// one per line.
std::string restoration_problems(const PtySession& session);

}  // namespace lab6

}  // namespace e2e
