#pragma once
// Made-up applicants and students of realistic shape, the same for the same index on every
// run, and data files of them written straight from the record lines (no base in memory),
// for the generator tool and the data-file benchmarks.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/record_format.hpp"
#include "base/records.hpp"
#include "terminal/cp866.hpp"

namespace applicants::bench {

// A mixing of `i` (splitmix64), so neighbouring records differ in every field.
inline std::uint64_t mix(std::uint64_t i) {
  std::uint64_t z = i + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

inline ApplicantRecord make_applicant(std::uint64_t i) {
  using namespace literals;
  static constexpr std::array<std::string_view, 12> kSurnames = {
      "Иванов"_cp866,   "Петрова"_cp866, "Сидоренко"_cp866, "Кузнецов"_cp866,
      "Смирнова"_cp866, "Волков"_cp866,  "Лебедева"_cp866,  "Новиков"_cp866,
      "Морозова"_cp866, "Соколов"_cp866, "Попова"_cp866,    "Ив\"ан\\ов"_cp866};
  static constexpr std::array<std::string_view, 8> kFirst = {
      "Иван"_cp866,    "Анна"_cp866,      "Сергей"_cp866, "Мария"_cp866,
      "Николай"_cp866, "Екатерина"_cp866, "Павел"_cp866,  "Ольга"_cp866};
  static constexpr std::array<std::string_view, 8> kPatronymic = {
      "Иванович"_cp866,   "Петровна"_cp866,   "Сергеевич"_cp866,     "Андреевна"_cp866,
      "Николаевич"_cp866, "Дмитриевна"_cp866, "Александрович"_cp866, "Олеговна"_cp866};
  const std::uint64_t r = mix(i);
  ApplicantRecord a;
  a.number = static_cast<std::int16_t>(i % 32768);
  a.full_name.surname = kSurnames[r % kSurnames.size()];
  a.full_name.first_name = kFirst[(r >> 8) % kFirst.size()];
  a.full_name.patronymic = kPatronymic[(r >> 16) % kPatronymic.size()];
  a.sex.assign(1, ((r >> 24) & 1) ? '\xAC' : '\xA6');  // м, ж
  a.sheet_number = static_cast<std::int16_t>(1000 + (r >> 32) % 30000);
  a.marks.mark1 = static_cast<std::int16_t>(2 + (r >> 40) % 4);
  a.marks.mark2 = static_cast<std::int16_t>(2 + (r >> 44) % 4);
  a.marks.mark3 = static_cast<std::int16_t>(2 + (r >> 48) % 4);
  return a;
}

inline StudentRecord make_student(std::uint64_t i) {
  const ApplicantRecord a = make_applicant(i);
  return StudentRecord{a.number, a.full_name, a.sheet_number,
                       add16(add16(a.marks.mark1, a.marks.mark2), a.marks.mark3)};
}

// Writes records 0..count-1 as a data file at `path`; false when the file cannot be written.
template <class Make>
bool write_data_file(const std::string& path, std::uint64_t count, Make make) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  std::string buffer;
  bool ok = true;
  for (std::uint64_t i = 0; i < count && ok; ++i) {
    append_record_line(buffer, make(i));
    buffer += "\r\n";
    if (buffer.size() >= (1u << 16)) {
      ok = std::fwrite(buffer.data(), 1, buffer.size(), out) == buffer.size();
      buffer.clear();
    }
  }
  if (ok && !buffer.empty())
    ok = std::fwrite(buffer.data(), 1, buffer.size(), out) == buffer.size();
  return std::fclose(out) == 0 && ok;
}

inline bool write_applicant_file(const std::string& path, std::uint64_t count) {
  return write_data_file(path, count, make_applicant);
}

inline bool write_student_file(const std::string& path, std::uint64_t count) {
  return write_data_file(path, count, make_student);
}

}  // namespace applicants::bench
