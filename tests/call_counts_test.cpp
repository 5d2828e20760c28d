// The system calls of a whole run: exactly those that the rules of the scan,
// the block writer and the text files require, counted call by call.
#include <gtest/gtest.h>

#include <string>

#include "support/call_counter.h"
#include "support/generated_config.h"
#include "support/scripted_console.h"

namespace kavrid {
namespace {

using kavrid::testing::CallCounter;
using kavrid::testing::CallCounts;
using kavrid::testing::freshDirectory;
using kavrid::testing::GeneratedConfig;
using kavrid::testing::kGeneratedAnswers;
using kavrid::testing::prepareGeneratedRun;
using kavrid::testing::readFile;
using kavrid::testing::requiredCalls;
using kavrid::testing::runInProcess;
using kavrid::testing::ScriptedConsole;

struct CallsCase {
  const char* name;
  size_t lines;
  std::string msgAreaStart;
};

void PrintTo(const CallsCase& c, std::ostream* out) {
  *out << c.name;
}

class SystemCalls : public ::testing::TestWithParam<CallsCase> {};

TEST_P(SystemCalls, AreExactlyTheRequiredOnes) {
  const CallsCase& c = GetParam();
  auto dir = freshDirectory(std::string("SystemCalls-") + c.name);
  GeneratedConfig config = prepareGeneratedRun(dir, c.lines, c.msgAreaStart);
  ScriptedConsole console;
  console.type(kGeneratedAnswers);
  CallCounts counted;
  {
    CallCounter counter;
    ASSERT_EQ(runInProcess(console, dir).status, 0);
    counted = counter.counts();
  }
  CallCounts required = requiredCalls(config, c.msgAreaStart);
  EXPECT_TRUE(counted.sameCalls(required)) << "counted:  " << counted << "\nrequired: " << required;
  EXPECT_LE(counted.largestWrite, 128u);  // pieces of at most 128 bytes

  // The run did its work: every generated block is in MSGAREA.CTL.
  uint64_t blockBytes = 0;
  for (const auto& line : config.lines) blockBytes += line.blockBytes;
  std::string msgArea = readFile(dir / "MSGAREA.CTL");
  size_t kept = c.msgAreaStart.find('\x1A');
  if (kept == std::string::npos) kept = c.msgAreaStart.size();
  // A last line without its line end gets CR LF before the first block.
  bool open = kept > 0 && c.msgAreaStart[kept - 1] != '\n' && c.msgAreaStart[kept - 1] != '\r';
  size_t lineEnd = open && blockBytes > 0 ? 2 : 0;
  EXPECT_EQ(msgArea.size(), kept + lineEnd + blockBytes);
}

INSTANTIATE_TEST_SUITE_P(
    GeneratedFiles, SystemCalls,
    ::testing::Values(
        // More than one read of SQUISH.CFG, blocks and lines of several pieces.
        CallsCase{"MixedLines", 2000, "MsgArea 1\r\n    Tag   OLD\r\nEnd MsgArea\r\n \r\n"},
        // An empty MSGAREA.CTL has no tail to read at the first line.
        CallsCase{"EmptyMsgArea", 300, ""},
        // An end mark in the tail is cut once, at the first line.
        CallsCase{"EndMark", 300, "MsgArea 1\r\nEnd MsgArea\r\n \r\n\x1A\x1A"},
        // An end mark at the tail's first byte, behind a line without its
        // line end: the byte in front of the cut is read as well.
        CallsCase{"EndMarkAtTheTailsStart", 300, "x" + std::string(128, '\x1A')},
        CallsCase{"OneLine", 1, "x"}),
    [](const ::testing::TestParamInfo<CallsCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kavrid
