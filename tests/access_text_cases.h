// The --access texts that are usage errors because they hold a byte below
// 32, which the line editor never stores: in MSGAREA.CTL such a byte ends or
// splits the Acs line, plants lines, cuts the file at its next open (26) or
// reaches a terminal raw. Shared by the end-to-end drivers of every edition.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "support/table_rows.h"

namespace kavrid::testing {

struct AccessTextCase {
  const char* name;
  std::string_view text;  // the value of --access
  const char* problem;    // the usage line's words, before "; usage: "
  // The text holds no CR, which ends a DOS command tail: the DOS edition
  // can be given it (in double quotes, which keep a tab in the word).
  bool fitsACommandTail;
};

inline void PrintTo(const AccessTextCase& c, std::ostream* os) {
  printRow(os, c.name)("text", std::string(c.text));
}

inline constexpr AccessTextCase kControlBytesInAccess[] = {
    {.name = "AnEndMark",
     .text = "\x1A",
     .problem = "--access \"\\x1a\": the control byte \\x1a, which an answer never holds",
     .fitsACommandTail = true},
    {.name = "LinesPlanted",
     .text = "R\r\nMsgArea 30000",
     .problem = "--access \"R\\x0d\\x0aMsgArea 30000\": the control byte \\x0d, which an answer "
                "never holds",
     .fitsACommandTail = false},
    // A lone LF is a line end to every reader of MSGAREA.CTL that takes
    // this system's line ends (the reading before the scan among them).
    {.name = "ALoneLineFeed",
     .text = "R\nMsgArea 30000",
     .problem = "--access \"R\\x0aMsgArea 30000\": the control byte \\x0a, which an answer "
                "never holds",
     .fitsACommandTail = true},
    {.name = "ALineWithItsCr",
     .text = "Reader\r",
     .problem = "--access \"Reader\\x0d\": the control byte \\x0d, which an answer never holds",
     .fitsACommandTail = false},
    {.name = "AnEscapeSequence",
     .text = "R\x1B[2J",
     .problem = "--access \"R\\x1b[2J\": the control byte \\x1b, which an answer never holds",
     .fitsACommandTail = true},
    {.name = "ATab",
     .text = "Sysop\tonly",
     .problem = "--access \"Sysop\\x09only\": the control byte \\x09, which an answer never holds",
     .fitsACommandTail = true},
    {.name = "TheFirstOfSeveral",
     .text = "a\x01 b\x02",
     .problem = "--access \"a\\x01 b\\x02\": the control byte \\x01, which an answer never holds",
     .fitsACommandTail = true},
};

}  // namespace kavrid::testing
