/*
 * Holds table rows together with one sorted index vector for each column, so that a sorted page, a
 * prefix search or a rank is a lookup and not a sort. Rows are addressed by their index in rows_,
 * and stored_ and orders_ hold only such indices. assign() builds everything on several threads;
 * change() then merges new rows into the existing orders and drops removed ones. Ties fall back to
 * stored order, which the searches and merges rely on. Nothing here locks, so assign() and
 * change() must not run while another thread reads.
 */
#include "web/rows.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace applicants::web {
namespace {

// Bytes compare as unsigned, and when one string is a prefix of the other the shorter comes first.
int compare_bytes(std::string_view a, std::string_view b) {
  const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Runs `work(begin, end)` over [0, count) in a few parts at once.
void in_parts(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work) {
  constexpr std::size_t kLeast = 4096;
  // 10,000 rows make 10000 / 4096 = 2 parts. hardware_concurrency() may give 0, and the inner max
  // then keeps the upper bound of clamp from falling below the lower.
  const std::size_t parts =
      std::clamp<std::size_t>(count / kLeast, 1, std::max(1U, std::thread::hardware_concurrency()));
  if (parts == 1) {
    work(0, count);
    return;
  }
  std::vector<std::thread> threads;
  for (std::size_t p = 0; p < parts; ++p) {
    // One part's end is computed as the next part's begin, so no row is skipped or done twice:
    // 10,000 in 2 parts gives [0, 5000) and [5000, 10000).
    threads.emplace_back(work, count * p / parts, count * (p + 1) / parts);
  }
  for (auto& t : threads) t.join();
}

}  // namespace

// Numbers the integer and the text columns separately, each from 0 in column order, which is the
// order Values must follow. The collation is kept by pointer and must outlive the table.
Rows::Rows(std::vector<ColumnSpec> columns, const Collation& collation)
    : columns_(std::move(columns)), collation_(&collation) {
  std::size_t ints = 0;
  for (const ColumnSpec& c : columns_) {
    switch (c.kind) {
      case ColumnKind::kInt: slots_.push_back({c.kind, ints++}); break;
      case ColumnKind::kText: slots_.push_back({c.kind, texts_++}); break;
      case ColumnKind::kRank: slots_.push_back({c.kind, 0}); break;
    }
  }
  // Values and Row hold fixed arrays of these sizes, so more columns would be written past their
  // ends.
  if (ints > kMaxInts || texts_ > kMaxTexts) throw std::logic_error("too many columns");
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (columns_[c].name == "total") total_ = slots_[c].slot;
    if (columns_[c].name == "sheet_number") sheet_number_ = slots_[c].slot;
  }
  orders_.resize(columns_.size());
}

// For an unknown name the result is the number that page() and page_of() take as stored order.
std::size_t Rows::column(std::string_view name) const {
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (columns_[c].name == name) return c;
  }
  return columns_.size();
}

// Packs all texts and then all their keys into one string, with the running end of each in `ends`.
// With the texts "AB" and "C", ends[0] = 2 and ends[1] = 3; the keys start at byte 3 and their
// ends go from ends[kMaxTexts] on.
void Rows::make_row(const Values& values, Row& row, Collation::Worker* worker) const {
  row.stored = values.stored;
  std::copy(std::begin(values.ints), std::end(values.ints), std::begin(row.ints));
  row.blob.clear();
  for (std::size_t t = 0; t < texts_; ++t) {
    row.blob.append(values.texts[t]);
    row.ends[t] = static_cast<std::uint32_t>(row.blob.size());
  }
  for (std::size_t t = 0; t < texts_; ++t) {
    if (worker != nullptr) {
      worker->append_key(values.texts[t], row.blob);
    } else {
      row.blob += collation_->key(values.texts[t]);
    }
    row.ends[kMaxTexts + t] = static_cast<std::uint32_t>(row.blob.size());
  }
  row.blob.shrink_to_fit();
}

// The first key starts where the last text ends; each later one starts at the end of the key
// before it.
std::string_view Rows::key(const Row& row, std::size_t text) const {
  const std::size_t begin = text == 0 ? row.ends[texts_ - 1] : row.ends[kMaxTexts + text - 1];
  return std::string_view(row.blob).substr(begin, row.ends[kMaxTexts + text] - begin);
}

// The view points into the row's own blob, so it must not be kept across assign() or change().
std::string_view Rows::text(Index r, std::size_t column) const {
  const Row& row = rows_[r];
  const std::size_t t = slots_[column].slot;
  const std::size_t begin = t == 0 ? 0 : row.ends[t - 1];
  return std::string_view(row.blob).substr(begin, row.ends[t] - begin);
}

// The column must be a kInt one: the slot of a text column counts among the texts.
std::int16_t Rows::int_value(Index r, std::size_t column) const {
  return rows_[r].ints[slots_[column].slot];
}

