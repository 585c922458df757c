// The file layer's open files: what each call answers, and who gives a descriptor back.

#include "base/file_layer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/file_fixture.hpp"

namespace applicants {
namespace {

using FileLayerTest = test::FileTest;

bool descriptor_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// The lowest descriptor free now: the one the next open takes.
int next_descriptor() {
  const int fd = ::dup(0);
  ::close(fd);
  return fd;
}

TEST_F(FileLayerTest, AFailedCallAnswersItsErrnoAndNoValue) {
  PosixFileLayer layer;
  const FileResult<FileInfo> info = layer.status("missing");
  EXPECT_EQ(info.error, ENOENT);
  EXPECT_FALSE(info.ok());
  const FileLayer::Opened opened = layer.open_read("missing");
  EXPECT_EQ(opened.error, ENOENT);
  EXPECT_EQ(opened.value, nullptr);
  EXPECT_EQ(layer.create_temp("no/such/dir/bit.dat").error, ENOENT);
  EXPECT_EQ(layer.rename("missing", "other"), ENOENT);
}

TEST_F(FileLayerTest, AnOpenFileGivesItsDescriptorBackWhenClosedOrDroppedUnclosed) {
  write_file("bit.dat", "abc");
  PosixFileLayer layer;
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "dropped");
    const int fd = next_descriptor();
    {
      FileLayer::Opened opened = layer.open_read("bit.dat");
      ASSERT_TRUE(opened.ok());
      ASSERT_TRUE(descriptor_open(fd));
      char buffer[8];
      const FileResult<std::size_t> got = opened.value->read(buffer, sizeof buffer);
      EXPECT_EQ(got.error, 0);
      EXPECT_EQ(std::string(buffer, got.value), "abc");
      if (closed) {
        EXPECT_EQ(opened.value->close(), 0);
        EXPECT_FALSE(descriptor_open(fd));
      }
    }
    EXPECT_FALSE(descriptor_open(fd));
  }
}

// Standard input is the process's: the tools read it through the layer and leave it open.
TEST_F(FileLayerTest, ABorrowedDescriptorStaysOpenWhenItsFileIsClosedAndDropped) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "xy", 2), 2);
  PosixFileLayer layer;
  {
    auto file = layer.borrow(ends[0]);
    char c = 0;
    const FileResult<std::size_t> got = file->read(&c, 1);
    EXPECT_EQ(got.value, 1u);
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(file->close(), 0);
  }
  EXPECT_TRUE(descriptor_open(ends[0]));
  char c = 0;
  EXPECT_EQ(::read(ends[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace applicants
