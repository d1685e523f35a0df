// The console on the Windows console: the one place that talks to it.
//
// The display and the keyboard are CONOUT$ and CONIN$, so standard output
// stays free for the run-time error report. The Windows console is a PC text
// screen: its cells are read back at start and written as the model holds
// them, keys arrive with their scan codes, and Ctrl+Break is a key of its
// own. Every way out puts back the console's modes, cursor and attribute.
#pragma once

namespace console {

// Puts the console back as it was found: the input and output modes, the
// cursor's shape and the screen buffer's attribute. Safe to call twice; the
// next start takes the console again.
void restore_console();

}  // namespace console
