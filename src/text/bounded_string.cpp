/*
 * Works on bounded strings with positions that count from 1, so that 0 can mean not found.
 * Positions and counts out of range are clipped, or give an empty or unchanged string. Only
 * removeRange changes its argument; the others return new values.
 */
#include "text/bounded_string.h"

#include <algorithm>

#include "text/operator_text.h"

namespace kavrid {

BoundedString append(const BoundedString& a, const BoundedString& b) {
  BoundedString result = a;
  // The first refused character ends the copy: the result is a and as much of b as fits.
  for (char c : b.view()) {
    if (!result.push(c)) break;
  }
  return result;
}

BoundedString substring(const BoundedString& s, int16_t start, int16_t count) {
  // Raising start does not shorten count: start -1, count 2 on "abc" gives "ab".
  int first = std::max<int>(start, 1);
  if (first > s.length() || count <= 0) return {};
  int n = std::min<int>(count, s.length() - first + 1);
  return BoundedString(s.view().substr(first - 1, n));
}

int find(const BoundedString& pattern, const BoundedString& s) {
  // Without this test an empty pattern would be found at 1.
  if (pattern.empty() || pattern.length() > s.length()) return 0;
  size_t at = s.view().find(pattern.view());
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

bool equals(const BoundedString& a, const BoundedString& b) {
  return a.view() == b.view();
}

void removeRange(BoundedString& s, int16_t start, int16_t count) {
  if (count <= 0 || start > BoundedString::capacity) return;
  int first = std::max<int>(start, 1);
  int n = std::min<int>(count, BoundedString::capacity);
  if (first > s.length()) return;
  // For "abcdef", start 2, count 3: "a" stays, copying resumes at index 4, giving "aef".
  n = std::min(n, s.length() - first + 1);
  // Closed up in a string of its own: no heap, whatever the length.
  BoundedString rest(s.view().substr(0, first - 1));
  for (char c : s.view().substr(first - 1 + n)) rest.push(c);
  s = rest;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

BoundedString fromInteger(int32_t value, int16_t width) {
  char form[kLongestDecimal];
  const size_t n = decimalForm(value, form);
  BoundedString result;
  // The cast keeps the difference signed: a number wider than width gets no blanks and is not cut.
  for (int pad = std::min<int>(width, BoundedString::capacity) - static_cast<int>(n); pad > 0;
       --pad)
    result.push(' ');
  for (size_t i = 0; i < n; ++i) result.push(form[i]);
  return result;
}

}  // namespace kavrid
