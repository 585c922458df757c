#include "record_format.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decimal_text.hpp"
#include "error_numbers.hpp"

namespace applicants {
namespace {

// "-32768" is the longest integer; a text at worst doubles and gains its two quotes.
constexpr std::size_t kIntBound = kDecimalBound;
std::size_t text_bound(std::string_view t) { return 2 * t.size() + 2; }

// The writer fills a buffer it was promised room in (record_line_bound), so each byte is
// one store rather than a std::string append with its own capacity check. It follows the
// line's syntax (follow_line) for the record `r`.
template <class R>
class LineWriter {
 public:
  LineWriter(char* out, const R& r) : p_(out), r_(r) {}
  char* end() const { return p_; }

  bool name(std::string_view name, bool /*is_record*/) {
    std::memcpy(p_, name.data(), name.size());
    p_ += name.size();
    return true;
  }
  bool open() { return put('('); }
  bool comma() { return put(','); }
  bool close() { return put(')'); }
  template <std::size_t I>
  bool value() {
    write(field<I>(r_));
    return true;
  }

 private:
  bool put(char c) {
    *p_++ = c;
    return true;
  }

  void write(std::int16_t v) { p_ = write_decimal(p_, v); }

  // Eight bytes at a time where none needs an escape, as is the rule in names; the last
  // eight (or the two overlapping fours of a shorter text) are read and stored whole, as the
  // text's own bytes: a word filled byte by byte and read back at once waits for the stores
  // to settle, which once cost more than all the rest of the line.
  void write(std::string_view t) {
    *p_++ = '"';
    char* o = p_;
    const char* const s = t.data();
    const std::size_t n = t.size();
    if (plain_copy(o, s, n)) {
      o += n;
    } else {
      for (std::size_t i = 0; i < n; ++i) o = escaped(s[i], o);
    }
    *o++ = '"';
    p_ = o;
  }

  // Copies the n bytes at `s` to `o` and returns true when none needs an escape; else
  // false, with some of them copied.
  static bool plain_copy(char* o, const char* s, std::size_t n) {
    if (n >= 8) {
      std::size_t i = 0;
      for (; i + 8 <= n; i += 8) {
        const std::uint64_t word = load<std::uint64_t>(s + i);
        if (needs_escape(word)) return false;
        std::memcpy(o + i, &word, 8);
      }
      if (i == n) return true;
      const std::uint64_t last = load<std::uint64_t>(s + n - 8);
      if (needs_escape(last)) return false;
      std::memcpy(o + n - 8, &last, 8);
      return true;
    }
    if (n >= 4) {
      const std::uint32_t first = load<std::uint32_t>(s);
      const std::uint32_t last = load<std::uint32_t>(s + n - 4);
      if (needs_escape(first | std::uint64_t{last} << 32)) return false;
      std::memcpy(o, &first, 4);
      std::memcpy(o + n - 4, &last, 4);
      return true;
    }
    if (n == 0) return true;
    // One to three bytes: the first, the middle and the last cover them all.
    const auto a = static_cast<unsigned char>(s[0]);
    const auto b = static_cast<unsigned char>(s[n / 2]);
    const auto c = static_cast<unsigned char>(s[n - 1]);
    if (needs_escape(a | std::uint64_t{b} << 8 | std::uint64_t{c} << 16)) return false;
    o[0] = static_cast<char>(a);
    o[n / 2] = static_cast<char>(b);
    o[n - 1] = static_cast<char>(c);
    return true;
  }

  template <class Word>
  static Word load(const char* s) {
    Word w;
    std::memcpy(&w, s, sizeof w);
    return w;
  }

  // True when a byte of `word` is a double quote, a backslash, an LF or a CR (bytes a short
  // word was padded with are zeros, which are none of them). Borrows may mark bytes above a match
  // but never make one up.
  static bool needs_escape(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    std::uint64_t hits = 0;
    for (const char c : {'"', '\\', '\n', '\r'}) {
      const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
      hits |= (x - kOnes) & ~x & kHighs;
    }
    return hits != 0;
  }

