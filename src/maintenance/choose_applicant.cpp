#include "maintenance/choose_applicant.hpp"

#include "terminal/cp866.hpp"

namespace abit {
namespace {

using namespace abit::literals;

constexpr int kDialogueRow = 10;

std::optional<std::int16_t> choose_by_number(Console& console, const ApplicantBase& applicants) {
  console.new_line();
  console.write_text("                      Введите номер абитурьента: "_cp866);
  console.new_line();
  console.write_text("                      >"_cp866);
  const auto number = console.read_int();
  if (!number) return std::nullopt;
  if (find_applicant_by_number(applicants, *number).empty()) return std::nullopt;
  return number;
}

std::optional<std::int16_t> choose_by_surname(Console& console,
                                              const ApplicantBase& applicants) {
  console.new_line();
  console.write_text("                      Введите фамилию абитурьента: "_cp866);
  console.new_line();
  console.write_text("                      >"_cp866);
  const auto surname = console.read_text();
  if (!surname) return std::nullopt;
  const auto found = find_applicant_by_surname(applicants, *surname);
  if (found.empty()) return std::nullopt;
  return found.front().number;
}

}  // namespace

std::optional<std::int16_t> choose_applicant(Console& console, const ApplicantBase& applicants) {
  console.new_line();
  console.set_cursor(kDialogueRow, 0);
  console.write_text("                      1 - известен номер абитурьента"_cp866);
  console.new_line();
  console.write_text("                      2 - известна  фамилия"_cp866);
  console.new_line();
  console.write_text("                      =>"_cp866);
  const auto choice = console.read_int();
  if (!choice) return std::nullopt;
  switch (*choice) {
    case 1:
      return choose_by_number(console, applicants);
    case 2:
      return choose_by_surname(console, applicants);
    default:
      return std::nullopt;
  }
}

}  // namespace abit
