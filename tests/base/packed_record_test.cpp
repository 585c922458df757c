// Records at each edge of the encodings a base packs them in (compact, narrow, wide: see
// packed_record.hpp), read back whole by every way in: an append of the record or of its
// view, a load of its line, a query, a removal of its neighbours, the student build.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.hpp"
#include "base/bulk_load.hpp"
#include "base/packed_record.hpp"
#include "base/record_format.hpp"
#include "fuzz/fuzz_support.hpp"
#include "support/harness.hpp"

namespace applicants {
namespace {

using test::cp;
using test::records;
using test::operator""_f;

// Only the length of these texts matters, so the edge cases below can be written as byte counts.
std::string x(std::size_t n) { return std::string(n, 'x'); }

// The number is 1 in each record made here; applicant_cases later gives such records numbers of
// their own, so a caller that needs distinct records has to renumber them too.
ApplicantRecord with_marks(std::int16_t m1, std::int16_t m2, std::int16_t m3) {
  return test::applicant("number"_f = 1, "surname"_f = "Иванов", "first_name"_f = "Иван",
                         "patronymic"_f = "Иванович", "sex"_f = "м", "sheet_number"_f = 101,
                         "mark1"_f = m1, "mark2"_f = m2, "mark3"_f = m3);
}
// The texts go in as the bytes given, with no conversion, unlike the names with_marks sets through
// applicant. The marks 5, 4 and 3 are ordinary ones, so it is the texts that decide how the record
// packs.
ApplicantRecord with_texts(const std::string& surname, const std::string& first,
                           const std::string& patronymic, const std::string& sex) {
  ApplicantRecord a = with_marks(5, 4, 3);
  a.full_name = {surname, first, patronymic};
  a.sex = sex;
  return a;
}

// Each edge of the compact form from both sides, and of the narrow one.
std::vector<ApplicantRecord> applicant_cases() {
  // Marks sit on both sides of two limits: 1, 6 and 0 lie just outside or below the usual 2 to 5,
  // and -129 and 128 are one step past what a signed byte holds. Most of these rows move one mark
  // or one text off an ordinary record, so a failure points at its cause.
  std::vector<ApplicantRecord> out = {
      with_marks(2, 2, 2),
      with_marks(5, 5, 5),
      with_marks(1, 3, 3),
      with_marks(3, 6, 3),
      with_marks(3, 3, 0),
      with_marks(-128, 127, 4),
      with_marks(-129, 3, 3),
      with_marks(3, 128, 3),
      with_marks(-32768, 32767, 3),
      with_texts("", "", "", ""),
      with_texts(x(15), x(15), x(15), x(11)),
      with_texts(x(16), "a", "b", "м"),
      with_texts("a", x(16), "b", "ж"),
      with_texts("a", "b", x(16), "М"),
      with_texts("a", "b", "c", x(12)),
      with_texts(x(15), x(15), x(15), x(12)),
      with_texts(x(20), x(20), x(11), "Ж"),
      with_texts(x(20), x(20), x(12), "Ж"),
      with_texts(x(300), "b", "c", "м"),
      // The most a compact record holds, and a byte more; the same for a narrow one.
      with_texts(x(15), x(15), x(26), "м"),
      with_texts(x(15), x(15), x(27), "м"),
      with_texts(x(15), "", x(35), "x"),
      with_texts(x(15), "", x(36), "x"),
      with_texts("a", "b", "c", x(1000)),
  };
  // The sexes a compact record leaves out, others, which no compact record holds, and each of
  // them in the larger forms.
  for (const char* sex : {"м", "ж", "М", "Ж", "x", "мм", " ", "муж"}) {
    out.push_back(with_texts("Петрова", "Анна", "Петровна", cp(sex)));
    // A copy, not a reference: the push_back calls below may move the vector's elements. Mark 100
    // is no usual mark but still fits a signed byte.
    ApplicantRecord narrow = out.back();
    narrow.marks.mark2 = 100;
    out.push_back(narrow);
    // This copies the narrow record just added, so it holds both 100 and 1000; 1000 no longer fits
    // a byte.
    ApplicantRecord wide = out.back();
    wide.marks.mark3 = 1000;
    out.push_back(wide);
  }
  // The ints that are never small, at their limits.
  ApplicantRecord a = with_marks(4, 4, 4);
  // The number and the sheet number take opposite limits here and swap them in the second record,
  // so mixing up the two fields would show.
  a.number = -32768;
  a.sheet_number = 32767;
  out.push_back(a);
  a.number = 32767;
  a.sheet_number = -32768;
  out.push_back(a);
  // Records still numbered 1 take their position plus one: the first keeps 1, the tenth gets 10.
  // The two limit records keep -32768 and 32767. Numbers are then unique, which the query by
  // number needs in order to find the very record it compares with.
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i].number == 1) out[i].number = static_cast<std::int16_t>(i + 1);
  }
  return out;
}

