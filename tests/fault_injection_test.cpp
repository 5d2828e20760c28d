// Every system call of a normal run, made to fail in turn: each failure must
// stop the run with its code and the stop line, and leave MSGAREA.CTL with
// its old content (less the end mark that opening for appending cuts) and
// whole blocks only.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/fault_table.h"
#include "support/scripted_console.h"
#include "support/table_rows.h"
#include "support/worked_example.h"
#include "text/posix/posix_calls.h"

namespace kavrid {
namespace {

using kavrid::testing::CallKind;
using kavrid::testing::callKindName;
using kavrid::testing::Fault;
using kavrid::testing::FaultTable;
using kavrid::testing::freshDirectory;
using kavrid::testing::kSettings;
using kavrid::testing::readFile;
using kavrid::testing::runInProcess;
using kavrid::testing::RunResult;
using kavrid::testing::ScriptedConsole;
using kavrid::testing::SystemCall;
using kavrid::testing::writeFile;
namespace fs = std::filesystem;

// Three areas, a comment, a line without a tag; the last block is long, so
// that it reaches the file in three pieces of up to 128 bytes.
const std::string kSquish =
    "; a comment\r\n"
    "EchoArea TEST.AREA C:\\MAIL\\TEST -$ \"Test area\" -p9:999/1\r\n"
    "EchoArea NOTAG\r\n"
    "EchoArea A.B C:\\P\r\n"
    "EchoArea LAST C:\\LAST -$ \"" +
    std::string(150, 'd') + "\" -p1:2/3\r\n";
const std::string kOld = "MsgArea 1\r\n    Tag   OLD\r\nEnd MsgArea\r\n \r\n";
// An end mark and what lies behind it are cut at the first open.
const std::string kOldWithMark = kOld + "\x1A\x1A old tail";
const std::string kAnswers = "Reader\r100\r ";

void prepare(const fs::path& dir) {
  // As fresh as the first time: a scratch file left behind would be emptied
  // with a call of its own.
  fs::remove(dir / "temp.kvd");
  writeFile(dir / "kavrid.cfg", kSettings);
  writeFile(dir / "SQUISH.CFG", kSquish);
  writeFile(dir / "MSGAREA.CTL", kOldWithMark);
}

// Whole blocks only: nothing, or blocks that each run from "MsgArea " to
// the line of one blank behind "End MsgArea".
bool wholeBlocks(const std::string& text) {
  const std::string kEnd = "End MsgArea\r\n \r\n";
  size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, 8, "MsgArea ") != 0) return false;
    size_t end = text.find(kEnd, at);
    if (end == std::string::npos) return false;
    at = end + kEnd.size();
  }
  return true;
}

int blockCount(const std::string& text) {
  int n = 0;
  for (size_t at = 0; (at = text.find("End MsgArea\r\n", at)) != std::string::npos; ++at) ++n;
  return n;
}

bool oldContentAndWholeBlocks(const std::string& file) {
  if (file == kOldWithMark) return true;
  return file.compare(0, kOld.size(), kOld) == 0 && wholeBlocks(file.substr(kOld.size()));
}

// The normal run, traced: every call, and what MSGAREA.CTL holds when each
// call begins, as far as it is settled (by the last close or cut); a run
// stopped at that call must leave exactly that.
struct Trace {
  std::vector<SystemCall> calls;
  std::vector<std::string> msgAreaAtCall;
  std::string scratch;  // the scratch file as last closed, before its erase
  std::string finalMsgArea;
};

Trace traceNormalRun() {
  fs::path dir = freshDirectory("trace");
  prepare(dir);
  Trace t;
  std::string settled = kOldWithMark;
  RunResult r;
  {
    FaultTable table;
    table.afterCall = [&](const SystemCall& c) {
      t.msgAreaAtCall.push_back(settled);
      if (c.kind == CallKind::Close || c.kind == CallKind::Ftruncate) {
        settled = readFile(dir / "MSGAREA.CTL");
        if (fs::exists(dir / "temp.kvd")) t.scratch = readFile(dir / "temp.kvd");
      }
    };
    ScriptedConsole console;
    console.type(kAnswers);
    r = runInProcess(console, dir);
    t.calls = table.calls();
  }
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.standardOutput, "");
  t.finalMsgArea = readFile(dir / "MSGAREA.CTL");
  return t;
}

struct Variant {
  const char* label;
  int errnoValue;
  bool shortWrite;
};

// The failures tried for each kind of call.
std::vector<Variant> variantsFor(CallKind kind) {
  switch (kind) {
    case CallKind::Open:
      return {{"EACCES", EACCES, false}, {"ENOENT", ENOENT, false}, {"EMFILE", EMFILE, false}};
    case CallKind::Write:
      return {{"ENOSPC", ENOSPC, false}, {"short write", 0, true}};
    case CallKind::Unlink:
      return {{"EACCES", EACCES, false}};
    default:
      return {{"EIO", EIO, false}};
  }
}

