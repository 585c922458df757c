/*
 * Feeds bytes held in memory to LineReader and compares the lines it cuts, the status it stops
 * with and the number of the line it stands on. Tables of cases go through check, which reads each
 * case again for fifteen pairs of block size and source chunk by way of read_all. The other tests
 * call next by hand to look at the longest line, a failed read and the line count. A reader and
 * its source both move forward only, so each run builds new ones.
 */
#include "support/line_reader.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace applicants {
namespace {

using namespace std::string_literals;

// Hands out `data` at most `chunk` bytes per read, then fails with `error` (0: the end).
class MemorySource : public ByteSource {
 public:
  MemorySource(std::string data, std::size_t chunk, int error = 0)
      : data_(std::move(data)), chunk_(chunk), error_(error) {}
  // At the end of the data each further call gives the same {0, error_}. Such calls are counted
  // too, which lets a test see whether the reader touched the source again after it had stopped.
  Result read(char* buffer, std::size_t size) override {
    ++reads_;
    if (pos_ == data_.size()) return {0, error_};
    // With 7 bytes of data, a chunk of 3 and a caller asking for 4, the reads give 3, 3 and 1.
    // Both chunk_ and size must be above 0, or the result is {0, 0} with data left, which looks
    // like the end.
    const std::size_t n = std::min({size, chunk_, data_.size() - pos_});
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return {n, 0};
  }
  int reads() const { return reads_; }

 private:
  std::string data_;
  std::size_t chunk_;
  int error_;
  std::size_t pos_ = 0;
  int reads_ = 0;
};

struct Outcome {
  std::vector<std::string> lines;
  // The status that ended the loop, so it is never kLine.
  LineReader::Status last;
  std::size_t line_number;
};

// Calls next until it gives something other than kLine. Each view is copied into a string of its
// own, so the outcome does not depend on the view after the next call. The line number is taken
// last: after a fault it is that of the faulty line.
Outcome read_all(ByteSource& source, std::size_t block, std::size_t max_line) {
  LineReader reader(source, block, max_line);
  Outcome out;
  std::string_view line;
  while ((out.last = reader.next(line)) == LineReader::Status::kLine) out.lines.emplace_back(line);
  out.line_number = reader.line_number();
  return out;
}

// Each case is read with many block sizes and source chunkings, so that every line end, CR
// and NUL also falls on a block edge.
struct Case {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
  LineReader::Status last = LineReader::Status::kEnd;
  std::size_t max_line = LineReader::kMaxLine;
};

void check(const Case& c) {
  for (const std::size_t block : {1u, 2u, 3u, 5u, 64u}) {
    for (const std::size_t chunk : {1u, 4u, 1000u}) {
      SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block) + ", chunk " +
                   std::to_string(chunk));
      MemorySource source(c.bytes, chunk);
      const Outcome got = read_all(source, block, c.max_line);
      EXPECT_EQ(got.lines, c.lines);
      EXPECT_EQ(got.last, c.last);
      // The refused line is not in lines but is counted: for "ab" and then a line too long, one
      // line was delivered and the number is 2.
      if (c.last == LineReader::Status::kTooLong) {
        EXPECT_EQ(got.line_number, c.lines.size() + 1);
      }
    }
  }
}