std::vector<StudentRecord> student_cases() {
  std::vector<StudentRecord> out;
  // The totals straddle 64, 256 and both ends of a signed byte, and include the limits of 16 bits.
  for (const std::int16_t total :
       {0, 1, 15, 63, 64, 255, 256, -1, 127, 128, -128, -129, 32767, -32768}) {
    // The size is read before the record is added, so the numbers run from 1 and carry on through
    // the second loop. The 7 is the sheet number.
    out.push_back(
        {static_cast<std::int16_t>(out.size() + 1), {cp("Сидоренко"), "", x(15)}, 7, total});
  }
  // Here the total stays at 9 and the name lengths vary, in pairs one byte apart such as 26 and
  // 27, or 54 and 55.
  for (const auto& [surname, first, patronymic] :
       std::vector<std::tuple<std::string, std::string, std::string>>{{"", "", ""},
                                                                      {x(15), x(15), x(15)},
                                                                      {x(15), x(15), x(26)},
                                                                      {x(15), x(15), x(27)},
                                                                      {"", "", x(54)},
                                                                      {"", "", x(55)},
                                                                      {x(16), "", ""},
                                                                      {"", "", x(16)},
                                                                      {x(20), x(20), x(20)},
                                                                      {x(400), "a", "b"}}) {
    out.push_back({static_cast<std::int16_t>(out.size() + 1), {surname, first, patronymic}, -5, 9});
  }
  return out;
}

// The line end is added here because the formatted line has none. Lines keep the order of the
// cases, so a loaded base can be compared with them directly.
template <class Record>
std::string lines_of(const std::vector<Record>& rs) {
  std::string out;
  for (const Record& r : rs) out += format_record_line(r) + "\r\n";
  return out;
}

template <class Record>
void expect_every_way_in(const std::vector<Record>& cases) {
  // Two bases take the same cases, one from owning records and one from views, and both must read
  // back equal to the input, order included.
  Base<Record> appended;
  Base<Record> from_views;
  for (const Record& r : cases) {
    base_append(appended, r);
    base_append(from_views, view_of(r));
  }
  EXPECT_EQ(records(appended), cases);
  EXPECT_EQ(records(from_views), cases);

  const std::string file = lines_of(cases);
  // The load must give the same records in the same order with no workers and with two. A fresh
  // base is used for each, so nothing is left over from the run before.
  for (const unsigned workers : {0u, 2u}) {
    Base<Record> loaded;
    fuzz::ChunkSource source(file, 1 << 20);
    LoadOptions options;
    options.workers = workers;
    // Far shorter than the longest lines, whose texts alone reach 1000 bytes for applicants and
    // 400 for students, so records longer than a block are loaded too.
    options.block_bytes = 64;
    EXPECT_EQ(load_records(loaded, source, options).error, 0);
    EXPECT_EQ(records(loaded), cases);
  }
}

TEST(PackedRecordTest, ApplicantsReadBackWhole) { expect_every_way_in(applicant_cases()); }

TEST(PackedRecordTest, StudentsReadBackWhole) { expect_every_way_in(student_cases()); }

TEST(PackedRecordTest, QueriesReadTheNumberAndTheSurnameOfEachForm) {
  const auto cases = applicant_cases();
  ApplicantBase base;
  for (const auto& r : cases) base_append(base, r);
  for (const auto& r : cases) {
    SCOPED_TRACE(format_record_line(r));
    const auto by_number = find_applicant_by_number(base, r.number);
    ASSERT_TRUE(by_number);
    // Numbers are unique among the cases, so the whole record can be compared.
    EXPECT_EQ(by_number->record, r);
    const auto by_surname = find_applicant_by_surname(base, r.full_name.surname);
    ASSERT_TRUE(by_surname);
    // Many cases share a surname, such as the first nine, so the query may rightly find another
    // record; only the surname is compared.
    EXPECT_EQ(by_surname->record.full_name.surname, r.full_name.surname);
  }
}

TEST(PackedRecordTest, RemovedRecordsOfEachFormAreSteppedOver) {
  const auto cases = applicant_cases();
  // Once the even positions are kept and once the odd, so each case is both removed and left
  // standing beside removed neighbours.
  for (const std::size_t kept : {0u, 1u}) {
    ApplicantBase base;
    for (const auto& r : cases) base_append(base, r);
    std::vector<ApplicantRecord> expected;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      if (i % 2 == kept) {
        expected.push_back(cases[i]);
      } else {
        EXPECT_TRUE(base_remove(base, cases[i]));
      }
    }
    EXPECT_EQ(records(base), expected);
    // The size is checked apart from the walk over the records, since a count could go wrong while
    // the reading stays right.
    EXPECT_EQ(base.size(), expected.size());
  }
}

