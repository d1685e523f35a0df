#include "console/image.h"

// The build picks the form this system has (console/CMakeLists.txt): on
// Windows, the image's preferred base the executable was linked at; else the
// symbol GNU and LLVM linkers put at the image's first byte, else dladdr,
// which most Unix systems have, else nothing, and the report gives the
// address as it is. In the web page a code address is an offset into the
// .wasm file, and the image is its code section, whose start the page reads
// off the file it loaded.
#if defined(LAB6_IMAGE_BASE)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#elif defined(__EMSCRIPTEN__)
// The file offset of the first byte of the module's code (console/web/page.js).
extern "C" std::uint32_t lab6_page_code_start();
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
#elif defined(__EMSCRIPTEN__)
// The offset into the code section is the address the module's debugging
// information (DWARF) gives that code.
std::uintptr_t image_start(const void* /*code*/) { return lab6_page_code_start(); }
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
