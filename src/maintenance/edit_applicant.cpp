#include "maintenance/edit_applicant.hpp"

#include <array>

#include "console/message_windows.hpp"
#include "maintenance/choose_applicant.hpp"
#include "maintenance/prompt.hpp"
#include "maintenance/shared_outcome.hpp"
#include "text/cp866.hpp"

namespace applicants {
namespace {

using namespace applicants::literals;

// How the form shows a field's current value: a heading on a line of its own before it
// (none when empty), after an empty line and followed by one; the label before the value;
// and after the value, `after` and then `lines` line ends.
struct ShownField {
  std::string_view field;
  std::string_view label;
  std::string_view heading = {};
  std::string_view after = {};
  std::size_t lines = 1;
};

// The current values, one per field in the order of the fields.
constexpr ShownField kShown[] = {
    {"number", "  Порядковый номер абитурьента : "_cp866},
    {"surname", "  Фамилия                      : "_cp866},
    {"first_name", "  Имя                          : "_cp866},
    {"patronymic", "  Отчество                     : "_cp866},
    {"sex", "  Пол                          : "_cp866},
    {"sheet_number", "  Номер экзаменационного листа : "_cp866},
    {"mark1", "  За первый:  "_cp866, "  Оценки за экзамены  -          "_cp866, "   ", 0},
    {"mark2", "  За второй:  "_cp866, {}, "   ", 0},
    {"mark3", "  За третий:  "_cp866, {}, {}, 3},
};
static_assert(names_fields<ApplicantRecord>(kShown));

// The prompts, one per field but the number, which is never edited.
constexpr FieldPrompt kPrompts[] = {
    {"surname", "  Введите фамилию                     : "_cp866},
    {"first_name", "  Введите имя                         : "_cp866},
    {"patronymic", "  Введите отчество                    : "_cp866},
    {"sex", "  Введите пол                         : "_cp866},
    {"sheet_number", "  Введите номер экзаменационного листа: "_cp866},
    {"mark1", "  За первый                           : "_cp866,
     "  Введите оценки за экзамены  -         "_cp866},
    {"mark2", "  За второй                           : "_cp866},
    {"mark3", "  За третий                           : "_cp866},
};
static_assert(names_fields<ApplicantRecord>(kPrompts, 1));

// The answers in the order they are asked: answer i is that of field i + 1.
using Answers = std::array<std::string, std::size(kPrompts)>;

void show_current(Console& console, const ApplicantRecord& r) {
  console.clear_window();
  console.new_line();
  for_each_field<ApplicantRecord>([&](auto i) {
    const ShownField& s = kShown[i];
    if (!s.heading.empty()) {
      console.new_line();
      console.write_text(s.heading);
      console.new_lines(2);
    }
    console.write_text(s.label);
    if constexpr (kField<ApplicantRecord, i>.type == FieldType::kText) {
      console.write_text(field<i>(r));
    } else {
      console.write_int(field<i>(r));
    }
    if (!s.after.empty()) console.write_text(s.after);
    console.new_lines(s.lines);
  });
}

// Each prompt is followed at once by its read; the editor's own line break after an accepted
// answer is what puts the next prompt on a line of its own. nullopt at the first Esc.
std::optional<Answers> read_answers(Console& console) {
  Answers a;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const FieldPrompt& p = kPrompts[i];
    if (!p.heading.empty()) {
      console.write_text(p.heading);
      console.new_line();
    }
    if (!prompt_into(console, p.prompt, a[i])) return std::nullopt;
  }
  console.new_line();
  return a;
}

// The edited record, or nullopt when a numeric answer is not an integer. The number is never
// edited.
std::optional<ApplicantRecord> combine(const Answers& a, const ApplicantRecord& old) {
  ApplicantRecord r;
  r.number = old.number;
  const bool combined = all_fields<ApplicantRecord>([&](auto i) {
    if constexpr (i == 0) {
      return true;
    } else if constexpr (kField<ApplicantRecord, i>.type == FieldType::kText) {
      field<i>(r) = keep_text(a[i - 1], field<i>(old));
      return true;
    } else {
      const auto value = keep_number(a[i - 1], field<i>(old));
      if (value) field<i>(r) = *value;
      return value.has_value();
    }
  });
  if (!combined) return std::nullopt;
  return r;
}

// Everything up to the change of the base; false when the edit ends without one.
bool run_edit(Console& console, ApplicantList& list) {
  console.new_line();
  // Applicants may share a number: the dialogue names the first in stored order, even when
  // it was a later namesake that the surname search found.
  const auto chosen = choose_applicant(console, list.base(), [&] { list.catch_up(); });
  if (!chosen) return false;
  const ApplicantRecord& old = chosen->record;
  show_current(console, old);
  const auto answers = read_answers(console);
  if (!answers) return false;
  const auto edited = combine(*answers, old);
  if (!edited) return false;
  // No operation replaces a record in place, so the edited applicant moves to the end. The
  // base has not changed since the dialogue, so its place still holds; a store may hold
  // another version of the record by now, which the list tells.
  return show_outcome(console, list, list.replace(chosen->place, *edited));
}

}  // namespace

std::string keep_text(std::string_view answer, std::string_view old_text) {
  return std::string(answer.empty() ? old_text : answer);
}

std::optional<std::int16_t> keep_number(std::string_view answer, std::int16_t old_value) {
  if (answer.empty()) return old_value;
  return convert_int(answer);
}

void edit_applicant(Console& console, ApplicantList& list) {
  console.open_window({4, colours::kMaintenance, "Изменение данных"_cp866, kFullScreen});
  if (run_edit(console, list) && !list.has_store()) warn_unsaved(console);
  console.remove_window();
}

}  // namespace applicants
