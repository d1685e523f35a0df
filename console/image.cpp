#include "console/image.h"

// The build picks the form this system has (console/CMakeLists.txt): on
// Windows, the image's preferred base the executable was linked at; else the
// symbol GNU and LLVM linkers put at the image's first byte, else dladdr,
// which most Unix systems have, else nothing, and the report gives the
// address as it is.
#if defined(LAB6_IMAGE_BASE)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#elif LAB6_HAVE_EXECUTABLE_START
extern "C" const char __executable_start[];  // NOLINT(bugprone-reserved-identifier)
#elif LAB6_HAVE_DLADDR
#include <dlfcn.h>
#endif

namespace console {

#if defined(LAB6_IMAGE_BASE)
// Every code address of the program lies in the executable's own image. Less
// this, it is the address the linker gave it, at the image's preferred base.
std::uintptr_t image_start(const void* /*code*/) {
  return reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr)) - std::uintptr_t{LAB6_IMAGE_BASE};
}
#elif LAB6_HAVE_EXECUTABLE_START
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
