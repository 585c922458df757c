/*
 * Answers requests for the applicant list and the ranking as HTML, CSV or JSON, and writes the
 * same lists as HTML pages for the static export. Site::respond checks the method and path, reads
 * the parameters into a Query, has select_rows cut a Table out of the Rows, and passes it to
 * csv_of, json_of or list_page. Site::static_site takes the same road with a Query it fills
 * itself, and Links then points at files instead of URLs. Input that is turned down comes back as
 * a Refusal, whose text respond shows on an error page. A Table points into the reading it was
 * made from, so both callers hold that reading until the output is built.
 */
#include "web/site.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

#include "base/records.hpp"
#include "text/csv_field.hpp"
#include "web/html.hpp"

namespace applicants::web {
namespace {

// A typed surname is at most this many characters: no longer search can match one.
constexpr std::size_t kLongestSearch = 127;
// State::href leaves this size out of links, and a Query without a size parameter gets it, so the
// two agree.
constexpr std::size_t kDefaultSize = 50;
// The sizes read_size accepts and search_form offers. The refusal text in read_size spells them
// out by hand, so it has to change along with this list.
constexpr std::size_t kSizes[] = {25, 50, 100, 200};
// Totals spread wider than this are drawn in this many bars of equal ranges.
constexpr std::size_t kMostBars = 60;

enum class Kind { kApplicants, kRanking };
enum class Format { kHtml, kCsv, kJson };

// The ranking's own column, before the student's fields.
constexpr std::string_view kPosition = "position";

// A field both record kinds hold, which a search looks in: the build stops here when either
// list renames it or lets it go.
consteval std::string_view field_of_both(std::string_view name) {
  // field_index gives the field count when the list has no such name, so equality here means "not
  // found".
  if (field_index<ApplicantRecord>(name) == kFieldCount<ApplicantRecord> ||
      field_index<StudentRecord>(name) == kFieldCount<StudentRecord>) {
    // This never throws at run time: a consteval call that reaches a throw is not a constant
    // expression, so the compiler rejects it.
    throw "a search looks in a field that is not in both field lists";
  }
  return name;
}
constexpr std::string_view kSheetNumber = field_of_both("sheet_number");
constexpr std::string_view kSurname = field_of_both("surname");

// The heading of field `column` of `R` on the pages (UTF-8), or "" when it has none.
template <class R>
std::string_view field_heading(std::string_view column) {
  // Stays empty when no field of R bears the name, and heading_of takes that as the sign to try
  // the other record.
  std::string_view heading;
  for_each_field<R>([&](auto i) {
    if (kField<R, i>.name == column) heading = kField<R, i>.heading;
  });
  return heading;
}

// A field that both records hold gets the applicants' heading; the students' list is asked only
// when the applicants' gives none.
std::string_view heading_of(std::string_view column) {
  if (column == kPosition) return "Место";
  const std::string_view heading = field_heading<ApplicantRecord>(column);
  return heading.empty() ? field_heading<StudentRecord>(column) : heading;
}

// The names of the fields of `R` a page shows: every one, or on the public pages those that
// tell nothing of who the person is.
template <class R>
void add_shown_fields(std::vector<std::string_view>& shown, bool is_public) {
  for_each_field<R>([&](auto i) {
    if (!is_public || kField<R, i>.shown == FieldShown::kToAll) {
      shown.push_back(kField<R, i>.name);
    }
  });
}

// The columns a page shows, by name, in order.
std::vector<std::string_view> shown_columns(Kind kind, bool is_public) {
  // The order built here is the column order of the HTML, CSV and JSON alike, and read_sort
  // accepts only the names in it.
  std::vector<std::string_view> shown;
  if (kind == Kind::kApplicants) {
    add_shown_fields<ApplicantRecord>(shown, is_public);
  } else {
    shown.push_back(kPosition);
    add_shown_fields<StudentRecord>(shown, is_public);
  }
  return shown;
}

// What the query asks for, checked.
struct Query {
  std::string sort;  // as given: "", "surname", "-mark1"
  std::string q;     // trimmed, UTF-8
  std::size_t page = 1;
  std::size_t size = kDefaultSize;
  Format format = Format::kHtml;
};

// The readers return it in an optional: an empty optional means the value was accepted and stored.
struct Refusal {
  std::string why;  // UTF-8
};

// Takes one to nine decimal digits and nothing else. Nine digits reach 999999999, which fits even
// a 32-bit size_t. Leading zeros pass, so "007" is 7.
std::optional<std::size_t> whole_number(std::string_view s) {
  std::size_t n = 0;
  if (s.empty() || s.size() > 9) return std::nullopt;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // The end check turns down trailing characters: "12a" parses as 12 but stops before the "a".
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

// Counts the bytes that do not have the form 10xxxxxx, since each character has just one such
// byte. "Яя" is four bytes and counts as 2. The input has to be well-formed for the count to mean
// characters.
std::size_t utf8_length(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A value of the query as a message quotes it: well-formed UTF-8 only, and not too much.
std::string shown_value(std::string_view value) {
  // The conversion serves only as a check of the encoding; its result is dropped.
  std::u16string ignored;
  if (!utf8_to_utf16(value, ignored)) return "…";
  if (utf8_length(value) <= 40) return std::string(value);
  std::size_t end = 0;
  for (std::size_t chars = 0; end < value.size() && chars < 40; ++chars) {
    // Steps over the first byte of a character and then its continuation bytes, so the cut after
    // 40 characters never falls inside one.
    do ++end;
    while (end < value.size() && (value[end] & 0xC0) == 0x80);
  }
  return std::string(value.substr(0, end)) + "…";
}

std::optional<Refusal> read_sort(const std::string& value,
                                 const std::vector<std::string_view>& shown, Query& out) {
  // The leading minus asks for descending order and is not part of the name: "-mark1" looks for
  // "mark1".
  const std::string_view column = std::string_view(value).substr(value.starts_with('-') ? 1 : 0);
  // The search is in the shown columns, so on the public pages a hidden field is refused just like
  // a name that does not exist.
  if (std::find(shown.begin(), shown.end(), column) == shown.end()) {
    return Refusal{"Нет столбца «" + shown_value(value) + "», по которому можно сортировать."};
  }
  // The minus is kept, because select_rows reads the direction from it and the links and the form
  // carry the value on.
  out.sort = value;
  return std::nullopt;
}

std::optional<Refusal> read_search(const std::string& value, Query& out) {
  std::u16string ignored;
  if (!utf8_to_utf16(value, ignored)) return Refusal{"Поиск не в кодировке UTF-8."};
  // Blanks at the ends are taken off before the length is measured, so they do not count against
  // the limit.
  const std::string_view q = trimmed(value);
  if (utf8_length(q) > kLongestSearch) {
    return Refusal{"Поиск длиннее фамилии: в ней не больше " + std::to_string(kLongestSearch) +
                   " букв."};
  }
  out.q = q;
  return std::nullopt;
}

std::optional<Refusal> read_page(const std::string& value, Query& out) {
  const auto n = whole_number(value);
  // Only zero and non-numbers are caught here. Whether the page exists depends on the number of
  // matches, so select_rows checks that.
  if (!n || *n == 0) return Refusal{"Номер страницы «" + shown_value(value) + "» не число от 1."};
  out.page = *n;
  return std::nullopt;
}

std::optional<Refusal> read_size(const std::string& value, Query& out) {
  const auto n = whole_number(value);
  if (!n || std::find(std::begin(kSizes), std::end(kSizes), *n) == std::end(kSizes)) {
    return Refusal{"Строк на странице бывает 25, 50, 100 или 200, не «" + shown_value(value) +
                   "»."};
  }
  out.size = *n;
  return std::nullopt;
}

std::optional<Refusal> read_format(const std::string& value, Query& out) {
  if (value == "csv") {
    out.format = Format::kCsv;
  } else if (value == "json") {
    out.format = Format::kJson;
  } else if (value == "html") {
    out.format = Format::kHtml;
  } else {
    return Refusal{"Формат бывает csv или json, не «" + shown_value(value) + "»."};
  }
  return std::nullopt;
}

// One parameter of the query; one the site does not know is passed over.
std::optional<Refusal> read_parameter(const std::string& name, const std::string& value,
                                      const std::vector<std::string_view>& shown, Query& out) {
  if (name == "sort") return read_sort(value, shown, out);
  if (name == "q") return read_search(value, out);
  if (name == "page") return read_page(value, out);
  if (name == "size") return read_size(value, out);
  if (name == "format") return read_format(value, out);
  return std::nullopt;
}

std::optional<Refusal> read_query(const Headers& params, const std::vector<std::string_view>& shown,
                                  Query& out) {
  // The first refusal ends the reading. Of two parameters with the same name the later one stands,
  // as each overwrites the field of `out`.
  for (const auto& [name, value] : params) {
    if (auto refusal = read_parameter(name, value, shown, out)) return refusal;
  }
  return std::nullopt;
}

// A sheet number as typed: an optional minus and digits, in the 16-bit range.
std::optional<std::int16_t> sheet_number_of(std::string_view q, bool& is_number) {
  // There are three outcomes. "Иванов" or a lone "-" leaves is_number false, and the caller goes
  // on to surnames. "123" gives the number. "40000" sets is_number but returns nothing, so the
  // caller can tell a number no sheet can have from a text.
  std::string_view digits = q.substr(q.starts_with('-') ? 1 : 0);
  is_number = !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                             [](char c) { return c >= '0' && c <= '9'; });
  if (!is_number) return std::nullopt;
  int n = 0;
  // Parses q with its minus rather than `digits`, so that -32768 is reached. Digits too many for
  // an int come back as an error in ec.
  const auto [end, ec] = std::from_chars(q.data(), q.data() + q.size(), n);
  if (ec != std::errc() || end != q.data() + q.size() || n < INT16_MIN || n > INT16_MAX) {
    return std::nullopt;
  }
  return static_cast<std::int16_t>(n);
}

// The time is given in the local time zone of the process.
std::string taken_text(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%d.%m.%Y %H:%M:%S", &tm);
  return buffer;
}

// The query string of a page's state, defaults left out.
struct State {
  std::string path;
  std::string sort;
  std::string q;
  std::size_t size = kDefaultSize;
  std::size_t page = 1;

  // Builds the link from the fields that differ from their defaults. With path "/ranking", sort
  // "surname" and size 100 on page 1 it gives "/ranking?sort=surname&size=100". The format is not
  // part of the state, so these links lead to HTML pages.
  std::string href() const {
    std::string out = path;
    // The first parameter is joined with a question mark; `add` then switches to an ampersand for
    // the rest.
    char joint = '?';
    const auto add = [&](std::string_view name, const std::string& value) {
      out += joint;
      out += name;
      out += '=';
      out += url_encoded(value);
      joint = '&';
    };
    if (!sort.empty()) add("sort", sort);
    if (!q.empty()) add("q", q);
    if (size != kDefaultSize) add("size", std::to_string(size));
    if (page != 1) add("page", std::to_string(page));
    return out;
  }
};

// How the links of a page lead on: to the server's URLs, or to the files of the static
// export (no search, no sorting, a file per page).
struct Links {
  bool files = false;
  // The first page has a name without a number, since the menu links to it: index.html or
  // ranking.html. The second pages are page-2.html and ranking-2.html.
  std::string page_file(Kind kind, std::size_t page) const {
    std::string name = kind == Kind::kApplicants ? "page" : "ranking";
    if (page == 1) return kind == Kind::kApplicants ? "index.html" : "ranking.html";
    return name + "-" + std::to_string(page) + ".html";
  }
};

// A page's rows and everything said about them.
struct Table {
  // Not owned: it points into the reading the lists came from, which has to outlive the table.
  const Rows* rows = nullptr;
  std::vector<std::string_view> shown;
  // Runs parallel to `shown`: entry c of both is the same column, once as an index and once as a
  // name.
  std::vector<std::size_t> columns;  // the shown ones' indices in rows
  std::vector<Rows::Index> page_rows;
  std::size_t first = 0;  // of page_rows among the matches
  std::size_t matches = 0;
  std::size_t pages = 1;
  // Lets position_of count instead of asking rank() for each row.
  bool rank_in_order = false;  // the positions are first + 1, first + 2, ...
};

// Fills t with one page of the rows the query asks for. t has to be fresh, because the columns are
// appended to it. A refusal means the page number is past the last page, and static_site uses that
// to find the end. q.size must not be zero, as it is a divisor.
std::optional<Refusal> select_rows(const Rows& rows, Kind kind, bool is_public, const Query& q,
                                   Table& t) {
  t.rows = &rows;
  t.shown = shown_columns(kind, is_public);
  for (const std::string_view name : t.shown) t.columns.push_back(rows.column(name));
  // Without a sort parameter the ranking goes by position. For the applicants the index one past
  // the last column stands for "no column".
  std::size_t sort_column = kind == Kind::kRanking ? rows.column(kPosition) : rows.columns().size();
  bool descending = false;
  if (!q.sort.empty()) {
    descending = q.sort.starts_with('-');
    sort_column = rows.column(std::string_view(q.sort).substr(descending ? 1 : 0));
  }
  // An empty optional means nothing was searched for and all rows count; an empty vector means a
  // search that found nothing.
  std::optional<std::vector<Rows::Index>> matches;
  bool in_sort_order = false;  // the matches stand in the page's order already
  if (!q.q.empty()) {
    bool is_number = false;
    const auto sheet = sheet_number_of(q.q, is_number);
    if (is_number) {
      // A number outside the 16-bit range gets an empty list, not an empty optional, which would
      // show every row instead of none.
      matches = sheet ? rows.equal(rows.column(kSheetNumber), *sheet) : std::vector<Rows::Index>{};
    } else if (is_public) {
      // On the public pages only sheet numbers are searched, so any other text matches nothing,
      // whether or not such a surname exists.
      matches.emplace();
    } else {
      std::u16string prefix;
      // The result needs no check: read_search has already refused text that is not valid UTF-8,
      // and static_site leaves the search empty.
      utf8_to_utf16(q.q, prefix);
      const std::size_t surname = rows.column(kSurname);
      matches = rows.text_prefix(surname, prefix);
      // The prefix search returns its matches in surname order, so an ascending sort by surname
      // needs no second sort.
      in_sort_order = sort_column == surname && !descending;
    }
  }
  // The count is taken here because the vector may be moved away below.
  t.matches = matches ? matches->size() : rows.size();
  // Division rounded up: 101 matches at 50 a page give 150 / 50 = 3 pages. No matches give 49 / 50
  // = 0, raised to 1, so an empty list still has a first page to show.
  t.pages = std::max<std::size_t>(1, (t.matches + q.size - 1) / q.size);
  if (q.page > t.pages) {
    return Refusal{"Страницы " + std::to_string(q.page) + " нет: их " + std::to_string(t.pages) +
                   "."};
  }
  // For page 3 at 50 rows this is 100. The page is known to exist by now, so the product is no
  // larger than the number of matches.
  t.first = (q.page - 1) * q.size;
  if (!matches) {
    t.page_rows = rows.page(sort_column, descending, t.first, q.size);
    // Holds only when the whole ranking is shown in ascending order of position. After a search or
    // under another sort, neighbouring rows need not have neighbouring positions.
    t.rank_in_order =
        kind == Kind::kRanking && sort_column == rows.column(kPosition) && !descending;
  } else if (in_sort_order) {
    // The last page may be short: with 101 matches, page 3 takes only the row at index 100.
    const std::size_t end = std::min(matches->size(), t.first + q.size);
    t.page_rows.assign(matches->begin() + static_cast<std::ptrdiff_t>(std::min(t.first, end)),
                       matches->begin() + static_cast<std::ptrdiff_t>(end));
  } else {
    t.page_rows = rows.page_of(std::move(*matches), sort_column, descending, t.first, q.size);
  }
  return std::nullopt;
}

// On page 2 at 50 rows `first` is 50, so row 0 has position 51. When the rows are out of rank
// order, each position is looked up.
std::size_t position_of(const Table& t, std::size_t i) {
  return t.rank_in_order ? t.first + i + 1 : t.rows->rank(t.page_rows[i]);
}

// Calls cell(i, column, int value or text) for every shown cell.
template <class Cell>
void for_each_cell(const Table& t, Cell&& cell) {
  // Goes row by row and left to right. The writers depend on this order: they open a row at column
  // 0 and close it at the last column.
  for (std::size_t i = 0; i < t.page_rows.size(); ++i) {
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
      const std::size_t column = t.columns[c];
      const Rows::Index r = t.page_rows[i];
      // A cell gets both a number and a text, of which only one carries the value; the callers ask
      // is_text which to use.
      switch (t.rows->columns()[column].kind) {
        case ColumnKind::kRank:
          cell(i, c, static_cast<std::int64_t>(position_of(t, i)), std::string_view());
          break;
        case ColumnKind::kInt: cell(i, c, t.rows->int_value(r, column), std::string_view()); break;
        case ColumnKind::kText: cell(i, c, 0, t.rows->text(r, column)); break;
      }
    }
  }
}

// Here c counts the shown columns; t.columns turns it into the index within the rows.
bool is_text(const Table& t, std::size_t c) {
  return t.rows->columns()[t.columns[c]].kind == ColumnKind::kText;
}

std::string csv_of(const Table& t) {
  std::string out;
  // The header line holds the field names rather than the Russian headings, the same names that
  // the sort parameter and the JSON keys use.
  for (std::size_t c = 0; c < t.shown.size(); ++c) {
    if (c > 0) out += ',';
    out += t.shown[c];
  }
  out += "\r\n";
  for_each_cell(t, [&](std::size_t, std::size_t c, std::int64_t n, std::string_view text) {
    if (c > 0) out += ',';
    if (!is_text(t, c)) {
      out += std::to_string(n);
    } else {
      csv::append_field(out, glyphs(text), ',');
    }
    if (c + 1 == t.shown.size()) out += "\r\n";
  });
  return out;
}

void append_json_string(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : utf8) {
    // Where char is signed, the bytes of Cyrillic letters are negative. Without the cast they
    // would pass for control characters and index kHex below its start.
    const auto b = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (b < 0x20) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += ch;
    }
  }
  out += '"';
}

