// The harness's checks, each "" when it holds and otherwise what is wrong,
// as GoogleTest assertions that print what is wrong as it is, line by line:
//   ASSERT_TRUE(holds(lab6::wait_for_menu(session, 1)));
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace e2e {

inline testing::AssertionResult holds(const std::string& problems) {
  if (problems.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << problems;
}

}  // namespace e2e
