/*
 * Plays bytes into libvterm, tmux or xterm.js through one interface and brings each one's screen
 * into the same Emulator::Snapshot. libvterm runs in this process; the other two are child
 * processes spoken to over pipes, and the parsers near the end turn their answers into cells. An
 * emulator opens terminals; feed() only sends bytes, and screen() waits until the terminal has
 * taken them in and then reads it. Each tmux client number has a connection with a lock of its own
 * to one server, while the xterm.js terminals share one process, with one lock for requests and
 * another for answers.
 */
#include "emulators.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "posix.h"

namespace e2e {

namespace {

using namespace std::chrono_literals;

// Bounds each single wait, not a whole exchange: every call of fill() starts it anew, and so do
// the waits for a pane's reader and for its title.
constexpr auto answer_time_out = 30s;

// A program started with pipes on its standard input and output; standard
// error is this process's. Reads give up after a time-out.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& command, const std::vector<std::string>& unset = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void write(std::string_view bytes);
  // Without the line feed.
  std::string read_line();
  // Exactly `count` bytes, waiting for more as long as there are fewer.
  std::string read_bytes(std::size_t count);
  // Closes its standard input and waits for its end.
  void finish();

 private:
  // Waits once and adds what has come to buffered_. After an interrupted read that may be nothing,
  // so the callers loop on their own condition.
  void fill();

  // -1 again once finish() has waited for the child, so that the destructor does not wait a second
  // time for a number the system may have given to another process.
  pid_t pid_ = -1;
  Fd input_;
  Fd output_;
  // Bytes read but not yet asked for. Both readers take from its front, so a payload that arrived
  // together with its header line is kept for read_bytes.
  std::string buffered_;
  std::string name_;
};

// The bytes of the UTF-8 character that starts with `lead`.
std::size_t utf8_length(char lead) {
  // Looks at the lead byte alone: 0xE2 gives 3. A continuation byte would count as 2, so callers
  // must stand at the start of a character.
  const auto byte = static_cast<unsigned char>(lead);
  return byte < 0x80 ? 1 : byte < 0xe0 ? 2 : byte < 0xf0 ? 3 : 4;
}

// ---------------------------------------------------------------- libvterm

class LibvtermTerminal final : public ReplayTerminal {
 public:
  LibvtermTerminal(int columns, int rows) : emulator_(columns, rows) {}
  void feed(std::string_view bytes) override { emulator_.feed(bytes); }
  void resize(int columns, int rows) override { emulator_.resize(columns, rows); }
  Emulator::Snapshot screen() override {
    Emulator::Snapshot snapshot = emulator_.snapshot();
    // Only what every emulator tells.
    for (Cell& cell : snapshot.cells) {
      // Built afresh, so bold, italic, underline, reverse and width go back to their defaults and
      // cannot make a difference against an emulator that does not report them.
      Cell look;
      // The right half of a wide character has an empty text here and becomes a blank.
      look.text = cell.text.empty() ? " " : cell.text;
      look.foreground = cell.foreground;
      look.background = cell.background;
      look.blink = cell.blink;
      cell = look;
    }
    return snapshot;
  }

 private:
  Emulator emulator_;
};

class Libvterm final : public ReplayEmulator {
 public:
  std::string name() const override { return "libvterm"; }
  BlankLook blanks() const override { return BlankLook::colours; }
  std::string version() override { return LAB6_VTERM_VERSION; }
  std::unique_ptr<ReplayTerminal> open(int columns, int rows) override {
    return std::make_unique<LibvtermTerminal>(columns, rows);
  }
};

// -------------------------------------------------------------------- tmux

// A control-mode client: commands in, each answered by a block of lines
// between %begin and %end (or %error); lines outside blocks are
// notifications, which are skipped.
class TmuxControl {
 public:
  // Starts the server if there is none on `socket` yet, with a session of
  // the client's own; the server ends with kill-server.
  TmuxControl(const std::string& socket, const std::string& session)
      : client_({"tmux", "-L", socket, "-f", "/dev/null", "-C", "new-session", "-s", session, "-x", "80", "-y", "25",
                 "exec sleep 2147483647"},
                {"TMUX"}) {
    block();  // the answer to new-session
  }
  // Closing the client's input makes it leave, and finish() waits until it has.
  ~TmuxControl() { client_.finish(); }
  TmuxControl(const TmuxControl&) = delete;
  TmuxControl& operator=(const TmuxControl&) = delete;