std::string json_of(const Table& t) {
  // With no rows the callback is never called and the result is a valid empty array.
  std::string out = "[";
  for_each_cell(t, [&](std::size_t i, std::size_t c, std::int64_t n, std::string_view text) {
    // The comma between objects goes before each row but the first, so none is left after the
    // last.
    if (c == 0) out += i == 0 ? "{" : ",{";
    if (c > 0) out += ',';
    append_json_string(out, t.shown[c]);
    out += ':';
    if (is_text(t, c)) {
      append_json_string(out, glyphs(text));
    } else {
      out += std::to_string(n);
    }
    if (c + 1 == t.shown.size()) out += '}';
  });
  out += "]\n";
  return out;
}

Markup title_of(Kind kind) {
  return kind == Kind::kApplicants ? Markup("Список абитурьентов")
                                   : Markup("Рейтинг по сумме баллов");
}

// Leaves the header element open: list_page adds its tools there, and each caller closes it. Fixed
// text goes in through <<, while strings made at run time go through text() or attribute().
void page_start(Html& h, Markup title, const Links& links) {
  h << "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>"
    << title << "</title>\n";
  // The exported pages use relative links, so they work from whatever directory they are put in,
  // and they carry no live script, as there is no event stream behind them.
  if (links.files) {
    h << "<link rel=\"stylesheet\" href=\"static/style.css\">\n</head>\n<body>\n<header>\n"
         "<nav id=\"menu\" aria-label=\"Разделы\"><a href=\"index.html\">Абитуриенты</a> "
         "<a href=\"ranking.html\">Рейтинг</a></nav>\n";
  } else {
    h << "<link rel=\"stylesheet\" href=\"/static/style.css\">\n"
         "<script src=\"/static/live.js\" defer></script>\n</head>\n<body>\n<header>\n"
         "<nav id=\"menu\" aria-label=\"Разделы\"><a href=\"/\">Абитуриенты</a> "
         "<a href=\"/ranking\">Рейтинг</a></nav>\n";
  }
}