TEST(PackedRecordTest, StudentsBuiltFromEachForm) {
  const auto cases = applicant_cases();
  ApplicantBase applicants;
  for (const auto& r : cases) base_append(applicants, r);
  StudentBase students;
  // The student's total is the sum of the marks: 5, 4 and 3 give 12. The expected records below
  // use the same add16, so the test checks the reading and packing of fields rather than the
  // addition. No case adds up past 16 bits.
  base_append_converted(students, applicants, [](const ApplicantView& a) {
    return StudentView{a.number, a.full_name, a.sheet_number,
                       add16(add16(a.marks.mark1, a.marks.mark2), a.marks.mark3)};
  });
  std::vector<StudentRecord> expected;
  expected.reserve(cases.size());
  for (const auto& a : cases) {
    expected.push_back({a.number, a.full_name, a.sheet_number,
                        add16(add16(a.marks.mark1, a.marks.mark2), a.marks.mark3)});
  }
  EXPECT_EQ(records(students), expected);
}

// A layout read from any shape, not only the two kinds': four small integers of two bits each
// and a text of four usual values of different lengths need two small bytes, as a fourth mark
// would; each value packs compact inside its range and usual values, narrow or wide outside,
// and reads back whole.
struct FourMarks {
  // The first integer has no range and the other four are the small ones: entry i of kLow and
  // kHigh bounds integer i + 1.
  static constexpr int kInts = 5;
  static constexpr int kSmall = 4;
  static constexpr int kTexts = 2;
  static constexpr std::array<int, 5> kLow = {2, 2, 2, 0, 0};
  static constexpr std::array<int, 5> kHigh = {5, 5, 5, 3, 0};
  // The last text is matched against these. The empty text is a usual value like the others, so it
  // too can be left out of a compact record.
  static constexpr std::array<std::string_view, 4> kImplied = {"ab", "c", "", "\xAC\xA6\x86"};
  static constexpr int kImpliedCount = 4;
};

TEST(PackedRecordTest, ALayoutFollowsTheUsualValuesItIsGiven) {
  using L = packed::Layout<FourMarks>;
  // Four integers of two bits and two bits for the choice among four texts make 10 bits, more than
  // one byte holds.
  static_assert(L::kSmallBytes == 2);
  struct Case {
    std::vector<std::int16_t> ints;
    std::string text, last;
    bool compact;
  };
  // The compact rows touch the ends of the ranges, such as 2, 5, 0 and 3. The others step outside
  // with 1, 6, 4 or 300, or have a last text, "abc", that is not a usual value.
  const Case cases[] = {
      {{7, 2, 3, 4, 0}, "Иванов", "ab", true}, {{7, 5, 5, 5, 3}, "x", "c", true},
      {{7, 5, 5, 5, 3}, "x", "", true},        {{7, 2, 2, 2, 0}, "", "\xAC\xA6\x86", true},
      {{7, 1, 3, 3, 3}, "x", "c", false},      {{7, 3, 6, 3, 3}, "x", "c", false},
      {{7, 3, 3, 3, 4}, "x", "c", false},      {{-300, 3, 3, 3, 1}, "x", "abc", false},
      {{7, 300, 3, 3, 1}, "x", "c", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + "/" + c.last);
    L::Fields in;
    for (int i = 0; i < 5; ++i) in.ints[i] = c.ints[static_cast<std::size_t>(i)];
    in.texts[0] = c.text;
    in.texts[1] = c.last;
    std::vector<char> bytes(L::packed_size(in) + 1);
    // pack returns the end of what it wrote, which must agree with the size computed beforehand.
    // It is an ASSERT because the checks below read these bytes.
    ASSERT_EQ(L::pack(in, bytes.data()) - bytes.data(),
              static_cast<std::ptrdiff_t>(L::packed_size(in)));
    // A compact record stores the first text alone: "x" with "c" takes the head and 1 byte. In the
    // other forms both texts count, and the size must then differ from the compact head plus 2.
    const std::size_t stored = c.text.size() + (c.compact ? 0 : c.last.size());
    EXPECT_EQ(L::packed_size(in) == L::kCompactHead + stored, c.compact);
    // The size must also be found from the packed bytes alone, without the fields.
    EXPECT_EQ(L::size(bytes.data()), L::packed_size(in));
    L::Fields out;
    L::unpack(bytes.data(), out);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out.ints[i], in.ints[i]) << i;
    EXPECT_EQ(out.texts[0], c.text);
    EXPECT_EQ(out.texts[1], c.last);
  }
}

}  // namespace
}  // namespace applicants
