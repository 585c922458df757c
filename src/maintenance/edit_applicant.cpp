#include "maintenance/edit_applicant.hpp"

#include <array>

#include "console/message_windows.hpp"
#include "maintenance/choose_applicant.hpp"
#include "maintenance/prompt.hpp"
#include "maintenance/shared_outcome.hpp"
#include "terminal/cp866.hpp"

namespace applicants {
namespace {

using namespace applicants::literals;

// The eight answers in the order they are asked.
struct Answers {
  std::string surname, first_name, patronymic, sex, sheet_number, mark1, mark2, mark3;
};

void show_current(Console& console, const ApplicantRecord& r) {
  console.clear_window();
  console.new_line();
  console.write_text("  Порядковый номер абитурьента : "_cp866);
  console.write_int(r.number);
  console.new_line();
  console.write_text("  Фамилия                      : "_cp866);
  console.write_text(r.full_name.surname);
  console.new_line();
  console.write_text("  Имя                          : "_cp866);
  console.write_text(r.full_name.first_name);
  console.new_line();
  console.write_text("  Отчество                     : "_cp866);
  console.write_text(r.full_name.patronymic);
  console.new_line();
  console.write_text("  Пол                          : "_cp866);
  console.write_text(r.sex);
  console.new_line();
  console.write_text("  Номер экзаменационного листа : "_cp866);
  console.write_int(r.sheet_number);
  console.new_line();
  console.new_line();
  console.write_text("  Оценки за экзамены  -          "_cp866);
  console.new_line();
  console.new_line();
  console.write_text("  За первый:  "_cp866);
  console.write_int(r.marks.mark1);
  console.write_text("   ");
  console.write_text("  За второй:  "_cp866);
  console.write_int(r.marks.mark2);
  console.write_text("   ");
  console.write_text("  За третий:  "_cp866);
  console.write_int(r.marks.mark3);
  console.new_line();
  console.new_line();
  console.new_line();
}

// Each prompt is followed at once by its read; the editor's own line break after an accepted
// answer is what puts the next prompt on a line of its own. nullopt at the first Esc.
std::optional<Answers> read_answers(Console& console) {
  Answers a;
  const auto ask = [&](std::string_view prompt, std::string& answer) {
    return prompt_into(console, prompt, answer);
  };
  if (!ask("  Введите фамилию                     : "_cp866, a.surname)) return std::nullopt;
  if (!ask("  Введите имя                         : "_cp866, a.first_name)) return std::nullopt;
  if (!ask("  Введите отчество                    : "_cp866, a.patronymic)) return std::nullopt;
  if (!ask("  Введите пол                         : "_cp866, a.sex)) return std::nullopt;
  if (!ask("  Введите номер экзаменационного листа: "_cp866, a.sheet_number)) {
    return std::nullopt;
  }
  console.write_text("  Введите оценки за экзамены  -         "_cp866);
  console.new_line();
  if (!ask("  За первый                           : "_cp866, a.mark1)) return std::nullopt;
  if (!ask("  За второй                           : "_cp866, a.mark2)) return std::nullopt;
  if (!ask("  За третий                           : "_cp866, a.mark3)) return std::nullopt;
  console.new_line();
  return a;
}

// The edited record, or nullopt when a numeric answer is not an integer. The number is never
// edited.
std::optional<ApplicantRecord> combine(const Answers& a, const ApplicantRecord& old) {
  ApplicantRecord r;
  r.number = old.number;
  r.full_name.surname = keep_text(a.surname, old.full_name.surname);
  r.full_name.first_name = keep_text(a.first_name, old.full_name.first_name);
  r.full_name.patronymic = keep_text(a.patronymic, old.full_name.patronymic);
  r.sex = keep_text(a.sex, old.sex);
  const auto sheet = keep_number(a.sheet_number, old.sheet_number);
  if (!sheet) return std::nullopt;
  const auto mark1 = keep_number(a.mark1, old.marks.mark1);
  if (!mark1) return std::nullopt;
  const auto mark2 = keep_number(a.mark2, old.marks.mark2);
  if (!mark2) return std::nullopt;
  const auto mark3 = keep_number(a.mark3, old.marks.mark3);
  if (!mark3) return std::nullopt;
  r.sheet_number = *sheet;
  r.marks = {*mark1, *mark2, *mark3};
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

void edit_applicant(Console& console, ApplicantBase& applicants) {
  ApplicantList list(applicants);
  edit_applicant(console, list);
}

void edit_applicant(Console& console, ApplicantList& list) {
  console.open_window({4, colours::kForm, "Изменение данных"_cp866, kFullScreen});
  if (run_edit(console, list) && !list.has_store()) warn_unsaved(console);
  console.remove_window();
}

}  // namespace applicants
