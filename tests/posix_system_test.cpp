// The POSIX side of files: how data is handed to the system, short writes,
// the standard output and the error numbers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/text_file_fixture.h"
#include "text/posix/posix_calls.h"

namespace kavrid {
namespace {

using kavrid::testing::readFile;
using kavrid::testing::TextFileTest;

TEST_F(TextFileTest, TheEmptyNameIsTheStandardOutputAndIsNeverClosed) {
  bindName(f_, "");
  openForAppending(f_);
  ASSERT_EQ(ioError, 0);
  EXPECT_EQ(f_.handle, sys::standardOutput());
  close(f_);
  EXPECT_EQ(ioError, 0);
  EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1);  // still open
}

// Counts the writes to one descriptor and their sizes.
std::vector<size_t> writeSizes;
int watchedFd = -1;
ssize_t recordingWrite(int fd, const void* b, size_t n) {
  if (fd == watchedFd) writeSizes.push_back(n);
  return posix::systemCalls.write(fd, b, n);
}

TEST_F(TextFileTest, ADiskFileIsHandedOnInPiecesOf128Bytes) {
  bindName(f_, path("out"));
  openForWriting(f_);
  watchedFd = static_cast<int>(f_.handle);
  writeSizes.clear();
  posix::calls.write = recordingWrite;
  write(f_, std::string(200, 'w'));
  endLine(f_);
  write(f_, std::string(100, 'v'));
  close(f_);
  posix::calls.write = posix::systemCalls.write;
  EXPECT_EQ(writeSizes, (std::vector<size_t>{128, 128, 46}));
  EXPECT_EQ(readFile(path("out")).size(), 302u);
}

ssize_t shortWrite(int, const void*, size_t n) {
  return static_cast<ssize_t>(n / 2);
}

TEST_F(TextFileTest, AShortWriteToADiskFileIs101) {
  bindName(f_, path("out"));
  openForWriting(f_);
  posix::calls.write = shortWrite;
  write(f_, "abc");
  close(f_);
  posix::calls.write = posix::systemCalls.write;
  EXPECT_EQ(ioError, 101);
  EXPECT_EQ(f_.mode, FileMode::Closed);
}

TEST_F(TextFileTest, AShortWriteToADeviceIsNotReported) {
  bindName(f_, "/dev/null");
  openForWriting(f_);
  EXPECT_TRUE(f_.isDevice);
  posix::calls.write = shortWrite;
  write(f_, "abc");
  close(f_);
  posix::calls.write = posix::systemCalls.write;
  EXPECT_EQ(ioError, 0);
}

TEST(ErrorCodes, SystemErrorsMapOntoTheProgramsCodes) {
  struct Row {
    int errnoValue, code;
  };
  for (Row r : {Row{ENOENT, 2}, Row{ENOTDIR, 3}, Row{ENAMETOOLONG, 3}, Row{EMFILE, 4},
                Row{ENFILE, 4}, Row{EACCES, 5}, Row{EPERM, 5}, Row{EISDIR, 5}, Row{ENOSPC, 101},
                Row{EDQUOT, 101}, Row{EFBIG, 101}, Row{EROFS, 150}, Row{EPIPE, 160}, Row{EIO, 162},
                Row{EBADF, 162}, Row{EINVAL, 162}}) {
    EXPECT_EQ(posix::errorCode(r.errnoValue), r.code) << r.errnoValue;
  }
}

}  // namespace
}  // namespace kavrid
