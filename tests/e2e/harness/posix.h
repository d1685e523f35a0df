// The few POSIX pieces the harness builds its processes on: a descriptor
// that closes itself, a pipe of two, system errors as exceptions, the
// argument and environment arrays that execve takes; and a private
// directory for the files of a test.
#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {

// "what: the error's text", to throw.
std::runtime_error system_error(const std::string& what, int error = errno);

// One open descriptor, closed when the owner lets it go; -1 for none.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  // Closes it now.
  void reset();

 private:
  int fd_ = -1;
};

// The result of a call that opens a descriptor (`fd`, or -1 with errno set):
// owned, and moved above 0, 1 and 2, so that a test process started with
// some of its standard streams closed cannot mix them up in a child. Throws
// system_error(what) when the call failed.
Fd opened(int fd, const std::string& what);

struct Pipe {
  Fd read;
  Fd write;
};
// Both ends close on exec and lie above the standard descriptors.
Pipe make_pipe();

void set_non_blocking(const Fd& fd);

// Writes every byte to a blocking descriptor; throws system_error("write to
// " + where) when it cannot.
void write_all(const Fd& fd, std::string_view bytes, std::string_view where);

// The settings of `environ`, less every variable named in `unset`, with each
// of `settings` ("NAME=value") added in place of the variable it names.
std::vector<std::string> environment_with(const std::vector<std::string>& settings,
                                          const std::vector<std::string>& unset = {});

// The null-ended array of C strings that execve and posix_spawn take, over
// strings it keeps.
class CStrings {
 public:
  explicit CStrings(std::vector<std::string> strings = {});
  // Moved, the strings keep their place: the pointers stay good.
  CStrings(CStrings&&) = default;
  CStrings& operator=(CStrings&&) = default;
  char* const* get() const { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// A fresh directory under $TMPDIR (or /tmp), removed with what it holds.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// The whole content of a file; throws std::runtime_error if it cannot be read.
std::string read_whole_file(const std::string& path);

}  // namespace e2e