  // The answer to a command. Threads take turns.
  std::vector<std::string> command(const std::string& line) {
    // Held from the request to the end of its block: answers carry nothing that names the asking
    // thread, so another command in between could take this one's block.
    const std::lock_guard hold(lock_);
    client_.write(line + "\n");
    return block();
  }
  // The answers to two commands sent together.
  std::pair<std::vector<std::string>, std::vector<std::string>> commands(const std::string& first,
                                                                         const std::string& second) {
    const std::lock_guard hold(lock_);
    client_.write(first + " ; " + second + "\n");
    // tmux answers the two commands with two blocks in the order sent; the first must be read in
    // full before the second.
    std::vector<std::string> answer = block();
    return {std::move(answer), block()};
  }

 private:
  // "%begin TIME NUMBER FLAGS" and its "%end" or "%error" with the same
  // number and flags.
  static std::string_view guard(std::string_view line) {
    // Leaves out the word and the time: "%begin 100 12 1" gives " 12 1". A line with fewer than
    // two spaces gives an empty view.
    const std::size_t time = line.find(' ');
    const std::size_t rest = time == std::string_view::npos ? time : line.find(' ', time + 1);
    return rest == std::string_view::npos ? std::string_view() : line.substr(rest);
  }

  std::vector<std::string> block() {
    std::string line;
    // Skips the notifications that come before the answer.
    do {
      line = client_.read_line();
    } while (!line.starts_with("%begin "));
    // Copied into a string, because guard() gives a view into `line`, which the next read
    // overwrites.
    const std::string number(guard(line));
    std::vector<std::string> lines;
    for (;;) {
      line = client_.read_line();
      // The number must match too, so a line of captured text that merely starts with "%end "
      // stays part of the answer.
      if (line.starts_with("%end ") && guard(line) == number) return lines;
      if (line.starts_with("%error ") && guard(line) == number) {
        std::string message;
        // tmux puts the error text inside the block, so the lines gathered so far are the message.
        for (const std::string& l : lines) message += l + " ";
        throw std::runtime_error("tmux: " + message);
      }
      lines.push_back(line);
    }
  }

  ChildProcess client_;
  std::mutex lock_;
};

class TmuxTerminal final : public ReplayTerminal {
 public:
  // `number` must be new for each pane in the folder, as it names the pipe; mkfifo fails on a name
  // that exists.
  TmuxTerminal(TmuxControl& control, const std::filesystem::path& folder, int number, int columns, int rows)
      : control_(control), fifo_(folder / ("pane" + std::to_string(number))) {
    if (mkfifo(fifo_.c_str(), 0600) != 0) throw system_error("mkfifo " + fifo_.string());
    // The pane copies the bytes to its terminal unchanged: no output
    // processing, no echo.
    const std::vector<std::string> answer =
        control_.command("new-window -d -P -F '#{pane_id}' 'stty raw -echo -opost && exec cat " + fifo_.string() + "'");
    // With -P and -F tmux prints the new pane's id, one line, which later commands use as their
    // target.
    if (answer.size() != 1) throw std::runtime_error("tmux new-window gave no pane");
    pane_ = answer[0];
    resize(columns, rows);
    // Open once cat has; it cannot be waited for otherwise.
    const auto deadline = std::chrono::steady_clock::now() + answer_time_out;
    int fd;
    // A non-blocking open of a FIFO for writing fails with ENXIO while nobody has it open for
    // reading; other errors are final. A blocking open would hang if cat never started.
    while ((fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
      if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) throw system_error("open " + fifo_.string());
      std::this_thread::sleep_for(1ms);
    }
    fd_ = opened(fd, "open " + fifo_.string());
    // Blocking again from here on, so that a write into a full pipe waits for cat instead of
    // failing with EAGAIN.
    fcntl(fd_.get(), F_SETFL, fcntl(fd_.get(), F_GETFL) & ~O_NONBLOCK);
  }
  ~TmuxTerminal() override {
    // Closing the pipe gives cat its end of file, so the pane may be gone before kill-pane names
    // it. tmux then answers with an error, which must not leave a destructor.
    fd_.reset();
    std::filesystem::remove(fifo_);
    try {
      control_.command("kill-pane -t " + pane_);
    } catch (const std::exception&) {
      // The pane ended with cat.
    }
  }
  TmuxTerminal(const TmuxTerminal&) = delete;
  TmuxTerminal& operator=(const TmuxTerminal&) = delete;