// Stored order has no value to compare, so there all rows are equal and the callers' tie-break
// decides. The 16-bit values are subtracted as int and cannot overflow. For the ranking the totals
// are swapped: 250 against 240 gives 240 - 250 = -10, so the higher total comes first.
int Rows::compare_values(std::size_t column, Index a, Index b) const {
  const Row& x = rows_[a];
  const Row& y = rows_[b];
  if (column == columns_.size()) return 0;
  const Slot s = slots_[column];
  switch (s.kind) {
    case ColumnKind::kInt: return x.ints[s.slot] - y.ints[s.slot];
    case ColumnKind::kText: return compare_bytes(key(x, s.slot), key(y, s.slot));
    case ColumnKind::kRank:
      if (x.ints[total_] != y.ints[total_]) return y.ints[total_] - x.ints[total_];
      return x.ints[sheet_number_] - y.ints[sheet_number_];
  }
  return 0;
}

// Stored places are unique, so no two different rows tie; position() needs this to find one exact
// place.
bool Rows::before(std::size_t column, Index a, Index b) const {
  const int c = compare_values(column, a, b);
  return c != 0 ? c < 0 : rows_[a].stored < rows_[b].stored;
}

// `fill` is called from several threads at once, each with its own Values. That object is reused
// from row to row, so `fill` must set every field the columns use.
void Rows::assign(std::size_t count, const std::function<void(std::size_t, Values&)>& fill) {
  rows_.clear();
  free_.clear();
  rows_.resize(count);
  in_parts(count, [&](std::size_t begin, std::size_t end) {
    Collation::Worker worker(*collation_);
    Values values;
    for (std::size_t i = begin; i < end; ++i) {
      fill(i, values);
      make_row(values, rows_[i], &worker);
    }
  });
  stored_.resize(count);
  for (std::size_t i = 0; i < count; ++i) stored_[i] = static_cast<Index>(i);
  std::vector<std::thread> threads;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    // The rows are complete by now and only read; each thread writes its own order alone. Starting
    // from stored order, the stable sort leaves ties as before() would.
    threads.emplace_back([this, c] {
      std::vector<Index>& order = orders_[c];
      order = stored_;
      std::stable_sort(order.begin(), order.end(),
                       [&](Index a, Index b) { return compare_values(c, a, b) < 0; });
    });
  }
  for (auto& t : threads) t.join();
}

// Additions come before removals, so a row both appended and removed in one call ends up gone.
void Rows::change(const std::vector<Values>& appended, const std::vector<std::uint64_t>& removed) {
  std::vector<Index> fresh;
  fresh.reserve(appended.size());
  for (const Values& values : appended) {
    Index r;
    if (!free_.empty()) {
      r = free_.back();
      free_.pop_back();
    } else {
      r = static_cast<Index>(rows_.size());
      rows_.emplace_back();
    }
    make_row(values, rows_[r], nullptr);
    fresh.push_back(r);
  }
  // Appending keeps stored_ ascending only because new places are greater than all earlier ones;
  // find() searches it by halves.
  stored_.insert(stored_.end(), fresh.begin(), fresh.end());
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    const auto before_in = [&](Index a, Index b) { return before(c, a, b); };
    std::vector<Index> tail = fresh;
    std::sort(tail.begin(), tail.end(), before_in);
    std::vector<Index>& order = orders_[c];
    const auto old = static_cast<std::ptrdiff_t>(order.size());
    order.insert(order.end(), tail.begin(), tail.end());
    std::inplace_merge(order.begin(), order.begin() + old, order.end(), before_in);
  }
  if (removed.empty()) return;
  // Marks by index, so a place listed twice in `removed` still frees its index once.
  std::vector<bool> gone(rows_.size(), false);
  bool any = false;
  for (const std::uint64_t stored : removed) {
    const Index r = find(stored);
    if (r == rows_.size()) continue;
    gone[r] = true;
    any = true;
  }
  if (!any) return;
  const auto is_gone = [&](Index r) { return gone[r]; };
  for (std::vector<Index>& order : orders_) std::erase_if(order, is_gone);
  std::erase_if(stored_, is_gone);
  for (Index r = 0; r < rows_.size(); ++r) {
    if (!gone[r]) continue;
    // By now no order names the row. Assigning a new string gives its memory back, and the index
    // waits in free_ for a later change().
    rows_[r].blob = std::string();
    free_.push_back(r);
  }
}

// Gives rows_.size(), which is no row's index, when the place is not there.
Rows::Index Rows::find(std::uint64_t stored) const {
  const auto at = std::lower_bound(stored_.begin(), stored_.end(), stored,
                                   [&](Index a, std::uint64_t s) { return rows_[a].stored < s; });
  if (at == stored_.end() || rows_[*at].stored != stored) return static_cast<Index>(rows_.size());
  return *at;
}

