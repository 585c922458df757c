// Any bytes as a CSV file to import. No input may crash, hang or read past its end; a fault
// is placed inside the input; records that import are exported and imported again to the
// same records, with either delimiter, and once more for spreadsheets (a BOM, texts that
// could start a formula disarmed): the same number of records, no text starting a formula.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/csv_reader.hpp"
#include "cli/csv_records.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace applicants;
using namespace applicants::cli;

template <class Record>
std::vector<Record> records(const Base<Record>& base) {
  std::vector<Record> out;
  base_for_each(base, [&](const Record& r) { out.push_back(r); });
  return out;
}

template <class Record>
std::string exported(const Base<Record>& base, DataKind kind, char delimiter) {
  std::string csv;
  append_csv_header(csv, kind, delimiter);
  base_for_each(base, [&](const Record& r) { append_csv_row(csv, r, delimiter, TextForm::kUtf8); });
  return csv;
}

bool formula_start(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

template <class Record>
void spreadsheet_trip(const Base<Record>& base, DataKind kind, Base<Record> Bases::*member) {
  std::string csv = "\xEF\xBB\xBF";
  append_csv_header(csv, kind, ';');
  const CsvStyle safe{';', TextForm::kUtf8, true};
  base_for_each(base, [&](const Record& r) { append_csv_row(csv, r, safe); });
  Bases again;
  DataKind again_kind;
  fuzz::check(!import_csv(csv, again, again_kind), "a spreadsheet-safe export does not import");
  fuzz::check(again_kind == kind, "a spreadsheet-safe export imports as the other kind");
  fuzz::check((again.*member).size() == base.size(), "a spreadsheet-safe export lost records");
  base_for_each(again.*member, [&](const Record& r) {
    for (const std::string* text :
         {&r.full_name.surname, &r.full_name.first_name, &r.full_name.patronymic}) {
      fuzz::check(!formula_start(*text), "a spreadsheet-safe text starts a formula");
    }
  });
}

template <class Record>
void round_trip(const Base<Record>& base, DataKind kind, Base<Record> Bases::*member) {
  spreadsheet_trip(base, kind, member);
  for (const char delimiter : {',', ';'}) {
    const std::string csv = exported(base, kind, delimiter);
    Bases again;
    DataKind again_kind;
    fuzz::check(!import_csv(csv, again, again_kind), "an exported file does not import");
    fuzz::check(again_kind == kind, "an exported file imports as the other kind");
    fuzz::check(records(again.*member) == records(base), "an exported file imports different");
  }
}

void import(std::string_view input) {
  std::size_t lines = 1;
  for (const char c : input) lines += c == '\n';
  Bases bases;
  DataKind kind;
  if (const auto error = import_csv(input, bases, kind)) {
    fuzz::check(error->at.line >= 1 && error->at.line <= lines, "a fault on no line of the input");
    fuzz::check(error->at.column >= 1 && error->at.column <= input.size() + 1,
                "a fault past the end of its line");
    fuzz::check(!error->reason.empty(), "a fault without a reason");
    return;
  }
  if (kind == DataKind::kApplicants) {
    fuzz::check(bases.students.empty(), "an applicant file filled the students");
    round_trip(bases.applicants, kind, &Bases::applicants);
  } else {
    fuzz::check(bases.applicants.empty(), "a student file filled the applicants");
    round_trip(bases.students, kind, &Bases::students);
  }
}

// The bare reader, with a small field limit: every row ends, and fields start in order.
void read_rows(std::string_view input, char delimiter, std::size_t max_field) {
  CsvReader reader(input, delimiter, max_field);
  std::vector<CsvField> row;
  std::size_t rows = 0;
  while (reader.next(row) == CsvReader::Status::kRow) {
    fuzz::check(++rows <= input.size(), "more rows than bytes");
    for (std::size_t i = 0; i < row.size(); ++i) {
      fuzz::check(row[i].text.size() <= max_field, "a field over the limit");
      if (i > 0) {
        const auto& a = row[i - 1].at;
        const auto& b = row[i].at;
        fuzz::check(a.line < b.line || (a.line == b.line && a.column < b.column),
                    "fields out of order");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly the input's size, so that the sanitizer sees any look past its end.
  std::unique_ptr<char[]> exact(new char[size]);
  if (size > 0) std::memcpy(exact.get(), data, size);
  const std::string_view input(exact.get(), size);
  import(input);
  read_rows(input, ',', 8);
  read_rows(input, ';', 1);
  return 0;
}
