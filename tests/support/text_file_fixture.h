// A text file test in a fresh directory of its own, shared by the portable
// tests and each system's own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/scripted_console.h"
#include "text/text_file.h"

namespace kavrid::testing {

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetTextLayer();
    dir_ = freshDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    if (f_.mode == FileMode::Reading || f_.mode == FileMode::Writing) close(f_);
    resetTextLayer();
  }
  std::string path(const char* name) { return (dir_ / name).string(); }
  // Opens a file of the given bytes for reading.
  void openBytes(std::string_view bytes) {
    writeFile(path("in"), bytes);
    bindName(f_, path("in"));
    openForReading(f_);
    ASSERT_EQ(ioError, 0);
  }
  std::vector<std::string> allLines() {
    std::vector<std::string> lines;
    while (!atEnd(f_)) lines.push_back(readLine(f_).str());
    return lines;
  }
  std::filesystem::path dir_;
  TextFile f_;
};

}  // namespace kavrid::testing
