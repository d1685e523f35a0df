// The end-to-end tests' side of the recording: each session named after the
// test that runs it ("Suite.Test"), and the run failed when a recording
// could not be written.
#include <gtest/gtest.h>

#include "pty_session.h"

namespace e2e {
namespace {

class RecordingsNamedByTest : public testing::Environment {
 public:
  void SetUp() override {
    name_recordings([] {
      const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
      return test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "no-test";
    });
  }
  void TearDown() override {
    for (const std::string& problem : recording_problems()) ADD_FAILURE() << problem;
  }
};

[[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment(new RecordingsNamedByTest);

}  // namespace
}  // namespace e2e