  static char* escaped(char c, char* o) {
    switch (c) {
      case '"':
        *o++ = '\\';
        *o++ = '"';
        break;
      case '\\':
        *o++ = '\\';
        *o++ = '\\';
        break;
      case '\n':
        *o++ = '\\';
        *o++ = 'n';
        break;
      case '\r': *o++ = ' '; break;
      default: *o++ = c; break;
    }
    return o;
  }

  char* p_;
  const R& r_;
};

// Adds up the bytes of a line of `r` at most: its names and punctuation exactly, each
// integer and text at its longest.
template <class R>
class LineBound {
 public:
  explicit LineBound(const R& r) : r_(r) {}
  std::size_t bytes() const { return n_; }

  bool name(std::string_view name, bool /*is_record*/) {
    n_ += name.size();
    return true;
  }
  bool open() { return add(1); }
  bool comma() { return add(1); }
  bool close() { return add(1); }
  template <std::size_t I>
  bool value() {
    if constexpr (kField<R, I>.type == FieldType::kText) {
      return add(text_bound(field<I>(r_)));
    } else {
      return add(kIntBound);
    }
  }

 private:
  bool add(std::size_t n) {
    n_ += n;
    return true;
  }
  const R& r_;
  std::size_t n_ = 0;
};

template <class Record>
void append_line(std::string& out, const Record& record) {
  const std::size_t old_size = out.size();
  out.resize(old_size + record_line_bound(record));
  char* const end = write_record_line(out.data() + old_size, record);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

// The first double quote or backslash in [p, end), or end. Eight bytes at a time where eight
// are left: texts are short, and a byte loop pays a mispredicted branch at the end of each.
const char* find_quote_or_backslash(const char* p, const char* const end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      const std::uint64_t quotes = word ^ (kOnes * '"');
      const std::uint64_t backslashes = word ^ (kOnes * '\\');
      // The lowest byte that became zero is exact; borrows only disturb bytes above it.
      const std::uint64_t hits =
          ((quotes - kOnes) & ~quotes & kHighs) | ((backslashes - kOnes) & ~backslashes & kHighs);
      if (hits != 0) return p + (std::countr_zero(hits) >> 3);
      p += 8;
    }
  }
  while (p < end && *p != '"' && *p != '\\') ++p;
  return p;
}

// The positional reader of one line. Every step reports its own error number; `pos_` never
// passes `end_`.
class LineParser {
 public:
  explicit LineParser(std::string_view line)
      : begin_(line.data()), pos_(begin_), end_(begin_ + line.size()) {}

  std::optional<LineError> error() const { return error_; }
  std::size_t offset() const { return static_cast<std::size_t>(pos_ - begin_); }

  // A name is every byte up to the end of the line or one of , ( ) ] : a blank before or
  // inside it becomes part of it, which is why " абитурьент(" is a wrong name, not a blank.
  bool name(std::string_view expected_name, Expected what) {
    // The name read is the expected one exactly when the line starts with it and a stopping
    // byte (or the end) follows, since no expected name holds a stopping byte. So there is
    // no scan: one comparison of known length.
    const char* const start = pos_;
    const auto left = static_cast<std::size_t>(end_ - start);
    const std::size_t n = expected_name.size();
    if (left < n || std::memcmp(start, expected_name.data(), n) != 0 ||
        (left > n && !is_name_stop(start[n]))) {
      return fail(err::kBadName, start, what);
    }
    pos_ = start + n;
    return true;
  }

  bool open_paren() {
    if (pos_ == end_ || *pos_ != '(') return fail(err::kNoOpenParen, pos_, Expected::kOpenParen);
    ++pos_;
    return true;
  }

  bool comma() { return separator(',', Expected::kComma); }
  bool close_paren() { return separator(')', Expected::kCloseParen); }

