// The causes that stop a run, shared by the drivers that set them up: the
// run in-process on a scripted console, the POSIX edition and the Windows
// edition on a pseudo-terminal, and the DOS edition under DOSBox. A row is a
// cause made in the run's folder, the second answer typed, and what the stop
// leaves: its status, the unit that its stop line names, its words on the
// standard error and whether the scratch file stays. Each driver runs the
// rows that name it and asserts what its harness can see of them.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/scripted_console.h"
#include "support/table_rows.h"
#include "support/worked_example.h"

namespace kavrid::testing::stops {

// The drivers of the rows.
enum Driver : unsigned {
  kInProcess = 1u << 0,  // the run in-process (the POSIX and Windows unit tests)
  kTerminal = 1u << 1,   // the POSIX edition on a pseudo-terminal
  kWindows = 1u << 2,    // the Windows edition under Wine
  kDos = 1u << 3,        // the DOS edition under DOSBox
};

// The run's folder, where the settings file, SQUISH.CFG and MSGAREA.CTL of a
// whole run stand before a row changes them. The names that a row gives the
// settings are written with '/'; for the DOS edition they are given in its
// form, with backslashes and in upper case.
struct StopFolder {
  explicit StopFolder(std::filesystem::path folder) : dir(std::move(folder)) {}
  // The DOS edition's folder: drive C:, with a read-only folder that it sees
  // as drive D:.
  StopFolder(std::filesystem::path c, std::filesystem::path d)
      : dir(std::move(c)), dosNames(true), readOnly(std::move(d)) {}

  std::filesystem::path dir;
  bool dosNames = false;
  std::filesystem::path readOnly;

  // The settings file naming SQUISH.CFG and MSGAREA.CTL as given.
  void settings(std::string_view squish, std::string_view msgArea) const {
    writeFile(dir / "kavrid.cfg", settingsNaming(name(squish), name(msgArea)));
  }
  void remove(std::string_view file) const { std::filesystem::remove(dir / file); }
  // The file replaced by a folder of its name.
  void folderInstead(std::string_view file) const {
    remove(file);
    std::filesystem::create_directory(dir / file);
  }
  void folder(std::string_view name) const { std::filesystem::create_directory(dir / name); }
  void emptyFile(std::string_view file) const { writeFile(dir / file, ""); }
  // The file moved to the read-only folder.
  void moveToReadOnly(std::string_view file) const {
    std::filesystem::rename(dir / file, readOnly / file);
  }

