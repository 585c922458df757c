#include "base/record_format.hpp"

#include <cstdint>
#include <cstring>

#include "console/fatal_error.hpp"

namespace abit {
namespace {

void append_int(std::string& out, std::int16_t value) {
  // Widened first: the magnitude of -32768 does not fit in 16 bits.
  int v = value;
  char digits[8];
  char* end = digits + sizeof digits;
  char* p = end;
  const bool negative = v < 0;
  unsigned magnitude = negative ? static_cast<unsigned>(-v) : static_cast<unsigned>(v);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--p = '-';
  out.append(p, static_cast<std::size_t>(end - p));
}

void append_text(std::string& out, const std::string& text) {
  out.push_back('"');
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    // Copy the run of bytes that need no escape in one go; most texts are all such bytes.
    const char* run = p;
    while (p < end && *p != '"' && *p != '\\' && *p != '\n' && *p != '\r') ++p;
    out.append(run, static_cast<std::size_t>(p - run));
    if (p == end) break;
    switch (*p) {
      case '"': out.append("\\\"", 2); break;
      case '\\': out.append("\\\\", 2); break;
      case '\n': out.append("\\n", 2); break;
      default: out.push_back(' '); break;  // CR
    }
    ++p;
  }
  out.push_back('"');
}

void append_full_name(std::string& out, const FullName& name) {
  out.append(record_names::kFullName);
  out.push_back('(');
  append_text(out, name.surname);
  out.push_back(',');
  append_text(out, name.first_name);
  out.push_back(',');
  append_text(out, name.patronymic);
  out.push_back(')');
}

// The positional reader of one line. Every step reports its own error number; `pos_` never
// passes `end_`.
class LineParser {
 public:
  explicit LineParser(std::string_view line) : begin_(line.data()), pos_(begin_), end_(begin_ + line.size()) {}

  std::optional<LineError> error() const { return error_; }

  // A name is every byte up to the end of the line or one of , ( ) ] : a blank before or
  // inside it becomes part of it, which is why " абитурьент(" is a wrong name, not a blank.
  bool name(std::string_view expected_name, Expected what) {
    const char* start = pos_;
    while (pos_ < end_ && *pos_ != ',' && *pos_ != '(' && *pos_ != ')' && *pos_ != ']') ++pos_;
    const auto length = static_cast<std::size_t>(pos_ - start);
    if (length != expected_name.size() ||
        std::memcmp(start, expected_name.data(), length) != 0) {
      return fail(err::kBadName, start, what);
    }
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
    while (pos_ < end_ && *pos_ == ' ') ++pos_;
    const char* start = pos_;
    bool negative = false;
    if (pos_ < end_ && *pos_ == '-') {
      negative = true;
      ++pos_;
    }
    if (pos_ == end_ || !is_digit(*pos_)) return fail(err::kBadInteger, start, Expected::kInteger);
    const std::int32_t limit = negative ? 32768 : 32767;
    std::int32_t magnitude = 0;
    while (pos_ < end_ && is_digit(*pos_)) {
      magnitude = magnitude * 10 + (*pos_ - '0');
      if (magnitude > limit) return fail(err::kBadInteger, start, Expected::kInteger);
      ++pos_;
    }
    out = static_cast<std::int16_t>(negative ? -magnitude : magnitude);
    return true;
  }

  // A backslash escapes n, a backslash and a double quote; before any other byte it stands
  // for itself and the byte after it is read as usual.
  bool text(std::string& out) {
    out.clear();
    if (pos_ == end_ || *pos_ != '"') return fail(err::kBadText, pos_, Expected::kText);
    ++pos_;
    while (true) {
      const char* run = pos_;
      while (pos_ < end_ && *pos_ != '"' && *pos_ != '\\') ++pos_;
      out.append(run, static_cast<std::size_t>(pos_ - run));
      if (pos_ == end_) return fail(err::kBadText, pos_, Expected::kClosingQuote);
      if (*pos_ == '"') {
        ++pos_;
        return true;
      }
      // A backslash.
      ++pos_;
      if (pos_ == end_) return fail(err::kBadText, pos_, Expected::kClosingQuote);
      switch (*pos_) {
        case 'n': out.push_back('\n'); ++pos_; break;
        case '\\': out.push_back('\\'); ++pos_; break;
        case '"': out.push_back('"'); ++pos_; break;
        default: out.push_back('\\'); break;
      }
    }
  }

  bool full_name(FullName& out) {
    return name(record_names::kFullName, Expected::kFullNameName) && open_paren() &&
           text(out.surname) && comma() && text(out.first_name) && comma() &&
           text(out.patronymic) && close_paren();
  }

  bool marks(ExamMarks& out) {
    return name(record_names::kMarks, Expected::kMarksName) && open_paren() &&
           integer(out.mark1) && comma() && integer(out.mark2) && comma() &&
           integer(out.mark3) && close_paren();
  }

 private:
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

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

void append_record_line(std::string& out, const ApplicantRecord& r) {
  out.append(record_names::kApplicant);
  out.push_back('(');
  append_int(out, r.number);
  out.push_back(',');
  append_full_name(out, r.full_name);
  out.push_back(',');
  append_text(out, r.sex);
  out.push_back(',');
  append_int(out, r.sheet_number);
  out.push_back(',');
  out.append(record_names::kMarks);
  out.push_back('(');
  append_int(out, r.marks.mark1);
  out.push_back(',');
  append_int(out, r.marks.mark2);
  out.push_back(',');
  append_int(out, r.marks.mark3);
  out.append("))", 2);
}

void append_record_line(std::string& out, const StudentRecord& r) {
  out.append(record_names::kStudent);
  out.push_back('(');
  append_int(out, r.number);
  out.push_back(',');
  append_full_name(out, r.full_name);
  out.push_back(',');
  append_int(out, r.sheet_number);
  out.push_back(',');
  append_int(out, r.total);
  out.push_back(')');
}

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
  LineParser p(line);
  // Whatever follows the record's closing ")" is ignored.
  const bool ok = p.name(record_names::kApplicant, Expected::kApplicantName) && p.open_paren() &&
                  p.integer(out.number) && p.comma() && p.full_name(out.full_name) &&
                  p.comma() && p.text(out.sex) && p.comma() && p.integer(out.sheet_number) &&
                  p.comma() && p.marks(out.marks) && p.close_paren();
  if (ok) return std::nullopt;
  return p.error();
}

std::optional<LineError> parse_record_line(std::string_view line, StudentRecord& out) {
  LineParser p(line);
  const bool ok = p.name(record_names::kStudent, Expected::kStudentName) && p.open_paren() &&
                  p.integer(out.number) && p.comma() && p.full_name(out.full_name) &&
                  p.comma() && p.integer(out.sheet_number) && p.comma() &&
                  p.integer(out.total) && p.close_paren();
  if (ok) return std::nullopt;
  return p.error();
}

}  // namespace abit
