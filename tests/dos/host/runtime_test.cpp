// The DOS programs' run-time: its 64-bit division on this machine, and the
// run-time with the real arithmetic as compiled for DOS, in DOSBox; the
// run-time error report of the DOS host.
#include "console/dos/runtime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "tests/dos/host/dosbox.h"

namespace dos_test {
namespace {

// The suite and the test joined by a dot, so that each test's run gets a name of its own. It needs
// a running test: outside one, current_test_info() is null.
std::string test_name() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

TEST(DosRuntime, TheDivisionGivesThisMachinesQuotientsAndRemainders) {
  // Values at and beside the 16-bit, 32-bit and top-bit boundaries, where a division done in
  // narrower pieces can lose a carry. Each one serves as dividend and as divisor, 169 pairs in
  // all, so 0 cannot be in the list and gets its own check as a dividend after the loops.
  const std::uint64_t edges[] = {1,
                                 2,
                                 3,
                                 7,
                                 10,
                                 0xFFFF,
                                 0x10000,
                                 0xFFFFFFFF,
                                 0x100000000,
                                 0x123456789,
                                 0x8000000000000000,
                                 0x8000000000000001,
                                 0xFFFFFFFFFFFFFFFF};
  for (const std::uint64_t dividend : edges) {
    for (const std::uint64_t divisor : edges) {
      const dos::Quotient q = dos::divide(dividend, divisor);
      EXPECT_EQ(q.quotient, dividend / divisor) << dividend << " / " << divisor;
      EXPECT_EQ(q.remainder, dividend % divisor) << dividend << " % " << divisor;
    }
  }
  EXPECT_EQ(dos::divide(0, 5).quotient, 0u);
  // Pairs from a generator of the test's own, divisors of every width.
  std::uint64_t state = 0x9E3779B97F4A7C15;
  // An xorshift step maps only zero to zero, so the nonzero start never runs dry. The start is
  // fixed, which makes a failing pair come up again on the next run.
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t dividend = next();
    // The shift goes from 0 to 63 and round again: at 0 the divisor keeps its full width, at 63 it
    // is 0 or 1. A zero is skipped, as the host's own / and % are undefined for it.
    const std::uint64_t divisor = next() >> (i % 64);
    if (divisor == 0) continue;
    const dos::Quotient q = dos::divide(dividend, divisor);
    ASSERT_EQ(q.quotient, dividend / divisor) << dividend << " / " << divisor;
    ASSERT_EQ(q.remainder, dividend % divisor) << dividend << " % " << divisor;
  }
}

std::uint64_t hex(const std::string& text) { return std::stoull(text, nullptr, 16); }

TEST(DosRuntime, RealTextsDivisionAndMemoryFunctionsRunRightInRealMode) {
  Options options;
  options.program = helper("rtcheck", ".com");
  options.program_name = "RTCHECK.COM";
  const CaseRun run = run_case(test_name(), options);
  ASSERT_EQ(run_problems(run), "");
  EXPECT_EQ(run.dump.end.status, 0);
  // Each real (its six bytes, the decimals) and its text.
  std::map<std::string, std::string> texts = {
      {"00 00 00 00 00 00 03", "0.000"},         {"00 00 00 00 00 80 03", "-0.000"},
      {"82 00 00 00 00 20 03", "2.500"},         {"81 00 00 00 00 A0 03", "-1.250"},
      {"87 18 95 D4 E9 76 03", "123.457"},       {"76 8D 97 6E 12 03 03", "0.000"},
      {"84 74 24 97 FF 1F 03", "10.000"},        {"A5 A0 D0 C8 F4 65 03", "123456789010.000"},
      {"7F AB AA AA AA 2A 0C", "0.33333333333"}, {"82 00 00 00 00 20 00", "3"},
  };
  // Five bytes moved within abcdefghij, from offset 0 to 2 and from 3 to 0, leave the two memmove
  // texts. The first needs a copy from the end down: one from the front would read bytes it had
  // already overwritten and leave abababahij.
  std::map<std::string, std::string> others = {
      {"memmove-up", "ababcdehij"},
      {"memmove-down", "defghfghij"},
      {"memcpy", ".xyz......"},
      {"memset", "abcd###hij"},
      {"strlen", "11"},
  };
  // Group 1 is the whole key of the map, the decimals byte included: the same six bytes ending in
  // 20 give 2.500 with 03 and 3 with 00. The \r stands in each pattern because getline removes
  // only the \n.
  const std::regex real_line("real ((?:[0-9A-F]{2} ){6}[0-9A-F]{2}) (\\S+)\r");
  const std::regex divide_line("divide ([0-9A-F]{16}) ([0-9A-F]{16}) ([0-9A-F]{16}) ([0-9A-F]{16})\r");
  const std::regex other_line("(\\S+) (\\S+)\r");
  std::istringstream lines(run.output);
  std::string line;
  int divisions = 0;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, m, real_line)) {
      // Entries are erased once seen, so a real written twice fails here just as an unknown one
      // does, and whatever is left after the loop was never written.
      ASSERT_TRUE(texts.count(m[1])) << line;
      EXPECT_EQ(m[2], texts[m[1]]) << line;
      texts.erase(m[1]);
    } else if (std::regex_match(line, m, divide_line)) {
      // The operands come from the line itself, so the program may print any divisions it likes
      // without a table here; the count only makes sure there was at least one.
      const std::uint64_t dividend = hex(m[1]);
      const std::uint64_t divisor = hex(m[2]);
      EXPECT_EQ(hex(m[3]), dividend / divisor) << line;
      EXPECT_EQ(hex(m[4]), dividend % divisor) << line;
      ++divisions;
    } else if (std::regex_match(line, m, other_line) && others.count(m[1])) {
      EXPECT_EQ(m[2], others[m[1]]) << line;
      others.erase(m[1]);
    } else {
      ADD_FAILURE() << "an unknown line: " << line;
    }
  }
  // The message is built only when the check fails, and then the map has a first entry to name.
  EXPECT_TRUE(texts.empty()) << texts.size() << " reals not written, the first " << texts.begin()->first;
  EXPECT_TRUE(others.empty()) << others.size() << " results not written";
  EXPECT_GT(divisions, 0) << "no division written";
}

