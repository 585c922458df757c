#include "cli/xlsx_export.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/messages.hpp"
#include "cli/printable_text.hpp"
#include "cli/status_words.hpp"
#include "text/cp866.hpp"

namespace {

// The first failure of a read, write or seek of the library's temporary files since the
// workbook began; 0 for none. The library writes them with stdio and never looks.
std::atomic<int> temp_file_error{0};

void note_temp_failure(int error) {
  int none = 0;
  temp_file_error.compare_exchange_strong(none, error != 0 ? error : EIO);
}

// The cookie is the descriptor itself: nothing to free should the library never close
// a file (it leaves some open when a workbook fails).
void* cookie_of(int fd) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)); }
int descriptor(void* cookie) { return static_cast<int>(reinterpret_cast<std::intptr_t>(cookie)); }

ssize_t temp_read(void* cookie, char* buffer, std::size_t size) {
  const int fd = descriptor(cookie);
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    note_temp_failure(errno);
    return -1;
  }
}

ssize_t temp_write(void* cookie, const char* data, std::size_t size) {
  const int fd = descriptor(cookie);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      note_temp_failure(n == 0 ? ENOSPC : errno);
      return -1;
    }
  }
  return static_cast<ssize_t>(size);
}

int temp_seek(void* cookie, off64_t* position, int whence) {
  const off64_t at = ::lseek64(descriptor(cookie), *position, whence);
  if (at < 0) {
    note_temp_failure(errno);
    return -1;
  }
  *position = at;
  return 0;
}

int temp_close(void* cookie) { return ::close(descriptor(cookie)); }

