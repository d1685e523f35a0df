// Where the running executable's image starts, for the run-time error report:
// a code address less the image's start is the address the linker gave that
// code, which is what addr2line reads in the executable or its debugging file.
#pragma once

#include <cstdint>

namespace console {

// The start of the image holding `code` (an address in this program), or 0
// where the system cannot tell.
std::uintptr_t image_start(const void* code);

}  // namespace console