  // Blanks (0x20 only) before the number are skipped, none after it. The magnitude may not
  // leave the 16-bit range at any point, so "-32768" is the only value with magnitude 32768.
  bool integer(std::int16_t& out) {
    const char* p = pos_;
    while (p < end_ && *p == ' ') ++p;
    const char* const start = p;
    bool negative = false;
    if (p < end_ && *p == '-') {
      negative = true;
      ++p;
    }
    if (p == end_ || !is_digit(*p)) return fail(err::kBadInteger, start, Expected::kInteger);
    const std::int32_t limit = negative ? 32768 : 32767;
    std::int32_t magnitude = 0;
    while (p < end_ && is_digit(*p)) {
      magnitude = magnitude * 10 + (*p - '0');
      if (magnitude > limit) return fail(err::kBadInteger, start, Expected::kInteger);
      ++p;
    }
    pos_ = p;
    out = static_cast<std::int16_t>(negative ? -magnitude : magnitude);
    return true;
  }

  // A backslash escapes n, a backslash and a double quote; before any other byte it stands
  // for itself and the byte after it is read as usual.
  bool text(std::string& out) {
    if (pos_ == end_ || *pos_ != '"') return fail(err::kBadText, pos_, Expected::kText);
    const char* p = pos_ + 1;
    // Most texts hold no escape: find the end first and take them in one piece.
    const char* run = p;
    p = find_quote_or_backslash(p, end_);
    out.assign(run, static_cast<std::size_t>(p - run));
    while (true) {
      if (p == end_) return fail(err::kBadText, p, Expected::kClosingQuote);
      if (*p == '"') {
        pos_ = p + 1;
        return true;
      }
      // A backslash.
      ++p;
      if (p == end_) return fail(err::kBadText, p, Expected::kClosingQuote);
      switch (*p) {
        case 'n':
          out.push_back('\n');
          ++p;
          break;
        case '\\':
          out.push_back('\\');
          ++p;
          break;
        case '"':
          out.push_back('"');
          ++p;
          break;
        default: out.push_back('\\'); break;
      }
      run = p;
      p = find_quote_or_backslash(p, end_);
      out.append(run, static_cast<std::size_t>(p - run));
    }
  }

 private:
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  static bool is_name_stop(char c) { return c == ',' || c == '(' || c == ')' || c == ']'; }

  bool separator(char c, Expected what) {
    if (pos_ == end_ || *pos_ != c) return fail(err::kNoSeparator, pos_, what);
    ++pos_;
    return true;
  }

  bool fail(int number, const char* at, Expected what) {
    error_ = LineError{number, static_cast<std::size_t>(at - begin_), what};
    return false;
  }

  const char* begin_;
  const char* pos_;  // begin_ <= pos_ <= end_
  const char* end_;
  std::optional<LineError> error_;
};

}  // namespace

namespace {

template <class R>
std::size_t line_bound(const R& r) {
  LineBound<R> bound(r);
  follow_line<R>(bound);
  return bound.bytes();
}

template <class R>
char* write_line(char* out, const R& r) {
  LineWriter<R> w(out, r);
  follow_line<R>(w);
  return w.end();
}

// The positional reader following the line's syntax into `out`.
template <class Record>
class RecordReader {
 public:
  RecordReader(LineParser& p, Record& out) : p_(p), out_(out) {}

  bool name(std::string_view name, bool is_record) {
    return p_.name(name, expected_name(name, is_record));
  }
  bool open() { return p_.open_paren(); }
  bool comma() { return p_.comma(); }
  bool close() { return p_.close_paren(); }
  template <std::size_t I>
  bool value() {
    if constexpr (kField<Record, I>.type == FieldType::kText) {
      return p_.text(field<I>(out_));
    } else {
      return p_.integer(field<I>(out_));
    }
  }

 private:
  static Expected expected_name(std::string_view name, bool is_record) {
    if (is_record) {
      return name == record_names::kApplicant ? Expected::kApplicantName : Expected::kStudentName;
    }
    return name == record_names::kFullName ? Expected::kFullNameName : Expected::kMarksName;
  }

