#include "maintenance/enter_applicants.hpp"

#include <optional>

#include "console/message_windows.hpp"
#include "maintenance/prompt.hpp"
#include "maintenance/shared_outcome.hpp"
#include "text/cp866.hpp"

namespace applicants {
namespace {

using namespace applicants::literals;

// The prompts of the form, one per field in the order of the fields.
constexpr FieldPrompt kPrompts[] = {
    {"number", "  Введите порядковый номер абитурьента   : "_cp866},
    {"surname", "  Введите фамилию                        : "_cp866},
    {"first_name", "  Введите имя                            : "_cp866},
    {"patronymic", "  Введите отчество                       : "_cp866},
    {"sex", "  Введите пол                            : "_cp866},
    {"sheet_number", "  Введите номер экзаменационного листа   : "_cp866},
    {"mark1", "          За первый                   : "_cp866,
     "  Введите оценки за экзамены  -"_cp866},
    {"mark2", "          За второй                   : "_cp866},
    {"mark3", "          За третий                   : "_cp866},
};
static_assert(names_fields<ApplicantRecord>(kPrompts));

// The answers of one applicant, or nullopt at the first read that fails. Nothing is kept of a
// dropped applicant.
std::optional<ApplicantRecord> read_applicant(Console& console) {
  ApplicantRecord r;
  console.new_line();
  // Each answer accepted ends its line before the next prompt; a heading is followed by an
  // empty line.
  const bool read = all_fields<ApplicantRecord>([&](auto i) {
    const FieldPrompt& p = kPrompts[i];
    if (!p.heading.empty()) {
      console.write_text(p.heading);
      console.new_line();
      console.new_line();
    }
    if (!prompt_into(console, p.prompt, field<i>(r))) return false;
    console.new_line();
    return true;
  });
  if (!read) return std::nullopt;
  return r;
}

}  // namespace

void enter_applicants(Console& console, ApplicantList& list) {
  console.open_window({9, colours::kMaintenance, "Ввод новых данных"_cp866, kFullScreen});
  for (;;) {
    const auto applicant = read_applicant(console);
    // A dropped applicant leaves the window as it is: the next one is typed below it.
    if (!applicant) continue;
    // Stored before the question, so the answer that ends the form keeps it.
    show_outcome(console, list, list.append(*applicant));
    if (ask_continue(console) == ContinueAnswer::kStop) break;
  }
  // With a store every applicant is committed already.
  if (!list.has_store()) warn_unsaved(console);
  console.remove_window();
}

}  // namespace applicants
