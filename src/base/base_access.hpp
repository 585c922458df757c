#pragma once
// The way of the queries (base.cpp) and the bulk load (bulk_load.cpp) to a base's storage.
// Not for the bases' users.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "base.hpp"

namespace applicants {

class BaseAccess {
 public:
  template <class Record>
  using Form = typename packed::Codec<Record>::Form;

  // The first live record after `after` whose packed bytes satisfy `pred`, as found.
  template <class Record, class Pred>
  static std::optional<typename Base<Record>::Found> find_first(
      const Base<Record>& base, Pred&& pred,
      const std::optional<typename Base<Record>::Place>& after) {
    const auto place = base.find_place(std::forward<Pred>(pred), after);
    if (!place) return std::nullopt;
    return base.found_at(*place);
  }

  template <class Record>
  static typename Base<Record>::Place place(std::size_t chunk, std::size_t offset) {
    return typename Base<Record>::Place(chunk, offset);
  }

  // Calls `visit(chunk, offset, record bytes)` for each live record until it returns false.
  template <class Record, class Visit>
  static void walk_places(const Base<Record>& base, Visit&& visit) {
    for (std::size_t c = 0; c < base.chunks_.size(); ++c) {
      const char* const data = base.chunks_[c].data();
      const std::size_t used = base.chunks_[c].used();
      for (std::size_t offset = 0; offset < used;) {
        const char* const p = data + offset;
        if (!Form<Record>::removed(p) && !visit(c, offset, p)) {
          return;
        }
        offset += Form<Record>::size(p);
      }
    }
  }

  template <class Record>
  static typename Base<Record>::Found found_at(const Base<Record>& base,
                                               const typename Base<Record>::Place& place) {
    return base.found_at(place);
  }

  template <class Record>
  static void remove_at(Base<Record>& base, const typename Base<Record>::Place& place) {
    base.remove_at(place);
  }

  // The chunks in stored order, for work shared out among threads by runs of chunks.
  template <class Record>
  static const std::vector<Chunk>& chunks(const Base<Record>& base) {
    return base.chunks_;
  }

  template <class Record>
  static void adopt(Base<Record>& base, Chunk&& chunk, std::size_t records) {
    base.adopt(std::move(chunk), records);
  }

  // base_convert.hpp.
  template <class From, class To, class Make>
  static void append_converted(Base<To>& to, const Base<From>& from, Make& make);
};

}  // namespace applicants
