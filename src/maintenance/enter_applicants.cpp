#include "maintenance/enter_applicants.hpp"

#include <optional>

#include "console/message_windows.hpp"
#include "maintenance/prompt.hpp"
#include "maintenance/shared_outcome.hpp"
#include "terminal/cp866.hpp"

namespace applicants {
namespace {

using namespace applicants::literals;

// The nine answers of one applicant, or nullopt at the first read that fails. Nothing is kept
// of a dropped applicant.
std::optional<ApplicantRecord> read_applicant(Console& console) {
  ApplicantRecord r;
  // Each answer accepted ends its line before the next prompt.
  const auto ask = [&](std::string_view prompt, auto& field) {
    if (!prompt_into(console, prompt, field)) return false;
    console.new_line();
    return true;
  };

  console.new_line();
  if (!ask("  Введите порядковый номер абитурьента   : "_cp866, r.number)) return std::nullopt;
  if (!ask("  Введите фамилию                        : "_cp866, r.full_name.surname)) {
    return std::nullopt;
  }
  if (!ask("  Введите имя                            : "_cp866, r.full_name.first_name)) {
    return std::nullopt;
  }
  if (!ask("  Введите отчество                       : "_cp866, r.full_name.patronymic)) {
    return std::nullopt;
  }
  if (!ask("  Введите пол                            : "_cp866, r.sex)) return std::nullopt;
  if (!ask("  Введите номер экзаменационного листа   : "_cp866, r.sheet_number)) {
    return std::nullopt;
  }
  console.write_text("  Введите оценки за экзамены  -"_cp866);
  console.new_line();
  console.new_line();
  if (!ask("          За первый                   : "_cp866, r.marks.mark1)) return std::nullopt;
  if (!ask("          За второй                   : "_cp866, r.marks.mark2)) return std::nullopt;
  if (!ask("          За третий                   : "_cp866, r.marks.mark3)) return std::nullopt;
  return r;
}

}  // namespace

void enter_applicants(Console& console, ApplicantBase& applicants) {
  ApplicantList list(applicants);
  enter_applicants(console, list);
}

void enter_applicants(Console& console, ApplicantList& list) {
  console.open_window({9, colours::kForm, "Ввод новых данных"_cp866, kFullScreen});
  for (;;) {
    const auto applicant = read_applicant(console);
    // A dropped applicant leaves the window as it is: the next one is typed below it.
    if (!applicant) continue;
    // Stored before the question, so the answer that ends the form keeps it.
    show_outcome(console, list, list.append(*applicant));
    if (ask_continue(console)) break;
  }
  // With a store every applicant is committed already.
  if (!list.has_store()) warn_unsaved(console);
  console.remove_window();
}

}  // namespace applicants