 private:
  std::string name(std::string_view given) const {
    std::string n(given);
    if (!dosNames) return n;
    for (char& c : n) {
      if (c == '/') c = '\\';
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return n;
  }
};

struct StopCase {
  const char* name;
  unsigned drivers;  // the Driver values that take the row
  void (*prepare)(const StopFolder& folder);
  // The second answer, typed behind the first one "Reader"; nullptr: the run
  // stops before the questions.
  const char* number;
  int status;
  // The unit that the stop line names in the POSIX and Windows editions (the
  // DOS edition's line names the check's offset in its one code segment).
  const char* unit;
  // The line on the standard error, without its line end; empty in a row
  // that only the DOS edition's driver takes, which does not read it.
  std::string words;
  bool scratch;  // temp.kvd exists after the stop
};

inline void PrintTo(const StopCase& c, std::ostream* os) {
  printRow(os, c.name)("number", c.number)("status", c.status)("unit", c.unit)("words", c.words)(
      "scratch", c.scratch);
}

inline const std::string kLongName = std::string(243, 'm');

inline const StopCase kStopCases[] = {
    {.name = "MissingSettingsFile",
     .drivers = kInProcess | kTerminal | kWindows | kDos,
     .prepare = [](const StopFolder& f) { f.remove("kavrid.cfg"); },
     .number = nullptr,
     .status = 2,
     .unit = "0001",
     .words = "kavrid: the settings file \"kavrid.cfg\": file not found",
     .scratch = false},
    {.name = "SettingsFileIsAFolder",
     .drivers = kInProcess | kTerminal,
     .prepare = [](const StopFolder& f) { f.folderInstead("kavrid.cfg"); },
     .number = nullptr,
     .status = 5,
     .unit = "0001",
     .words = "kavrid: the settings file \"kavrid.cfg\": access denied",
     .scratch = false},
    {.name = "MissingSquishCfg",
     .drivers = kInProcess | kTerminal | kDos,
     .prepare = [](const StopFolder& f) { f.settings("NOSUCH.CFG", "MSGAREA.CTL"); },
     .number = "100",
     .status = 2,
     .unit = "0000",
     .words = "kavrid: SQUISH.CFG \"NOSUCH.CFG\": file not found",
     .scratch = false},
    {.name = "SquishCfgInAMissingFolder",
     .drivers = kInProcess | kTerminal | kWindows | kDos,
     .prepare = [](const StopFolder& f) { f.settings("nodir/SQUISH.CFG", "MSGAREA.CTL"); },
     .number = "100",
     .status = 3,
     .unit = "0000",
     .words = "kavrid: SQUISH.CFG \"nodir/SQUISH.CFG\": path not found",
     .scratch = false},
    // Phase 6 stops before the scratch file exists.
    {.name = "SquishCfgIsAFolder",
     .drivers = kInProcess | kTerminal,
     .prepare = [](const StopFolder& f) { f.folderInstead("SQUISH.CFG"); },
     .number = "100",
     .status = 5,
     .unit = "0000",
     .words = "kavrid: SQUISH.CFG \"SQUISH.CFG\": access denied",
     .scratch = false},
    {.name = "MissingMsgAreaCtl",
     .drivers = kInProcess | kTerminal | kDos,
     .prepare = [](const StopFolder& f) { f.remove("MSGAREA.CTL"); },
     .number = "100",
     .status = 2,
     .unit = "0003",
     .words = "kavrid: MSGAREA.CTL \"MSGAREA.CTL\": file not found",
     .scratch = true},
    {.name = "MsgAreaCtlInAMissingFolder",
     .drivers = kInProcess | kTerminal | kDos,
     .prepare = [](const StopFolder& f) { f.settings("SQUISH.CFG", "nodir/MSGAREA.CTL"); },
     .number = "100",
     .status = 3,
     .unit = "0003",
     .words = "kavrid: MSGAREA.CTL \"nodir/MSGAREA.CTL\": path not found",
     .scratch = true},
    {.name = "MsgAreaCtlBelowAFile",
     .drivers = kTerminal,
     .prepare = [](const StopFolder& f) { f.settings("SQUISH.CFG", "SQUISH.CFG/MSGAREA.CTL"); },
     .number = "100",
     .status = 3,
     .unit = "0003",
     .words = "kavrid: MSGAREA.CTL \"SQUISH.CFG/MSGAREA.CTL\": path not found",
     .scratch = true},
    {.name = "MissingMsgAreaCtlInAFolder",
     .drivers = kTerminal,
     .prepare =
         [](const StopFolder& f) {
           f.folder("bbs");
           f.settings("SQUISH.CFG", "bbs/MSGAREA.CTL");
         },
     .number = "100",
     .status = 2,
     .unit = "0003",
     .words = "kavrid: MSGAREA.CTL \"bbs/MSGAREA.CTL\": file not found",
     .scratch = true},
    // The first 243 bytes of the name name a file that exists; it is not
    // opened in the name's stead.
    {.name = "MsgAreaCtlNameLongerThanItsLine",
     .drivers = kInProcess | kTerminal,
     .prepare =
         [](const StopFolder& f) {
           f.settings("SQUISH.CFG", kLongName + ".new");
           f.emptyFile(kLongName);
         },
     .number = "100",
     .status = 3,
     .unit = "0003",
     .words = "kavrid: MSGAREA.CTL \"" + kLongName +
              "\"...: path not found (the name is longer than 255 bytes)",
     .scratch = true},
    // A settings file cannot send sequences to the operator's terminal:
    // control bytes (C1 ones alone or in UTF-8 too) are shown escaped; a
    // backslash and a UTF-8 name stand as they are.
    {.name = "ControlBytesOfANameAreEscaped",
     .drivers = kTerminal,
     .prepare =
         [](const StopFolder& f) {
           f.settings(
               "a\\b\x1b]0;pwned\x07"
               "c\xc2\x9b"
               "2Jd\x9b\x7f\u041f.CFG",
               "MSGAREA.CTL");
         },
     .number = "100",
     .status = 2,
     .unit = "0000",
     .words = "kavrid: SQUISH.CFG "
              "\"a\\b\\x1b]0;pwned\\x07c\\xc2\\x9b2Jd\\x9b\\x7f\u041f.CFG\": "
              "file not found",
     .scratch = false},
    // MSGAREA.CTL on a drive that cannot be written.
    {.name = "ReadOnlyMsgAreaCtl",
     .drivers = kDos,
     .prepare =
         [](const StopFolder& f) {
           f.settings("SQUISH.CFG", "D:/MSGAREA.CTL");
           f.moveToReadOnly("MSGAREA.CTL");
         },
     .number = "100",
     .status = 5,
     .unit = "0000",
     .words = "",
     .scratch = true},
    {.name = "MalformedSecondAnswer",
     .drivers = kInProcess | kTerminal | kDos,
     .prepare = [](const StopFolder&) {},
     .number = "12x",
     .status = 106,
     .unit = "0000",
     .words = "kavrid: the second answer (the number of the first area): invalid number",
     .scratch = false},
};

// The rows that a driver takes.
inline std::vector<StopCase> stopCasesFor(Driver driver) {
  std::vector<StopCase> rows;
  for (const StopCase& c : kStopCases) {
    if ((c.drivers & driver) != 0) rows.push_back(c);
  }
  return rows;
}

}  // namespace kavrid::testing::stops
