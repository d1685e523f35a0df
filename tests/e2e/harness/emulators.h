// The terminal emulators recorded sessions are replayed into: libvterm (in
// this process), tmux (one server, a pane per session that copies the bytes
// to its terminal, read back with capture-pane) and xterm.js (one Node
// process running xterm/screen_server.js, a terminal per session).
//
// Each gives its screen as an Emulator::Snapshot whose cells carry what all
// three can tell: the text, the colours and blink (the other attributes are
// left unset), and the cursor.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "emulator.h"

namespace e2e {

// One terminal of an emulator, as big as its window.
class ReplayTerminal {
 public:
  virtual ~ReplayTerminal() = default;
  virtual void feed(std::string_view bytes) = 0;
  virtual void resize(int columns, int rows) = 0;
  // The screen once everything fed so far has been taken in.
  virtual Emulator::Snapshot screen() = 0;
};

class ReplayEmulator {
 public:
  virtual ~ReplayEmulator() = default;
  virtual std::string name() const = 0;
  virtual std::string version() = 0;
  // What of a blank it keeps (see BlankLook).
  virtual BlankLook blanks() const = 0;
  virtual std::unique_ptr<ReplayTerminal> open(int columns, int rows) = 0;
};

// Each throws std::runtime_error when the emulator cannot be started.
std::unique_ptr<ReplayEmulator> libvterm_emulator();
struct TmuxShared;
// A tmux server of this process's own, and emulators for any number of
// threads, each with a control client of its own (`client` numbers them).
class TmuxServer {
 public:
  TmuxServer();
  ~TmuxServer();
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;
  std::unique_ptr<ReplayEmulator> emulator(int client) const;

 private:
  std::shared_ptr<TmuxShared> shared_;
};

struct XtermJsServer;
// The Node process running the server script (the repository's, its package
// installed with npm ci), and emulators for any number of threads using it.
class XtermJsProcess {
 public:
  XtermJsProcess();
  ~XtermJsProcess();
  XtermJsProcess(const XtermJsProcess&) = delete;
  XtermJsProcess& operator=(const XtermJsProcess&) = delete;
  std::unique_ptr<ReplayEmulator> emulator() const;

 private:
  std::shared_ptr<XtermJsServer> server_;
};

// The cells of `columns` x `rows` from what `tmux capture-pane -p -e -N`
// printed: one line per row, SGR sequences for the attributes as they change
// (from cell to cell and across the ends of lines), lines shorter than the
// row where its end was never written. Throws std::runtime_error on a line
// longer than the row or a sequence it does not know.
std::vector<Cell> parse_tmux_capture(const std::vector<std::string>& lines, int columns, int rows);

// The cells in an answer of xterm/screen_server.js to `screen`: runs of
// cells that look alike. Throws std::runtime_error when they do not add up.
std::vector<Cell> parse_xterm_cells(std::string_view payload, int columns, int rows);

}  // namespace e2e
