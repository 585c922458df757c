/*
 * Turns a file status into text for a reader, in CP866 Russian for the windows and in English for
 * the report. The public functions put the error number or file name and line first, then the most
 * specific reason the status holds. The private helpers supply the pieces they share, the system's
 * reason and the line limit, so both languages give the same facts.
 */
#include "files/status_words.hpp"

#include <cstring>

#include "base/error_numbers.hpp"
#include "base/messages.hpp"
#include "base/record_format.hpp"
#include "text/cp866.hpp"

namespace applicants {
using namespace literals;
namespace {

// The text is copied into a string at once, because a later strerror call may overwrite its
// buffer.
std::string reason_text(int os_error) { return cp866::from_utf8(std::strerror(os_error)); }

std::string_view expected_for_operator(Expected e) {
  switch (e) {
    case Expected::kApplicantName: return "имя абитурьент"_cp866;
    case Expected::kStudentName: return "имя студент"_cp866;
    case Expected::kFullNameName: return "имя фио"_cp866;
    case Expected::kMarksName: return "имя оцен"_cp866;
    case Expected::kOpenParen: return "\"(\" после имени"_cp866;
    case Expected::kComma: return "\",\" после поля"_cp866;
    case Expected::kCloseParen: return "\")\" после поля"_cp866;
    case Expected::kInteger: return "целое число"_cp866;
    case Expected::kText: return "текст в кавычках"_cp866;
    case Expected::kClosingQuote: return "закрывающая кавычка"_cp866;
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new one is not handled.
  return {};
}

std::string max_line() { return std::to_string(kMaxFileLine); }

}  // namespace

std::string screen_error_head(const FileStatus& status) {
  std::string head = std::string("Ошибка "_cp866) + std::to_string(status.error);
  if (status.line > 0) head += std::string(" в строке "_cp866) + std::to_string(status.line);
  return head;
}

std::string screen_reason(const FileStatus& status) {
  // The first reason that applies wins, from the most exact to the most general; report_detail
  // keeps the same order.
  if (status.format) {
    return std::string("Ожидалось: "_cp866) +
           std::string(expected_for_operator(status.format->expected));
  }
  if (status.error == err::kLineTooLong) {
    return std::string("Строка длиннее "_cp866) + max_line() + std::string(" байт"_cp866);
  }
  if (status.not_regular) return std::string("Не является обычным файлом"_cp866);
  if (status.os_error != 0) return reason_text(status.os_error);
  return {};
}

std::string screen_save_failure(const FileStatus& status) {
  std::string detail = std::string("Ошибка "_cp866) + std::to_string(status.error);
  if (status.os_error != 0) detail += ": " + reason_text(status.os_error);
  return detail;
}

std::string report_detail(const FileStatus& status, std::string_view name) {
  std::string d = "file " + std::string(name);
  if (status.line > 0) d += ", line " + std::to_string(status.line);
  if (status.format) {
    // The offset counts from 0 and the column from 1: offset 4 is shown as column 5.
    d += ", column " + std::to_string(status.format->offset + 1) + ": expected " +
         expected_in_english(status.format->expected);
  } else if (status.error == err::kLineTooLong) {
    d += ": longer than " + max_line() + " bytes";
  } else if (status.not_regular) {
    d += ": not a regular file";
  } else if (status.os_error != 0) {
    d += ": " + reason_text(status.os_error);
  }
  return d;
}

}  // namespace applicants