  // Returns when the bytes are in the pipe, which says nothing of whether tmux has drawn them;
  // screen() settles that.
  void feed(std::string_view bytes) override { write_all(fd_, bytes, "the tmux pane"); }

  void resize(int columns, int rows) override {
    control_.command("resize-window -t " + pane_ + " -x " + std::to_string(columns) + " -y " + std::to_string(rows));
    // Kept so that screen() can hold tmux's own report of the size against it.
    columns_ = columns;
    rows_ = rows;
  }

  Emulator::Snapshot screen() override {
    // The pane's title, set after the bytes, says when tmux has taken them all.
    const std::string mark = "lab6-replay-" + std::to_string(++marks_);
    // The title goes through the same pipe as the bytes, so tmux sets it only after it has taken
    // in all that came before. The count makes each mark new, so one left by an earlier call does
    // not pass.
    feed("\x1b]2;" + mark + "\x1b\\");
    const auto deadline = std::chrono::steady_clock::now() + answer_time_out;
    std::vector<std::string> answer;
    std::vector<std::string> capture;
    // Both in one go; the capture counts once the title is there.
    const std::string display =
        "display -p -t " + pane_ + " '#{pane_title}|#{cursor_x}|#{cursor_y}|#{pane_width}|#{pane_height}'";
    const std::string capture_pane = "capture-pane -p -e -N -t " + pane_;
    for (;;) {
      // The title is asked for first and the screen captured after it: if the mark is there, the
      // capture is at least as late as the mark. A capture that came with an older title is thrown
      // away and asked for again.
      std::tie(answer, capture) = control_.commands(display, capture_pane);
      if (answer.size() == 1 && answer[0].starts_with(mark + "|")) break;
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("tmux never took the bytes in");
      std::this_thread::sleep_for(100us);
    }
    // The cursor's visibility is not asked for and stays at the snapshot's default.
    Emulator::Snapshot snapshot;
    // For the answer "lab6-replay-3|4|0|80|25" the text after the mark and its bar is "4|0|80|25".
    // The cursor is 0-based in it and becomes column 5, row 1 below.
    std::istringstream fields(answer[0].substr(mark.size() + 1));
    char bar = 0;
    fields >> snapshot.cursor.column >> bar >> snapshot.cursor.row >> bar >> snapshot.columns >> bar >> snapshot.rows;
    // The parser lays the cells out by columns_ and rows_, so a pane of another size must not
    // reach it.
    if (!fields || snapshot.columns != columns_ || snapshot.rows != rows_) {
      throw std::runtime_error("tmux pane: unexpected [" + answer[0] + "]");
    }
    ++snapshot.cursor.column;
    ++snapshot.cursor.row;
    snapshot.cells = parse_tmux_capture(capture, columns_, rows_);
    return snapshot;
  }

 private:
  TmuxControl& control_;
  std::filesystem::path fifo_;
  std::string pane_;
  Fd fd_;
  int columns_ = 0;
  int rows_ = 0;
  int marks_ = 0;
};

}  // namespace

// The server's control clients, one for each thread, and the folder of the
// panes' pipes.
struct TmuxShared {
  // Makes client 0 at once: it starts the server and ties the server's life to its clients before
  // another client is asked for.
  explicit TmuxShared(std::string socket_name) : socket(std::move(socket_name)) { client(0); }
  TmuxShared(const TmuxShared&) = delete;
  TmuxShared& operator=(const TmuxShared&) = delete;

