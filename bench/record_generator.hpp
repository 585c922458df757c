#pragma once
// Made-up applicants and students of realistic shape, the same for the same index on every
// run, and data files of them written straight from the record lines (no base in memory),
// for the generator tool and the data-file benchmarks.

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "base/record_format.hpp"
#include "base/records.hpp"
#include "base/students.hpp"
#include "text/cp866.hpp"

namespace applicants::bench {

// A mixing of `i` (splitmix64), so neighbouring records differ in every field.
inline std::uint64_t mix(std::uint64_t i) {
  std::uint64_t z = i + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The made-up values of the texts that have no usual values of their own, by field name.
inline std::span<const std::string_view> made_up_texts(std::string_view field) {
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
  if (field == "surname") return kSurnames;
  if (field == "first_name") return kFirst;
  return kPatronymic;
}

// Applicant `i`, field by field from the applicant's field list: the number is i; each text
// takes the next 8 bits of mix(i) from bit 0 (one of its first two usual values, or a made-up
// text); each other integer takes bits from bit 32: a plain one 8 (a sheet number from 1000
// up), an exam mark 4 (a mark of its usual range).
inline ApplicantRecord make_applicant(std::uint64_t i) {
  const std::uint64_t r = mix(i);
  ApplicantRecord a;
  int text_bit = 0;
  int int_bit = 32;
  for_each_field<ApplicantRecord>([&](auto f) {
    constexpr auto& kSpec = kField<ApplicantRecord, f>;
    auto& value = field<f>(a);
    if constexpr (kSpec.type == FieldType::kText) {
      const std::uint64_t bits = r >> text_bit;
      text_bit += 8;
      if constexpr (kSpec.usually.few_texts()) {
        value = kSpec.usually.texts[bits & 1];
      } else {
        const auto texts = made_up_texts(kSpec.name);
        value = texts[bits % texts.size()];
      }
    } else if constexpr (f == 0) {
      value = static_cast<std::int16_t>(i % 32768);
    } else if constexpr (kSpec.role == FieldRole::kExamMark) {
      const int span = kSpec.usually.high - kSpec.usually.low + 1;
      value = static_cast<std::int16_t>(
          kSpec.usually.low + static_cast<int>((r >> int_bit) % static_cast<std::uint64_t>(span)));
      int_bit += 4;
    } else {
      value = static_cast<std::int16_t>(1000 + (r >> int_bit) % 30000);
      int_bit += 8;
    }
  });
  return a;
}

// The student the build makes of applicant `i`.
inline StudentRecord make_student(std::uint64_t i) {
  const ApplicantRecord a = make_applicant(i);
  StudentRecord s;
  copy_to(student_of(view_of(a)), s);
  return s;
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