void main_start(Html& h, Markup title, const ListsState& s) {
  h << "<main";
  // The script compares this number with the one the server sends and fetches the page anew when
  // they differ.
  h.attribute("data-change", std::to_string(s.change));
  h << ">\n<h1>" << title << "</h1>\n<p id=\"taken\">Список на ";
  h.text(taken_text(s.taken)) << "</p>\n";
  if (!s.notice.empty()) {
    h << "<p id=\"notice\" role=\"alert\">";
    h.text(s.notice) << "</p>\n";
  }
}

void search_form(Html& h, const State& state, bool is_public) {
  h << "<form role=\"search\" method=\"get\"";
  // A GET form replaces the query with its own fields. The page number is not among them, so a new
  // search or size starts at page 1.
  h.attribute("action", state.path);
  h << ">\n<label for=\"q\">"
    << (is_public ? Markup("Номер листа") : Markup("Фамилия или номер листа"))
    << "</label>\n<input type=\"search\" name=\"q\" id=\"q\" maxlength=\"127\"";
  h.attribute("value", state.q);
  h << ">\n<label for=\"size\">Строк на странице</label>\n<select name=\"size\" id=\"size\">";
  for (const std::size_t size : kSizes) {
    h << "<option";
    if (size == state.size) h << " selected";
    h << ">";
    h.number(static_cast<std::int64_t>(size)) << "</option>";
  }
  h << "</select>\n";
  // Carries the current sort through a search, which would otherwise drop it.
  if (!state.sort.empty()) {
    h << "<input type=\"hidden\" name=\"sort\"";
    h.attribute("value", state.sort);
    h << ">\n";
  }
  h << "<button type=\"submit\">Найти</button>\n</form>\n";
}

