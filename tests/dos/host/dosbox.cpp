/*
 * Runs one DOS case in DOSBox and turns what it left behind into values a test can compare.
 * run_case fills a fresh folder, starts DOSBox through spawn, waits for it with wait_until under
 * one deadline, then reads the program's output and the dump from the same folder. A case with
 * outside keys also gets an X server, which has to be up before DOSBox starts and is stopped after
 * it ends. Troubles of the run are gathered as text in CaseRun::problem, which run_problems
 * completes; a failed fork, pipe, X server start or case file write is thrown instead.
 */
#include "tests/dos/host/dosbox.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace dos_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

fs::path build_dir() { return LAB6_DOS_BUILD_DIR; }

void write_file(const fs::path& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened reads as an empty string, which is how run_case notices a missing
// DUMP.BIN.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A child process: `argv` with `environment` added to ours, its output and
// errors into `log`.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment, const fs::path& log,
            int keep_fd = -1) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // putenv keeps the pointer, not a copy. The strings stay valid because the child never returns
    // from here: it either becomes the new program or exits.
    for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) dup2(null, 0);
    // Drops what the child inherited beyond the three standard descriptors, except the one it is
    // to write to. The log stays open as 1 and 2, since dup2's copies do not carry O_CLOEXEC.
    for (int fd = 3; fd < 256; ++fd)
      if (fd != keep_fd) ::close(fd);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, which exit would run and flush a second time.
    _exit(127);
  }
  return pid;
}

// The child's status once it has ended, or nothing when it has not by
// `deadline` (it is then killed).
std::optional<int> wait_until(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    int status = 0;
    // Asked before the deadline is looked at, so a child that has already ended counts as ended
    // even when the time is up.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // Collects the killed child, which would otherwise remain as a zombie.
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(10ms);
  }
}

// The output of a shell command.
std::string command_output(const std::string& command) {
  // A command that cannot be started gives the same empty text as one that prints nothing.
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  pclose(pipe);
  return output;
}

// For a shell command line: spaces in the path survive, but the path itself must hold no single
// quote.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The fixed cycle count keeps the emulated speed from following the host's load. The closing
// "exit" ends DOSBox itself; without it each case would last until its time limit.
void write_configuration(const fs::path& folder) {
  std::ofstream conf(folder / "dosbox.conf");
  conf << "[sdl]\noutput=surface\n"
          "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
          "[cpu]\ncore=normal\ncycles=fixed 3000\n"
          "[mixer]\nnosound=true\n"
          "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
          "[sblaster]\nsbtype=none\n"
          "[gus]\ngus=false\n"
          "[midi]\nmpu401=none\n"
          "[joystick]\njoysticktype=none\n"
          "[dos]\nkeyboardlayout=none\n"
          "[autoexec]\n"
       << "mount c \"" << folder.string() << "\"\n"
       << "c:\nrun > OUT.TXT\nexit\n";
}

// Reads one display of the dump at `at`; false when the dump ends first.
bool read_shot(const std::string& data, std::size_t& at, Shot& shot) {
  dos_case::Snapshot header;
  if (at + sizeof header > data.size()) return false;
  std::memcpy(&header, data.data() + at, sizeof header);
  at += sizeof header;
  // Two bytes a cell: an 80 x 25 display takes 4000. The size is checked once here, so the loops
  // below can index without checks.
  const std::size_t size = std::size_t{header.columns} * header.rows * 2;
  if (at + size > data.size()) return false;
  shot.mode = header.mode;
  shot.page = header.page;
  // The dump counts the cursor from 0, a Shot from 1.
  shot.cursor_x = header.cursor_x + 1;
  shot.cursor_y = header.cursor_y + 1;
  shot.screen = PcScreen(header.columns, header.rows);
  for (int y = 1; y <= header.rows; ++y) {
    for (int x = 1; x <= header.columns; ++x) {
      shot.screen.at(x, y) = PcCell{static_cast<std::uint8_t>(data[at]), static_cast<std::uint8_t>(data[at + 1])};
      at += 2;
    }
  }
  return true;
}