// A file in `dir` that no other program can open by a name: O_TMPFILE, or, on a file
// system without it, a new name removed at once.
int unnamed_file(const char* dir) {
  const int fd = ::open(dir, O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string name = std::string(dir) + "/part-XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

}  // namespace

// libxlsxwriter makes every temporary file through this function and asks that a program
// with needs of its own define it: here each is unnamed, and its failures are noted.
extern "C" FILE* lxw_tmpfile(char* tmpdir) {
  const char* env = std::getenv("TMPDIR");
  const char* dir = tmpdir != nullptr ? tmpdir : env != nullptr && *env != '\0' ? env : "/tmp";
  const int fd = unnamed_file(dir);
  if (fd < 0) {
    note_temp_failure(errno);
    return nullptr;
  }
  const cookie_io_functions_t io{temp_read, temp_write, temp_seek, temp_close};
  FILE* file = ::fopencookie(cookie_of(fd), "w+", io);
  if (file == nullptr) {
    note_temp_failure(errno);
    ::close(fd);
  }
  return file;
}

namespace applicants::cli {
namespace {

// Column widths in characters: at least the header's, at most this.
constexpr std::size_t kMaxWidth = 60;

// Counts the bytes that are not continuation bytes, which gives one per character: a Cyrillic
// letter takes two bytes in UTF-8 but counts once.
std::size_t characters(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

bool hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Spreadsheets read "_xHHHH_" in a cell as the character U+HHHH. A text that holds the
// pattern itself keeps it by having its underscore written so: "_x005F_".
std::string with_escapes_kept(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest = text.substr(i);
    if (rest.size() >= 7 && rest[0] == '_' && rest[1] == 'x' &&
        std::all_of(rest.begin() + 2, rest.begin() + 6, hex_digit) && rest[6] == '_') {
      out += "_x005F";
    }
    out += text[i];
  }
  return out;
}

std::string lxw_error_text(lxw_error error) { return lxw_strerror(error); }

// A header row is read and printed by people, so it is in their language; the CSV keeps the
// column names as its stable interface. The English words are the names themselves: the
// fields' names, which xgettext finds in the field list (po/messages.sh), and the count of
// the totals sheet.
constexpr const char* kStudentsColumn = N_("students");

std::string header_word(std::string_view column) { return _(std::string(column).c_str()); }

// One sheet being filled row by row (the workbook keeps only the current row in memory).
// The first refusal of the library is kept, and nothing more is written after it.
class SheetWriter {
 public:
  SheetWriter(lxw_worksheet* sheet, std::span<const std::string_view> header, lxw_format* bold)
      : sheet_(sheet), widths_(header.size()) {
    if (sheet_ == nullptr) {
      error_ = LXW_ERROR_MEMORY_MALLOC_FAILED;
      return;
    }
    for (std::size_t c = 0; c < header.size(); ++c) {
      const std::string name = header_word(header[c]);
      check(worksheet_write_string(sheet_, 0, static_cast<lxw_col_t>(c), name.c_str(), bold));
      widths_[c] = characters(name);
    }
  }
  void number(std::int16_t value) {
    check(worksheet_write_number(sheet_, row_, col_, value, nullptr));
    widen(std::to_string(value).size());
  }
  void count(std::size_t value) {
    check(worksheet_write_number(sheet_, row_, col_, static_cast<double>(value), nullptr));
    widen(std::to_string(value).size());
  }
  void text(std::string_view cp866_text) {
    const std::string utf8 = cp866::text_to_utf8(cp866_text);
    if (!utf8.empty()) {
      const std::string kept = with_escapes_kept(utf8);
      check(worksheet_write_string(sheet_, row_, col_, kept.c_str(), nullptr));
    }
    widen(characters(utf8));
  }
  void end_row() {
    ++row_;
    col_ = 0;
  }
  // The frozen header, its filter, the widths and the page setup, once every row is written.
  void finish() {
    if (sheet_ == nullptr) return;
    worksheet_freeze_panes(sheet_, 1, 0);
    const auto last_col = static_cast<lxw_col_t>(widths_.size() - 1);
    check(worksheet_autofilter(sheet_, 0, 0, row_ - 1, last_col));
    for (std::size_t c = 0; c < widths_.size(); ++c) {
      const double width = static_cast<double>(std::min(widths_[c], kMaxWidth) + 2);
      check(worksheet_set_column(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                 width, nullptr));
    }
    worksheet_fit_to_pages(sheet_, 1, 0);
    check(worksheet_repeat_rows(sheet_, 0, 0));
  }
  lxw_worksheet* sheet() const { return sheet_; }
  lxw_error error() const { return error_; }
  void check(lxw_error e) {
    if (error_ == LXW_NO_ERROR) error_ = e;
  }

 private:
  // Indexes widths_ by the current column without a check, so a row must not have more cells than
  // the header has names.
  void widen(std::size_t width) {
    widths_[col_] = std::max(widths_[col_], width);
    ++col_;
  }

  lxw_worksheet* sheet_;
  std::vector<std::size_t> widths_;
  lxw_row_t row_ = 1;
  lxw_col_t col_ = 0;
  lxw_error error_ = LXW_NO_ERROR;
};

template <class Record>
void put(SheetWriter& w, const Record& r) {
  // The field type is tested at compile time, so the text branch is not instantiated for a numeric
  // field, nor the numeric one for a text.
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
    return w.error() == LXW_NO_ERROR;
  });
  w.finish();
}

constexpr char kTotalsSheet[] = "Суммы баллов";

// A step for an axis of counts up to `most`: a whole number of the form 1, 2 or 5 times a
// power of ten that makes at most ten steps, so the axis never counts in fractions.
double count_step(std::size_t most) {
  std::size_t step = 1;
  for (;;) {
    for (const std::size_t m : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
      if (step * m * 10 >= most) return static_cast<double>(step * m);
    }
    step *= 10;
  }
}

// The students for each total from the lowest to the highest (none where no student has
// it), and a column chart of them.
lxw_error add_totals(lxw_workbook* book, const StudentBase& students, lxw_format* bold) {
  std::int16_t lowest = INT16_MAX;
  std::int16_t highest = INT16_MIN;
  base_for_each(students, [&](const StudentRecord& r) {
    lowest = std::min(lowest, r.total);
    highest = std::max(highest, r.total);
    return true;
  });
  std::vector<std::size_t> count;
  if (lowest <= highest) count.resize(static_cast<std::size_t>(highest - lowest) + 1);
  base_for_each(students, [&](const StudentRecord& r) {
    ++count[static_cast<std::size_t>(r.total - lowest)];
    return true;
  });
  static constexpr std::string_view kHeader[] = {kTotalField.name, kStudentsColumn};
  SheetWriter w(workbook_add_worksheet(book, kTotalsSheet), kHeader, bold);
  for (std::size_t i = 0; i < count.size(); ++i) {
    w.number(static_cast<std::int16_t>(lowest + static_cast<int>(i)));
    w.count(count[i]);
    w.end_row();
  }
  w.finish();
  if (w.error() != LXW_NO_ERROR || count.empty()) return w.error();
  lxw_chart* chart = workbook_add_chart(book, LXW_CHART_COLUMN);
  if (chart == nullptr) return LXW_ERROR_MEMORY_MALLOC_FAILED;
  const std::string last = std::to_string(count.size() + 1);
  const std::string sheet_ref = std::string("='") + kTotalsSheet + "'!";
  const std::string categories = sheet_ref + "$A$2:$A$" + last;
  const std::string values = sheet_ref + "$B$2:$B$" + last;
  lxw_chart_series* series = chart_add_series(chart, categories.c_str(), values.c_str());
  if (series == nullptr) return LXW_ERROR_MEMORY_MALLOC_FAILED;
  chart_series_set_name(series, "Студенты");
  chart_title_set_name(chart, "Число студентов по сумме баллов");
  chart_axis_set_name(chart->x_axis, "Сумма баллов");
  chart_axis_set_name(chart->y_axis, "Студенты");
  chart_axis_set_min(chart->y_axis, 0);
  chart_axis_set_major_unit(chart->y_axis,
                            count_step(*std::max_element(count.begin(), count.end())));
  chart_axis_set_num_format(chart->y_axis, "0");
  chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
  return worksheet_insert_chart(w.sheet(), 1, 3, chart);
}

template <class Record>
std::optional<TooLongText> too_long_in(const Base<Record>& base) {
  std::optional<TooLongText> found;
  std::size_t index = 0;
  base_for_each(base, [&](const Record& r) {
    for_each_field<Record>([&](auto i) {
      if constexpr (kField<Record, i>.type == FieldType::kText) {
        if (found) return;
        // What the cell is given: the text with its escapes kept, a character a byte.
        const std::string_view text = field<i>(r);
        if (text.size() <= kMaxCellText / 7) return;
        const std::size_t length = characters(with_escapes_kept(cp866::text_to_utf8(text)));
        if (length > kMaxCellText) found = TooLongText{index, kField<Record, i>.name, length};
      }
    });
    ++index;
    return !found;
  });
  return found;
}

}  // namespace

