#include "maintenance/choose_applicant.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "maintenance/prompt.hpp"
#include "terminal/cp866.hpp"

namespace applicants {
namespace {

using namespace applicants::literals;

constexpr int kDialogueRow = 10;

// The question on a line of its own, then the answer read after ">" on the next.
template <class Answer>
std::optional<Answer> ask(Console& console, std::string_view question) {
  console.new_line();
  console.write_text(question);
  console.new_line();
  Answer answer{};
  if (!prompt_into(console, "                      >"_cp866, answer)) return std::nullopt;
  return answer;
}

std::optional<FoundApplicant> choose_by_number(Console& console, const ApplicantBase& applicants,
                                               const std::function<void()>& before_search) {
  const auto number =
      ask<std::int16_t>(console, "                      Введите номер абитурьента: "_cp866);
  if (!number) return std::nullopt;
  if (before_search) before_search();
  return find_applicant_by_number(applicants, *number);
}

std::optional<FoundApplicant> choose_by_surname(Console& console, const ApplicantBase& applicants,
                                                const std::function<void()>& before_search) {
  const auto surname =
      ask<std::string>(console, "                      Введите фамилию абитурьента: "_cp866);
  if (!surname) return std::nullopt;
  if (before_search) before_search();
  // A surname only leads to a number: the first namesake's, whose first holder is named.
  return find_applicant_numbered_as_surname(applicants, *surname);
}

}  // namespace

std::optional<FoundApplicant> choose_applicant(Console& console, const ApplicantBase& applicants) {
  return choose_applicant(console, applicants, {});
}

std::optional<FoundApplicant> choose_applicant(Console& console, const ApplicantBase& applicants,
                                               const std::function<void()>& before_search) {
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
    case 1: return choose_by_number(console, applicants, before_search);
    case 2: return choose_by_surname(console, applicants, before_search);
    default: return std::nullopt;
  }
}

}  // namespace applicants