// The statement ERRTEST.COM's report names: its line in error_report.cpp.
int reported_line() {
  std::ifstream source(std::string(LAB6_SOURCE_DIR) + "/tests/dos/error_report.cpp");
  std::string line;
  // Numbered from 1, as addr2line counts lines. The first line with the call wins, so the same
  // text must not appear earlier in that source, not even in a comment.
  for (int number = 1; std::getline(source, line); ++number)
    if (line.find("check_output();") != std::string::npos) return number;
  return 0;
}

TEST(DosErrorReport, TheReportGoesToStandardOutputAndNamesTheLineOfTheFailedCheck) {
  Options options;
  options.setup = patterned_display();
  options.program = helper("errtest", ".com");
  options.program_name = "ERRTEST.COM";
  const CaseRun run = run_case(test_name(), options);
  ASSERT_EQ(run_problems(run), "");
  EXPECT_EQ(run.dump.end.status, 7) << "the error's number";
  std::smatch m;
  // The match covers the whole output, so any text before or after the report fails too. Group 1,
  // the offset, is the address handed to addr2line below.
  ASSERT_TRUE(std::regex_match(run.output, m, std::regex("Runtime error 007 at 0000:([0-9A-F]{4})\\.\r\n")))
      << "standard output: " << run.output;
  // Nothing is drawn: the report is no screen output.
  EXPECT_EQ(differences(run.dump.after.screen, patterned_screen()), "");
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(run.dump.end.before[i] == run.dump.end.after[i]) << "vector " << int{dos_case::watched_vectors[i]};
  // addr2line names the line through the ELF beside the .COM.
  const std::string command =
      std::string(LAB6_ADDR2LINE) + " -e '" + helper("errtest", ".elf").string() + "' 0x" + m[1].str();
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char where[512] = {};
  // Only the first line of the answer is read. The result is kept and checked after pclose, so
  // that a failed read does not leave the pipe open.
  const bool read = std::fgets(where, sizeof where, pipe) != nullptr;
  pclose(pipe);
  ASSERT_TRUE(read) << command;
  EXPECT_NE(std::string(where).find("error_report.cpp:" + std::to_string(reported_line())), std::string::npos)
      << command << " gives " << where;
}

}  // namespace
}  // namespace dos_test