// Draws s.totals, pairs of a total and its number of students in ascending order of total, as
// bars. A span of at most kMostBars totals gets a bar for each value, including those nobody
// reached; a wider one is split into ranges.
void histogram(Html& h, const ListsState& s) {
  struct Bar {
    std::int64_t low, high;
    std::size_t count;
  };
  std::vector<Bar> bars;
  if (!s.totals.empty()) {
    const std::int64_t low = s.totals.front().first;
    const std::int64_t high = s.totals.back().first;
    // Both ends count: totals from 100 to 300 span 201 values.
    const auto span = static_cast<std::size_t>(high - low + 1);
    const std::size_t n = std::min(span, kMostBars);
    for (std::size_t b = 0; b < n; ++b) {
      // The ranges meet without gaps and differ in width by at most one. For totals 0 to 99 in 60
      // bars, bar 0 covers 100 * 0 / 60 = 0 to 100 * 1 / 60 - 1 = 0, and bar 1 covers 1 to 100 * 2
      // / 60 - 1 = 2. The last bar ends exactly at `high`.
      const auto from = low + static_cast<std::int64_t>(span * b / n);
      const auto to = low + static_cast<std::int64_t>(span * (b + 1) / n) - 1;
      bars.push_back({from, to, 0});
    }
    // One pass is enough as totals and bars both ascend, so b only moves forward. It cannot run
    // past the end, because the last bar reaches the highest total.
    std::size_t b = 0;
    for (const auto& [total, count] : s.totals) {
      while (bars[b].high < total) ++b;
      bars[b].count += count;
    }
  }
  // Starts at 1 because it is the divisor for the bar heights.
  std::size_t most = 1;
  for (const Bar& b : bars) most = std::max(most, b.count);
  const auto range_text = [](const Bar& b) {
    return b.low == b.high ? std::to_string(b.low)
                           : std::to_string(b.low) + "–" + std::to_string(b.high);
  };
  // The whole chart in words for screen readers, which get nothing useful from the shapes.
  std::string label = "Сколько студентов набрали каждую сумму баллов:";
  for (const Bar& b : bars) label += " " + range_text(b) + " — " + std::to_string(b.count) + ";";
  if (bars.empty()) label += " студентов нет";
  constexpr int kBarWidth = 40, kHeight = 200, kTop = 20, kBottom = 24;
  // With no bars the width is kept at 1, since a viewBox of zero width turns off the drawing of
  // the element.
  const int width = std::max<int>(1, static_cast<int>(bars.size()) * kBarWidth);
  h << "<figure>\n<svg id=\"histogram\" role=\"img\" xmlns=\"http://www.w3.org/2000/svg\"";
  h.attribute("aria-label", label);
  h.attribute("viewBox",
              "0 0 " + std::to_string(width) + " " + std::to_string(kHeight + kTop + kBottom));
  h << ">\n";
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const Bar& b = bars[i];
    // Multiplies before dividing, so the fraction is not lost: 3 students against a most of 7 give
    // 600 / 7 = 85. The fullest bar gets the full 200.
    const int height = static_cast<int>(b.count * kHeight / most);
    const int x = static_cast<int>(i) * kBarWidth;
    // In SVG y grows downwards, so a bar 85 high starts at 20 + 200 - 85 = 135 and ends on the
    // base line at 220.
    const int y = kTop + kHeight - height;
    h << "<rect class=\"bar\"";
    h.attribute("x", std::to_string(x + 4));
    h.attribute("y", std::to_string(y));
    h.attribute("width", std::to_string(kBarWidth - 8));
    h.attribute("height", std::to_string(height));
    h << "></rect><text class=\"count\" text-anchor=\"middle\"";
    h.attribute("x", std::to_string(x + kBarWidth / 2));
    h.attribute("y", std::to_string(y - 4));
    h << ">";
    h.number(static_cast<std::int64_t>(b.count))
        << "</text><text class=\"total\" text-anchor=\"middle\"";
    h.attribute("x", std::to_string(x + kBarWidth / 2));
    h.attribute("y", std::to_string(kTop + kHeight + 16));
    h << ">";
    h.text(range_text(b)) << "</text>\n";
  }
  h << "</svg>\n<figcaption>Суммы баллов и число студентов с каждой</figcaption>\n</figure>\n";
}

