// Real faults and bad files, tried on the built program in a pseudo-terminal:
// a full file system, a read-only MSGAREA.CTL, directories where files are
// expected, too many open files, a terminal that goes away during the key
// wait, and files of garbage, NUL bytes, huge lines, a lone end mark and a
// device. Each ends as its case says, the terminal given back, MSGAREA.CTL
// holding its old content and whole blocks only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "e2e/run_directory.h"
#include "e2e/terminal_session.h"
#include "support/scripted_console.h"
#include "support/table_rows.h"
#include "support/worked_example.h"

namespace kavrid {
namespace {

using e2e::block;
using e2e::kClosing;
using e2e::kFirstPrompt;
using e2e::kOldBlock;
using e2e::kOrigin;
using e2e::SessionOptions;
using e2e::TerminalSession;
using kavrid::testing::kWorkedBlock;
using kavrid::testing::kWorkedLine;
using kavrid::testing::printRow;
using kavrid::testing::readFile;
using kavrid::testing::writeFile;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Faults : public e2e::RunDirectory {
 protected:
  void SetUp() override { prepare(kWorkedLine + "\r\n", kOldBlock); }
  // The program on a terminal, its standard output caught in a file; a
  // wrapper (a shell line, setpriv) may stand in front of it.
  SessionOptions options(std::vector<std::string> wrapper = {}) {
    SessionOptions o = sessionOptions(wrapper.empty() ? KAVRID_BINARY : wrapper[0]);
    if (!wrapper.empty()) {
      o.arguments.assign(wrapper.begin() + 1, wrapper.end());
      o.arguments.push_back(KAVRID_BINARY);
    }
    o.standardOutput = dir_ / "stdout.txt";
    return o;
  }
  // Answers, and presses a key at the closing prompt; gives the status.
  static int runThrough(TerminalSession& t, std::chrono::milliseconds timeout = 10s) {
    if (!answer(t)) return -1;
    if (!t.waitForText(kClosing, timeout)) return -1;
    t.type(" ");
    return t.waitForExit().code();
  }
  // The run stopped with this code: the stop line on the standard output
  // names a check in the given unit, and the terminal is back as it was.
  void expectStop(TerminalSession& t, int code, const char* unit) {
    expectStoppedWith(t, dir_ / "stdout.txt", code, unit);
  }
  std::string msgArea() { return readFile(dir_ / "MSGAREA.CTL"); }
  bool exists(const char* name) { return fs::exists(dir_ / name); }
};

// ---- A full file system ----------------------------------------------------

// A tmpfs of four pages, mounted for one test in a mount namespace of the
// test process's own (so nothing shows outside it, and nothing is left when
// the process ends), and unmounted at the end all the same.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const fs::path& at) : at_(at) {
    fs::create_directories(at_);
    if (::unshare(CLONE_NEWNS) == 0) ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    std::string options = "size=" + std::to_string(4 * pageSize()) + ",mode=0755";
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  static size_t pageSize() { return static_cast<size_t>(::sysconf(_SC_PAGESIZE)); }
  bool mounted() const { return mounted_; }
  // Mounts it again read-only, the files in it kept.
  bool makeReadOnly() {
    return ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                   nullptr) == 0;
  }
  const std::string& error() const { return error_; }
  // Takes every free block, so that only the room left in the pages of the
  // files already there can be written.
  void fill() {
    int fd = ::open((at_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string page(pageSize(), '\0');
    while (::write(fd, page.data(), page.size()) > 0) {
    }
    while (::write(fd, page.data(), 1) > 0) {
    }
    ::close(fd);
  }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string error_;
};

TEST_F(Faults, AFullDiskStopsWith101AndLeavesOnlyWholeBlocks) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting the small file system needs root";
  SmallFileSystem disk(dir_ / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error();
  // The old content leaves room in its page for the first new block (and
  // its end mark is cut), but not for the second.
  size_t filling = SmallFileSystem::pageSize() - kOldBlock.size() - kWorkedBlock.size() - 40;
  std::string old = kOldBlock + std::string(filling, '.') + "\r\n";
  writeFile(dir_ / "disk" / "MSGAREA.CTL", old + "\x1A");
  disk.fill();
  writeFile(dir_ / "kavrid.cfg",
            "SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=disk/MSGAREA.CTL\r\nORIGIN=" + kOrigin + "\r\n");
  writeFile(dir_ / "SQUISH.CFG",
            kWorkedLine + "\r\nEchoArea SECOND C:\\SECOND\r\nEchoArea THIRD T\r\n");
  TerminalSession t(options());
  ASSERT_TRUE(answer(t));
  EXPECT_EQ(t.waitForExit().code(), 101);
  expectStop(t, 101, "0003");
  EXPECT_EQ(readFile(dir_ / "disk" / "MSGAREA.CTL"), old + kWorkedBlock);
  EXPECT_TRUE(exists("temp.kvd"));
}

// ---- A preview stops where the real run stops ---------------------------------

// What MSGAREA.CTL is: the preview opens it as the real run's first open
// does (for appending, with its lock), writes and cuts nothing, and stops
// with the same code, leaving the same bytes: a preview that only read it
// would end with 0 where the run stops.
enum class ControlFilePlace { OnAReadOnlyFileSystem, TheScratchFile };
struct PreviewCase {
  const char* name;
  ControlFilePlace place;
  int status;
};
void PrintTo(const PreviewCase& c, std::ostream* os) {
  printRow(os, c.name)("status", c.status);
}
class PreviewOpensAsTheRun : public Faults, public ::testing::WithParamInterface<PreviewCase> {};
TEST_P(PreviewOpensAsTheRun, AndStopsWithTheSameCode) {
  const PreviewCase& c = GetParam();
  std::optional<SmallFileSystem> disk;
  std::string name = "temp.kvd";
  std::string left = "";  // the first line's copy is still in the scratch file's buffer
  if (c.place == ControlFilePlace::OnAReadOnlyFileSystem) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting the file system needs root";
    disk.emplace(dir_ / "disk");
    if (!disk->mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk->error();
    name = "disk/MSGAREA.CTL";
    left = kOldBlock + "\x1A";  // the end mark that a real run would cut
    writeFile(dir_ / name, left);
    ASSERT_TRUE(disk->makeReadOnly()) << std::strerror(errno);
  }
  writeFile(dir_ / "kavrid.cfg",
            "SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=" + name + "\r\nORIGIN=" + kOrigin + "\r\n");
  for (bool preview : {true, false}) {
    SCOPED_TRACE(preview ? "the preview" : "the real run");
    SessionOptions o = options();
    if (preview) o.arguments.push_back("--dry-run");
    o.arguments.insert(o.arguments.end(), {"--access=Reader", "--first=100"});
    TerminalSession t(o);
    EXPECT_EQ(t.waitForExit().code(), c.status);
    expectStop(t, c.status, "0003");
    EXPECT_EQ(readFile(dir_ / name), left);
  }
}
INSTANTIATE_TEST_SUITE_P(
    ControlFile, PreviewOpensAsTheRun,
    ::testing::Values(PreviewCase{"OnAReadOnlyFileSystem", ControlFilePlace::OnAReadOnlyFileSystem,
                                  150},
                      PreviewCase{"TheScratchFile", ControlFilePlace::TheScratchFile, 32}),
    [](const auto& p) { return std::string(p.param.name); });

// An append-only MSGAREA.CTL (chattr +a) on a nearly full ext4 file system:
// appending works as for any file, but the cut-back of a block that the disk
// takes only in part fails. The stop's words and the report say that the
// block could not be taken back and how many of its bytes remain. The file
// system is an image on a loop device, mounted in a mount namespace of the
// test process's own.
TEST_F(Faults, ABlockThatCannotBeCutBackIsToldWithTheBytesThatRemain) {
  if (::geteuid() != 0) GTEST_SKIP() << "a loop-mounted file system needs root";
  fs::path image = dir_ / "disk.ext4", at = dir_ / "disk";
  fs::create_directories(at);
  if (::unshare(CLONE_NEWNS) == 0) ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
  const std::string make = "mkfs.ext4 -q -F -m 0 -b 1024 '" + image.string() +
                           "' 1024 >/dev/null 2>&1 && mount -o loop,nodelalloc '" + image.string() +
                           "' '" + at.string() + "' 2>/dev/null";
  if (std::system(make.c_str()) != 0) {
    GTEST_SKIP() << "no ext4 image on a loop device can be mounted here (mkfs.ext4, a loop "
                    "device and mount namespaces are needed)";
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{at};
  // The old content leaves 150 bytes of room in its last 1 KB block: the
  // block's first 128-byte piece fits, its second only in part.
  std::string old = kOldBlock + std::string(2048 - 150 - kOldBlock.size() - 2, '.') + "\r\n";
  writeFile(at / "MSGAREA.CTL", old);
  {
    int fd = ::open((at / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string piece(1024, '\0');
    while (::write(fd, piece.data(), piece.size()) > 0) {
    }
    ::fsync(fd);
    ::close(fd);
  }
  const std::string appendOnly = "chattr +a '" + (at / "MSGAREA.CTL").string() + "'";
  ASSERT_EQ(std::system(appendOnly.c_str()), 0);
  writeFile(dir_ / "kavrid.cfg",
            "SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=disk/MSGAREA.CTL\r\nORIGIN=" + kOrigin + "\r\n");
  SessionOptions o = options();
  o.arguments = {"--access=Reader", "--first=100", "--report"};
  o.standardError = dir_ / "stderr.txt";
  TerminalSession t(o);
  EXPECT_EQ(t.waitForExit().code(), 101);
  expectStop(t, 101, "0003");
  // What the disk took of the block stays: the start of the block.
  std::string after = readFile(at / "MSGAREA.CTL");
  ASSERT_TRUE(after.starts_with(old));
  size_t left = after.size() - old.size();
  EXPECT_GE(left, 128u);
  EXPECT_LT(left, kWorkedBlock.size());
  EXPECT_EQ(after.substr(old.size()), kWorkedBlock.substr(0, left));
  const std::string remain =
      std::to_string(left) + " of its bytes remain, from byte " + std::to_string(old.size());
  EXPECT_EQ(readFile(dir_ / "stderr.txt"),
            "SQUISH.CFG:1: 1 line read before the run stopped\n"
            "kavrid: MSGAREA.CTL \"disk/MSGAREA.CTL\": the block of area 100 could not be "
            "taken back: " +
                remain +
                "\n"
                "kavrid: no block appended before the run stopped\n"
                "kavrid: MSGAREA.CTL \"disk/MSGAREA.CTL\": disk full\n"
                "kavrid: MSGAREA.CTL \"disk/MSGAREA.CTL\": the block could not be taken back: " +
                remain + "\n");
}

// ---- Files the program may not use ----------------------------------------

TEST_F(Faults, AReadOnlyMsgAreaCtlStopsWith5AndStaysAsItWas) {
  std::vector<std::string> wrapper;
  if (::geteuid() == 0) {
    // Permissions do not bind root: the case runs as an unprivileged user.
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv to drop root";
    wrapper = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    ASSERT_EQ(::chown(dir_.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown((dir_ / "MSGAREA.CTL").c_str(), 65534, 65534), 0);
    // The test's temporary directory must let the user through.
    for (fs::path p = dir_.parent_path(); p != p.root_path(); p = p.parent_path()) {
      fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
    }
  }
  fs::permissions(dir_ / "MSGAREA.CTL",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  TerminalSession t(options(wrapper));
  ASSERT_TRUE(answer(t));
  EXPECT_EQ(t.waitForExit().code(), 5);
  expectStop(t, 5, "0003");
  EXPECT_EQ(msgArea(), kOldBlock);
  EXPECT_TRUE(exists("temp.kvd"));
}

struct DirectoryCase {
  const char* name;  // the file that is a directory
  const char* unit;  // where the run stops
  bool asked;        // whether the questions came before the stop
};
void PrintTo(const DirectoryCase& c, std::ostream* os) {
  printRow(os, c.name)("unit", c.unit)("asked", c.asked);
}
class DirectoryInstead : public Faults, public ::testing::WithParamInterface<DirectoryCase> {};
TEST_P(DirectoryInstead, StopsWith5) {
  const DirectoryCase& c = GetParam();
  fs::remove(dir_ / c.name);
  fs::create_directory(dir_ / c.name);
  TerminalSession t(options());
  if (c.asked) {
    ASSERT_TRUE(answer(t));
  }
  EXPECT_EQ(t.waitForExit().code(), 5);
  expectStop(t, 5, c.unit);
  if (std::string(c.name) != "MSGAREA.CTL") {
    EXPECT_EQ(msgArea(), kOldBlock);
  }
  EXPECT_TRUE(fs::is_directory(dir_ / c.name));
}
INSTANTIATE_TEST_SUITE_P(Files, DirectoryInstead,
                         ::testing::Values(DirectoryCase{"kavrid.cfg", "0001", false},
                                           DirectoryCase{"SQUISH.CFG", "0000", true},
                                           DirectoryCase{"MSGAREA.CTL", "0003", true}),
                         [](const auto& p) {
                           std::string n = p.param.name;
                           return n.substr(0, n.find('.')) + "_" + n.substr(n.find('.') + 1);
                         });

// ---- Too many open files -------------------------------------------------------

// The descriptors that the program holds at its first question (the
// standard streams, the terminal, the settings file, and whatever it was
// given), and from them the next ones that it will get: the lowest free
// numbers, in order.
std::vector<int> nextDescriptors(const SessionOptions& o, int count) {
  TerminalSession t(o);
  if (!t.waitForText(kFirstPrompt)) return {};
  std::set<int> held;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(t.pid()) + "/fd")) {
    held.insert(std::stoi(e.path().filename().string()));
  }
  std::vector<int> next;
  for (int fd = 0; static_cast<int>(next.size()) < count; ++fd) {
    if (!held.count(fd)) next.push_back(fd);
  }
  return next;
}

struct LimitCase {
  const char* file;  // the file whose open finds no free descriptor
  // Its place among the descriptors the scan takes: SQUISH.CFG, temp.kvd
  // (held for the run), temp.kvd again (opened for every line), MSGAREA.CTL.
  int order;
  const char* unit;
};
void PrintTo(const LimitCase& c, std::ostream* os) {
  printRow(os, c.file)("order", c.order)("unit", c.unit);
}
class TooManyOpenFiles : public Faults, public ::testing::WithParamInterface<LimitCase> {};
TEST_P(TooManyOpenFiles, StopWith4) {
  const LimitCase& c = GetParam();
  std::vector<int> next = nextDescriptors(options(), 4);
  ASSERT_EQ(next.size(), 4u);
  // The limit lets the files before this one be opened, but not this one.
  std::string limit = std::to_string(next[static_cast<size_t>(c.order)]);
  SessionOptions o = options({"/bin/sh", "-c", "ulimit -n " + limit + " && exec \"$0\""});
  // In a sanitized build the leak check at exit needs descriptors of its
  // own, which the limit leaves none of; elsewhere the setting is unused.
  o.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
  TerminalSession t(o);
  ASSERT_TRUE(answer(t));
  EXPECT_EQ(t.waitForExit().code(), 4);
  expectStop(t, 4, c.unit);
  EXPECT_EQ(msgArea(), kOldBlock);
  EXPECT_EQ(exists("temp.kvd"), c.order == 3);
}
INSTANTIATE_TEST_SUITE_P(Files, TooManyOpenFiles,
                         ::testing::Values(LimitCase{"SQUISH.CFG", 0, "0000"},
                                           LimitCase{"temp.kvd", 1, "0000"},
                                           LimitCase{"MSGAREA.CTL", 3, "0003"}),
                         [](const auto& p) {
                           std::string n = p.param.file;
                           return n.substr(0, n.find('.')) + "_" + n.substr(n.find('.') + 1);
                         });

// ---- A terminal that goes away during the key wait --------------------------

// The terminal is closed at the closing prompt: the key wait meets the end
// of the terminal's data and ends the run like a break, without spinning or
// hanging, also when the hangup signal is ignored (as under nohup) and only
// the read tells.
class TerminalGone : public Faults, public ::testing::WithParamInterface<bool> {};
TEST_P(TerminalGone, DuringTheKeyWaitEndsTheRunLikeABreak) {
  bool ignoreHangUp = GetParam();
  std::vector<std::string> wrapper;
  if (ignoreHangUp) wrapper = {"/bin/sh", "-c", "trap '' HUP && exec \"$0\""};
  TerminalSession t(options(wrapper));
  ASSERT_TRUE(answer(t));
  ASSERT_TRUE(t.waitForText(kClosing));
  t.hangUp();
  e2e::ExitStatus s = t.waitForExit();
  EXPECT_TRUE(s.exited) << "ended by signal " << s.signal;
  EXPECT_EQ(s.code(), 255);
  EXPECT_EQ(readFile(dir_ / "stdout.txt"), "");
  EXPECT_EQ(msgArea(), kOldBlock + kWorkedBlock);
  EXPECT_TRUE(exists("temp.kvd"));  // as after a break: the run ended before the erase
}
INSTANTIATE_TEST_SUITE_P(HangUpSignal, TerminalGone, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Ignored" : "Handled"; });

// ---- Bad files -----------------------------------------------------------------

// Bytes of every value from a fixed generator, without the end mark.
std::string garbage(size_t n, uint32_t seed) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    char c = static_cast<char>(seed >> 16);
    s += c == '\x1A' ? '\0' : c;
  }
  return s;
}

// ---- Standard streams closed at the start ---------------------------------------

// A standard descriptor that the program was started without ("kavrid >&-")
// is held so that nothing else takes it, and a use of that stream fails as a
// write to a closed handle does: 6, invalid handle, with its stop; in the
// dialogue and in a run with the answers given alike.
struct ClosedCase {
  const char* name;
  std::vector<int> closed;
  const char* squishPath;
  const char* msgAreaPath;
  int code;
  const char* unit;   // of the stop line, when the standard output is a file
  const char* words;  // the stop's words on the standard error, unless it is closed
};
void PrintTo(const ClosedCase& c, std::ostream* os) {
  printRow(os, c.name)("closed", c.closed)("squishPath", c.squishPath)(
      "msgAreaPath", c.msgAreaPath)("code", c.code)("unit", c.unit)("words", c.words);
}
class ClosedStandardStream : public Faults, public ::testing::WithParamInterface<ClosedCase> {
 protected:
  bool closed(int fd) const {
    return std::find(GetParam().closed.begin(), GetParam().closed.end(), fd) !=
           GetParam().closed.end();
  }
  std::string settings() const {
    return std::string("SQUISH_PATH=") + GetParam().squishPath +
           "\r\nMSGAREA_CTL=" + GetParam().msgAreaPath + "\r\nORIGIN=" + kOrigin + "\r\n";
  }
  SessionOptions closedOptions() {
    writeFile(dir_ / "kavrid.cfg", settings());
    SessionOptions o = options();
    o.closedDescriptors = GetParam().closed;
    if (closed(1)) o.standardOutput.reset();
    if (!closed(2)) o.standardError = dir_ / "stderr.txt";
    return o;
  }
  void expectEnd(TerminalSession& t) {
    const ClosedCase& c = GetParam();
    EXPECT_EQ(t.waitForExit().code(), c.code);
    expectModesGivenBack(t);
    if (closed(1)) {
      // Neither the stop line nor a block reached the terminal.
      EXPECT_EQ(t.screenText().find("Runtime error"), std::string::npos) << t.screenText();
      EXPECT_EQ(t.screenText().find("MsgArea"), std::string::npos) << t.screenText();
    } else {
      expectStop(t, c.code, c.unit);
    }
    if (!closed(2)) {
      EXPECT_EQ(readFile(dir_ / "stderr.txt"), std::string(c.words) + "\n");
    }
    EXPECT_EQ(msgArea(), kOldBlock);
    // No file of the run took a closed stream's place.
    EXPECT_EQ(readFile(dir_ / "kavrid.cfg"), settings());
    EXPECT_EQ(readFile(dir_ / "SQUISH.CFG"), kWorkedLine + "\r\n");
    if (exists("temp.kvd")) {
      EXPECT_EQ(readFile(dir_ / "temp.kvd"), "");
    }
  }
};
TEST_P(ClosedStandardStream, FailsAtItsUseAndNothingElseTakesIt) {
  TerminalSession t(closedOptions());
  ASSERT_TRUE(answer(t));
  expectEnd(t);
}
TEST_P(ClosedStandardStream, FailsSoInARunWithTheAnswersGiven) {
  SessionOptions o = closedOptions();
  o.arguments = {"--access=Reader", "--first=100"};
  TerminalSession t(o);
  expectEnd(t);
}
INSTANTIATE_TEST_SUITE_P(
    Descriptors, ClosedStandardStream,
    ::testing::Values(
        ClosedCase{.name = "BlocksToAClosedStandardOutput",
                   .closed = {1},
                   .squishPath = "SQUISH.CFG",
                   .msgAreaPath = "",
                   .code = 6,
                   .unit = "0003",
                   .words = "kavrid: MSGAREA.CTL (the standard output): invalid handle"},
        ClosedCase{.name = "SquishCfgFromAClosedStandardInput",
                   .closed = {0},
                   .squishPath = "",
                   .msgAreaPath = "MSGAREA.CTL",
                   .code = 6,
                   .unit = "0000",
                   .words = "kavrid: SQUISH.CFG (the standard input): invalid handle"},
        ClosedCase{.name = "AllThreeClosedAndBothNamesEmpty",
                   .closed = {0, 1, 2},
                   .squishPath = "",
                   .msgAreaPath = "",
                   .code = 6,
                   .unit = "0000",
                   .words = ""},
        // The stop line has a closed standard output to go to: it goes
        // nowhere, not onto the screen.
        ClosedCase{.name = "AStopWithTheStandardOutputClosed",
                   .closed = {1},
                   .squishPath = "NOSUCH.CFG",
                   .msgAreaPath = "MSGAREA.CTL",
                   .code = 2,
                   .unit = "0000",
                   .words = "kavrid: SQUISH.CFG \"NOSUCH.CFG\": file not found"}),
    kavrid::testing::ByName());

TEST_F(Faults, BinaryGarbageGivesOnlyTheBlockOfItsOneEchoAreaLine) {
  writeFile(dir_ / "SQUISH.CFG", garbage(20000, 1) + "\r\nEchoArea GARBAGE G:\\ -$ \"Found\"\r\n" +
                                     garbage(20000, 2) + "\x1A" + kWorkedLine + "\r\n");
  TerminalSession t(options());
  EXPECT_EQ(runThrough(t), 0);
  EXPECT_EQ(msgArea(), kOldBlock + block(100, "Reader", "Found", "G:\\", "GARBAGE", ""));
  EXPECT_EQ(readFile(dir_ / "stdout.txt"), "");
  EXPECT_FALSE(exists("temp.kvd"));
}

TEST_F(Faults, NulBytesPassIntoTheBlockAndEndTheFileName) {
  using namespace std::string_literals;
  writeFile(
      dir_ / "kavrid.cfg",
      "SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=MSGAREA.CTL\0.OTHER\r\nORIGIN="s + kOrigin + "\r\n");
  writeFile(dir_ / "SQUISH.CFG", "EchoArea A\0B P\0Q -$ \"D\0E\" -p1\0:2\r\n"s);
  TerminalSession t(options());
  EXPECT_EQ(runThrough(t), 0);
  EXPECT_EQ(msgArea(), kOldBlock + block(100, "Reader", "D\0E"s, "P\0Q"s, "A\0B"s, "1\0:2"s));
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
  EXPECT_EQ(names,
            (std::set<std::string>{"MSGAREA.CTL", "SQUISH.CFG", "kavrid.cfg", "stdout.txt"}));
}

TEST_F(Faults, ATenMegabyteLineWithoutCrIsSeenByItsFirst255Bytes) {
  writeFile(dir_ / "SQUISH.CFG",
            "EchoArea BIG " + std::string(10 << 20, 'x') + "\r\nEchoArea NEXT N\r\n");
  TerminalSession t(options());
  EXPECT_EQ(runThrough(t, 60s), 0);
  EXPECT_EQ(msgArea(), kOldBlock +
                           block(100, "Reader", "BIG", std::string(255 - 13, 'x'), "BIG", "") +
                           block(101, "Reader", "NEXT", "N", "NEXT", ""));
}

TEST_F(Faults, ASquishCfgOfOnlyAnEndMarkHasNoLines) {
  writeFile(dir_ / "SQUISH.CFG", "\x1A");
  writeFile(dir_ / "MSGAREA.CTL", kOldBlock + "\x1A");
  TerminalSession t(options());
  EXPECT_EQ(runThrough(t), 0);
  EXPECT_EQ(msgArea(), kOldBlock + "\x1A");  // never opened, so its end mark stays
  EXPECT_FALSE(exists("temp.kvd"));
}

TEST_F(Faults, ASettingsFileOfOneEnormousLineGivesANameThatDoesNotFit) {
  // Line 1 is longer than the 255 bytes read: its name does not fit, and no
  // shortened name is opened. Lines 2 and 3 are missing, so empty.
  writeFile(dir_ / "kavrid.cfg", "SQUISH_PATH=SQUISH.CFG" + std::string(16 << 20, 'y'));
  TerminalSession t(options());
  ASSERT_TRUE(answer(t));
  EXPECT_EQ(t.waitForExit(30s).code(), 3);
  expectStop(t, 3, "0000");
  EXPECT_EQ(msgArea(), kOldBlock);
  EXPECT_FALSE(exists("temp.kvd"));
}

TEST_F(Faults, AMsgAreaCtlThatIsACharacterDeviceTakesTheBlocks) {
  fs::remove(dir_ / "MSGAREA.CTL");
  fs::create_symlink("/dev/null", dir_ / "MSGAREA.CTL");
  TerminalSession t(options());
  EXPECT_EQ(runThrough(t), 0);
  EXPECT_EQ(readFile(dir_ / "stdout.txt"), "");
  EXPECT_TRUE(fs::is_symlink(dir_ / "MSGAREA.CTL"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_FALSE(exists("temp.kvd"));
}

}  // namespace
}  // namespace kavrid
