#pragma once
// One record as one line of a data file: a small positional term syntax,
//   абитурьент(1,фио("Иванов","Иван","Иванович"),"м",101,оцен(5,4,5))
//   студент(1,фио("Иванов","Иван","Иванович"),101,14)
// in CP866, texts quoted with \n, \" and \\ escapes. Lines are given and produced without
// their line end. A file is cut into lines this way:
// - a CR right before an LF is dropped (CR LF ends a line); any other CR reads as a blank;
// - a line is everything up to the next LF, which is not part of it;
// - bytes after the last LF are one more line; an empty line is a line of length 0;
// - a NUL ends a line's content: the bytes after it, up to the LF, are ignored;
// - 0x1A is ordinary data (no end-of-file mark);
// - a line longer than the line buffer (43800 bytes, its LF included) is an error.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "records.hpp"
#include "text/cp866.hpp"

namespace applicants {

// The line buffer of the format: a line's bytes (CR before LF dropped, the bytes after a NUL
// counted) and its LF must fit, so a line holds at most 43799 bytes.
inline constexpr std::size_t kFileLineBuffer = 43800;
inline constexpr std::size_t kMaxFileLine = kFileLineBuffer - 1;

// The content of one raw line of a file (`raw`, without its LF) as the format reads it: a CR
// right before the LF that ended the line (`ended_by_lf`) dropped, the content cut at its
// first NUL, every other CR made a blank, in place. False, and `line` unset, when the line
// holds more than `max_line` bytes (the bytes after a NUL count).
bool normalize_line(char* raw, std::size_t raw_length, bool ended_by_lf, std::size_t max_line,
                    std::string_view& line);

// The record and compound names as they stand in a file (CP866).
namespace record_names {
using namespace literals;
inline constexpr std::string_view kApplicant = "абитурьент"_cp866;
inline constexpr std::string_view kStudent = "студент"_cp866;
inline constexpr std::string_view kFullName = "фио"_cp866;
inline constexpr std::string_view kMarks = "оцен"_cp866;
}  // namespace record_names

// The name of a record kind and of a compound as they stand in a line.
template <class R>
inline constexpr std::string_view kRecordName =
    std::is_same_v<std::remove_cvref_t<decltype(kFieldsOf<R>)>,
                   std::remove_cvref_t<decltype(kApplicantFields)>>
        ? record_names::kApplicant
        : record_names::kStudent;
constexpr std::string_view group_name(FieldGroup g) {
  return g == FieldGroup::kFullName ? record_names::kFullName : record_names::kMarks;
}

// The syntax of a line of `R`, from its field list: the record's name and "(", its fields
// separated by ",", those of a compound inside the compound's name, "(" and ")", and ")".
// Calls, in the order the line holds them, `s.name(name, is_record)`, `s.open()`,
// `s.comma()`, `s.close()` and `s.template value<I>()` for field I; stops at the first
// that returns false and returns whether none did. The readers and the writer of lines all
// follow it.
namespace line_detail {
// The compound field `I` follows a field of; a record's first field follows none.
template <class R, std::size_t I>
constexpr FieldGroup group_before() {
  if constexpr (I == 0) {
    return FieldGroup::kRecord;
  } else {
    return kField<R, I - 1>.group;
  }
}
}  // namespace line_detail

template <class R, class Steps>
constexpr bool follow_line(Steps& s) {
  constexpr std::size_t kLast = kFieldCount<R> - 1;
  return s.name(kRecordName<R>, true) && s.open() && all_fields<R>([&](auto i) {
           constexpr std::size_t I = decltype(i)::value;
           constexpr FieldGroup g = kField<R, I>.group;
           constexpr FieldGroup before = line_detail::group_before<R, I>();
           if constexpr (before != FieldGroup::kRecord && g != before) {
             if (!s.close()) return false;
           }
           if constexpr (I > 0) {
             if (!s.comma()) return false;
           }
           if constexpr (g != FieldGroup::kRecord && g != before) {
             if (!(s.name(group_name(g), false) && s.open())) return false;
           }
           return s.template value<I>();
         }) &&
         (kField<R, kLast>.group == FieldGroup::kRecord || s.close()) && s.close();
}

// Appends the line of `record` (no line end) to `out`. A CR in a text is written as a blank,
// since a CR inside a line could not survive the reader's line-end rule. Never fails.
void append_record_line(std::string& out, const ApplicantRecord& record);
void append_record_line(std::string& out, const StudentRecord& record);

// At least the number of bytes the line of `record` takes. A view stands for the record it
// shows.
std::size_t record_line_bound(const ApplicantRecord& record);
std::size_t record_line_bound(const ApplicantView& record);
std::size_t record_line_bound(const StudentRecord& record);
std::size_t record_line_bound(const StudentView& record);

// Writes the line of `record` at `out` and returns the end of what it wrote.
// REQUIRES: `out` has room for record_line_bound(record) bytes.
char* write_record_line(char* out, const ApplicantRecord& record);
char* write_record_line(char* out, const ApplicantView& record);
char* write_record_line(char* out, const StudentRecord& record);
char* write_record_line(char* out, const StudentView& record);

// The line of `record`, without its line end.
std::string format_record_line(const ApplicantRecord& record);
std::string format_record_line(const StudentRecord& record);

// What the reader wanted at the place where a line went wrong.
enum class Expected {
  kApplicantName,  // the name абитурьент
  kStudentName,    // the name студент
  kFullNameName,   // the compound name фио
  kMarksName,      // the compound name оцен
  kOpenParen,      // "(" right after a name
  kComma,          // "," after a field
  kCloseParen,     // ")" after the last field
  kInteger,        // a digit, after blanks and an optional "-", within -32768..32767
  kText,           // the opening double quote of a text
  kClosingQuote,   // the closing double quote, before the line ended
};

// What was expected, in English for the fatal report and the command-line tools, e.g.
// "an integer in -32768..32767" or "the name " followed by the CP866 name.
std::string expected_in_english(Expected e);

// Why a line is not a record: the error number (err::kBadInteger, kBadText, kBadName,
// kNoOpenParen, kNoSeparator), the 0-based byte offset in the line where the reader stood,
// and what it expected there.
struct LineError {
  int number = 0;
  std::size_t offset = 0;
  Expected expected = Expected::kApplicantName;
  friend bool operator==(const LineError&, const LineError&) = default;
};

// Reads `line` (without its line end) as a record of the kind of `out`. On success `out`
// holds the record and the result is empty; bytes after the record's closing ")" are
// ignored. On failure the result says why and `out` holds a partly read record. The reader
// never looks past the end of `line`; a text that is still open at the end of the line is
// err::kBadText. `out` is overwritten in place so that a caller reading many lines reuses
// its texts' storage.
std::optional<LineError> parse_record_line(std::string_view line, ApplicantRecord& out);
std::optional<LineError> parse_record_line(std::string_view line, StudentRecord& out);

// Where the record `line` holds ends: the offset just after its closing ")", which the
// format ignores whatever follows; nullopt when the line holds no sound record of that kind.
std::optional<std::size_t> record_line_end(std::string_view line, ApplicantRecord& scratch);
std::optional<std::size_t> record_line_end(std::string_view line, StudentRecord& scratch);

}  // namespace applicants