void table_html(Html& h, const Table& t, const State& state, const Links& links) {
  h << "<p id=\"count\">";
  // The number of matches on all pages, not of the rows shown here. The style sheet puts the word
  // before it.
  h.number(static_cast<std::int64_t>(t.matches)) << "</p>\n<table id=\"list\">\n<thead><tr>";
  for (const std::string_view column : t.shown) {
    h << "<th scope=\"col\"";
    h.attribute("data-column", column);
    const std::string name(column);
    // The style sheet draws the arrow from this attribute. It follows the sort parameter alone, so
    // the ranking in its default order shows no arrow.
    if (state.sort == name) h << " aria-sort=\"ascending\"";
    if (state.sort == "-" + name) h << " aria-sort=\"descending\"";
    h << ">";
    if (links.files) {
      h.text(heading_of(column));
    } else {
      // A copy with only the sort changed, so the search, size and page number stay in the link.
      State sorted = state;
      // The first click sorts ascending and the next one turns it round: "surname", "-surname",
      // then "surname" again.
      sorted.sort = state.sort == name ? "-" + name : name;
      h << "<a";
      h.attribute("href", sorted.href());
      h << ">";
      h.text(heading_of(column)) << "</a>";
    }
    h << "</th>";
  }
  h << "</tr></thead>\n<tbody>\n";
  for_each_cell(t, [&](std::size_t, std::size_t c, std::int64_t n, std::string_view text) {
    if (c == 0) h << "<tr>";
    h << "<td>";
    if (is_text(t, c)) {
      // The rows hold text in code page 866; the CSV and JSON writers pass it through glyphs()
      // instead.
      h.cp866(text);
    } else {
      h.number(n);
    }
    h << "</td>";
    if (c + 1 == t.columns.size()) h << "</tr>\n";
  });
  h << "</tbody>\n</table>\n";
}