WorkbookTempDir::WorkbookTempDir() {
  const char* env = std::getenv("TMPDIR");
  parent_ = env != nullptr && *env != '\0' ? env : "/tmp";
  std::string name = parent_ + "/applicants-XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) {
    error_ = errno;
    return;
  }
  path_ = std::move(name);
}

WorkbookTempDir::~WorkbookTempDir() {
  if (path_.empty()) return;
  if (DIR* dir = ::opendir(path_.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
  }
  ::rmdir(path_.c_str());
}

std::optional<TooLongText> find_too_long_text(const Bases& bases, DataKind kind) {
  if (kind == DataKind::kApplicants) return too_long_in(bases.applicants);
  return too_long_in(bases.students);
}

std::optional<std::string> write_workbook(const std::string& path, const Bases& bases,
                                          DataKind kind, const std::string& temp_dir) {
  temp_file_error = 0;
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;  // a million rows must not take a gigabyte
  std::string tmpdir = temp_dir;
  options.tmpdir = tmpdir.data();
  lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
  if (book == nullptr) {
    const int e = temp_file_error.load();
    if (e == 0) return std::string(_("cannot start the workbook"));
    return worded(_("cannot start the workbook: {0}"), {os_reason(e)});
  }
  lxw_error error = LXW_NO_ERROR;
  lxw_format* bold = workbook_add_format(book);
  if (bold == nullptr) {
    error = LXW_ERROR_MEMORY_MALLOC_FAILED;
  } else {
    format_set_bold(bold);
    const auto columns = csv_columns(kind);
    if (kind == DataKind::kApplicants) {
      SheetWriter w(workbook_add_worksheet(book, "Абитуриенты"), columns, bold);
      fill(w, bases.applicants);
      error = w.error();
    } else {
      SheetWriter w(workbook_add_worksheet(book, "Студенты"), columns, bold);
      fill(w, bases.students);
      error = w.error();
      if (error == LXW_NO_ERROR) error = add_totals(book, bases.students, bold);
    }
  }
  // The workbook is closed whatever went before, so that its memory and files are let go.
  const lxw_error closed = workbook_close(book);
  if (error == LXW_NO_ERROR) error = closed;
  if (const int e = temp_file_error.load()) {
    return worded(_("a temporary file in {0} failed: {1}"), {printable(temp_dir), os_reason(e)});
  }
  if (error != LXW_NO_ERROR) return lxw_error_text(error);
  return std::nullopt;
}

}  // namespace applicants::cli
