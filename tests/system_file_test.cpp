// The file side that every system shares, each system driving it through
// its seam (support/system_seam.h): the standard output as a file, the
// pieces in which a disk file is handed on, and short writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/system_seam.h"
#include "support/text_file_fixture.h"
#include "text/system.h"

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

TEST_F(SystemFiles, AShortWriteToADiskFileIs101) {
  bindName(f_, path("out"));
  openForWriting(f_);
  EXPECT_FALSE(f_.open.isDevice);
  testing::makeWritesShort();
  write(f_, "abc");
  close(f_);
  testing::giveBackWrites();
  EXPECT_EQ(ioError, 101);
  EXPECT_EQ(f_.mode, FileMode::Closed);
}

TEST_F(SystemFiles, AShortWriteToADeviceIsNotReported) {
  bindName(f_, testing::deviceName());
  openForAppending(f_);
  ASSERT_EQ(ioError, 0);
  EXPECT_TRUE(f_.open.isDevice);
  testing::makeWritesShort();
  write(f_, "abc");
  close(f_);
  testing::giveBackWrites();
  EXPECT_EQ(ioError, 0);
}

}  // namespace
}  // namespace kavrid