  // Makes the client at its first use. The vector holds pointers, so the references given out stay
  // good when it grows for a higher number.
  TmuxControl& client(int number) {
    const std::lock_guard hold(lock);
    if (clients.size() <= static_cast<std::size_t>(number)) clients.resize(static_cast<std::size_t>(number) + 1);
    auto& control = clients[static_cast<std::size_t>(number)];
    if (!control) {
      control = std::make_unique<TmuxControl>(socket, "control" + std::to_string(number));
      // Each window keeps the size it is given (resize-window makes it
      // manual): tmux 3.3a's server crashes in new-window when
      // window-size is manual for all.
      control->command("refresh-client -f no-output");
      // The server goes with the last client, however this process ends.
      if (number == 0) control->command("set -s exit-unattached on");
    }
    return *control;
  }

  std::string socket;
  TemporaryDirectory folder;
  std::mutex lock;
  // Declared after `folder`, so the clients are ended before the folder is destroyed.
  std::vector<std::unique_ptr<TmuxControl>> clients;
  // Atomic because emulators on different threads number their panes without taking the lock.
  std::atomic<int> panes = 0;
};

namespace {

class Tmux final : public ReplayEmulator {
 public:
  Tmux(std::shared_ptr<TmuxShared> shared, int client)
      : shared_(std::move(shared)), control_(shared_->client(client)) {}
  std::string name() const override { return "tmux"; }
  BlankLook blanks() const override { return BlankLook::background; }
  std::string version() override {
    const std::vector<std::string> answer = control_.command("display -p '#{version}'");
    return answer.empty() ? "?" : answer[0];
  }
  // One pane, made once and reset for each terminal asked for (a terminal
  // at a time): starting a pane's program costs more than many frames.
  std::unique_ptr<ReplayTerminal> open(int columns, int rows) override {
    // The first call pays for the pane; later ones reuse it, so a terminal must be done with
    // before the next is opened.
    if (!pane_) {
      pane_ = std::make_unique<TmuxTerminal>(control_, shared_->folder.path(), ++shared_->panes, columns, rows);
    } else {
      // A full reset (RIS): every cell blank, the pen, the modes, the
      // scrolling region and the cursor as in a new terminal.
      pane_->feed(
          "\x1b"
          "c");
      pane_->resize(columns, rows);
    }
    // Only a handle: destroying it leaves the pane running for the next open(), and it must not
    // outlive this emulator.
    return std::make_unique<ReusedPane>(*pane_);
  }

 private:
  class ReusedPane final : public ReplayTerminal {
   public:
    explicit ReusedPane(TmuxTerminal& pane) : pane_(pane) {}
    void feed(std::string_view bytes) override { pane_.feed(bytes); }
    void resize(int columns, int rows) override { pane_.resize(columns, rows); }
    Emulator::Snapshot screen() override { return pane_.screen(); }

   private:
    TmuxTerminal& pane_;
  };

  // The order of these three matters: control_ is taken from shared_, and pane_, destroyed first,
  // still needs both to close its pane.
  std::shared_ptr<TmuxShared> shared_;
  TmuxControl& control_;
  std::unique_ptr<TmuxTerminal> pane_;
};

// ---------------------------------------------------------------- xterm.js

}  // namespace

// The one Node process, shared by every thread of the replay.
// Requests go out under `lock`; answers come back in the order asked and
// are read under `reading`, one at a time, each kept for the terminal it is
// for, so that no thread holds the process while another's answer is made.
struct XtermJsServer {
  explicit XtermJsServer(const std::string& script) : process({"node", script}) {}
  ChildProcess process;
  std::mutex lock;
  int terminals = 0;
  std::mutex reading;
  // Answers read by one thread on behalf of another wait here until screen() of their terminal
  // takes them out.
  std::map<std::string, std::pair<std::string, std::string>> answers;  // by terminal: header, payload
};

