#include "maintenance/choose_applicant.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/menu.hpp"
#include "maintenance/prompt.hpp"
#include "text/cp866.hpp"

namespace applicants {
namespace {

using namespace applicants::literals;

// The question on a line of its own, then the answer read after ">" on the next.
template <class Answer>
std::optional<Answer> ask(Console& console, std::string_view question) {
  console.new_line();
  console.write_text(question);
  console.new_line();
  Answer answer{};
  // The type of `answer` picks the read: std::int16_t goes to read_int, std::string to read_text.
  if (!prompt_into(console, "                      >"_cp866, answer)) return std::nullopt;
  return answer;
}

std::optional<FoundApplicant> choose_by_number(Console& console, const ApplicantBase& applicants,
                                               const std::function<void()>& before_search) {
  const auto number =
      ask<std::int16_t>(console, "                      Введите номер абитурьента: "_cp866);
  if (!number) return std::nullopt;
  // The hook may change the base, so it has to run before the search: a place found earlier could
  // be out of date. An empty std::function is skipped, since calling it would throw.
  if (before_search) before_search();
  return find_applicant_by_number(applicants, *number);
}

std::optional<FoundApplicant> choose_by_surname(Console& console, const ApplicantBase& applicants,
                                                const std::function<void()>& before_search) {
  const auto surname =
      ask<std::string>(console, "                      Введите фамилию абитурьента: "_cp866);
  // Tests whether the read succeeded, not whether there is text: an empty surname goes on to the
  // search.
  if (!surname) return std::nullopt;
  if (before_search) before_search();
  // A surname only leads to a number: the first namesake's, whose first holder is named.
  return find_applicant_numbered_as_surname(applicants, *surname);
}

using Choice = std::optional<FoundApplicant> (*)(Console&, const ApplicantBase&,
                                                 const std::function<void()>&);

// The order of the rows sets the typed numbers: counting from 1, the number is choice 1 and the
// surname choice 2.
constexpr MenuItem<Choice> kWays[] = {
    {"известен номер абитурьента"_cp866, choose_by_number},
    {"известна  фамилия"_cp866, choose_by_surname},
};

// Asked once, below what the window shows from interior row 10 on.
constexpr MenuLayout kWaysLayout{.indent = 22, .first_number = 1, .blank_lines = 1, .row = 10};

}  // namespace

std::optional<FoundApplicant> choose_applicant(Console& console, const ApplicantBase& applicants,
                                               const std::function<void()>& before_search) {
  const MenuItem<Choice>* way = ask_menu_once<Choice>(console, kWaysLayout, kWays);
  if (!way) return std::nullopt;
  return way->action(console, applicants, before_search);
}

}  // namespace applicants
