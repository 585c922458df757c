/*
 * Checks the one-line CP866 text form of applicant and student records in both directions. The
 * writer's output is compared with lines spelled out in the tests, then with a plain reference
 * writer over many text lengths and all 16-bit integers. The parser is given good, malformed and
 * cut-off lines, and at the end the writer's own output. Russian literals are UTF-8 and go through
 * cp, while bytes that must stay raw are put into the fields directly. An empty optional from
 * parse_record_line means success; otherwise it holds the error number, the byte offset and what
 * was expected there.
 */
#include "base/record_format.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "console/fatal_error.hpp"
#include "support/harness.hpp"

namespace applicants {
namespace {

using test::applicant;
using test::operator""_f;
using test::cp;

// Converts the three names from UTF-8 through cp, so callers write readable Russian. Tests that
// need raw bytes such as 0xAE fill a StudentRecord themselves instead.
StudentRecord student(std::int16_t number, std::string_view surname, std::string_view first,
                      std::string_view patronymic, std::int16_t sheet, std::int16_t total) {
  return StudentRecord{number, {cp(surname), cp(first), cp(patronymic)}, sheet, total};
}

// The names must be these bytes exactly: files written elsewhere carry them.
TEST(RecordNames, AreTheCp866BytesOfTheRussianWords) {
  EXPECT_EQ(record_names::kApplicant, cp("абитурьент"));
  EXPECT_EQ(record_names::kStudent, cp("студент"));
  EXPECT_EQ(record_names::kFullName, cp("фио"));
  EXPECT_EQ(record_names::kMarks, cp("оцен"));
  // Spelled as bytes, without cp: the checks above would still pass if cp and the constants shared
  // the same mistake.
  EXPECT_EQ(record_names::kApplicant, "\xA0\xA1\xA8\xE2\xE3\xE0\xEC\xA5\xAD\xE2");
}

// The sexes an entry is usually given, as the keyboard sends them in CP866.
TEST(UsualSexes, AreTheCp866BytesOfTheSmallAndCapitalLetters) {
  ASSERT_EQ(kUsualSex.text_count, 4u);
  // In order: small м and ж, then capital М and Ж. The comparison covers the order as well as the
  // bytes.
  const std::array<std::string_view, 4> bytes = {"\xAC", "\xA6", "\x8C", "\x86"};
  EXPECT_EQ(kUsualSex.texts, bytes);
}

TEST(FormatRecordLine, WritesApplicantsExactly) {
  struct Case {
    const char* name;
    ApplicantRecord record;
    std::string line;  // CP866
  };
  ApplicantRecord escapes =
      applicant("number"_f = 2, "first_name"_f = "Петр", "patronymic"_f = "Петрович", "sex"_f = "ж",
                "sheet_number"_f = 102, "mark1"_f = 3, "mark2"_f = 3, "mark3"_f = 4);
  // The quote and the backslash are joined on as raw characters; the record holds Ив"ан\ов and the
  // line must show Ив\"ан\\ов.
  escapes.full_name.surname = cp("Ив") + "\"" + cp("ан") + "\\" + cp("ов");
  ApplicantRecord controls = applicant("number"_f = 0);
  controls.full_name.surname = "a\nb";
  controls.full_name.first_name = "c\rd";
  controls.full_name.patronymic = "\t\x1A\x7F\xFF";
  // Two characters here, a backslash and the letter n, not a line feed. The backslash is doubled
  // on writing, so the line shows \\n and stays distinct from the \n that stands for a real line
  // feed in the surname above.
  controls.sex = "\\n";
  // Fields that applicant() is not given come out as empty texts and zeros, as the second case
  // shows. The extremes case has marks of -32768 and 10000: the writer prints whatever number a
  // field holds and does not limit marks to a sensible range.
  const Case cases[] = {
      {"example",
       applicant("number"_f = 1, "surname"_f = "Иванов", "first_name"_f = "Иван",
                 "patronymic"_f = "Иванович", "sex"_f = "м", "sheet_number"_f = 101, "mark1"_f = 5,
                 "mark2"_f = 4, "mark3"_f = 5),
       cp("абитурьент(1,фио(\"Иванов\",\"Иван\",\"Иванович\"),\"м\",101,оцен(5,4,5))")},
      {"empty texts, negative number", applicant("number"_f = -3),
       cp("абитурьент(-3,фио(\"\",\"\",\"\"),\"\",0,оцен(0,0,0))")},
      {"quote and backslash escaped", escapes,
       cp("абитурьент(2,фио(\"Ив\\\"ан\\\\ов\",\"Петр\",\"Петрович\"),\"ж\",102,оцен(3,3,4))")},
      {"extremes",
       applicant("number"_f = -32768, "surname"_f = "a", "first_name"_f = "b", "patronymic"_f = "c",
                 "sex"_f = "d", "sheet_number"_f = 32767, "mark1"_f = -1, "mark2"_f = -32768,
                 "mark3"_f = 10000),
       cp("абитурьент(-32768,фио(\"a\",\"b\",\"c\"),\"d\",32767,оцен(-1,-32768,10000))")},
      {"LF escaped, CR as a blank, other bytes as they are", controls,
       cp("абитурьент(0,фио(\"a\\nb\",\"c d\",\"") + "\t\x1A\x7F\xFF" +
           cp("\"),\"\\\\n\",0,оцен(0,0,0))")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both sides are turned back into UTF-8 so that a failure prints readable Russian.
    EXPECT_EQ(test::utf8(format_record_line(c.record)), test::utf8(c.line));
  }
}

TEST(FormatRecordLine, WritesStudentsExactly) {
  EXPECT_EQ(format_record_line(student(1, "Иванов", "Иван", "Иванович", 101, 14)),
            cp("студент(1,фио(\"Иванов\",\"Иван\",\"Иванович\"),101,14)"));
  EXPECT_EQ(format_record_line(student(-32768, "", "\"", "\\", -1, 32767)),
            cp("студент(-32768,фио(\"\",\"\\\"\",\"\\\\\"),-1,32767)"));
}

// Texts are copied in words of eight and four bytes and checked for escapes word by word:
// every length around those sizes, with each byte that needs an escape at every place, and
// every integer, against the plain rules written out byte by byte.
TEST(FormatRecordLine, WritesEveryTextLengthAndEveryInteger) {
  // The reference for one text: it looks at a single byte at a time, so it shares no word-wise
  // logic with the writer under test. A carriage return becomes a blank, which makes it the one
  // byte that cannot be recovered by reading.
  const auto quoted = [](const std::string& text) {
    std::string q = "\"";
    for (const char c : text) {
      switch (c) {
        case '"': q += "\\\""; break;
        case '\\': q += "\\\\"; break;
        case '\n': q += "\\n"; break;
        case '\r': q += ' '; break;
        default: q += c; break;
      }
    }
    return q + "\"";
  };
  // Builds the whole expected student line from the record without calling the writer, so an error
  // in the writer cannot hide in the expected value too.
  const auto line_of = [&](const StudentRecord& s) {
    return cp("студент(") + std::to_string(s.number) + "," + cp("фио(") +
           quoted(s.full_name.surname) + "," + quoted(s.full_name.first_name) + "," +
           quoted(s.full_name.patronymic) + ")," + std::to_string(s.sheet_number) + "," +
           std::to_string(s.total) + ")";
  };
  // Lengths 0 to 26 cover three words of eight bytes plus two, with every possible remainder on
  // the way.
  for (std::size_t length = 0; length <= 26; ++length) {
    // The filler has its top bit set, as Russian letters do in CP866, so the word-wise check for
    // escapes meets such bytes all around the special one.
    const std::string plain(length, '\xAE');
    for (const char special : {'"', '\\', '\n', '\r'}) {
      // Running up to and including length is deliberate: at the last step no byte is replaced,
      // which gives the plain text with no escape at all.
      for (std::size_t at = 0; at <= length; ++at) {
        std::string text = plain;
        if (at < length) text[at] = special;
        SCOPED_TRACE(testing::Message()
                     << "length " << length << ", byte " << int{special} << " at " << at);
        // The three names differ in length, so each later field starts at a shifting position.
        // With length 3, a quote and at 1, they are the filler, a quote and the filler; the same
        // plus x; and the filler alone, cut just before the quote.
        const StudentRecord s{1, {text, text + "x", text.substr(0, at)}, 2, 3};
        ASSERT_EQ(format_record_line(s), line_of(s));
      }
    }
  }
  // The counter is an int because a 16-bit one could never exceed 32767, and the loop would not
  // end.
  for (int v = -32768; v <= 32767; ++v) {
    const auto n = static_cast<std::int16_t>(v);
    // The expression -v - 1 maps the 16-bit range onto itself: -32768 gives 32767, 0 gives -1 and
    // 32767 gives -32768. Plain -v would leave the range at -32768. Each line thus carries one
    // negative and one non-negative number.
    const StudentRecord s{n, {"", "", ""}, n, static_cast<std::int16_t>(-v - 1)};
    ASSERT_EQ(format_record_line(s), line_of(s)) << v;
  }
}

// append_record_line must add to the end of the string and keep what it held before, so that
// callers can collect many lines in one buffer.
TEST(FormatRecordLine, AppendsToWhatIsThere) {
  std::string out = "x";
  append_record_line(out, student(1, "a", "b", "c", 2, 3));
  EXPECT_EQ(out, "x" + cp("студент(1,фио(\"a\",\"b\",\"c\"),2,3)"));
}

TEST(ParseRecordLine, ReadsApplicantLines) {
  struct Case {
    const char* name;
    std::string line;  // CP866
    ApplicantRecord record;
  };
  ApplicantRecord escapes =
      applicant("number"_f = 2, "first_name"_f = "Петр", "patronymic"_f = "Петрович", "sex"_f = "ж",
                "sheet_number"_f = 102, "mark1"_f = 3, "mark2"_f = 3, "mark3"_f = 4);
  escapes.full_name.surname = cp("Ив") + "\"" + cp("ан") + "\\" + cp("ов");
  // The parser accepts more than the writer produces. The line holds \q, which reads as a
  // backslash and q, although the writer would double that backslash; only a quote, a backslash or
  // n after a backslash forms an escape.
  ApplicantRecord lone_backslashes = applicant("number"_f = 0);
  lone_backslashes.full_name.surname = "\\q";
  lone_backslashes.full_name.first_name = "a\nb";
  lone_backslashes.full_name.patronymic = "\\";
  lone_backslashes.sex = "\\\"";
  // Control bytes and bytes above 0x7F are plain data inside quotes, and so are parentheses,
  // commas and brackets, which would end a name or field outside them.
  ApplicantRecord odd_bytes = applicant("number"_f = 0);
  odd_bytes.full_name.surname = "\x1A\t\x7F\x80\xFF";
  odd_bytes.sex = "(,)]";
  // Integers may have blanks before them and leading zeros, so -0002 reads as -2 and -0 as 0.
  // Whatever follows the closing parenthesis of the record is ignored, even a stray quote or
  // parenthesis.
  const Case cases[] = {
      {"example", cp("абитурьент(1,фио(\"Иванов\",\"Иван\",\"Иванович\"),\"м\",101,оцен(5,4,5))"),
       applicant("number"_f = 1, "surname"_f = "Иванов", "first_name"_f = "Иван",
                 "patronymic"_f = "Иванович", "sex"_f = "м", "sheet_number"_f = 101, "mark1"_f = 5,
                 "mark2"_f = 4, "mark3"_f = 5)},
      {"empty texts, negative number", cp("абитурьент(-3,фио(\"\",\"\",\"\"),\"\",0,оцен(0,0,0))"),
       applicant("number"_f = -3)},
      {"escaped quote and backslash",
       cp("абитурьент(2,фио(\"Ив\\\"ан\\\\ов\",\"Петр\",\"Петрович\"),\"ж\",102,оцен(3,3,4))"),
       escapes},
      {"blanks before integers",
       cp("абитурьент(  1,фио(\"a\",\"b\",\"c\"),\"d\", 2,оцен( 3, 4,   5))"),
       applicant("number"_f = 1, "surname"_f = "a", "first_name"_f = "b", "patronymic"_f = "c",
                 "sex"_f = "d", "sheet_number"_f = 2, "mark1"_f = 3, "mark2"_f = 4, "mark3"_f = 5)},
      {"leading zeros", cp("абитурьент(007,фио(\"a\",\"b\",\"c\"),\"d\",-0002,оцен(0,00,000))"),
       applicant("number"_f = 7, "surname"_f = "a", "first_name"_f = "b", "patronymic"_f = "c",
                 "sex"_f = "d", "sheet_number"_f = -2)},
      {"range ends", cp("абитурьент(32767,фио(\"a\",\"b\",\"c\"),\"d\",-32768,оцен(-0,1,-1))"),
       applicant("number"_f = 32767, "surname"_f = "a", "first_name"_f = "b", "patronymic"_f = "c",
                 "sex"_f = "d", "sheet_number"_f = -32768, "mark2"_f = 1, "mark3"_f = -1)},
      {"anything after the closing parenthesis",
       cp("абитурьент(1,фио(\"a\",\"b\",\"c\"),\"d\",2,оцен(3,4,5)) комментарий\"(,"),
       applicant("number"_f = 1, "surname"_f = "a", "first_name"_f = "b", "patronymic"_f = "c",
                 "sex"_f = "d", "sheet_number"_f = 2, "mark1"_f = 3, "mark2"_f = 4, "mark3"_f = 5)},
      {"a backslash before another byte stands for itself",
       cp("абитурьент(0,фио(\"\\q\",\"a\\nb\",\"\\\\\"),\"\\\\\\\"\",0,оцен(0,0,0))"),
       lone_backslashes},
      {"any other byte is data",
       cp("абитурьент(0,фио(\"") + "\x1A\t\x7F\x80\xFF" +
           cp("\",\"\",\"\"),\"(,)]\",0,оцен(0,0,0))"),
       odd_bytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApplicantRecord got;
    const auto error = parse_record_line(c.line, got);
    // The message reads error->number only when the check fails, which is exactly when the
    // optional holds a value.
    EXPECT_FALSE(error.has_value()) << "error " << error->number;
    EXPECT_EQ(got, c.record);
  }
}

TEST(ParseRecordLine, ReadsStudentLines) {
  StudentRecord got;
  EXPECT_FALSE(
      parse_record_line(cp("студент(1,фио(\"Иванов\",\"Иван\",\"Иванович\"),101,14)"), got));
  EXPECT_EQ(got, student(1, "Иванов", "Иван", "Иванович", 101, 14));
  // Parses into the record left by the line before, with a blank before two integers and an x
  // after the end, neither of which is an error.
  EXPECT_FALSE(parse_record_line(cp("студент( -5,фио(\"\",\"\",\"\"), 0, 32767)x"), got));
  EXPECT_EQ(got, student(-5, "", "", "", 0, 32767));
}

TEST(ParseRecordLine, ReusesTheRecordItIsGiven) {
  // Every field starts out filled, so anything the parser failed to overwrite would show. The
  // empty first name and sex in the line must clear x and z, and the long surname must shrink to
  // a.
  ApplicantRecord got =
      applicant("number"_f = 9, "surname"_f = "длинная старая фамилия", "first_name"_f = "x",
                "patronymic"_f = "y", "sex"_f = "z", "sheet_number"_f = 9, "mark1"_f = 9,
                "mark2"_f = 9, "mark3"_f = 9);
  ASSERT_FALSE(
      parse_record_line(cp("абитурьент(1,фио(\"a\",\"\",\"c\"),\"\",2,оцен(3,4,5))"), got));
  EXPECT_EQ(got, applicant("number"_f = 1, "surname"_f = "a", "patronymic"_f = "c",
                           "sheet_number"_f = 2, "mark1"_f = 3, "mark2"_f = 4, "mark3"_f = 5));
}

// Every malformed line gives its error number, the place where the reader stood (the
// length of `before`) and what it expected there.
struct BadLine {
  const char* name;
  std::string before;  // UTF-8; the reader stops right after it
  std::string rest;    // UTF-8
  int number;
  Expected expected;
};

// Joins the two halves of each case, parses the line as a Record and checks all three parts of the
// error. Record decides which kind of line is wanted, so a valid line of the other kind is a wrong
// name here.
template <class Record>
void expect_errors(const std::vector<BadLine>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = cp(c.before) + cp(c.rest);
    Record got;
    const auto error = parse_record_line(line, got);
    // Must stop here when there is no error, since the checks below look inside the optional. It
    // leaves this function, so the remaining cases are then skipped.
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->number, c.number);
    // The offset counts CP866 bytes, not UTF-8 ones: абитурьент( is 11 bytes in the line but 21 in
    // the source literal.
    EXPECT_EQ(error->offset, cp(c.before).size());
    EXPECT_EQ(error->expected, c.expected);
  }
}

TEST(ParseRecordLine, RejectsMalformedApplicantLines) {
  const std::string F = "фио(\"a\",\"b\",\"c\")";  // a good full name
  using E = Expected;
  // The split between before and rest fixes where the reader stands. For a wrong name or integer
  // it is the start of that item, after skipped blanks: 32768 fails at its first digit, not its
  // last. For an unclosed text it is the end of the line. A name followed by a blank or a digit is
  // a wrong name, whereas one followed by a comma, a bracket or the line's end is right and only
  // lacks its parenthesis.
  expect_errors<ApplicantRecord>({
      // Names: a blank, a case change or another kind all make a wrong name.
      {"empty line", "", "", err::kBadName, E::kApplicantName},
      {"blank before the name", "", " абитурьент(1," + F + ",\"d\",2,оцен(3,4,5))", err::kBadName,
       E::kApplicantName},
      {"capital first letter", "", "Абитурьент(1," + F + ",\"d\",2,оцен(3,4,5))", err::kBadName,
       E::kApplicantName},
      {"student line", "", "студент(1," + F + ",2,3)", err::kBadName, E::kApplicantName},
      {"only 0x1A", "", "\x1A", err::kBadName, E::kApplicantName},
      {"blank between name and (", "", "абитурьент (1,", err::kBadName, E::kApplicantName},
      {"blank before a compound name", "абитурьент(1,", " " + F, err::kBadName, E::kFullNameName},
      {"compound name in capitals", "абитурьент(1,", "ФИО(\"a\",\"b\",\"c\")", err::kBadName,
       E::kFullNameName},
      {"marks name run into its field", "абитурьент(1," + F + ",\"d\",2,", "оцен5,4,5))",
       err::kBadName, E::kMarksName},
      // The parenthesis after a name.
      {"line ends after the name", "абитурьент", "", err::kNoOpenParen, E::kOpenParen},
      {"name ends at ]", "абитурьент", "](1,", err::kNoOpenParen, E::kOpenParen},
      {"name ends at ,", "абитурьент", ",1", err::kNoOpenParen, E::kOpenParen},
      {"marks without (", "абитурьент(1," + F + ",\"d\",2,оцен", ")", err::kNoOpenParen,
       E::kOpenParen},
      // Integers.
      {"line ends before an integer", "абитурьент(", "", err::kBadInteger, E::kInteger},
      {"plus sign", "абитурьент(", "+1,", err::kBadInteger, E::kInteger},
      {"32768", "абитурьент(", "32768,", err::kBadInteger, E::kInteger},
      {"below -32768", "абитурьент(", "-32769,", err::kBadInteger, E::kInteger},
      // Ten times -32768: neither held at -32768 nor wrapped round in 16 bits (to 0).
      {"magnitude ten times the limit", "абитурьент(", "-327680,", err::kBadInteger, E::kInteger},
      {"far out of range", "абитурьент(", "100000000000000000000,", err::kBadInteger, E::kInteger},
      {"minus alone", "абитурьент(", "-,", err::kBadInteger, E::kInteger},
      {"two minus signs", "абитурьент(", "--1,", err::kBadInteger, E::kInteger},
      {"blank between minus and digits", "абитурьент(", "- 1,", err::kBadInteger, E::kInteger},
      {"tab is not skipped", "абитурьент(", "\t1,", err::kBadInteger, E::kInteger},
      {"blanks then nothing", "абитурьент(  ", "", err::kBadInteger, E::kInteger},
      {"quoted integer", "абитурьент(1," + F + ",\"d\",", "\"2\",", err::kBadInteger, E::kInteger},
      // Texts.
      {"blank before a text", "абитурьент(1,фио(", " \"a\",", err::kBadText, E::kText},
      {"text without quotes", "абитурьент(1," + F + ",", "м,2,оцен(3,4,5))", err::kBadText,
       E::kText},
      {"line ends before a text", "абитурьент(1,фио(", "", err::kBadText, E::kText},
      {"line ends inside a text", "абитурьент(1,фио(\"Иванов", "", err::kBadText, E::kClosingQuote},
      {"line ends after a backslash", "абитурьент(1,фио(\"Ив\\", "", err::kBadText,
       E::kClosingQuote},
      {"the last quote is escaped", "абитурьент(1,фио(\"a\\\"", "", err::kBadText,
       E::kClosingQuote},
      // Separators.
      {"blank after an integer", "абитурьент(1", " ,", err::kNoSeparator, E::kComma},
      {"blank after a text", "абитурьент(1,фио(\"a\"", " ,", err::kNoSeparator, E::kComma},
      {"blank before the last )", "абитурьент(1," + F + ",\"d\",2,оцен(3,4,5)", " )",
       err::kNoSeparator, E::kCloseParen},
      {"a fourth name part", "абитурьент(1,фио(\"a\",\"b\",\"c\"", ",\"d\"),", err::kNoSeparator,
       E::kCloseParen},
      {"two marks only", "абитурьент(1," + F + ",\"d\",2,оцен(3,4", "))", err::kNoSeparator,
       E::kComma},
      {"four marks", "абитурьент(1," + F + ",\"d\",2,оцен(3,4,5", ",6))", err::kNoSeparator,
       E::kCloseParen},
      {"record not closed", "абитурьент(1," + F + ",\"d\",2,оцен(3,4,5)", "", err::kNoSeparator,
       E::kCloseParen},
      {"digits run into a letter", "абитурьент(1", "x,", err::kNoSeparator, E::kComma},
  });
}

TEST(ParseRecordLine, RejectsMalformedStudentLines) {
  const std::string F = "фио(\"a\",\"b\",\"c\")";
  using E = Expected;
  // After the full name a student line wants an integer at once, so a quoted sex is a bad integer
  // rather than a bad text. A line closed after 101 fails at the parenthesis, because a comma and
  // the total must come first.
  expect_errors<StudentRecord>({
      {"applicant line", "", "абитурьент(1," + F + ",\"d\",2,оцен(3,4,5))", err::kBadName,
       E::kStudentName},
      {"empty line", "", "", err::kBadName, E::kStudentName},
      {"total missing", "студент(1," + F + ",101", ")", err::kNoSeparator, E::kComma},
      {"sex given", "студент(1," + F + ",", "\"м\",101,14)", err::kBadInteger, E::kInteger},
      {"total out of range", "студент(1," + F + ",101,", "40000)", err::kBadInteger, E::kInteger},
      {"not closed", "студент(1," + F + ",101,14", "", err::kNoSeparator, E::kCloseParen},
  });
}

TEST(ParseRecordLine, NeverReadsPastTheLine) {
  // Each prefix of a good line is read out of a buffer that ends exactly there; the sanitizer
  // build catches any look beyond it.
  const std::string good =
      cp("абитурьент(-12,фио(\"Ив\\\"ан\",\"\\\\\",\"\\n\"),\"м\",101,оцен(5,4,5))");
  // The whole line is left out because it parses. Each shorter prefix lacks at least the last
  // parenthesis and so must give an error.
  for (std::size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    // A copy of exactly n bytes is needed: in a view into good, the byte after the prefix would be
    // readable and an overrun would go unnoticed.
    const std::vector<char> exact(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    ApplicantRecord got;
    const auto error = parse_record_line(std::string_view(exact.data(), exact.size()), got);
    ASSERT_TRUE(error.has_value());
    // The offset may equal n, when the reader stands at the end, but must not lie beyond it.
    EXPECT_LE(error->offset, n);
  }
}

TEST(ParseRecordLine, ReadsBackWhatWasWritten) {
  ApplicantRecord tricky =
      applicant("number"_f = -32768, "sheet_number"_f = 32767, "mark1"_f = -1, "mark3"_f = 1);
  // Seven characters: quote, backslash, quote, two backslashes, n, backslash. All but the n are
  // escaped, giving 13 in the line, and the final backslash must not swallow the closing quote.
  tricky.full_name.surname = "\"\\\"\\\\n\\";
  tricky.full_name.first_name = "\n\n";
  // A text far longer than the others, to show that neither direction cuts it short.
  tricky.full_name.patronymic = std::string(50000, '\xAE');
  tricky.sex = "a\rb";
  const std::vector<ApplicantRecord> applicants = {
      applicant("number"_f = 1, "surname"_f = "Иванов", "first_name"_f = "Иван",
                "patronymic"_f = "Иванович", "sex"_f = "м", "sheet_number"_f = 101, "mark1"_f = 5,
                "mark2"_f = 4, "mark3"_f = 5),
      applicant("number"_f = 0),
      tricky,
  };
  for (const auto& r : applicants) {
    ApplicantRecord got;
    ASSERT_FALSE(parse_record_line(format_record_line(r), got));
    ApplicantRecord expected = r;
    // Only the tricky record holds a carriage return; for the others the expected record is the
    // original unchanged.
    expected.sex = r.sex == "a\rb" ? "a b" : r.sex;  // a CR comes back as a blank
    EXPECT_EQ(got, expected);
  }
  const StudentRecord s = student(-1, "\\\"", "\n", "Ё", -32768, 32767);
  StudentRecord got;
  ASSERT_FALSE(parse_record_line(format_record_line(s), got));
  EXPECT_EQ(got, s);
}

}  // namespace
}  // namespace applicants
