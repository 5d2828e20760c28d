// The files that the tests' runs start from, and the blocks that they give:
// the origin text and the settings file that names it, a MSGAREA.CTL with
// one block already, a block as the program writes it, and the worked
// example (one EchoArea line, and the block that it gives with the answers
// "Reader" and "100").
#pragma once

#include <string>

namespace kavrid::testing {

// The origin text of the tests' settings files.
inline const std::string kOrigin = "Example Station, Sample Town";

// A settings file that names SQUISH.CFG and MSGAREA.CTL as given, with the
// origin kOrigin.
inline std::string settingsNaming(const std::string& squish, const std::string& msgArea) {
  return "SQUISH_PATH=" + squish + "\r\nMSGAREA_CTL=" + msgArea + "\r\nORIGIN=" + kOrigin + "\r\n";
}
// The settings file of a run: SQUISH.CFG and MSGAREA.CTL in the working
// directory, and the origin kOrigin.
inline const std::string kSettings = settingsNaming("SQUISH.CFG", "MSGAREA.CTL");

// A MSGAREA.CTL that holds one block already.
inline const std::string kOldBlock = "MsgArea 1\r\n    Tag   OLD\r\nEnd MsgArea\r\n \r\n";

// A block as the program writes it, with its CR LF line ends.
inline std::string block(int number, const std::string& access, const std::string& desc,
                         const std::string& path, const std::string& tag,
                         const std::string& address, const std::string& origin = kOrigin) {
  return "MsgArea " + std::to_string(number) + "\r\n    Acs   " + access + "\r\n    Desc  " + desc +
         "\r\n    Path  " + path +
         "\r\n    Style   Pub Echo RealName Squish ReadOnly HiBit\r\n    Tag   " + tag +
         "\r\n    Origin  " + address + " " + origin + "\r\nEnd MsgArea\r\n \r\n";
}

inline const std::string kWorkedLine =
    "EchoArea TEST.AREA C:\\MAIL\\TEST -$ \"Test area\" -p9:999/1";
inline const std::string kWorkedBlock =
    "MsgArea 100\r\n"
    "    Acs   Reader\r\n"
    "    Desc  Test area\r\n"
    "    Path  C:\\MAIL\\TEST\r\n"
    "    Style   Pub Echo RealName Squish ReadOnly HiBit\r\n"
    "    Tag   TEST.AREA\r\n"
    "    Origin  9:999/1 " +
    kOrigin +
    "\r\n"
    "End MsgArea\r\n"
    " \r\n";

// The block of the worked example's line with another number or access.
inline std::string workedBlock(int number, const std::string& access = "Reader") {
  return block(number, access, "Test area", "C:\\MAIL\\TEST", "TEST.AREA", "9:999/1");
}

}  // namespace kavrid::testing