TEST(LineReader, CutsBytesIntoLines) {
  // The literals with a NUL need the s suffix, since a conversion from a plain literal would end
  // at the first NUL. The literals with 0x1A are split because a hex escape takes in every hex
  // digit after it, and the letter a is one.
  const Case cases[] = {
      {"empty file", "", {}},
      {"one line", "a\r\n", {"a"}},
      {"two lines", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"LF alone ends a line", "a\nb\n", {"a", "b"}},
      {"bytes after the last LF are a line", "a\r\nbc", {"a", "bc"}},
      {"an empty line", "a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"only a line end", "\r\n", {""}},
      {"an empty last line", "a\r\n\r\n", {"a", ""}},
      {"CR inside a line is a blank", "a\rb\r\n", {"a b"}},
      {"CR before CR LF is a blank", "a\r\r\n", {"a "}},
      {"CR at the very end is a blank", "a\r\nb\r", {"a", "b "}},
      {"lone CR", "\r", {" "}},
      {"NUL ends the content", "ab\0cd\r\nef\r\n"s, {"ab", "ef"}},
      {"NUL first", "\0\r\nx"s, {"", "x"}},
      {"CR after NUL is dropped with the rest", "a\0\r\r\n"s, {"a"}},
      {"0x1A is data",
       "\x1A"
       "a\x1A\r\n",
       {"\x1A"
        "a\x1A"}},
      {"0x1A after the last line end is a line", "a\r\n\x1A", {"a", "\x1A"}},
      {"high bytes", "\x80\xFF\r\n", {"\x80\xFF"}},
  };
  for (const auto& c : cases) check(c);
}

// "12\0" and "456" are separate literals because an octal escape takes up to three digits: joined,
// \045 would become one byte. With the NUL counted the content is 6 bytes, one more than allowed.
TEST(LineReader, RejectsLinesLongerThanTheBuffer) {
  using S = LineReader::Status;
  // With a 6-byte line buffer a line holds 5 bytes; its CR LF does not count, a NUL and the
  // bytes after it do.
  const Case cases[] = {
      {"fits", "12345\r\n", {"12345"}, S::kEnd, 5},
      {"fits with LF alone", "12345\n", {"12345"}, S::kEnd, 5},
      {"one byte too many", "123456\r\n", {}, S::kTooLong, 5},
      {"too long on line 2", "ab\r\n123456\r\nc\r\n", {"ab"}, S::kTooLong, 5},
      {"last line fits", "ab\r\n12345", {"ab", "12345"}, S::kEnd, 5},
      {"last line too long", "ab\r\n123456", {"ab"}, S::kTooLong, 5},
      {"a final CR counts in a last line", "12345\r", {}, S::kTooLong, 5},
      {"a final CR that fits", "1234\r", {"1234 "}, S::kEnd, 5},
      {"inner CR counts", "12\r345\r\n", {}, S::kTooLong, 5},
      {"bytes after a NUL count",
       "12\0"
       "456\r\n"s,
       {},
       S::kTooLong,
       5},
      {"long line with no end at all", std::string(40, 'x'), {}, S::kTooLong, 5},
  };
  for (const auto& c : cases) check(c);
}

TEST(LineReader, HoldsLinesOf43799BytesAndNoMore) {
  const std::string longest(LineReader::kMaxLine, 'x');
  const std::string data = "a\r\n" + longest + "\r\n" + longest + "y\r\nb\r\n";
  MemorySource source(data, 1 << 20);
  LineReader reader(source);
  std::string_view line;
  ASSERT_EQ(reader.next(line), LineReader::Status::kLine);
  ASSERT_EQ(reader.next(line), LineReader::Status::kLine);
  EXPECT_EQ(line.size(), 43799u);
  EXPECT_EQ(reader.next(line), LineReader::Status::kTooLong);
  EXPECT_EQ(reader.line_number(), 3u);
  // A reader does not go on past a fault.
  EXPECT_EQ(reader.next(line), LineReader::Status::kTooLong);
}

TEST(LineReader, StopsAtAFailedReadAndReadsNothingAfterIt) {
  // The source gives its 7 bytes first and fails with EIO only on the read after them. With error
  // 0 the same bytes would yield "c" as a third line.
  MemorySource source("a\r\nb\r\nc", 3, EIO);
  LineReader reader(source, 4, LineReader::kMaxLine);
  std::vector<std::string> lines;
  std::string_view line;
  LineReader::Status status;
  while ((status = reader.next(line)) == LineReader::Status::kLine) lines.emplace_back(line);
  // "c" had no line end before the failure: it is not taken as a line.
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(status, LineReader::Status::kReadFailed);
  EXPECT_EQ(reader.read_error(), EIO);
  EXPECT_EQ(reader.line_number(), 3u);
  // The failed status has to come from what the reader remembers, so the count of reads must stay
  // the same over another call of next.
  const int reads = source.reads();
  EXPECT_EQ(reader.next(line), LineReader::Status::kReadFailed);
  EXPECT_EQ(source.reads(), reads);
}

TEST(LineReader, CountsLines) {
  // The empty line and the last line without a line end both take a number, and after kLine the
  // number is that of the line just returned, counted from 1.
  MemorySource source("a\r\n\r\nb", 100);
  LineReader reader(source);
  std::string_view line;
  std::vector<std::size_t> numbers;
  while (reader.next(line) == LineReader::Status::kLine) numbers.push_back(reader.line_number());
  EXPECT_EQ(numbers, (std::vector<std::size_t>{1, 2, 3}));
}

}  // namespace
}  // namespace applicants