namespace {

class XtermJsTerminal final : public ReplayTerminal {
 public:
  XtermJsTerminal(XtermJsServer& server, int columns, int rows) : shared_(server), server_(server.process) {
    // The lock covers the count as well as the request, so two threads cannot get the same id. No
    // answer to "open" is read.
    const std::lock_guard hold(shared_.lock);
    id_ = "t" + std::to_string(++shared_.terminals);
    server_.write("open " + id_ + " " + std::to_string(columns) + " " + std::to_string(rows) + "\n");
  }
  ~XtermJsTerminal() override {
    try {
      const std::lock_guard hold(shared_.lock);
      server_.write("close " + id_ + "\n");
    } catch (const std::exception&) {
      // The server is gone: nothing to close.
    }
  }
  XtermJsTerminal(const XtermJsTerminal&) = delete;
  XtermJsTerminal& operator=(const XtermJsTerminal&) = delete;

  void feed(std::string_view bytes) override {
    if (bytes.empty()) return;
    // One lock over both writes: the server takes the next so many bytes as the payload, and
    // another thread's request between the header and the bytes would be counted into it.
    const std::lock_guard hold(shared_.lock);
    server_.write("feed " + id_ + " " + std::to_string(bytes.size()) + "\n");
    server_.write(bytes);
  }
  void resize(int columns, int rows) override {
    const std::lock_guard hold(shared_.lock);
    server_.write("resize " + id_ + " " + std::to_string(columns) + " " + std::to_string(rows) + "\n");
  }
  Emulator::Snapshot screen() override {
    {
      // Given up before the answer is waited for, so other threads can send requests while the
      // server works on this one.
      const std::lock_guard hold(shared_.lock);
      server_.write("screen " + id_ + "\n");
    }
    std::string header;
    std::string payload;
    for (;;) {
      // Taken anew on each round. A thread either finds its answer already kept, or reads the next
      // one from the process, stores it under its own id and looks again. The thread's own request
      // is already out, so its answer is among those to come.
      const std::lock_guard hold(shared_.reading);
      const auto mine = shared_.answers.find(id_);
      if (mine != shared_.answers.end()) {
        std::tie(header, payload) = std::move(mine->second);
        shared_.answers.erase(mine);
        break;
      }
      std::string line = server_.read_line();
      std::istringstream words(line);
      std::string word;
      std::string id;
      std::size_t length = 0;
      words >> word >> id;
      // Five numbers go into the same variable, and the last one stays: "screen t2 80 25 4 1 310"
      // leaves 310, the payload's length in bytes.
      for (int i = 0; i < 5; ++i) words >> length;
      if (!words || word != "screen") throw std::runtime_error("xterm.js: unexpected [" + line + "]");
      // The payload is read under the same lock as its header, for otherwise another thread would
      // take its bytes for a header line.
      shared_.answers[id] = {std::move(line), server_.read_bytes(length)};
    }
    std::istringstream words(header);
    std::string word;
    std::string id;
    Emulator::Snapshot snapshot;
    // The cursor is taken as sent, without the 1 that the tmux side adds.
    words >> word >> id >> snapshot.columns >> snapshot.rows >> snapshot.cursor.column >> snapshot.cursor.row;
    snapshot.cells = parse_xterm_cells(payload, snapshot.columns, snapshot.rows);
    return snapshot;
  }

 private:
  XtermJsServer& shared_;
  ChildProcess& server_;
  std::string id_;
};

class XtermJs final : public ReplayEmulator {
 public:
  explicit XtermJs(std::shared_ptr<XtermJsServer> server) : server_(std::move(server)) {}
  std::string name() const override { return "xterm.js"; }
  BlankLook blanks() const override { return BlankLook::background; }
  // Before any screen is asked for.
  std::string version() override {
    // Reads its answer directly from the process, so both locks are held; a screen's answer still
    // on its way would be taken for the version. screen() never holds the two together, so their
    // order here cannot lock up against it.
    const std::lock_guard hold(server_->lock);
    const std::lock_guard reading(server_->reading);
    server_->process.write("version\n");
    const std::string answer = server_->process.read_line();
    return answer.starts_with("version ") ? answer.substr(8) : answer;
  }
  std::unique_ptr<ReplayTerminal> open(int columns, int rows) override {
    return std::make_unique<XtermJsTerminal>(*server_, columns, rows);
  }

