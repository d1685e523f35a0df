// lab6's own observer of the frames it sends: none.
#include "console/terminal/frame_observer.h"

namespace console {

void frame_sent(const SentFrame& /*frame*/) noexcept {}

}  // namespace console
