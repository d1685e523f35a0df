// lab6's recording build: lab6 itself (its main, app and console) with a
// recorder as the observer of its frames, for the end-to-end tests. Without
// LAB6_FRAME_RECORDING, or with a file the recorder does not take, it
// records nothing.
#include <cstdlib>

#include "console/terminal/frame_observer.h"
#include "frame_record.h"

namespace {

e2e::FrameRecorder recorder;
// Before main: the program's own start is then the same as lab6's.
[[maybe_unused]] const bool recording = recorder.open(std::getenv("LAB6_FRAME_RECORDING"));

}  // namespace

void console::frame_sent(const SentFrame& frame) noexcept { recorder.record(frame); }
