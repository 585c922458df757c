// What a save writes in place: a terminal is shown the glyphs of its lines, anything else
// gets the data file's own bytes, a pipe as well, however slowly it is read.

#include "base/terminal_glyphs.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "base/data_files.hpp"
#include "base/file_fixture.hpp"
#include "support/harness.hpp"
#include "text/cp866.hpp"

namespace applicants {
namespace {

using test::applicant;
using test::operator""_f;
using test::cp;
using test::FaultyFileLayer;

class TerminalGlyphs : public test::FileTest {};

TEST_F(TerminalGlyphs, ATerminalIsShownTheGlyphsOfItsLines) {
  if (!make_device("tty", 3)) GTEST_SKIP() << "mknod not permitted here";
  StudentBase students;
  base_append(students, StudentRecord{1, {"\x1B[2J", "b", "c"}, 2, 3});
  base_append(students, StudentRecord{2, {cp("Щ"), "\x07", ""}, 4, 5});
  const std::string lines =
      cp("студент(1,фио(\"\x1B[2J\",\"b\",\"c\"),2,3)\r\n"
         "студент(2,фио(\"Щ\",\"\x07\",\"\"),4,5)\r\n");
  FaultyFileLayer layer;
  layer.pretend_terminal();
  TerminalGlyphLayer shown(layer);
  ASSERT_TRUE(base_save(students, "tty", shown).ok());
  EXPECT_EQ(layer.written(),
            cp866::glyphs_to_utf8(cp("студент(1,фио(\"\x1B[2J\",\"b\",\"c\"),2,3)")) + "\r\n" +
                cp866::glyphs_to_utf8(cp("студент(2,фио(\"Щ\",\"\x07\",\"\"),4,5)")) + "\r\n");
  EXPECT_EQ(layer.written().find('\x1B'), std::string::npos);
  // A regular file never is, whatever the layer says of it.
  FaultyFileLayer file_layer;
  file_layer.pretend_terminal();
  TerminalGlyphLayer file_shown(file_layer);
  ASSERT_TRUE(base_save(students, "s.dat", file_shown).ok());
  EXPECT_EQ(read_file("s.dat"), lines);
}

TEST_F(TerminalGlyphs, LinesCutAcrossWritesAreShownWhole) {
  if (!make_device("tty", 3)) GTEST_SKIP() << "mknod not permitted here";
  FaultyFileLayer layer;
  layer.pretend_terminal();
  TerminalGlyphLayer shown(layer);
  FileLayer::Opened opened = shown.open_in_place("tty");
  ASSERT_EQ(opened.error, 0);
  OpenFile& h = *opened.value;
  for (const std::string piece : {"\x01"
                                  "a\r",
                                  "\n\x02", "b\r\nc", ""}) {
    const FileResult<std::size_t> written = h.write(piece.data(), piece.size());
    ASSERT_EQ(written.error, 0);
    EXPECT_EQ(written.value, piece.size());
  }
  EXPECT_EQ(layer.written(), cp866::glyphs_to_utf8("\x01"
                                                   "a") +
                                 "\r\n" +
                                 cp866::glyphs_to_utf8("\x02"
                                                       "b") +
                                 "\r\n");
  // The close shows the last line, which has no line end.
  ASSERT_EQ(h.close(), 0);
  EXPECT_EQ(layer.written(), cp866::glyphs_to_utf8("\x01"
                                                   "a") +
                                 "\r\n" +
                                 cp866::glyphs_to_utf8("\x02"
                                                       "b") +
                                 "\r\n" + "c");
}

// A pipe whose reader comes late: the save waits for it, whatever the pipe's buffer holds,
// and the reader gets the very bytes of a file save.
TEST_F(TerminalGlyphs, APipeWithALateReaderGetsTheFileWhole) {
  ApplicantBase base;
  for (int i = 0; i < 5000; ++i) {
    base_append(base, applicant("number"_f = static_cast<std::int16_t>(i), "surname"_f = "Иванов",
                                "first_name"_f = "Иван", "patronymic"_f = "Иванович", "sex"_f = "м",
                                "sheet_number"_f = static_cast<std::int16_t>(100 + i),
                                "mark1"_f = 5, "mark2"_f = 4, "mark3"_f = 3));
  }
  ASSERT_TRUE(base_save(base, "file.dat").ok());
  const std::string file = read_file("file.dat");
  ASSERT_GT(file.size(), std::size_t{4} * 64 * 1024);  // several pipe buffers' worth

  TerminalGlyphLayer shown(posix_file_layer());
  const struct {
    const char* name;
    FileLayer& layer;
  } layers[] = {{"the file layer", posix_file_layer()}, {"the save's glyph layer", shown}};
  for (const auto& c : layers) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::mkfifo("pipe", 0644), 0);
    // Opened before the save, so that it finds a reader, but read only later.
    const int reader = ::open("pipe", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::atomic<bool> saved{false};
    FileStatus status;
    std::thread saver([&] {
      status = base_save(base, "pipe", c.layer);
      saved = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string got;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(reader, buffer, sizeof buffer);
      if (n > 0) {
        got.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 && saved) {
        break;  // the save closed its end
      } else if (n == 0 || errno == EAGAIN) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } else {
        ADD_FAILURE() << "read: " << errno;
        break;
      }
    }
    saver.join();
    ::close(reader);
    EXPECT_TRUE(status.ok()) << status.error << " " << status.os_error;
    EXPECT_EQ(got.size(), file.size());
    EXPECT_TRUE(got == file);
    ASSERT_EQ(::unlink("pipe"), 0);
  }
}

}  // namespace
}  // namespace applicants
