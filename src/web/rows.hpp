#pragma once
// A table of rows kept in every column's order at once, for pages that sort by any column:
// each order is a vector of row indices sorted by (value, stored order), updated in place as
// rows come and go, so a request only reads. Texts are CP866, compared by their collation
// keys, made once per row.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "web/collation.hpp"

namespace applicants::web {

enum class ColumnKind {
  kInt,   // a 16-bit integer
  kText,  // a CP866 text
  kRank,  // the place in the ranking: by the `total` column, highest first, then by the
          // `sheet_number` column, then in stored order; it holds no value of its own
};

struct ColumnSpec {
  std::string_view name;  // as the CSV header names it
  ColumnKind kind;
};

class Rows {
 public:
  using Index = std::uint32_t;
  static constexpr std::size_t kMaxTexts = 4;
  static constexpr std::size_t kMaxInts = 6;

  // A row's values, in the order of the columns of their kind.
  struct Values {
    std::uint64_t stored = 0;  // its place in stored order: ascending, unique
    std::int16_t ints[kMaxInts] = {};
    std::string_view texts[kMaxTexts];
  };

  // The columns, with `total` and `sheet_number` among them when one is kRank.
  Rows(std::vector<ColumnSpec> columns, const Collation& collation);

  const std::vector<ColumnSpec>& columns() const { return columns_; }
  // The column named `name`, or columns().size().
  std::size_t column(std::string_view name) const;
  std::size_t size() const { return stored_.size(); }

  // Every row anew: `fill(i, values)` gives row i of `count`, in stored order. The keys are
  // made and the orders sorted on several threads.
  void assign(std::size_t count, const std::function<void(std::size_t, Values&)>& fill);
  // More rows, after every other in stored order (`stored` ascending, greater than any),
  // and without the rows of stored places `removed` (those that are there). The orders are
  // merged with the new rows, not sorted again: a catch-up that brings a thousand changes
  // costs a pass over each order, not a thousand.
  void change(const std::vector<Values>& appended, const std::vector<std::uint64_t>& removed);

  // Rows as a page shows them: `count` of them from `first` on, in the order of `column`,
  // descending when `descending` (equal values keep stored order either way).
  // column == columns().size() is stored order.
  std::vector<Index> page(std::size_t column, bool descending, std::size_t first,
                          std::size_t count) const;
  // The same among `matches` only (any order, no repeats).
  std::vector<Index> page_of(std::vector<Index> matches, std::size_t column, bool descending,
                             std::size_t first, std::size_t count) const;

  // The rows whose text column `column` begins with `prefix`, in that column's order.
  std::vector<Index> text_prefix(std::size_t column, std::u16string_view prefix) const;
  // The rows whose integer column `column` holds `value`.
  std::vector<Index> equal(std::size_t column, std::int16_t value) const;

  std::int16_t int_value(Index row, std::size_t column) const;
  std::string_view text(Index row, std::size_t column) const;
  // 1 for the first of the ranking. REQUIRES: a kRank column.
  std::size_t rank(Index row) const;

  // The bytes the orders take per row (for the benchmarks' memory figure).
  std::size_t order_bytes_per_row() const;

 private:
  struct Row {
    std::uint64_t stored;
    std::int16_t ints[kMaxInts];
    std::string blob;  // the texts, then their keys
    std::uint32_t ends[2 * kMaxTexts];
  };
  // Where each column's value lives: its slot among the ints or the texts.
  struct Slot {
    ColumnKind kind;
    std::size_t slot;
  };

  void make_row(const Values& values, Row& row, Collation::Worker* worker) const;
  std::string_view key(const Row& row, std::size_t text) const;
  // <0, 0, >0 as row a's value of `column` is below, equal to, above row b's.
  int compare_values(std::size_t column, Index a, Index b) const;
  bool before(std::size_t column, Index a, Index b) const;
  std::size_t position(std::size_t column, Index row) const;
  Index find(std::uint64_t stored) const;

  std::vector<ColumnSpec> columns_;
  std::vector<Slot> slots_;
  std::size_t texts_ = 0;
  std::size_t total_ = 0;  // the ints' slots the ranking reads
  std::size_t sheet_number_ = 0;
  const Collation* collation_;
  std::vector<Row> rows_;                   // by index; removed rows' places are reused
  std::vector<Index> free_;                 // removed rows' indices
  std::vector<Index> stored_;               // live rows in stored order
  std::vector<std::vector<Index>> orders_;  // per column
};

}  // namespace applicants::web