// Returns what is wrong with the dump, or an empty text. Records have no length field, so the tag
// alone tells how far to read, and an unknown one ends the reading. Records read before a fault
// stay in `dump`.
std::string read_dump(const std::string& data, Dump& dump) {
  std::size_t at = 0;
  while (at < data.size()) {
    const auto tag = static_cast<dos_case::Tag>(data[at++]);
    switch (tag) {
      case dos_case::Tag::before:
        if (!read_shot(data, at, dump.before)) return "the dump ends inside the first display";
        break;
      case dos_case::Tag::wait:
        if (!read_shot(data, at, dump.waits.emplace_back())) return "the dump ends inside a wait's display";
        break;
      case dos_case::Tag::end:
        if (at + sizeof dump.end > data.size()) return "the dump ends inside the end's record";
        std::memcpy(&dump.end, data.data() + at, sizeof dump.end);
        at += sizeof dump.end;
        if (!read_shot(data, at, dump.after)) return "the dump ends inside the last display";
        dump.ended = true;
        break;
      default:
        return "the dump holds an unknown record";
    }
  }
  return dump.ended ? "" : "the dump has no end record: the helper did not see the program end";
}

// An X server of its own for one case; its display's number.
struct Xserver {
  pid_t pid = -1;
  std::string display;
};

Xserver start_xserver(const fs::path& folder) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  Xserver server;
  // -noreset: a server that resets when its last client leaves refuses
  // connections meanwhile, and SDL opens the display twice in a row.
  server.pid = spawn(
      {"Xvfb", "-displayfd", std::to_string(fds[1]), "-noreset", "-screen", "0", "800x600x24", "-nolisten", "tcp"}, {},
      folder / "xvfb.log", fds[1]);
  ::close(fds[1]);
  // Xvfb picks a free display and writes its number and a newline to the pipe. The parent's
  // writing end is closed before this read, so if Xvfb dies the read ends with no digits instead
  // of blocking for ever.
  std::string number;
  char c = 0;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb gave no display (see xvfb.log)");
  server.display = ":" + number;
  return server;
}

}  // namespace

fs::path lab6_com() {
  if (const char* program = std::getenv("LAB6_DOS_PROGRAM"); program != nullptr && *program != '\0') return program;
  return build_dir() / "app" / "lab6.com";
}
fs::path lab6_elf() { return fs::path(lab6_com()).replace_extension(".elf"); }
fs::path helper(const std::string& name, const std::string& suffix) {
  return build_dir() / "tests" / "dos" / (name + suffix);
}

dos_case::Step key(std::uint8_t character, std::uint8_t scan) { return {dos_case::StepKind::key, character, scan, 0}; }
// The arrows have no character, so they carry 0 and are told apart by the scan code.
dos_case::Step left() { return key(0, 75); }
dos_case::Step right() { return key(0, 77); }
dos_case::Step enter() { return key(13, 0x1C); }
dos_case::Step bios_break() { return {dos_case::StepKind::bios_break, 0, 0, 0}; }
dos_case::Step outside() { return {dos_case::StepKind::outside, 0, 0, 0}; }
dos_case::Step enter_then_break_in_code() { return {dos_case::StepKind::key_then_break_in_code, 13, 0x1C, 0}; }

// The caller adds the steps and their count. The case format counts the cursor from 0, so column
// 11, row 13 is stored as 10, 12.
dos_case::Case patterned_display() {
  dos_case::Case setup;
  setup.fill = 1;
  setup.fill_attribute = fill_attribute;
  setup.cursor_attribute = found_cell_attribute;
  setup.cursor_x = found_cursor_x - 1;
  setup.cursor_y = found_cursor_y - 1;
  return setup;
}

// Must match what the helper draws for patterned_display. The pattern counts from 0: the cursor's
// cell (11, 13) gives (10 + 7 * 12) % 94 = 0, hence '!'.
PcScreen patterned_screen(int columns, int rows) {
  PcScreen screen(columns, rows);
  for (int y = 1; y <= rows; ++y)
    for (int x = 1; x <= columns; ++x) screen.at(x, y) = {dos_case::pattern_character(x - 1, y - 1), fill_attribute};
  screen.at(found_cursor_x, found_cursor_y).attribute = found_cell_attribute;
  return screen;
}

