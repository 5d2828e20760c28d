// The worked example: one EchoArea line, and the block that it gives with the
// answers "Reader" and "100" and the origin "Example Station, Sample Town".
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

}  // namespace kavrid::testing
