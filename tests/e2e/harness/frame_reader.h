// What lab6's recording build stores of its frames, as the harness reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "posix.h"
#include "recording.h"

namespace e2e {

// The file the recording build of lab6 stores its frames in (frame_record.h):
// made here, read here, every field held against the size it was made.
class FrameReader {
 public:
  // Makes the file, `bytes` long; throws std::runtime_error when it cannot.
  explicit FrameReader(std::size_t bytes);
  ~FrameReader();
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  // The name to give the program in LAB6_FRAME_RECORDING: the file through
  // this process's descriptor.
  std::string path() const;
  // The descriptor, to write into the file as someone else might.
  int descriptor() const { return fd_.get(); }

  struct Taken {
    // The frames stored since the last call, in order, each as its changes
    // from the last frame taken before it.
    std::vector<ModelFrame> frames;
    // Frames stored but not taken: overwritten before this call, or not of
    // the form the recorder stores.
    std::uint64_t lost = 0;
    // Empty while the file is laid out as the recorder lays it; otherwise
    // what is wrong, and nothing more is read from it.
    std::string problem;
  };
  Taken take();

 private:
  Fd fd_;
  std::size_t size_ = 0;
  const unsigned char* file_ = nullptr;
  // The layout, once the first frame has been published and it is checked.
  std::size_t slot_count_ = 0;
  std::size_t slot_bytes_ = 0;
  std::string problem_;
  std::uint64_t taken_ = 0;
  std::vector<unsigned char> slot_;
  std::vector<ModelCell> last_cells_;  // of the last frame taken
};

}  // namespace e2e
