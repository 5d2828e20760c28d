#include "conversion/area_fields.h"

namespace kavrid {

namespace {

// The splitting is a fixed run of three small steps on a working copy of the
// line; its results for unusual lines follow from that order.

constexpr unsigned char kBlank = ' ';
constexpr unsigned char kTab = '\t';
constexpr unsigned char kQuote = '"';

class WorkingCopy {
 public:
  WorkingCopy(const BoundedString& line, Tabs tabs) : l_(line), tabs_(tabs) {}

  void stripLeading(unsigned char c) {
    while (!l_.empty() && is(l_.at(1), c)) removeFront(1);
  }
  // Removes everything up to and including the first c.
  void cutThrough(unsigned char c) { removeFront(position(c)); }
  // The characters in front of the first c; empty when there is none.
  BoundedString textBefore(unsigned char c) const {
    return substring(l_, 1, static_cast<int16_t>(position(c) - 1));
  }
  // The position of the first c, counted from 1, or 0.
  int position(unsigned char c) const {
    for (int i = 1; i <= l_.length(); ++i) {
      if (is(l_.at(i), c)) return i;
    }
    return 0;
  }
  // How many characters of the line lie in front of the copy's first.
  int removed() const { return removed_; }
  const BoundedString& text() const { return l_; }

 private:
  // A tab is a blank with Tabs::Blanks wherever a blank is looked for.
  bool is(unsigned char b, unsigned char c) const {
    return b == c || (c == kBlank && b == kTab && tabs_ == Tabs::Blanks);
  }
  void removeFront(int count) {
    removeRange(l_, 1, static_cast<int16_t>(count));
    removed_ += count;
  }

  BoundedString l_;
  Tabs tabs_;
  int removed_ = 0;
};

// Whether a tab stands among the first count characters of the line.
bool tabAmong(const BoundedString& line, int count) {
  for (int i = 1; i <= count && i <= line.length(); ++i) {
    if (line.at(i) == kTab) return true;
  }
  return false;
}

}  // namespace

AreaFields splitAreaLine(const BoundedString& line, Tabs tabs) {
  AreaFields f;
  WorkingCopy l(line, tabs);
  l.stripLeading(kBlank);
  l.cutThrough(kBlank);  // the keyword and its blank
  l.stripLeading(kBlank);
  f.tag = l.textBefore(kBlank);
  l.cutThrough(kBlank);  // the tag and its blank
  l.stripLeading(kBlank);
  // The blank that ends the path; beyond the line when none follows it.
  int pathEnd = line.length() + 1;
  if (l.position(kBlank) > 0) {
    pathEnd = l.removed() + l.position(kBlank);
    f.path = l.textBefore(kBlank);
    l.cutThrough(kBlank);  // the path and its blank
    l.stripLeading(kBlank);
    l.stripLeading(kQuote);
    l.cutThrough(kQuote);
    l.stripLeading(kQuote);
    f.description = l.textBefore(kQuote);
    // The description's characters are the copy's first ones.
    const int inside = f.description.length();
    if (f.description.empty()) f.description = f.tag;
    int q = find(BoundedString("-p"), l.text());
    if (q > 0) {
      BoundedString address = substring(l.text(), static_cast<int16_t>(q + 2), 200);
      // Outside the description's quotes a tab is written as a blank; the
      // address's character i is the copy's character q + 1 + i.
      for (int i = 1; i <= address.length(); ++i) {
        const bool blank = tabs == Tabs::Blanks && address.at(i) == kTab && q + 1 + i > inside;
        f.address.push(static_cast<char>(blank ? kBlank : address.at(i)));
      }
    }
  } else {
    f.path = l.text();
    f.description = f.tag;
  }
  // Only the blank separates the items: a tab among them would make a block
  // of the wrong words, so the line gives none.
  if (tabs == Tabs::NotBlanks && tabAmong(line, pathEnd - 1)) {
    f = AreaFields{};
    f.tabBetweenItems = true;
  }
  return f;
}

}  // namespace kavrid
