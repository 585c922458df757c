#include "reports/table_row.hpp"

#include <charconv>

namespace abit {

namespace {
constexpr int kRowLimit = kTableInteriorWidth - 1;  // first column a value must not reach

// The bytes the console would not simply store in a cell.
constexpr bool needs_care(char ch) { return ch == '\t' || ch == '\n' || ch == '\r'; }

bool is_plain(std::string_view text) {
  for (const char ch : text) {
    if (needs_care(ch)) return false;
  }
  return true;
}
}  // namespace

bool TableRow::append_cells(int& col, std::string_view text) {
  for (const char ch : text) {
    if (col >= kRowLimit) return false;
    switch (ch) {
      case '\r':
        break;
      case '\t':
        do {
          buffer_ += ' ';
          ++col;
        } while (col % 8 != 0 && col < kRowLimit);
        break;
      case '\n':
        buffer_ += ' ';
        ++col;
        break;
      default:
        buffer_ += ch;
        ++col;
        break;
    }
  }
  return col < kRowLimit;
}

void TableRow::put(int col, std::string_view lead, std::string_view value) {
  console_.set_cursor(row_, col);
  // Nearly every value fits and holds no byte that needs care: hand it over as it is.
  if (lead.size() + value.size() <= static_cast<std::size_t>(kRowLimit - col) &&
      is_plain(lead) && is_plain(value)) {
    console_.write_text(lead);
    console_.write_text(value);
    return;
  }
  buffer_.clear();
  if (append_cells(col, lead)) append_cells(col, value);
  console_.write_text(buffer_);
}

void TableRow::put(int col, std::string_view lead, std::int16_t value) {
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  put(col, lead, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

}  // namespace abit
