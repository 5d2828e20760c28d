// The MsgArea block appended to MSGAREA.CTL for every echo area.
#pragma once

#include <cstdint>

#include "conversion/area_fields.h"
#include "text/bounded_string.h"

namespace kavrid {

// The nine lines of a block, without their line ends; line 9 is one blank.
struct AreaBlock {
  BoundedString lines[9];
};

AreaBlock composeAreaBlock(int16_t number, const AreaFields& fields, const BoundedString& access,
                           const BoundedString& origin);

// Opens MSGAREA.CTL for appending, writes a block numbered areaNumber + 1
// when the tag is not empty (raising areaNumber), and closes it again. It is
// called for every line of SQUISH.CFG, so the file is opened once a line.
// msgAreaPathCut: the name is only the first part of a longer one, which
// does not fit (the open fails with 3).
void appendAreaBlock(const BoundedString& msgAreaPath, const AreaFields& fields,
                     const BoundedString& access, const BoundedString& origin, int16_t& areaNumber,
                     bool msgAreaPathCut = false);

}  // namespace kavrid