void pager(Html& h, Kind kind, const Table& t, const State& state, const Links& links) {
  // For files only the kind and page matter. For URLs the rest of the state goes along, so turning
  // the page keeps the sort and the search.
  const auto link_to = [&](std::size_t page) {
    if (links.files) return links.page_file(kind, page);
    State other = state;
    other.page = page;
    return other.href();
  };
  h << "<nav class=\"pager\" aria-label=\"Страницы\">";
  if (state.page > 1) {
    h << "<a rel=\"prev\"";
    h.attribute("href", link_to(state.page - 1));
    h << ">← Назад</a> ";
  }
  h << "<span id=\"page\">Страница ";
  h.number(static_cast<std::int64_t>(state.page)) << " из ";
  h.number(static_cast<std::int64_t>(t.pages)) << "</span>";
  if (state.page < t.pages) {
    h << " <a rel=\"next\"";
    h.attribute("href", link_to(state.page + 1));
    h << ">Вперёд →</a>";
  }
  h << "</nav>\n";
}

std::string list_page(Kind kind, const ListsState& s, const Table& t, const State& state,
                      const Links& links, bool is_public) {
  Html h;
  const Markup title = title_of(kind);
  page_start(h, title, links);
  // The search and print tools stand in the header, outside main. The script replaces only main,
  // so a half-typed search survives a refresh.
  if (!links.files) {
    h << "<div class=\"tools\">";
    search_form(h, state, is_public);
    h << "<p class=\"print\"><a id=\"print\"";
    // The script catches the click on this link by its id and opens the print dialog instead of
    // following it.
    h.attribute("href", state.href() + "#print");
    h << ">Печать</a></p></div>\n";
  }
  h << "</header>\n";
  main_start(h, title, s);
  if (kind == Kind::kRanking) histogram(h, s);
  table_html(h, t, state, links);
  pager(h, kind, t, state, links);
  h << "</main>\n</body>\n</html>\n";
  // Moves the text out of h rather than copying it; h is not used after this.
  return std::move(h.str());
}

