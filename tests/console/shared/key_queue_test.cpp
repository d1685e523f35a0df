// The key queue: first in, first out across its ring's wrap-around, and a
// full queue takes no more.
#include "console/shared/key_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using console::KeyQueue;
using console::KeyStroke;

KeyStroke letter(int n) { return {static_cast<std::uint8_t>('a' + n % 26), 0}; }

TEST(KeyQueue, KeysComeOutInTheOrderTheyWentInAcrossTheRingsEnd) {
  KeyQueue<3> queue;
  std::vector<int> taken;
  // Two in, one out, many times over: the ring's start goes round it.
  int next = 0;
  for (int round = 0; round < 7; ++round) {
    if (queue.room() >= 2) {
      EXPECT_TRUE(queue.push(letter(next++)));
      EXPECT_TRUE(queue.push(letter(next++)));
    }
    KeyStroke key;
    ASSERT_TRUE(queue.pop(key));
    taken.push_back(key.character);
  }
  KeyStroke key;
  while (queue.pop(key)) taken.push_back(key.character);
  std::vector<int> expected;
  for (int n = 0; n < next; ++n) expected.push_back(letter(n).character);
  EXPECT_EQ(taken, expected);
  EXPECT_TRUE(queue.empty());
}

TEST(KeyQueue, AFullQueueDropsWhatComesAndKeepsWhatItHas) {
  KeyQueue<2> queue;
  EXPECT_TRUE(queue.push({0, 77}));
  EXPECT_TRUE(queue.push({13, 0}));
  EXPECT_EQ(queue.room(), 0u);
  EXPECT_FALSE(queue.push({'x', 0}));
  EXPECT_EQ(queue.size(), 2u);
  KeyStroke key;
  ASSERT_TRUE(queue.pop(key));
  EXPECT_EQ(key, (KeyStroke{0, 77}));
  ASSERT_TRUE(queue.pop(key));
  EXPECT_EQ(key, (KeyStroke{13, 0}));
  // Nothing taken from an empty queue, and the key given is left alone.
  EXPECT_FALSE(queue.pop(key));
  EXPECT_EQ(key, (KeyStroke{13, 0}));
}

TEST(KeyQueue, ClearDropsEveryKeyWhereverTheRingStands) {
  KeyQueue<4> queue;
  KeyStroke key;
  for (int n = 0; n < 3; ++n) queue.push(letter(n));
  queue.pop(key);
  queue.pop(key);
  queue.push(letter(3));
  queue.clear();
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.room(), 4u);
  EXPECT_FALSE(queue.pop(key));
  // Full capacity again after the clear, in order.
  for (int n = 10; n < 14; ++n) EXPECT_TRUE(queue.push(letter(n)));
  EXPECT_FALSE(queue.push(letter(14)));
  for (int n = 10; n < 14; ++n) {
    ASSERT_TRUE(queue.pop(key));
    EXPECT_EQ(key, letter(n));
  }
}

}  // namespace
