// splitAreaLine and the composition of a block over arbitrary lines: the
// fields keep to the rules of their items, and the nine lines of the block
// are their fixed texts and values, cut at 255.
//
// Input: two bytes for the area number, then the line, the access text and
// the origin, separated by NUL bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "conversion/area_block.h"
#include "conversion/area_fields.h"
#include "conversion/run.h"
#include "fuzz_support.h"

using namespace kavrid;

namespace {

std::string cut(std::string s) {
  return s.size() > 255 ? s.substr(0, 255) : s;
}

bool within(const BoundedString& part, const BoundedString& line) {
  return line.view().find(part.view()) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int16_t number = static_cast<int16_t>(data[0] | (data[1] << 8));
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::vector<std::string_view> parts;
  for (size_t at = 0;;) {
    size_t nul = rest.find('\0', at);
    parts.push_back(rest.substr(at, nul == std::string_view::npos ? nul : nul - at));
    if (nul == std::string_view::npos || parts.size() == 3) break;
    at = nul + 1;
  }
  parts.resize(3);
  BoundedString line(parts[0]), access(parts[1]), origin(parts[2]);

  BoundedString kept = filterLine(line);
  fuzz::require(kept.empty() || kept == line, "the filter changed a line");
  if (!kept.empty()) {
    fuzz::require(line.view().substr(0, 8) == "EchoArea", "a kept line lacks the keyword");
    fuzz::require(line.view().find(';') == std::string_view::npos, "a kept line holds a ;");
  }

  AreaFields f = splitAreaLine(line);
  fuzz::require(f.tag.view().find(' ') == std::string_view::npos, "the tag holds a blank");
  fuzz::require(f.path.view().find(' ') == std::string_view::npos, "the path holds a blank");
  // The description is the text between quotes, or else the tag.
  fuzz::require(f.description.view().find('"') == std::string_view::npos || f.description == f.tag,
                "the description holds a quote");
  fuzz::require(f.address.length() <= 200, "the address is longer than 200");
  fuzz::require(within(f.tag, line) && within(f.path, line) && within(f.description, line) &&
                    within(f.address, line),
                "a field is not a part of the line");
  if (f.tag.empty()) {
    fuzz::require(f.description.empty() && f.address.empty(), "fields without a tag");
  } else {
    fuzz::require(!f.description.empty(), "an area without a description");
  }
  if (!f.address.empty()) {
    fuzz::require(line.view().find("-p") != std::string_view::npos, "an address without -p");
  }
  // Only the blank separates the items: a tab in front of the path's end
  // leaves every field empty.
  fuzz::require(f.tag.view().find('\t') == std::string_view::npos &&
                    f.path.view().find('\t') == std::string_view::npos,
                "a tag or path holds a tab");
  if (f.tabBetweenItems) {
    fuzz::require(f.tag.empty() && f.path.empty(), "fields of a line with a tab between its items");
  }
  // With tabs as blanks, no item holds a tab, and the address no more than
  // the description's quotes held.
  AreaFields t = splitAreaLine(line, Tabs::Blanks);
  fuzz::require(!t.tabBetweenItems, "tabs as blanks, yet a tab between the items");
  for (const BoundedString* item : {&t.tag, &t.path}) {
    fuzz::require(item->view().find_first_of(" \t") == std::string_view::npos,
                  "a tag or path holds a tab or a blank");
  }
  fuzz::require(t.address.length() <= 200, "the address is longer than 200");
  if (t.description.view().find('\t') == std::string_view::npos) {
    fuzz::require(t.address.view().find('\t') == std::string_view::npos,
                  "a tab in the address that no quotes held");
  }
  if (!f.tag.empty()) {
    fuzz::require(f.tag == t.tag && f.path == t.path,
                  "a line without a tab between its items split otherwise with tabs as blanks");
  }

  AreaBlock b = composeAreaBlock(number, f, access, origin);
  const std::string expected[9] = {
      "MsgArea " + std::to_string(number),
      cut("    Acs   " + access.str()),
      cut("    Desc  " + f.description.str()),
      cut("    Path  " + f.path.str()),
      "    Style   Pub Echo RealName Squish ReadOnly HiBit",
      cut("    Tag   " + f.tag.str()),
      cut("    Origin  " + f.address.str() + " " + origin.str()),
      "End MsgArea",
      " ",
  };
  for (int i = 0; i < 9; ++i) {
    fuzz::require(b.lines[i].view() == expected[i], "a block line differs");
  }
  return 0;
}