std::vector<Rows::Index> Rows::page(std::size_t column, bool descending, std::size_t first,
                                    std::size_t count) const {
  const std::vector<Index>& order = column == columns_.size() ? stored_ : orders_[column];
  const std::size_t n = order.size();
  std::vector<Index> out;
  if (first >= n) return out;
  // Cut this way round, a huge `count` cannot overflow first + count.
  count = std::min(count, n - first);
  out.reserve(count);
  if (!descending) {
    out.assign(order.begin() + static_cast<std::ptrdiff_t>(first),
               order.begin() + static_cast<std::ptrdiff_t>(first + count));
    return out;
  }
  // Descending: the groups of equal values from the last, each in stored order.
  std::size_t p = first;
  while (out.size() < count) {
    const Index last = order[n - 1 - p];
    const auto less = [&](Index a, Index b) { return compare_values(column, a, b) < 0; };
    const auto group_begin = static_cast<std::size_t>(
        std::lower_bound(order.begin(), order.end(), last, less) - order.begin());
    const auto group_end = static_cast<std::size_t>(
        std::upper_bound(order.begin(), order.end(), last, less) - order.begin());
    // p - (n - group_end) is how many of the group earlier pages have shown. With values 1, 2, 2,
    // 3 and first = 2, the group of 2s is [1, 3), one row (the 3) precedes it, and j starts at 1 +
    // (2 - 1) = 2, the second of the 2s.
    for (std::size_t j = group_begin + (p - (n - group_end)); j < group_end && out.size() < count;
         ++j, ++p) {
      out.push_back(order[j]);
    }
  }
  return out;
}

std::vector<Rows::Index> Rows::page_of(std::vector<Index> matches, std::size_t column,
                                       bool descending, std::size_t first,
                                       std::size_t count) const {
  if (first >= matches.size()) return {};
  const std::size_t end = std::min(matches.size(), first + count);
  // Descending turns only the values round, not the tie-break, so the rows agree with page() and
  // successive pages neither repeat nor miss one.
  const auto order = [&](Index a, Index b) {
    const int c = compare_values(column, a, b);
    if (c != 0) return descending ? c > 0 : c < 0;
    return rows_[a].stored < rows_[b].stored;
  };
  // The rows before the page need only stand before it, not in order: a page deep in half a
  // million matches costs a pass over them, not their sort.
  const auto page_begin = matches.begin() + static_cast<std::ptrdiff_t>(first);
  if (first > 0) std::nth_element(matches.begin(), page_begin, matches.end(), order);
  std::partial_sort(page_begin, matches.begin() + static_cast<std::ptrdiff_t>(end), matches.end(),
                    order);
  return std::vector<Index>(matches.begin() + static_cast<std::ptrdiff_t>(first),
                            matches.begin() + static_cast<std::ptrdiff_t>(end));
}

std::vector<Rows::Index> Rows::text_prefix(std::size_t column, std::u16string_view prefix) const {
  const std::vector<Index>& order = orders_[column];
  // key() takes the slot among the texts, while text() takes the column number.
  const std::size_t t = slots_[column].slot;
  const std::string wanted = collation_->key16(prefix);
  // Texts that begin with the prefix collate at or after it, and together: the first from
  // the key, the end by the test itself.
  const auto begin = std::lower_bound(
      order.begin(), order.end(), wanted,
      [&](Index a, const std::string& k) { return compare_bytes(key(rows_[a], t), k) < 0; });
  const auto end = std::partition_point(begin, order.end(), [&](Index a) {
    return collation_->starts_with(text(a, column), prefix);
  });
  return std::vector<Index>(begin, end);
}

std::vector<Rows::Index> Rows::equal(std::size_t column, std::int16_t value) const {
  const std::vector<Index>& order = orders_[column];
  const std::size_t s = slots_[column].slot;
  const auto range =
      std::equal_range(order.begin(), order.end(), value, [&](const auto& a, const auto& b) {
        if constexpr (std::is_same_v<std::decay_t<decltype(a)>, Index>) {
          return rows_[a].ints[s] < b;
        } else {
          return a < rows_[b].ints[s];
        }
      });
  return std::vector<Index>(range.first, range.second);
}

// A binary search, so `row` must be a live row for the result to be its own place.
std::size_t Rows::position(std::size_t column, Index row) const {
  const std::vector<Index>& order = orders_[column];
  return static_cast<std::size_t>(
      std::lower_bound(order.begin(), order.end(), row,
                       [&](Index a, Index b) { return before(column, a, b); }) -
      order.begin());
}

std::size_t Rows::rank(Index row) const {
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (columns_[c].kind == ColumnKind::kRank) return position(c, row) + 1;
  }
  return 0;
}

// One index in each column's order and one in stored_; spare vector capacity is not counted.
std::size_t Rows::order_bytes_per_row() const { return sizeof(Index) * (orders_.size() + 1); }

}  // namespace applicants::web
