#pragma once
// A fuzzer's input read a byte at a time; past its end every byte reads 0.
#include <cstddef>
#include <cstdint>

struct FuzzInput {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t next = 0;
  bool empty() const { return next >= size; }
  std::uint8_t byte() { return next < size ? data[next++] : 0; }
  std::uint8_t peek() const { return next < size ? data[next] : 0; }
};
