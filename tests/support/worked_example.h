// A block as written, and the worked example: one EchoArea line, and the block that it gives with
// the answers "Reader" and "100" and the origin "Example Station, Sample Town".
#pragma once

#include <string>

namespace kavrid::testing {

inline const std::string kWorkedLine =
    "EchoArea TEST.AREA C:\\MAIL\\TEST -$ \"Test area\" -p9:999/1";
inline const std::string kWorkedOrigin = "Example Station, Sample Town";
inline const std::string kWorkedBlock =
    "MsgArea 100\r\n"
    "    Acs   Reader\r\n"
    "    Desc  Test area\r\n"
    "    Path  C:\\MAIL\\TEST\r\n"
    "    Style   Pub Echo RealName Squish ReadOnly HiBit\r\n"
    "    Tag   TEST.AREA\r\n"
    "    Origin  9:999/1 Example Station, Sample Town\r\n"
    "End MsgArea\r\n"
    " \r\n";

// A block as the program writes it, with its CR LF line ends.
inline std::string blockText(int number, const std::string& access, const std::string& desc,
                             const std::string& path, const std::string& tag,
                             const std::string& address, const std::string& origin) {
  return "MsgArea " + std::to_string(number) + "\r\n    Acs   " + access + "\r\n    Desc  " + desc +
         "\r\n    Path  " + path +
         "\r\n    Style   Pub Echo RealName Squish ReadOnly HiBit\r\n    Tag   " + tag +
         "\r\n    Origin  " + address + " " + origin + "\r\nEnd MsgArea\r\n \r\n";
}

}  // namespace kavrid::testing
