// The DOS edition's zip, KAVRID.ZIP (make dos-package): 8.3 names, text files
// with CR LF, the manual in code page 866, the package description in
// APPINFO; and KAVRID.EXE run under DOSBox from the folder of a drive it is
// unpacked into, with the sample KAVRID.CFG as it comes.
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
  EXPECT_EQ(names, (std::vector<std::string>{"KAVRID.EXE", "KAVRID.TXT", "KAVRID.CFG",
                                             "LICENSE.TXT", "APPINFO/KAVRID.LSM"}));
  static const std::regex k83("[A-Z0-9_-]{1,8}(\\.[A-Z0-9_-]{1,3})?");
  for (const std::string& name : names) {
    for (const fs::path& part : fs::path(name)) {
      EXPECT_TRUE(std::regex_match(part.string(), k83)) << name;
    }
  }
  ASSERT_TRUE(e2e::unpack(kZip, dir / "unpacked"));
  fs::path u = dir / "unpacked";
  EXPECT_EQ(readFile(u / "KAVRID.EXE"), readFile(KAVRID_DOS_PROGRAM));
  for (const char* text : {"KAVRID.TXT", "KAVRID.CFG", "LICENSE.TXT", "APPINFO/KAVRID.LSM"}) {
    EXPECT_TRUE(e2e::linesEndInCrLf(readFile(u / text))) << text;
  }
  EXPECT_EQ(readFile(u / "KAVRID.CFG"),
            "SQUISH_PATH=C:\\SQUISH\\SQUISH.CFG\r\nMSGAREA_CTL=C:\\BBS\\MSGAREA.CTL\r\n"
            "ORIGIN=Example Station, Sample Town\r\n");
  EXPECT_EQ(readFile(u / "LICENSE.TXT").substr(0, 13), "MIT License\r\n");

  // The manual: the questions as the screen shows them, in code page 866
  // bytes, and the manual page's sections.
  const std::string manual = readFile(u / "KAVRID.TXT");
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
  for (const char* key : {"Description", "Keywords", "Author", "Maintained-by", "Platforms"}) {
    EXPECT_FALSE(f[key].empty()) << key;
  }
}

TEST(DosPackage, RunsFromTheFolderItIsUnpackedIntoWithTheSampleSettings) {
  fs::path c = testing::freshDirectory("DosPackage.Run") / "c";
  ASSERT_TRUE(e2e::unpack(kZip, c / "KAVRID"));
  // The files that the sample KAVRID.CFG names.
  fs::create_directories(c / "SQUISH");
  fs::create_directories(c / "BBS");
  writeFile(c / "SQUISH" / "SQUISH.CFG", "; areas\r\n" + testing::kWorkedLine + "\r\n");
  writeFile(c / "BBS" / "MSGAREA.CTL", e2e::kOldBlock);

  dos::DosRunOptions o;
  o.programOnDrive = "C:\\KAVRID\\KAVRID.EXE";
  o.currentDirectory = "C:\\KAVRID";
  dos::KeyScript keys;
  keys.line("Reader").line("100").type(" ");
  dos::DosRun r = dos::runUnderDosBox(c, keys, o);
  ASSERT_TRUE(r.finished) << r.describe();
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(
      readFile(c / "BBS" / "MSGAREA.CTL"),
      e2e::kOldBlock + testing::blockText(100, "Reader", "Test area", "C:\\MAIL\\TEST", "TEST.AREA",
                                          "9:999/1", "Example Station, Sample Town"));
  EXPECT_FALSE(dos::findFile(c / "KAVRID", "TEMP.KVD").has_value());
}

}  // namespace
}  // namespace kavrid