 private:
  std::shared_ptr<XtermJsServer> server_;
};

// An SGR sequence's effect on a cell's look.
void apply_sgr(std::string_view parameters, Cell& pen) {
  std::vector<int> numbers;
  std::size_t start = 0;
  // The <= lets an empty list through once: "ESC[m" gives the single number 0, a reset, and a
  // semicolon at the end adds a 0.
  while (start <= parameters.size()) {
    std::size_t end = parameters.find_first_of(";:", start);
    if (end == std::string_view::npos) end = parameters.size();
    const std::string_view number = parameters.substr(start, end - start);
    numbers.push_back(number.empty() ? 0 : std::stoi(std::string(number)));
    start = end + 1;
  }
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const int n = numbers[i];
    // Reads 5;N or 2;R;G;B after the current number and moves i past them, so that they are not
    // read as codes of their own: in 38;5;208;5 only the last 5 turns the blink on.
    auto extended = [&](Colour& colour) {
      if (i + 2 < numbers.size() && numbers[i + 1] == 5) {
        colour = Colour::palette(numbers[i + 2]);
        i += 2;
      } else if (i + 4 < numbers.size() && numbers[i + 1] == 2) {
        colour = Colour::rgb(numbers[i + 2], numbers[i + 3], numbers[i + 4]);
        i += 4;
      } else {
        throw std::runtime_error("tmux capture: a colour sequence it does not know");
      }
    };
    if (n == 0) {
      pen = Cell{};
      pen.text.clear();
    } else if (n == 5 || n == 6) {
      pen.blink = true;
    } else if (n == 25) {
      pen.blink = false;
    } else if (n >= 30 && n <= 37) {
      pen.foreground = Colour::palette(n - 30);
    } else if (n >= 90 && n <= 97) {
      // The bright colours are palette entries 8 to 15: 94 gives 12.
      pen.foreground = Colour::palette(n - 90 + 8);
    } else if (n == 39) {
      pen.foreground = Colour::terminal_default();
    } else if (n >= 40 && n <= 47) {
      pen.background = Colour::palette(n - 40);
    } else if (n >= 100 && n <= 107) {
      pen.background = Colour::palette(n - 100 + 8);
    } else if (n == 49) {
      pen.background = Colour::terminal_default();
    } else if (n == 38) {
      extended(pen.foreground);
    } else if (n == 48) {
      extended(pen.background);
    } else if (n == 58) {
      // The underline's colour is read only to step over its parameters and then dropped; in
      // 58;5;5 a 5 would otherwise set the blink.
      Colour underline;
      extended(underline);
    }
    // Bold, italic, underline and the rest are not compared.
  }
}

}  // namespace

// ------------------------------------------------------------ ChildProcess

ChildProcess::ChildProcess(const std::vector<std::string>& command, const std::vector<std::string>& unset)
    : name_(command.at(0)) {
  Pipe to_child = make_pipe();
  Pipe from_child = make_pipe();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads the one pipe as its standard input and writes the other as its standard
  // output; this process keeps the opposite ends in input_ and output_.
  posix_spawn_file_actions_adddup2(&actions, to_child.read.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_child.write.get(), STDOUT_FILENO);
  const CStrings arguments(command);
  const CStrings environment(environment_with({}, unset));
  const int error = posix_spawnp(&pid_, arguments.get()[0], &actions, nullptr, arguments.get(), environment.get());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number instead of setting errno, so it is passed on by hand.
  if (error != 0) throw system_error("cannot start " + name_, error);
  input_ = std::move(to_child.write);
  output_ = std::move(from_child.read);
}