  LineParser& p_;
  Record& out_;
};

template <class Record>
std::optional<LineError> parse_line(std::string_view line, Record& out) {
  LineParser p(line);
  RecordReader<Record> reader(p, out);
  // Whatever follows the record's closing ")" is ignored.
  if (follow_line<Record>(reader)) return std::nullopt;
  return p.error();
}

}  // namespace

std::size_t record_line_bound(const ApplicantRecord& r) { return line_bound(r); }
std::size_t record_line_bound(const ApplicantView& r) { return line_bound(r); }
std::size_t record_line_bound(const StudentRecord& r) { return line_bound(r); }
std::size_t record_line_bound(const StudentView& r) { return line_bound(r); }

char* write_record_line(char* out, const ApplicantRecord& r) { return write_line(out, r); }
char* write_record_line(char* out, const ApplicantView& r) { return write_line(out, r); }
char* write_record_line(char* out, const StudentRecord& r) { return write_line(out, r); }
char* write_record_line(char* out, const StudentView& r) { return write_line(out, r); }

void append_record_line(std::string& out, const ApplicantRecord& record) {
  append_line(out, record);
}

void append_record_line(std::string& out, const StudentRecord& record) { append_line(out, record); }

std::string format_record_line(const ApplicantRecord& record) {
  std::string out;
  append_record_line(out, record);
  return out;
}

std::string format_record_line(const StudentRecord& record) {
  std::string out;
  append_record_line(out, record);
  return out;
}

std::optional<LineError> parse_record_line(std::string_view line, ApplicantRecord& out) {
  return parse_line(line, out);
}

std::optional<LineError> parse_record_line(std::string_view line, StudentRecord& out) {
  return parse_line(line, out);
}

namespace {

template <class Record>
std::optional<std::size_t> line_end(std::string_view line, Record& scratch) {
  LineParser p(line);
  RecordReader<Record> reader(p, scratch);
  if (!follow_line<Record>(reader)) return std::nullopt;
  return p.offset();
}

}  // namespace

std::optional<std::size_t> record_line_end(std::string_view line, ApplicantRecord& scratch) {
  return line_end(line, scratch);
}

std::optional<std::size_t> record_line_end(std::string_view line, StudentRecord& scratch) {
  return line_end(line, scratch);
}

bool normalize_line(char* raw, std::size_t raw_length, bool ended_by_lf, std::size_t max_line,
                    std::string_view& line) {
  std::size_t length = raw_length;
  if (ended_by_lf && length > 0 && raw[length - 1] == '\r') --length;
  if (length > max_line) return false;
  if (const void* nul = std::memchr(raw, '\0', length)) {
    length = static_cast<std::size_t>(static_cast<const char*>(nul) - raw);
  }
  // A CR that did not end the line reads as a blank (a text file's line-end translation).
  char* p = raw;
  char* const end = raw + length;
  while (p < end) {
    auto* cr = static_cast<char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
    if (!cr) break;
    *cr = ' ';
    p = cr + 1;
  }
  line = std::string_view(raw, length);
  return true;
}

std::string expected_in_english(Expected e) {
  switch (e) {
    case Expected::kApplicantName: return "the name " + std::string(record_names::kApplicant);
    case Expected::kStudentName: return "the name " + std::string(record_names::kStudent);
    case Expected::kFullNameName: return "the name " + std::string(record_names::kFullName);
    case Expected::kMarksName: return "the name " + std::string(record_names::kMarks);
    case Expected::kOpenParen: return "\"(\" after the name";
    case Expected::kComma: return "\",\" after the field";
    case Expected::kCloseParen: return "\")\" after the last field";
    case Expected::kInteger: return "an integer in -32768..32767";
    case Expected::kText: return "a text in double quotes";
    case Expected::kClosingQuote: return "the closing double quote";
  }
  return {};
}

}  // namespace applicants
