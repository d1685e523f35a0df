// Keystrokes a host has read and the program has not yet taken, oldest
// first: a ring of fixed size, so that nothing is allocated while the program
// runs. A full queue takes no more, as the PC's keyboard buffer does.
#pragma once

#include <array>
#include <cstddef>

#include "console/screen.h"

namespace console {

template <std::size_t Capacity>
class KeyQueue {
  static_assert(Capacity > 0);

 public:
  static constexpr std::size_t capacity = Capacity;

  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  // How many more keystrokes it takes.
  std::size_t room() const { return Capacity - count_; }

  // Adds `key` after the others; false, and nothing added, when full.
  bool push(KeyStroke key) {
    if (count_ == Capacity) return false;
    keys_[(head_ + count_) % Capacity] = key;
    ++count_;
    return true;
  }
  // Takes the oldest keystroke into `key`; false when there is none.
  bool pop(KeyStroke& key) {
    if (count_ == 0) return false;
    key = keys_[head_];
    head_ = (head_ + 1) % Capacity;
    --count_;
    return true;
  }
  // Drops every keystroke.
  void clear() { head_ = count_ = 0; }

 private:
  std::array<KeyStroke, Capacity> keys_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace console
