/*
 * Ties callers' keys to records by place: an append stores an entry with the key and the record's
 * place, and lookups go through those entries either way.
 */
#include "base_keys.hpp"

namespace applicants {
namespace {
using Keys = ApplicantBase::Keys;
}  // namespace

void base_append_keyed(ApplicantBase& base, const ApplicantRecord& record, RecordKey key) {
  Keys::make_room(base);
  // The entry takes the place base_append has just returned, which holds only until the base next
  // changes.
  Keys::appended(base, base_append(base, record), key);
}

RecordKey base_last_key(const ApplicantBase& base) { return Keys::last(base); }

std::optional<RecordKey> base_key_of(const ApplicantBase& base, const ApplicantPlace& place) {
  if (const auto* e = Keys::at_place(base, place)) return Keys::key_of(*e);
  return std::nullopt;
}

bool base_remove_keyed(ApplicantBase& base, RecordKey key) {
  const auto* const e = Keys::at_key(base, key);
  if (!e) return false;
  base_remove(base, e->place);
  return true;
}

void base_for_each_keyed(const ApplicantBase& base,
                         const std::function<void(RecordKey, const ApplicantView&)>& visit) {
  const auto& keys = Keys::entries(base);
  std::size_t k = 0;
  // The walk and the entries go through the stored order side by side.
  base_detail::walk(base, [&](const ApplicantBase::Walk& w, std::size_t i) {
    const ApplicantPlace p = w.place(i);
    while (k < keys.size() && keys[k].place < p) ++k;
    // Entries and walk both ascend by place, so k never steps back: with entries at offsets 0 and
    // 80, a record at 40 leaves k on the second and gets key 0.
    const bool keyed = k < keys.size() && keys[k].place == p && Keys::live(keys[k]);
    visit(keyed ? Keys::key_of(keys[k]) : 0, w.view(i));
    return true;
  });
}

}  // namespace applicants
