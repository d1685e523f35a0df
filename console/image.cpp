#include "console/image.h"

// The build picks the form this system has (console/CMakeLists.txt): the
// symbol GNU and LLVM linkers put at the image's first byte, else dladdr,
// which most Unix systems have, else nothing, and the report gives the
// address as it is.
#if LAB6_HAVE_EXECUTABLE_START
extern "C" const char __executable_start[];  // NOLINT(bugprone-reserved-identifier)
#elif LAB6_HAVE_DLADDR
#include <dlfcn.h>
#endif

namespace console {

#if LAB6_HAVE_EXECUTABLE_START
std::uintptr_t image_start(const void* /*code*/) { return reinterpret_cast<std::uintptr_t>(__executable_start); }
#elif LAB6_HAVE_DLADDR
std::uintptr_t image_start(const void* code) {
  Dl_info info{};
  if (::dladdr(code, &info) == 0) return 0;
  return reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}
#else
std::uintptr_t image_start(const void* /*code*/) { return 0; }
#endif

}  // namespace console
