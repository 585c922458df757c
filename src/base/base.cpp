#include "base.hpp"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <memory>

#include "base_internal.hpp"

namespace applicants {

template <class Record>
std::size_t Base<Record>::storage_bytes() const {
  std::size_t n = 0;
  for (const Chunk& c : chunks_) n += c.capacity();
  return n;
}

template <class Record>
void Base<Record>::add_chunk(std::size_t n) {
  chunks_.emplace_back(std::max(n, next_chunk_));
  next_chunk_ = std::min(2 * next_chunk_, kLargestChunk);
}

template <class Record>
void Base<Record>::clear() {
  chunks_.clear();
  chunks_.shrink_to_fit();
  size_ = stored_bytes_ = removed_bytes_ = 0;
  next_chunk_ = kFirstChunk;
  ++clears_;
  ++layout_;
  ++version_;
}

template <class Record>
void Base<Record>::remove_at(const Place& place) {
  char* const p = chunks_[place.chunk_].data() + place.offset_;
  *p = static_cast<char>(*p | packed::kRemoved);
  removed_bytes_ += Packing::size(p);
  --size_;
  ++version_;
  if (walks_ == 0 && removed_bytes_ >= kReclaimAtLeast &&
      removed_bytes_ > stored_bytes_ - removed_bytes_) {
    reclaim();
  }
}

// Live records move towards the front, never past a record not yet moved: the write
// position stays at or before the read position, and a record that does not fit the rest of
// a chunk goes on to the next, at the latest to its own chunk, where it fits.
template <class Record>
void Base<Record>::reclaim() {
  std::size_t to = 0;  // the chunk being written, and the bytes written to it
  std::size_t to_used = 0;
  for (std::size_t from = 0; from < chunks_.size(); ++from) {
    char* const data = chunks_[from].data();
    const std::size_t used = chunks_[from].used();
    for (std::size_t offset = 0; offset < used;) {
      char* const p = data + offset;
      const std::size_t n = Packing::size(p);
      offset += n;
      if (Packing::removed(p)) continue;
      while (to_used + n > chunks_[to].capacity()) {
        chunks_[to].set_used(to_used);
        ++to;
        to_used = 0;
      }
      char* const dest = chunks_[to].data() + to_used;
      if (dest != p) std::memmove(dest, p, n);
      to_used += n;
    }
  }
  for (std::size_t c = to; c < chunks_.size(); ++c) chunks_[c].set_used(c == to ? to_used : 0);
  std::erase_if(chunks_, [](const Chunk& c) { return c.used() == 0; });
  stored_bytes_ -= removed_bytes_;
  removed_bytes_ = 0;
  ++layout_;
}

template <class Record>
void Base<Record>::adopt(Chunk&& chunk, std::size_t records) {
  if (records == 0) return;
  chunk.shrink_to_fit();
  stored_bytes_ += chunk.used();
  chunks_.push_back(std::move(chunk));
  size_ += records;
  ++version_;
}

template class Base<ApplicantRecord>;
template class Base<StudentRecord>;

namespace {

using Packing = packed::Codec<ApplicantRecord>::Packing;

// The queries read the number and the surname in place: the first integer and the first text
// of the packed record.
static_assert(field_index<ApplicantRecord>("number") == 0 &&
              kField<ApplicantRecord, 0>.type == FieldType::kInt16);
static_assert(kField<ApplicantRecord, field_index<ApplicantRecord>("surname")>.type ==
                  FieldType::kText &&
              kSlot<ApplicantRecord, field_index<ApplicantRecord>("surname")> == 0);

// Most surnames differ from the one sought in their length or first byte: no call of
// memcmp for those.
bool has_surname(const char* p, std::string_view surname) {
  const std::string_view s = Packing::first_text(p);
  return s.size() == surname.size() &&
         (s.empty() ||
          (s[0] == surname[0] && std::memcmp(s.data(), surname.data(), s.size()) == 0));
}

}  // namespace

std::optional<FoundApplicant> find_applicant_by_number(const ApplicantBase& base,
                                                       std::int16_t number,
                                                       const std::optional<ApplicantPlace>& after) {
  return BaseInternals::find_first(
      base, [number](const char* p) { return Packing::first_int(p) == number; }, after);
}

std::optional<FoundApplicant> find_applicant_by_surname(
    const ApplicantBase& base, std::string_view surname,
    const std::optional<ApplicantPlace>& after) {
  return BaseInternals::find_first(
      base, [surname](const char* p) { return has_surname(p, surname); }, after);
}

std::optional<FoundApplicant> find_applicant_numbered_as_surname(const ApplicantBase& base,
                                                                 std::string_view surname) {
  // Where each number was first seen on the way: the applicant wanted is the first holder
  // of the number of the first namesake, who is met no later than the namesake.
  // Only the slots of numbers seen are ever written, so the table is left uninitialised.
  struct Slot {
    std::size_t chunk, offset;
  };
  std::bitset<65536> seen;
  const std::unique_ptr<Slot[]> first(new Slot[65536]);
  std::optional<Slot> wanted;
  BaseInternals::walk_places(base, [&](std::size_t chunk, std::size_t offset, const char* p) {
    const auto number = static_cast<std::uint16_t>(Packing::first_int(p));
    if (has_surname(p, surname)) {
      wanted = seen[number] ? first[number] : Slot{chunk, offset};
      return false;
    }
    if (!seen[number]) {
      seen[number] = true;
      first[number] = {chunk, offset};
    }
    return true;
  });
  if (!wanted) return std::nullopt;
  return BaseInternals::found_at(
      base, BaseInternals::place<ApplicantRecord>(wanted->chunk, wanted->offset));
}

void base_remove(ApplicantBase& base, const ApplicantPlace& place) {
  BaseInternals::remove_at(base, place);
}

bool base_remove(ApplicantBase& base, const ApplicantRecord& record) {
  const ApplicantView wanted = view_of(record);
  const auto found = BaseInternals::find_first(
      base,
      [&](const char* p) {
        return Packing::first_int(p) == record.number &&
               packed::Codec<ApplicantRecord>::view(p) == wanted;
      },
      std::nullopt);
  if (!found) return false;
  BaseInternals::remove_at(base, found->place);
  return true;
}

}  // namespace applicants
