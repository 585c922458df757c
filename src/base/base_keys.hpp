#pragma once
// The keys of a base's records (base_append_keyed), for base's own files: base.cpp tells them
// of removals, reclaiming and clears, base_keys.cpp answers the queries by key.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base.hpp"
#include "base_internal.hpp"

namespace applicants {

template <class Record>
struct Base<Record>::Keys {
  // Removed records' entries are swept out once there are this many and they outnumber the
  // live: a sweep is linear, a removal then stays constant in time on the whole.
  static constexpr std::size_t kSweepAtLeast = 1024;

  static std::uint64_t mark_of(RecordKey key) { return static_cast<std::uint64_t>(key) << 1 | 1U; }
  static RecordKey key_of(const KeyEntry& e) { return static_cast<RecordKey>(e.mark >> 1); }
  static bool live(const KeyEntry& e) { return (e.mark & 1U) != 0; }

  static const std::vector<KeyEntry>& entries(const Base& base) { return base.keys_; }
  static RecordKey last(const Base& base) { return base.last_key_; }

  // The live entry of the record at `place`, or nullptr.
  static const KeyEntry* at_place(const Base& base, Place place) {
    const auto it = std::lower_bound(base.keys_.begin(), base.keys_.end(), place,
                                     [](const KeyEntry& e, Place p) { return e.place < p; });
    return it != base.keys_.end() && it->place == place && live(*it) ? &*it : nullptr;
  }
  // The live entry keyed `key`, or nullptr.
  static const KeyEntry* at_key(const Base& base, RecordKey key) {
    const auto it = std::lower_bound(base.keys_.begin(), base.keys_.end(), key,
                                     [](const KeyEntry& e, RecordKey k) { return key_of(e) < k; });
    return it != base.keys_.end() && key_of(*it) == key && live(*it) ? &*it : nullptr;
  }

  // Before a keyed append: room for its entry, so that a lack of memory leaves no record
  // without its key.
  static void make_room(Base& base) {
    if (base.keys_.size() == base.keys_.capacity()) {
      base.keys_.reserve(std::max<std::size_t>(16, 2 * base.keys_.size()));
    }
  }
  // REQUIRES: make_room() since the last entry was added.
  static void appended(Base& base, Place place, RecordKey key) {
    base.keys_.push_back({mark_of(key), place});
    base.last_key_ = key;
  }

  // The record at `place` is being removed.
  static void removed(Base& base, Place place) {
    const KeyEntry* const e = at_place(base, place);
    if (!e) return;
    base.keys_[static_cast<std::size_t>(e - base.keys_.data())].mark &= ~std::uint64_t{1};
    ++base.dead_keys_;
    if (base.dead_keys_ >= kSweepAtLeast && base.dead_keys_ > base.keys_.size() / 2) sweep(base);
  }

  // The live records moved together, in order: each entry takes its record's new place.
  static void reclaimed(Base& base) {
    if (base.keys_.empty()) return;
    sweep(base);
    if (base.keys_.size() != base.size_) {
      // A record without a key moved among the keyed ones.
      base.keys_.clear();
      base.keys_.shrink_to_fit();
      return;
    }
    std::size_t k = 0;
    BaseInternals::walk_places(base, [&](std::size_t chunk, std::size_t offset, const char*) {
      base.keys_[k++].place = Engine::place(chunk, offset);
      return true;
    });
  }

  static void cleared(Base& base) {
    base.keys_.clear();
    base.keys_.shrink_to_fit();
    base.dead_keys_ = 0;
    base.last_key_ = 0;
  }

 private:
  static void sweep(Base& base) {
    std::erase_if(base.keys_, [](const KeyEntry& e) { return !live(e); });
    base.dead_keys_ = 0;
  }
};

}  // namespace applicants
