// The fields of one EchoArea line of SQUISH.CFG.
#pragma once

#include <cstdint>

#include "text/bounded_string.h"

namespace kavrid {

struct AreaFields {
  BoundedString tag;  // empty: the line gives no block
  BoundedString path;
  BoundedString description;
  BoundedString address;
  // The line holds a tab in front of the blank that ends its path (anywhere,
  // when no blank follows the path): it gives no block, and every field is
  // empty.
  bool tabBetweenItems = false;
};

// What a tab is when a line is split.
enum class Tabs : uint8_t {
  // Only the blank separates the items; a tab in front of the path's end
  // gives no block.
  NotBlanks,
  // A tab outside the description's quotes counts as a blank, and is written
  // as one in the address.
  Blanks,
};

// Splits a line (empty for a line that the filter dropped) into its fields.
AreaFields splitAreaLine(const BoundedString& line, Tabs tabs = Tabs::NotBlanks);

}  // namespace kavrid