ChildProcess::~ChildProcess() {
  // Both ends are closed before the wait: a child that reads sees the end of its input, and one
  // that is writing into a full pipe is not left blocked. The wait itself has no time-out.
  input_.reset();
  output_.reset();
  if (pid_ > 0) {
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

void ChildProcess::write(std::string_view bytes) { write_all(input_, bytes, name_); }

void ChildProcess::fill() {
  pollfd ready{output_.get(), POLLIN, 0};
  const int got = poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(answer_time_out).count()));
  // poll gives 0 only when the time has run out; an interrupted poll gives -1 and goes on to the
  // read.
  if (got == 0) throw std::runtime_error(name_ + " did not answer in time");
  if (got < 0 && errno != EINTR) throw system_error("poll");
  char buffer[65536];
  const ssize_t n = ::read(output_.get(), buffer, sizeof buffer);
  // A read of 0 bytes is the end of the pipe: the child will send no more, so waiting on would be
  // useless.
  if (n == 0) throw std::runtime_error(name_ + " ended");
  if (n < 0 && errno != EINTR) throw system_error("read from " + name_);
  if (n > 0) buffered_.append(buffer, static_cast<std::size_t>(n));
}

std::string ChildProcess::read_line() {
  std::size_t end;
  while ((end = buffered_.find('\n')) == std::string::npos) fill();
  std::string line = buffered_.substr(0, end);
  // The line feed is erased with the line; what follows it stays for the next reader.
  buffered_.erase(0, end + 1);
  return line;
}

std::string ChildProcess::read_bytes(std::size_t count) {
  while (buffered_.size() < count) fill();
  std::string bytes = buffered_.substr(0, count);
  buffered_.erase(0, count);
  return bytes;
}

void ChildProcess::finish() {
  // The end of its input is what tells the child to stop, so this must come before the wait.
  input_.reset();
  int status = 0;
  if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) pid_ = -1;
}

// -------------------------------------------------------------- the parsers

std::vector<Cell> parse_tmux_capture(const std::vector<std::string>& lines, int columns, int rows) {
  std::vector<Cell> cells;
  cells.reserve(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
  // Lives outside the loop over the rows: colours set in one line hold in the next until a
  // sequence changes them.
  Cell pen;
  pen.text.clear();
  for (int row = 0; row < rows; ++row) {
    // Rows that the capture does not have count as empty and are filled with blanks.
    const std::string_view line = row < static_cast<int>(lines.size()) ? std::string_view(lines[row]) : "";
    int column = 0;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b') {
        if (i + 1 >= line.size() || line[i + 1] != '[') throw std::runtime_error("tmux capture: a lone escape");
        const std::size_t end = line.find('m', i + 2);
        // The first character that is neither a digit nor a separator must be the "m" itself;
        // anything else is some other sequence, and the capture is refused rather than misread.
        if (end == std::string_view::npos || line.find_first_not_of("0123456789;:", i + 2) != end) {
          throw std::runtime_error("tmux capture: a sequence other than SGR");
        }
        apply_sgr(line.substr(i + 2, end - i - 2), pen);
        i = end + 1;
        continue;
      }
      const std::size_t length = utf8_length(line[i]);
      // Each character is taken as one cell, and the count is checked before the cell is stored,
      // so a row cannot spill into the next.
      if (++column > columns) throw std::runtime_error("tmux capture: row " + std::to_string(row + 1) + " too long");
      Cell cell = pen;
      cell.text = std::string(line.substr(i, length));
      cells.push_back(std::move(cell));
      i += length;
    }
    // Not printed: blank, in the terminal's colours, as far as tmux tells.
    Cell blank;
    blank.text = " ";
    blank.unseen = true;
    // A line of 3 characters in a row of 80 gets 77 of these, so every row fills exactly `columns`
    // cells.
    for (; column < columns; ++column) cells.push_back(blank);
  }
  return cells;
}

