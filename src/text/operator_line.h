// Lines for the operator on the standard error: the usage line and the
// report. Each is put together in a fixed buffer and written whole, with
// the system's line end; the bytes of names and lines are shown under the
// text layer's one rule (operator_text.h), never raw, and shortened, with
// "..." behind them, where the line would not fit otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/operator_text.h"

namespace kavrid {

// The line end of the texts for the operator: CR LF on DOS and Windows.
// KAVRID_NL is the same as a string literal, for texts put together by the
// compiler.
#if defined(KAVRID_DOS) || defined(_WIN32)
#define KAVRID_NL "\r\n"
#else
#define KAVRID_NL "\n"
#endif
inline constexpr std::string_view kTextLineEnd = KAVRID_NL;

class OperatorLine {
 public:
  OperatorLine() : text_(bytes_, kCapacity, kTextLineEnd.size()) {}
  OperatorLine(const OperatorLine&) = delete;
  OperatorLine& operator=(const OperatorLine&) = delete;

  OperatorLine& add(std::string_view words) {
    text_.add(words);
    return *this;
  }
  // Its decimal form, at least digits digits.
  OperatorLine& addNumber(int64_t value, size_t digits = 1) {
    text_.addNumber(value, digits);
    return *this;
  }
  // A name or an argument, shown under the rule.
  OperatorLine& addEscaped(std::string_view bytes) {
    text_.addShown(bytes, ShownAs::SystemText);
    return *this;
  }
  // A text in double quotes, shown under the rule.
  OperatorLine& addQuoted(std::string_view bytes, ShownAs as = ShownAs::SystemText) {
    text_.addQuoted(bytes, as);
    return *this;
  }
  // The line as it stands, without its line end; the texts added are taken in.
  std::string_view text() {
    length_ = text_.finish();
    return {bytes_, length_};
  }
  // Writes the line and its line end to the standard error, and empties it.
  void toStandardError();
  void clear() { text_ = OperatorText(bytes_, kCapacity, kTextLineEnd.size()); }

  static constexpr size_t kCapacity = 700;

 private:
  char bytes_[kCapacity];
  size_t length_ = 0;
  OperatorText text_;
};

}  // namespace kavrid
