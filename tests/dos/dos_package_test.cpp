// The DOS edition's zip, KAVRID.ZIP (make dos-package): laid out as DOS
// package managers install it (APPINFO\, BIN\KAVRID.EXE, DOC\KAVRID\),
// 8.3 names, text files with CR LF, the manual the DOS edition's own in code
// page 866, the package description with its mandatory fields; and
// KAVRID.EXE run under DOSBox from where it is unpacked, in a folder of the
// BBS's that holds the sample KAVRID.CFG as it comes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "dos/dos_run.h"
#include "e2e/run_directory.h"
#include "e2e/zip_package.h"
#include "support/scripted_console.h"
#include "support/table_rows.h"
#include "support/worked_example.h"
#include "version.h"

namespace kavrid {
namespace {

using kavrid::testing::readFile;
using kavrid::testing::writeFile;
namespace fs = std::filesystem;

const fs::path kZip = KAVRID_DOS_PACKAGE;

// The "Key: value" lines of an LSM file, continuation lines left out.
std::map<std::string, std::string> lsmFields(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::istringstream in(text);
  static const std::regex kField("([A-Za-z-]+):[ ]+(.*)\r");
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_match(line, m, kField)) fields[m[1]] = m[2];
  }
  return fields;
}

TEST(DosPackage, HoldsItsFilesUnder83NamesWithCrLfLineEnds) {
  fs::path dir = testing::freshDirectory("DosPackage.Files");
  const std::vector<std::string> names = e2e::zipNames(kZip, dir);
  EXPECT_EQ(names, (std::vector<std::string>{"APPINFO/KAVRID.LSM", "BIN/KAVRID.EXE",
                                             "DOC/KAVRID/KAVRID.TXT", "DOC/KAVRID/KAVRID.CFG",
                                             "DOC/KAVRID/LICENSE.TXT"}));
  static const std::regex k83("[A-Z0-9_-]{1,8}(\\.[A-Z0-9_-]{1,3})?");
  for (const std::string& name : names) {
    for (const fs::path& part : fs::path(name)) {
      EXPECT_TRUE(std::regex_match(part.string(), k83)) << name;
    }
  }
  ASSERT_TRUE(e2e::unpack(kZip, dir / "unpacked"));
  fs::path u = dir / "unpacked";
  EXPECT_EQ(readFile(u / "BIN/KAVRID.EXE"), readFile(KAVRID_DOS_PROGRAM));
  for (const char* text : {"DOC/KAVRID/KAVRID.TXT", "DOC/KAVRID/KAVRID.CFG",
                           "DOC/KAVRID/LICENSE.TXT", "APPINFO/KAVRID.LSM"}) {
    EXPECT_TRUE(e2e::linesEndInCrLf(readFile(u / text))) << text;
  }
  EXPECT_EQ(readFile(u / "DOC/KAVRID/KAVRID.CFG"),
            testing::settingsNaming("C:\\SQUISH\\SQUISH.CFG", "C:\\BBS\\MSGAREA.CTL"));
  EXPECT_EQ(readFile(u / "DOC/KAVRID/LICENSE.TXT").substr(0, 13), "MIT License\r\n");

  // The manual: the questions as the screen shows them, in code page 866
  // bytes, and the manual page's sections.
  const std::string manual = readFile(u / "DOC/KAVRID/KAVRID.TXT");
  EXPECT_TRUE(manual.starts_with("kavrid " KAVRID_VERSION " for DOS\r\n")) << manual.substr(0, 80);
  for (const char* part :
       {"Минимальный уровень доступа для чтения эх:", "С какого номера будем нумеровать эхи?:",
        "\r\nTHE SETTINGS FILE\r\n", "\r\nEXIT STATUS\r\n", "kavrid " KAVRID_VERSION ","}) {
    EXPECT_NE(manual.find(dos::toCp866(part)), std::string::npos) << part;
  }

  // The package description.
  const std::string lsm = readFile(u / "APPINFO/KAVRID.LSM");
  EXPECT_TRUE(lsm.starts_with("Begin3\r\n"));
  EXPECT_TRUE(lsm.ends_with("\r\nEnd\r\n"));
  std::map<std::string, std::string> f = lsmFields(lsm);
  EXPECT_EQ(f["Title"], "kavrid");
  EXPECT_EQ(f["Version"], KAVRID_VERSION);
  EXPECT_TRUE(std::regex_match(f["Entered-date"], std::regex("20[0-9]{2}-[01][0-9]-[0-3][0-9]")))
      << f["Entered-date"];
  EXPECT_EQ(f["Copying-policy"], "MIT");
  for (const char* key :
       {"Description", "Keywords", "Author", "Maintained-by", "Primary-site", "Platforms"}) {
    EXPECT_FALSE(f[key].empty()) << key;
  }
  EXPECT_TRUE(f["Primary-site"].ends_with(" KAVRID.ZIP")) << f["Primary-site"];
}

// The manual is the DOS edition's: its statuses, limits and examples, and
// none of the other editions' (terminals, signals, locks, the POSIX shell).
struct ManualText {
  const char* name;
  const char* text;
  bool present;
};