std::vector<Cell> parse_xterm_cells(std::string_view payload, int columns, int rows) {
  // "d" is the default colour, "p12" palette entry 12 and "r255,0,10" an RGB colour.
  auto colour = [](std::string_view text) {
    if (text == "d") return Colour::terminal_default();
    if (text.starts_with("p")) return Colour::palette(std::stoi(std::string(text.substr(1))));
    if (text.starts_with("r")) {
      Colour rgb = Colour::rgb(0, 0, 0);
      std::istringstream parts{std::string(text.substr(1))};
      char comma = 0;
      parts >> rgb.red >> comma >> rgb.green >> comma >> rgb.blue;
      return rgb;
    }
    throw std::runtime_error("xterm.js: a colour it does not know: " + std::string(text));
  };
  std::vector<Cell> cells;
  std::size_t start = 0;
  // The payload is a list of runs, each ended by 0x1E, the last one too. A run holds foreground,
  // background, blink, count and text, with 0x1F between them.
  while (start < payload.size()) {
    const std::size_t end = payload.find('\x1e', start);
    if (end == std::string_view::npos) throw std::runtime_error("xterm.js: a run cut short");
    const std::string_view run = payload.substr(start, end - start);
    std::size_t fields[4];
    std::size_t at = 0;
    for (std::size_t& field : fields) {
      // Stores where the four separators stand. With | for 0x1F, the run "p7|d|0|2|ab" has them at
      // 2, 4, 6 and 8: palette 7 on the default colour, no blink, two cells, "a" and "b".
      at = run.find('\x1f', at);
      if (at == std::string_view::npos) throw std::runtime_error("xterm.js: a run without its fields");
      field = at++;
    }
    Cell look;
    look.foreground = colour(run.substr(0, fields[0]));
    look.background = colour(run.substr(fields[0] + 1, fields[1] - fields[0] - 1));
    look.blink = run.substr(fields[1] + 1, fields[2] - fields[1] - 1) == "1";
    const int count = std::stoi(std::string(run.substr(fields[2] + 1, fields[3] - fields[2] - 1)));
    const std::string_view text = run.substr(fields[3] + 1);
    // A run of one cell takes its text whole, so it may be empty or hold several code points;
    // longer runs are cut into one character for each cell.
    if (count == 1) {
      look.text = std::string(text);
      cells.push_back(look);
    } else {
      // One character a cell.
      std::size_t i = 0;
      for (int c = 0; c < count; ++c) {
        if (i >= text.size()) throw std::runtime_error("xterm.js: a run shorter than its count");
        const std::size_t length = utf8_length(text[i]);
        look.text = std::string(text.substr(i, length));
        cells.push_back(look);
        i += length;
      }
      // Text left over means that the count and the text disagree, and the cells after this run
      // would be out of place.
      if (i != text.size()) throw std::runtime_error("xterm.js: a run longer than its count");
    }
    start = end + 1;
  }
  // The runs carry no positions, so only the total shows that the cells fill the screen exactly.
  if (cells.size() != static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows)) {
    throw std::runtime_error("xterm.js: " + std::to_string(cells.size()) + " cells for " + std::to_string(columns) +
                             "x" + std::to_string(rows));
  }
  return cells;
}

std::unique_ptr<ReplayEmulator> libvterm_emulator() { return std::make_unique<Libvterm>(); }
// The process id in the socket's name keeps test processes that run at the same time on servers of
// their own.
TmuxServer::TmuxServer() : shared_(std::make_shared<TmuxShared>("lab6-replay-" + std::to_string(getpid()))) {}

TmuxServer::~TmuxServer() {
  try {
    // The server may be gone before it has answered its own end; the exception from that must not
    // leave the destructor.
    shared_->client(0).command("kill-server");
  } catch (const std::exception&) {
    // Gone already.
  }
}

std::unique_ptr<ReplayEmulator> TmuxServer::emulator(int client) const {
  // The emulator shares ownership of the clients and the folder. Emulators with the same client
  // number take turns on one connection; different numbers do not wait for each other's answers.
  return std::make_unique<Tmux>(shared_, client);
}

XtermJsProcess::XtermJsProcess() : server_(std::make_shared<XtermJsServer>(LAB6_XTERM_SERVER)) {}
XtermJsProcess::~XtermJsProcess() = default;
// The emulators made here share the one process, which stays until the last owner has let go of
// it.
std::unique_ptr<ReplayEmulator> XtermJsProcess::emulator() const { return std::make_unique<XtermJs>(server_); }

}  // namespace e2e