TEST(FaultInjection, EveryCallOfANormalRunFailsCleanly) {
  Trace trace = traceNormalRun();
  ASSERT_EQ(trace.msgAreaAtCall.size(), trace.calls.size());
  ASSERT_TRUE(oldContentAndWholeBlocks(trace.finalMsgArea));
  ASSERT_EQ(blockCount(trace.finalMsgArea), 4);  // the old one and three new
  ASSERT_FALSE(trace.scratch.empty());

  const std::regex stop("Runtime error ([0-9]{3}) at ([0-9A-F]{4}):([0-9A-F]{4})\\.\r\n");
  const bool list = std::getenv("KAVRID_FAULT_LIST") != nullptr;
  std::map<std::string, int> perKind;
  int tried = 0;
  for (size_t i = 0; i < trace.calls.size(); ++i) {
    const SystemCall& call = trace.calls[i];
    ++perKind[callKindName(call.kind)];
    for (const Variant& v : variantsFor(call.kind)) {
      SCOPED_TRACE(std::string(callKindName(call.kind)) + " #" + std::to_string(call.ordinal) +
                   " (" + call.target + ") fails with " + v.label);
      fs::path dir = freshDirectory("fault-" + std::to_string(i) + "-" + v.label);
      prepare(dir);
      RunResult r;
      int hits;
      {
        FaultTable table({Fault{call.kind, call.ordinal, v.errnoValue, v.shortWrite}});
        ScriptedConsole console;
        console.type(kAnswers);
        r = runInProcess(console, dir);
        hits = table.faultsHit();
      }
      ++tried;
      ASSERT_EQ(hits, 1) << "the run took another way than the traced one";
      int expected = v.shortWrite ? 101 : posix::errorCode(v.errnoValue);
      EXPECT_EQ(r.status, expected);
      std::smatch m;
      ASSERT_TRUE(std::regex_match(r.standardOutput, m, stop)) << r.standardOutput;
      EXPECT_EQ(std::stoi(m[1].str()), expected);
      EXPECT_NE(m[2].str(), "FFFF") << "the stop was not located in a unit of the program";

      std::string msgArea = readFile(dir / "MSGAREA.CTL");
      EXPECT_EQ(msgArea, trace.msgAreaAtCall[i]);
      EXPECT_TRUE(oldContentAndWholeBlocks(msgArea));
      EXPECT_EQ(readFile(dir / "kavrid.cfg"), kSettings);
      EXPECT_EQ(readFile(dir / "SQUISH.CFG"), kSquish);
      if (fs::exists(dir / "temp.kvd")) {
        std::string scratch = readFile(dir / "temp.kvd");
        EXPECT_EQ(trace.scratch.compare(0, scratch.size(), scratch), 0)
            << "the scratch file is not a part of its normal content";
      }
      if (list) {
        std::printf("%3zu %-9s #%-2d %-11s %-11s -> %s", i + 1, callKindName(call.kind),
                    call.ordinal, call.target.c_str(), v.label, r.standardOutput.c_str());
      }
    }
  }
  std::string kinds;
  for (const auto& [name, n] : perKind)
    kinds += (kinds.empty() ? "" : ", ") + name + " " + std::to_string(n);
  std::printf("[ faults   ] %zu system calls in a normal run (%s); %d failures tried\n",
              trace.calls.size(), kinds.c_str(), tried);
  RecordProperty("calls", static_cast<int>(trace.calls.size()));
  RecordProperty("failures", tried);
}

// A run with the given faults in place; the calls it made come back too.
RunResult runWith(const fs::path& dir, std::vector<Fault> faults,
                  std::vector<SystemCall>* calls = nullptr) {
  FaultTable table(std::move(faults));
  ScriptedConsole console;
  console.type(kAnswers);
  RunResult r = runInProcess(console, dir);
  if (calls != nullptr) *calls = table.calls();
  return r;
}

// The first call of a kind behind the call at index from.
const SystemCall* nextCall(const std::vector<SystemCall>& calls, size_t from, CallKind kind) {
  for (size_t i = from + 1; i < calls.size(); ++i) {
    if (calls[i].kind == kind) return &calls[i];
  }
  return nullptr;
}

size_t indexOf(const std::vector<SystemCall>& calls, CallKind kind, const std::string& target,
               int nth) {
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].kind == kind && calls[i].target == target && --nth == 0) return i;
  }
  return calls.size();
}

