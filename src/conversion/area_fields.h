// The fields of one EchoArea line of SQUISH.CFG.
#pragma once

#include "text/bounded_string.h"

namespace kavrid {

struct AreaFields {
  BoundedString tag;  // empty: the line gives no block
  BoundedString path;
  BoundedString description;
  BoundedString address;
};

// Splits a line (empty for a line that the filter dropped) into its fields.
AreaFields splitAreaLine(const BoundedString& line);

}  // namespace kavrid