void PrintTo(const ManualText& m, std::ostream* os) {
  kavrid::testing::printRow(os, m.name)("text", m.text)("present", m.present);
}

class DosManual : public ::testing::TestWithParam<ManualText> {
 protected:
  static std::string manual() {
    static const std::string text = [] {
      fs::path dir = testing::freshDirectory("DosManual");
      return e2e::unpack(kZip, dir / "u") ? readFile(dir / "u" / "DOC/KAVRID/KAVRID.TXT")
                                          : std::string();
    }();
    return text;
  }
};

TEST_P(DosManual, SaysWhatTheDosEditionDoes) {
  const std::string m = manual();
  ASSERT_FALSE(m.empty());
  // Words of the manual stand on one line or across a line break.
  std::string flat;
  for (char c : m) {
    if (c == '\r') continue;
    if (c == '\n' || c == ' ') {
      if (!flat.empty() && flat.back() == ' ') continue;
      c = ' ';
    }
    flat += c;
  }
  EXPECT_EQ(flat.find(GetParam().text) != std::string::npos, GetParam().present) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DosManual,
    ::testing::Values(
        ManualText{"StatusOneIsAnOldProcessor", "kavrid needs a 386 or later", true},
        ManualText{"StatusEightIsTheTagsMemory", "8 Not enough memory", true},
        ManualText{"TheDeviceFaultsByDosNumbers", "152 drive not ready", true},
        ManualText{"TheStopLineShowsTheCodeOffset", "the segment 0000 and the offset", true},
        ManualText{"TheCutCommandLine", "the command line may have been cut", true},
        ManualText{"TheHandlesFilesSetting", "FILES=8", true},
        ManualText{"ABatchFileExample", "IF ERRORLEVEL 1", true},
        ManualText{"TheDifferencesFromTheOriginal", "DIFFERENCES FROM THE ORIGINAL DOS EDITION",
                   true},
        ManualText{"NoTerminalType", "TERM", false}, ManualText{"NoTerminfo", "terminfo", false},
        ManualText{"NoLocale", "locale", false}, ManualText{"NoSignals", "SIGQUIT", false},
        ManualText{"NoFileSizeLimit", "ulimit", false},
        ManualText{"NoLocks", "takes the lock", false},
        ManualText{"NoSecondRunStopping", "another run holds", false},
        ManualText{"NoNamesCutAt79", "the DOS edition cut them at 79", false},
        ManualText{"NoPosixShellRedirection", "2>>", false},
        ManualText{"NoPosixPaths", "/srv/bbs", false},
        ManualText{"NoPipeReaderGone", "a pipe whose reader", false},
        ManualText{"NoFifo", "FIFO", false}),
    kavrid::testing::ByName());

// Unpacked as a package manager installs it (into the folder of DOS's own
// BIN and DOC, C:\DOS here) and by hand into a folder of its own: the
// program runs from the BBS's folder, which holds the sample KAVRID.CFG.
struct Installed {
  const char* name;
  const char* folder;  // on drive C:, where the zip is unpacked
};

void PrintTo(const Installed& i, std::ostream* os) {
  kavrid::testing::printRow(os, i.name)("folder", i.folder);
}

class DosPackageInstalled : public ::testing::TestWithParam<Installed> {};

TEST_P(DosPackageInstalled, RunsFromTheBbsFolderWithTheSampleSettings) {
  const Installed& i = GetParam();
  fs::path c = testing::freshDirectory(std::string("DosPackage.Installed.") + i.name) / "c";
  fs::create_directories(c / i.folder);
  ASSERT_TRUE(e2e::unpack(kZip, c / i.folder));
  // The files that the sample KAVRID.CFG names, and the sample itself in
  // the BBS's folder.
  fs::create_directories(c / "SQUISH");
  fs::create_directories(c / "BBS");
  writeFile(c / "SQUISH" / "SQUISH.CFG", "; areas\r\n" + testing::kWorkedLine + "\r\n");
  writeFile(c / "BBS" / "MSGAREA.CTL", e2e::kOldBlock);
  fs::copy_file(c / i.folder / "DOC" / "KAVRID" / "KAVRID.CFG", c / "BBS" / "KAVRID.CFG");

  dos::DosRunOptions o;
  o.programOnDrive = std::string("C:\\") + i.folder + "\\BIN\\KAVRID.EXE";
  o.currentDirectory = "C:\\BBS";
  dos::KeyScript keys;
  keys.line("Reader").line("100").type(" ");
  dos::DosRun r = dos::runUnderDosBox(c, keys, o);
  ASSERT_TRUE(r.finished) << r.describe();
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(readFile(c / "BBS" / "MSGAREA.CTL"), e2e::kOldBlock + testing::workedBlock(100));
  EXPECT_FALSE(dos::findFile(c / "BBS", "TEMP.KVD").has_value());
}

INSTANTIATE_TEST_SUITE_P(Ways, DosPackageInstalled,
                         ::testing::Values(Installed{"ByAPackageManager", "DOS"},
                                           Installed{"ByHand", "KAVRID"}),
                         kavrid::testing::ByName());

}  // namespace
}  // namespace kavrid