struct CutBackFault {
  const char* label;
  CallKind first;  // the failing call on MSGAREA.CTL
  int errnoValue;
  CallKind cutStep;  // the step of the cut-back that fails as well
  int code;
  bool measured;  // the file's length could be read after the failed cut
};
void PrintTo(const CutBackFault& c, std::ostream* os) {
  kavrid::testing::printRow(os, c.label)("first", callKindName(c.first))(
      "errnoValue", c.errnoValue)("cutStep", callKindName(c.cutStep))("code", c.code);
}
class FailingCutBack : public ::testing::TestWithParam<CutBackFault> {};

// When the cut-back fails as well, the run still stops with the code of the
// first failure, and one line behind the stop's words tells how many bytes
// of the block remain, and from where.
TEST_P(FailingCutBack, KeepsTheFirstErrorCodeAndTellsWhatRemains) {
  const CutBackFault& c = GetParam();
  fs::path dir = freshDirectory(std::string("cut-") + c.label);
  prepare(dir);
  std::vector<SystemCall> calls;
  // The second write or close of MSGAREA.CTL: within the second new block.
  Trace trace = traceNormalRun();
  size_t at = indexOf(trace.calls, c.first, "MSGAREA.CTL", 2);
  ASSERT_LT(at, trace.calls.size());
  Fault first{c.first, trace.calls[at].ordinal, c.errnoValue, false};
  RunResult once = runWith(dir, {first}, &calls);
  ASSERT_EQ(once.status, c.code);
  const SystemCall* cut = nextCall(calls, at, c.cutStep);
  ASSERT_NE(cut, nullptr) << "no cut-back was made";
  EXPECT_EQ(readFile(dir / "MSGAREA.CTL"), trace.msgAreaAtCall[at]);

  prepare(dir);
  RunResult r = runWith(dir, {first, Fault{c.cutStep, cut->ordinal, EIO, false}});
  EXPECT_EQ(r.status, c.code);
  EXPECT_EQ(r.standardOutput.substr(0, 18), "Runtime error " + std::to_string(c.code) + " ");
  const std::string after = readFile(dir / "MSGAREA.CTL");
  const size_t from = trace.msgAreaAtCall[at].size();
  ASSERT_GT(after.size(), from);
  EXPECT_TRUE(r.standardError.ends_with(
      "kavrid: MSGAREA.CTL \"MSGAREA.CTL\": the block could not be taken back: " +
      std::to_string(after.size() - from) +
      (c.measured ? " of its bytes remain, from byte " : " of its bytes may remain, from byte ") +
      std::to_string(from) + "\n"))
      << r.standardError;
}
INSTANTIATE_TEST_SUITE_P(Steps, FailingCutBack,
                         ::testing::Values(CutBackFault{.label = "WriteThenTruncate",
                                                        .first = CallKind::Write,
                                                        .errnoValue = ENOSPC,
                                                        .cutStep = CallKind::Ftruncate,
                                                        .code = 101,
                                                        .measured = true},
                                           CutBackFault{.label = "CloseThenReopen",
                                                        .first = CallKind::Close,
                                                        .errnoValue = EIO,
                                                        .cutStep = CallKind::Open,
                                                        .code = 162,
                                                        .measured = false},
                                           CutBackFault{.label = "CloseThenTruncate",
                                                        .first = CallKind::Close,
                                                        .errnoValue = EIO,
                                                        .cutStep = CallKind::Ftruncate,
                                                        .code = 162,
                                                        .measured = true}),
                         [](const auto& p) { return std::string(p.param.label); });

// A device cannot be cut: a failed write to it stops the run and nothing
// else is done to it.
TEST(FaultInjection, AFailedWriteToADeviceIsNotCutBack) {
  fs::path dir = freshDirectory("device");
  prepare(dir);
  writeFile(dir / "kavrid.cfg",
            "SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=/dev/null\r\nORIGIN=Example\r\n");
  std::vector<SystemCall> calls;
  ASSERT_EQ(runWith(dir, {}, &calls).status, 0);
  size_t at = indexOf(calls, CallKind::Write, "null", 1);
  ASSERT_LT(at, calls.size());
  prepare(dir);
  writeFile(dir / "kavrid.cfg",
            "SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=/dev/null\r\nORIGIN=Example\r\n");
  RunResult r = runWith(dir, {Fault{CallKind::Write, calls[at].ordinal, ENOSPC, false}}, &calls);
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(nextCall(calls, at, CallKind::Ftruncate), nullptr);
  for (size_t i = at + 1; i < calls.size(); ++i) {
    EXPECT_NE(calls[i].target, "null")
        << callKindName(calls[i].kind) << " on the device after the failure";
  }
}

}  // namespace
}  // namespace kavrid
