/*
 * Wraps system calls so that failures become exceptions and descriptors have one owner.
 * Descriptors from opened and make_pipe pass through one helper that lifts them above the standard
 * streams. The environment and string-array parts prepare what a new process is started with, and
 * the rest handles a test's files.
 */
#include "posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace e2e {

namespace {

Fd above_standard(Fd fd, const std::string& what) {
  if (fd.get() > 2) return fd;
  // Takes the lowest free number from 3 up; the old descriptor closes when the parameter fd goes
  // away.
  Fd moved(fcntl(fd.get(), F_DUPFD_CLOEXEC, 3));
  if (!moved.is_open()) throw system_error(what + ": fcntl(F_DUPFD_CLOEXEC)");
  return moved;
}

}  // namespace

std::runtime_error system_error(const std::string& what, int error) {
  return std::runtime_error(what + ": " + std::strerror(error));
}

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  // Forgetting the number keeps a second reset or the destructor from closing a descriptor that
  // has since reused it.
  fd_ = -1;
}

Fd opened(int fd, const std::string& what) {
  if (fd < 0) throw system_error(what);
  return above_standard(Fd(fd), what);
}

Pipe make_pipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw system_error("pipe2");
  // Both ends get owners before anything can throw, so a failed move above 2 leaks neither.
  Pipe pipe{Fd(ends[0]), Fd(ends[1])};
  pipe.read = above_standard(std::move(pipe.read), "pipe2");
  pipe.write = above_standard(std::move(pipe.write), "pipe2");
  return pipe;
}

void set_non_blocking(const Fd& fd) {
  // The present flags are read first because F_SETFL replaces the whole set.
  const int flags = fcntl(fd.get(), F_GETFL);
  if (flags < 0 || fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) < 0) throw system_error("fcntl(O_NONBLOCK)");
}

void write_all(const Fd& fd, std::string_view bytes, std::string_view where) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
    // An interrupted write is repeated; a partial one drops the bytes already written and goes on
    // with the rest.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw system_error("write to " + std::string(where));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::vector<std::string> environment_with(const std::vector<std::string>& settings,
                                          const std::vector<std::string>& unset) {
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) environment.emplace_back(*entry);
  auto remove = [&environment](const std::string& name) {
    // The "=" keeps removing PATH from also removing PATH_X. Settings are applied after the
    // removals, so a name in both lists ends up set, and of two settings for one name the later
    // stays.
    std::erase_if(environment, [&name](const std::string& e) { return e.starts_with(name + "="); });
  };
  for (const std::string& name : unset) remove(name);
  for (const std::string& setting : settings) {
    remove(setting.substr(0, setting.find('=')));
    environment.push_back(setting);
  }
  return environment;
}

CStrings::CStrings(std::vector<std::string> strings) : strings_(std::move(strings)) {
  pointers_.reserve(strings_.size() + 1);
  // Pointers are taken only once the strings are in their final vector, which must not change
  // afterwards.
  for (std::string& string : strings_) pointers_.push_back(string.data());
  pointers_.push_back(nullptr);
}

TemporaryDirectory::TemporaryDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/lab6-e2e-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) throw system_error("mkdtemp " + pattern);
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string read_whole_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace e2e
