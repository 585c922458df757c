#include "cli/xlsx_export.hpp"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "base/messages.hpp"
#include "terminal/cp866.hpp"

namespace applicants::cli {
namespace {

// Column widths in characters: at least the header's, at most this.
constexpr std::size_t kMaxWidth = 60;

std::size_t characters(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// One sheet being filled row by row (the workbook keeps only the current row in memory).
class SheetWriter {
 public:
  SheetWriter(lxw_worksheet* sheet, std::span<const std::string_view> header, lxw_format* bold)
      : sheet_(sheet), widths_(header.size()) {
    for (std::size_t c = 0; c < header.size(); ++c) {
      const std::string name(header[c]);
      worksheet_write_string(sheet_, 0, static_cast<lxw_col_t>(c), name.c_str(), bold);
      widths_[c] = name.size();
    }
  }
  void number(std::int16_t value) {
    worksheet_write_number(sheet_, row_, col_, value, nullptr);
    widen(std::to_string(value).size());
  }
  void count(std::size_t value) {
    worksheet_write_number(sheet_, row_, col_, static_cast<double>(value), nullptr);
    widen(std::to_string(value).size());
  }
  void text(std::string_view cp866_text) {
    const std::string utf8 = cp866::text_to_utf8(cp866_text);
    if (!utf8.empty()) worksheet_write_string(sheet_, row_, col_, utf8.c_str(), nullptr);
    widen(characters(utf8));
  }
  void end_row() {
    ++row_;
    col_ = 0;
  }
  // The frozen header, its filter and the widths, once every row is written.
  void finish() {
    worksheet_freeze_panes(sheet_, 1, 0);
    const auto last_col = static_cast<lxw_col_t>(widths_.size() - 1);
    worksheet_autofilter(sheet_, 0, 0, row_ - 1, last_col);
    for (std::size_t c = 0; c < widths_.size(); ++c) {
      const double width = static_cast<double>(std::min(widths_[c], kMaxWidth) + 2);
      worksheet_set_column(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width,
                           nullptr);
    }
  }

 private:
  void widen(std::size_t width) {
    widths_[col_] = std::max(widths_[col_], width);
    ++col_;
  }

  lxw_worksheet* sheet_;
  std::vector<std::size_t> widths_;
  lxw_row_t row_ = 1;
  lxw_col_t col_ = 0;
};

template <class Record>
void put(SheetWriter& w, const Record& r) {
  for_each_field<Record>([&](auto i) {
    if constexpr (kField<Record, i>.type == FieldType::kText) {
      w.text(field<i>(r));
    } else {
      w.number(field<i>(r));
    }
  });
}

template <class Record>
void fill(SheetWriter& w, const Base<Record>& base) {
  base_for_each(base, [&](const Record& r) {
    put(w, r);
    w.end_row();
    return true;
  });
  w.finish();
}

constexpr char kTotalsSheet[] = "Суммы баллов";

// The students for each total, in order of totals, and a column chart of them.
void add_totals(lxw_workbook* book, const StudentBase& students, lxw_format* bold) {
  std::map<std::int16_t, std::size_t> count;
  base_for_each(students, [&](const StudentRecord& r) {
    ++count[r.total];
    return true;
  });
  lxw_worksheet* sheet = workbook_add_worksheet(book, kTotalsSheet);
  static constexpr std::string_view kHeader[] = {"total", "students"};
  SheetWriter w(sheet, kHeader, bold);
  for (const auto& [total, n] : count) {
    w.number(total);
    w.count(n);
    w.end_row();
  }
  w.finish();
  if (count.empty()) return;
  lxw_chart* chart = workbook_add_chart(book, LXW_CHART_COLUMN);
  const std::string last = std::to_string(count.size() + 1);
  const std::string sheet_ref = std::string("='") + kTotalsSheet + "'!";
  const std::string categories = sheet_ref + "$A$2:$A$" + last;
  const std::string values = sheet_ref + "$B$2:$B$" + last;
  lxw_chart_series* series = chart_add_series(chart, categories.c_str(), values.c_str());
  chart_series_set_name(series, "Студенты");
  chart_title_set_name(chart, "Число студентов по сумме баллов");
  chart_axis_set_name(chart->x_axis, "Сумма баллов");
  chart_axis_set_name(chart->y_axis, "Студенты");
  chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
  worksheet_insert_chart(sheet, 1, 3, chart);
}

}  // namespace

std::optional<std::string> write_workbook(const std::string& path, const Bases& bases,
                                          DataKind kind) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;  // a million rows must not take a gigabyte
  lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
  if (book == nullptr) return std::string(_("cannot start the workbook"));
  lxw_format* bold = workbook_add_format(book);
  format_set_bold(bold);
  const auto columns = csv_columns(kind);
  if (kind == DataKind::kApplicants) {
    SheetWriter w(workbook_add_worksheet(book, "Абитуриенты"), columns, bold);
    fill(w, bases.applicants);
  } else {
    SheetWriter w(workbook_add_worksheet(book, "Студенты"), columns, bold);
    fill(w, bases.students);
    add_totals(book, bases.students, bold);
  }
  const lxw_error error = workbook_close(book);
  if (error != LXW_NO_ERROR) return std::string(lxw_strerror(error));
  return std::nullopt;
}

}  // namespace applicants::cli