// s may be null when no reading was taken, and the page then has no change number. The main
// element is there so that the script can replace the error once a changed list makes the same URL
// valid.
Response error_page(int status, const std::string& why, const ListsState* s) {
  Html h;
  page_start(h, "Ошибка", Links{});
  h << "</header>\n<main";
  if (s != nullptr) h.attribute("data-change", std::to_string(s->change));
  h << ">\n<h1>Ошибка</h1>\n<p id=\"error\">";
  // The message may quote what the visitor typed, so it goes through text() and not in as markup.
  h.text(why)
      << "</p>\n<p><a href=\"/\">К списку абитурьентов</a></p>\n</main>\n</body>\n</html>\n";
  return {status, "text/html; charset=utf-8", std::move(h.str()), {}};
}

// The selectors rely on the ids, classes and aria-sort values written by the page functions above,
// so a rename there has to be made here too.
constexpr std::string_view kStyle =
    R"css(:root { color-scheme: light; font-family: system-ui, sans-serif; }
body { margin: 0 auto; max-width: 72rem; padding: 0 1rem 2rem; color: #111; background: #fff; }
#menu { display: flex; gap: 1.5rem; padding: .75rem 0; border-bottom: 1px solid #bbb; }
#menu a, .pager a, th a { color: #0645ad; }
.tools { display: flex; flex-wrap: wrap; align-items: center; justify-content: space-between;
         gap: 1rem; margin-top: 1rem; }
form[role=search] { display: flex; flex-wrap: wrap; align-items: center; gap: .5rem; }
input[type=search] { min-width: 16rem; padding: .3rem; font: inherit; }
select, button { padding: .3rem .6rem; font: inherit; }
#taken { color: #444; }
#notice { padding: .5rem 1rem; border: 2px solid #a00; background: #fee; color: #600; }
#count::before { content: "Найдено: "; }
table { border-collapse: collapse; width: 100%; }
th, td { border: 1px solid #999; padding: .25rem .5rem; text-align: left;
         vertical-align: top; overflow-wrap: anywhere; }
thead th { background: #e8e8e8; }
tbody tr:nth-child(even) { background: #f6f6f6; }
th[aria-sort=ascending] a::after { content: " ▲"; }
th[aria-sort=descending] a::after { content: " ▼"; }
.pager { display: flex; gap: 1rem; justify-content: center; margin: 1rem 0; }
figure { margin: 1rem 0; }
#histogram { width: 100%; max-height: 16rem; }
#histogram .bar { fill: #3465a4; }
#histogram text { font-size: 12px; fill: #111; }
#error { font-weight: bold; color: #600; }
@media print {
  @page { size: A4; margin: 15mm 12mm; }
  body { max-width: none; padding: 0; font-size: 10pt; }
  #menu, .tools, .pager, form, #print { display: none; }
  thead { display: table-header-group; }
  /* On paper a word stays whole: the columns take the width of their longest word. */
  th, td { overflow-wrap: break-word; }
  tr { break-inside: avoid; }
  tbody tr:nth-child(even) { background: none; }
  th a { color: inherit; text-decoration: none; }
  th[aria-sort] a::after { content: ""; }
  h1 { font-size: 14pt; margin: 0 0 .25rem; }
}
)css";

// Needs from the pages a main element with data-change and the link with id "print", and from the
// server the current change number as the data of each message on /events. If several changes
// arrive during one fetch, `again` folds them into a single further fetch, so the last change is
// not missed and fetches do not overlap.
constexpr std::string_view kScript = R"js('use strict';
// Keeps the open page up to date: the server says when the list changed, and the page is
// fetched anew at its own URL, so its sort, search and page stay as they are.
(() => {
  document.addEventListener('click', (event) => {
    const link = event.target.closest && event.target.closest('#print');
    if (link) {
      event.preventDefault();
      window.print();
    }
  });
  if (!window.EventSource || !window.fetch) return;
  let busy = false;
  let again = false;
  const refresh = async () => {
    if (busy) {
      again = true;
      return;
    }
    busy = true;
    try {
      const response = await fetch(location.href, {cache: 'no-store'});
      const type = response.headers.get('Content-Type') || '';
      if (type.startsWith('text/html')) {
        const page = new DOMParser().parseFromString(await response.text(), 'text/html');
        const fresh = page.querySelector('main');
        const now = document.querySelector('main');
        if (fresh && now) now.replaceWith(document.adoptNode(fresh));
      }
    } catch (e) {
      // The next change tries again.
    }
    busy = false;
    if (again) {
      again = false;
      refresh();
    }
  };
  // A page kept in the back-forward cache must not hold its stream: the browser allows a
  // host six connections, and hidden pages' streams would take them all.
  let events = null;
  const listen = () => {
    events = new EventSource('/events');
    events.onmessage = (event) => {
      const now = document.querySelector('main');
      if (!now || now.dataset.change !== event.data) refresh();
    };
  };
  window.addEventListener('pagehide', () => {
    if (events) events.close();
    events = null;
  });
  window.addEventListener('pageshow', () => {
    if (!events) listen();
  });
  listen();
})();
)js";

// For an unknown path the result is only a filler; the caller has to look at `known` first.
Kind kind_of_path(const std::string& path, bool& known) {
  known = path == "/" || path == "/ranking";
  return path == "/ranking" ? Kind::kRanking : Kind::kApplicants;
}

}  // namespace

