#include "conversion/area_fields.h"

namespace kavrid {

namespace {

// The splitting is a fixed run of three small steps on a working copy of the
// line; its results for unusual lines follow from that order.

void stripLeading(BoundedString& l, char c) {
  while (!l.empty() && l.at(1) == static_cast<unsigned char>(c)) removeRange(l, 1, 1);
}

int position(const BoundedString& l, char c) {
  return find(BoundedString(std::string_view(&c, 1)), l);
}

void cutThrough(BoundedString& l, char c) {
  removeRange(l, 1, static_cast<int16_t>(position(l, c)));
}

BoundedString textBefore(const BoundedString& l, char c) {
  return substring(l, 1, static_cast<int16_t>(position(l, c) - 1));
}

constexpr char kBlank = ' ';
constexpr char kQuote = '"';

}  // namespace

AreaFields splitAreaLine(const BoundedString& line) {
  AreaFields f;
  BoundedString l = line;
  stripLeading(l, kBlank);
  cutThrough(l, kBlank);  // the keyword and its blank
  stripLeading(l, kBlank);
  f.tag = textBefore(l, kBlank);
  cutThrough(l, kBlank);  // the tag and its blank
  stripLeading(l, kBlank);
  if (position(l, kBlank) > 0) {
    f.path = textBefore(l, kBlank);
    cutThrough(l, kBlank);  // the path and its blank
    stripLeading(l, kBlank);
    stripLeading(l, kQuote);
    cutThrough(l, kQuote);
    stripLeading(l, kQuote);
    f.description = textBefore(l, kQuote);
    if (f.description.empty()) f.description = f.tag;
    int q = find(BoundedString("-p"), l);
    if (q > 0) f.address = substring(l, static_cast<int16_t>(q + 2), 200);
  } else {
    f.path = l;
    f.description = f.tag;
  }
  return f;
}

}  // namespace kavrid