CaseRun run_case(const std::string& name, const Options& options) {
  CaseRun run;
  run.folder = fs::current_path() / "cases" / name;
  // Leftovers of an earlier run must go: an old READY.FLG or DUMP.BIN would be taken for this
  // run's.
  fs::remove_all(run.folder);
  fs::create_directories(run.folder);
  fs::copy_file(options.program, run.folder / options.program_name);
  fs::copy_file(helper("run", ".com"), run.folder / "RUN.COM");
  dos_case::Case setup = options.setup;
  // Clears the default name first, so a shorter one has no tail of it; at most 13 characters are
  // copied, which keeps the closing zero.
  std::memset(setup.program, 0, sizeof setup.program);
  std::memcpy(setup.program, options.program_name.data(),
              std::min(options.program_name.size(), sizeof setup.program - 1));
  write_file(run.folder / "CASE.BIN", &setup, sizeof setup);
  write_configuration(run.folder);

  // One deadline covers both the wait for READY.FLG and the wait for DOSBox to end.
  const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
  const std::vector<std::string> dosbox = {"dosbox", "-conf", (run.folder / "dosbox.conf").string()};
  std::optional<int> status;
  if (options.outside_keys.empty()) {
    const pid_t pid = spawn(dosbox, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, run.folder / "dosbox.log");
    status = wait_until(pid, deadline);
  } else {
    const Xserver x = start_xserver(run.folder);
    const std::string display = "DISPLAY=" + x.display;
    const pid_t pid = spawn(dosbox, {display, "SDL_AUDIODRIVER=dummy"}, run.folder / "dosbox.log");
    while (!fs::exists(run.folder / "READY.FLG") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    if (fs::exists(run.folder / "READY.FLG")) {
      const std::string window =
          command_output(display + " timeout 10 xdotool search --sync --class dosbox 2>/dev/null | head -n 1");
      // The window's number is cut at its newline, which would otherwise end the shell command
      // before the keys.
      for (const std::string& keys : options.outside_keys)
        command_output(display + " xdotool key --window " + window.substr(0, window.find('\n')) + " " + keys);
    } else {
      run.problem = "the helper never marked the outside step's wait\n";
    }
    // Also done when the helper never marked its wait, so DOSBox is collected or killed before its
    // X server goes.
    status = wait_until(pid, deadline);
    kill(x.pid, SIGTERM);
    waitpid(x.pid, nullptr, 0);
  }
  if (!status) {
    run.problem += "DOSBox did not end within " + std::to_string(options.time_limit.count()) + " s\n";
  } else if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    // This is the raw status from waitpid, not the exit code: on Linux an exit with 1 shows as
    // 256.
    run.problem += "DOSBox ended with status " + std::to_string(*status) + "\n";
  }
  run.output = read_file(run.folder / "OUT.TXT");
  const std::string dump = read_file(run.folder / "DUMP.BIN");
  if (dump.empty()) {
    run.problem += "no DUMP.BIN\n";
  } else if (std::string problem = read_dump(dump, run.dump); !problem.empty()) {
    run.problem += problem + "\n";
  }
  return run;
}

std::string run_problems(const CaseRun& run) {
  std::string problems = run.problem;
  if (run.dump.ended && run.dump.end.not_started != 0) problems += "DOS could not start the program\n";
  if (run.dump.ended && run.dump.end.out_of_keys != 0)
    problems += "the program waited for a key after the script's last one\n";
  // The folder is named only when there is a problem, so a good run still gives an empty text.
  if (!problems.empty()) problems += "(the case's files are in " + run.folder.string() + ")\n";
  return problems;
}

std::optional<Symbol> find_symbol(const fs::path& elf, const std::string& mangled) {
  std::istringstream lines(command_output(std::string(LAB6_NM) + " -S --defined-only " + quoted(elf)));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, size, type, name;
    // A line such as "00000120 0000002a T name" gives address 120h and size 2Ah. A symbol without
    // a size has only three fields, so the fourth read fails and the line is passed over.
    if (fields >> address >> size >> type >> name && name == mangled)
      return Symbol{static_cast<std::uint16_t>(std::stoul(address, nullptr, 16)),
                    static_cast<std::uint16_t>(std::stoul(size, nullptr, 16))};
  }
  return std::nullopt;
}

}  // namespace dos_test
