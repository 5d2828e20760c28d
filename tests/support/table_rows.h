// The rows of the parameterized tables: their names and their printouts.
//
// Every row of a table carries a `name` that says what it is; `ByName` gives
// it to GoogleTest as the row's test name, so that the name stays the same
// from build to build and `ctest -R` or `--gtest_filter` can rerun it.
// GoogleTest checks that such names are alphanumerics and underscores and
// unique within an instantiation.
//
// A row's PrintTo writes its name and its input with `printRow`, so that a
// failing row shows what it was given: texts as escaped literals (every
// byte visible, a CR as \r), numbers as numbers.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

namespace kavrid::testing {

// The name generator of a table whose rows have a `name` field.
struct ByName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
    return std::string(row.param.name);
  }
};

// Writes `name: label value, label value ...`, each value as GoogleTest
// prints it; a C string is printed as its text, not as its address.
class RowPrinter {
 public:
  RowPrinter(std::ostream* os, std::string_view name) : os_(os) { *os_ << name; }

  template <class T>
  RowPrinter& operator()(std::string_view label, const T& value) {
    *os_ << (first_ ? ": " : ", ") << label << ' ';
    first_ = false;
    if constexpr (std::is_convertible_v<const T&, const char*>) {
      const char* text = value;
      *os_ << (text ? ::testing::PrintToString(std::string(text)) : std::string("null"));
    } else {
      *os_ << ::testing::PrintToString(value);
    }
    return *this;
  }

 private:
  std::ostream* os_;
  bool first_ = true;
};

inline RowPrinter printRow(std::ostream* os, std::string_view name) {
  return RowPrinter(os, name);
}

}  // namespace kavrid::testing
