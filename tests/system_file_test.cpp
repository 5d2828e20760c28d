// The file side that every system shares, each system driving it through
// its seam (support/system_seam.h): the standard output as a file, the
// pieces in which a disk file is handed on, and short writes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/system_seam.h"
#include "support/table_rows.h"
#include "support/text_file_fixture.h"
#include "system_file_cases.h"
#include "text/system.h"

// The rows' printouts stand beside the rows' types, where GoogleTest looks
// for them; the shared rows themselves stay free of any stream.
namespace kavrid::cases {

void PrintTo(const ShortWriteCase& c, std::ostream* os) {
  testing::printRow(os, c.name)("device", c.device)("code", c.code);
}

}  // namespace kavrid::cases

namespace kavrid {
namespace {

using kavrid::testing::readFile;

class SystemFiles : public testing::TextFileTest {
 protected:
  void TearDown() override {
    testing::giveBackWrites();
    TextFileTest::TearDown();
  }
};

TEST_F(SystemFiles, TheEmptyNameIsTheStandardOutputAndIsNeverClosed) {
  bindName(f_, "");
  openForAppending(f_);
  ASSERT_EQ(ioError, 0);
  EXPECT_EQ(f_.open.handle, testing::systemStandardOutput());
  EXPECT_EQ(f_.open.handle, sys::standardOutput());
  close(f_);
  EXPECT_EQ(ioError, 0);
  EXPECT_TRUE(testing::isOpenHandle(testing::systemStandardOutput()));
}

TEST_F(SystemFiles, ADiskFileIsHandedOnInPiecesOf128Bytes) {
  bindName(f_, path("out"));
  openForWriting(f_);
  std::vector<size_t> sizes;
  testing::recordWriteSizes(f_.open.handle, &sizes);
  write(f_, std::string(200, 'w'));
  endLine(f_);
  write(f_, std::string(100, 'v'));
  close(f_);
  testing::giveBackWrites();
  EXPECT_EQ(sizes, (std::vector<size_t>{128, 128, 46}));
  EXPECT_EQ(readFile(path("out")).size(), 302u);
}

// A write that the system takes only in part.
class ShortWrites : public SystemFiles,
                    public ::testing::WithParamInterface<cases::ShortWriteCase> {};
TEST_P(ShortWrites, FailOnlyADiskFile) {
  const cases::ShortWriteCase& c = GetParam();
  if (c.device) {
    bindName(f_, testing::deviceName());
    openForAppending(f_);
  } else {
    bindName(f_, path("out"));
    openForWriting(f_);
  }
  ASSERT_EQ(ioError, 0);
  EXPECT_EQ(f_.open.isDevice, c.device);
  testing::makeWritesShort();
  write(f_, "abc");
  close(f_);
  testing::giveBackWrites();
  EXPECT_EQ(ioError, c.code);
  EXPECT_EQ(f_.mode, FileMode::Closed);
}
INSTANTIATE_TEST_SUITE_P(Rows, ShortWrites, ::testing::ValuesIn(cases::kShortWrites),
                         testing::ByName());

}  // namespace
}  // namespace kavrid