// The content policy lets pages load from their own host only and rules out inline scripts and
// styles, which is why the style sheet and script are separate resources.
const Headers& common_headers() {
  static const Headers headers = {
      {"Content-Security-Policy", "default-src 'self'"},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
  };
  return headers;
}

// This view and the next point at constants, so they stay valid for the whole run.
std::string_view style_sheet() { return kStyle; }
std::string_view live_script() { return kScript; }

// The checks run from cheap to costly: method, fixed resources, path, query, and only then the
// rows. HEAD gets the same Response as GET, body included.
Response Site::respond(const Request& request) const {
  if (request.method != "GET" && request.method != "HEAD") {
    Response r = error_page(405, "Страницы только читают: методы GET и HEAD.", nullptr);
    // HTTP requires a 405 answer to name the methods that are allowed.
    r.headers.emplace_back("Allow", "GET, HEAD");
    return r;
  }
  // The two fixed resources are answered before the lists are read, as they do not depend on them.
  // Browsers may keep them for 300 seconds, so a changed one can take five minutes to show.
  if (request.path == "/static/style.css") {
    return {
        200, "text/css; charset=utf-8", std::string(kStyle), {{"Cache-Control", "max-age=300"}}};
  }
  if (request.path == "/static/live.js") {
    return {200,
            "text/javascript; charset=utf-8",
            std::string(kScript),
            {{"Cache-Control", "max-age=300"}}};
  }
  bool known = false;
  const Kind kind = kind_of_path(request.path, known);
  // One reading serves the whole answer, so the rows, totals, time and change number belong
  // together. It also has to live as long as `table`, which points into it.
  const auto reading = lists_.read();
  if (!known) return error_page(404, "Такой страницы нет.", &*reading);
  // Needed before the query is read, because read_sort checks column names against it.
  const std::vector<std::string_view> shown = shown_columns(kind, options_.is_public);
  Query query;
  if (auto refused = read_query(request.params, shown, query)) {
    return error_page(400, refused->why, &*reading);
  }
  const Rows& rows = kind == Kind::kApplicants ? reading->applicants : reading->ranking;
  Table table;
  if (auto refused = select_rows(rows, kind, options_.is_public, query, table)) {
    return error_page(400, refused->why, &*reading);
  }
  Response r;
  // Lets a browser store the page but makes it ask the server before using it again.
  r.headers.emplace_back("Cache-Control", "no-cache");
  switch (query.format) {
    case Format::kCsv:
      r.content_type = "text/csv; charset=utf-8";
      r.body = csv_of(table);
      break;
    case Format::kJson:
      r.content_type = "application/json";
      r.body = json_of(table);
      break;
    case Format::kHtml: {
      // Takes the values as checked, with the search already trimmed, so the form and links repeat
      // what was really used.
      const State state{request.path, query.sort, query.q, query.size, query.page};
      r.content_type = "text/html; charset=utf-8";
      r.body = list_page(kind, *reading, table, state, Links{}, options_.is_public);
      break;
    }
  }
  return r;
}

// Passes the pages to `write` one by one, first the applicants and then the ranking. The size is
// not checked against kSizes, but it has to be above zero. When `write` returns false the whole
// export stops, with the remaining pages of both lists unwritten.
void Site::static_site(std::size_t size,
                       const std::function<bool(const StaticPage&)>& write) const {
  // Both lists come from this one reading, so the exported pages agree with each other.
  const auto reading = lists_.read();
  const Links links{true};
  for (const Kind kind : {Kind::kApplicants, Kind::kRanking}) {
    const Rows& rows = kind == Kind::kApplicants ? reading->applicants : reading->ranking;
    // Has no bound of its own: select_rows refuses the first page past the end. With 101 rows at
    // 50 a page, pages 1 to 3 are written and 4 ends the loop. Page 1 is never refused, so an
    // empty list still gets its file and the menu links lead somewhere.
    for (std::size_t page = 1;; ++page) {
      Query query;
      query.page = page;
      query.size = size;
      // New for each page, since select_rows appends the columns to what is there.
      Table table;
      if (select_rows(rows, kind, options_.is_public, query, table)) break;
      const State state{kind == Kind::kApplicants ? "/" : "/ranking", "", "", size, page};
      if (!write({links.page_file(kind, page),
                  list_page(kind, *reading, table, state, links, options_.is_public)})) {
        return;
      }
    }
  }
}

}  // namespace applicants::web
