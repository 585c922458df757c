#include "base.hpp"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <memory>

#include "base_internal.hpp"
#include "base_keys.hpp"

namespace applicants {

template <class Record>
Base<Record>::Base() : storage_(std::make_unique<Storage>()), next_chunk_(Engine::kFirstChunk) {}

template <class Record>
Base<Record>::~Base() = default;

template <class Record>
std::size_t Base<Record>::storage_bytes() const {
  std::size_t n = 0;
  for (const Chunk& c : storage_->chunks) n += c.capacity();
  return n;
}

template <class Record>
Base<Record>::Walk::Walk(const Base& base, std::size_t skip)
    : base_(base), clears_(base.clears_), skip_(skip) {
  ++base_.walks_;
}

template <class Record>
Base<Record>::Walk::~Walk() {
  --base_.walks_;
}

// Chunks and their sizes are read anew for each batch, since the visitors of the last may
// have appended or removed; reclaiming waits while a walk is in progress, so no live record
// moves under one.
template <class Record>
std::size_t Base<Record>::Walk::fill() {
  using Packing = typename Engine::Packing;
  version_ = base_.version_;
  if (base_.clears_ != clears_) return 0;
  const std::vector<Chunk>& chunks = base_.storage_->chunks;
  std::size_t c = Engine::chunk_of(next_);
  std::size_t offset = Engine::offset_of(next_);
  // Locals: the texts' stores into the batch could alias any member as far as the compiler
  // knows, and would have it read them all again for each record.
  StoredFields<Record>* const fields = fields_.data();
  Place* const places = places_.data();
  std::size_t skip = skip_;
  std::size_t n = 0;
  for (const std::size_t count = chunks.size(); c < count; ++c, offset = 0) {
    const char* const data = chunks[c].data();
    const std::size_t used = chunks[c].used();
    while (offset < used && n < kBatch) {
      const char* const p = data + offset;
      const std::size_t start = offset;
      offset += Packing::size(p);
      if (Packing::removed(p)) continue;
      if (skip > 0) {
        --skip;
        continue;
      }
      Packing::unpack(p, fields[n]);
      places[n] = Engine::place(c, start);
      ++n;
    }
    if (n == kBatch) break;
  }
  skip_ = skip;
  next_ = Engine::place(c, offset);
  return n;
}

template <class Record>
bool Base<Record>::Walk::resume_after(std::size_t i) {
  if (base_.clears_ != clears_) return false;
  const Place at = places_[i];
  next_ = Engine::place(Engine::chunk_of(at),
                        Engine::offset_of(at) + Engine::Packing::size(Engine::bytes_at(base_, at)));
  return true;
}

template <class Record>
void Base<Record>::Engine::add_chunk(Base& base, std::size_t n) {
  base.storage_->chunks.emplace_back(std::max(n, base.next_chunk_));
  base.next_chunk_ = std::min(2 * base.next_chunk_, kLargestChunk);
}

template <class Record>
void Base<Record>::Engine::clear(Base& base) {
  base.storage_->chunks.clear();
  base.storage_->chunks.shrink_to_fit();
  base.size_ = base.stored_bytes_ = base.removed_bytes_ = 0;
  base.next_chunk_ = kFirstChunk;
  ++base.clears_;
  ++base.version_;
  Keys::cleared(base);
}

template <class Record>
void Base<Record>::Engine::remove_at(Base& base, Place place) {
  Keys::removed(base, place);
  char* const p = base.storage_->chunks[chunk_of(place)].data() + offset_of(place);
  *p = static_cast<char>(*p | packed::kRemoved);
  base.removed_bytes_ += Packing::size(p);
  --base.size_;
  ++base.version_;
  if (base.walks_ == 0 && base.removed_bytes_ >= kReclaimAtLeast &&
      base.removed_bytes_ > base.stored_bytes_ - base.removed_bytes_) {
    reclaim(base);
  }
}

// Live records move towards the front, never past a record not yet moved: the write
// position stays at or before the read position, and a record that does not fit the rest of
// a chunk goes on to the next, at the latest to its own chunk, where it fits.
template <class Record>
void Base<Record>::Engine::reclaim(Base& base) {
  std::vector<Chunk>& chunks = base.storage_->chunks;
  std::size_t to = 0;  // the chunk being written, and the bytes written to it
  std::size_t to_used = 0;
  for (std::size_t from = 0; from < chunks.size(); ++from) {
    char* const data = chunks[from].data();
    const std::size_t used = chunks[from].used();
    for (std::size_t offset = 0; offset < used;) {
      char* const p = data + offset;
      const std::size_t n = Packing::size(p);
      offset += n;
      if (Packing::removed(p)) continue;
      while (to_used + n > chunks[to].capacity()) {
        chunks[to].set_used(to_used);
        ++to;
        to_used = 0;
      }
      char* const dest = chunks[to].data() + to_used;
      if (dest != p) std::memmove(dest, p, n);
      to_used += n;
    }
  }
  for (std::size_t c = to; c < chunks.size(); ++c) chunks[c].set_used(c == to ? to_used : 0);
  std::erase_if(chunks, [](const Chunk& c) { return c.used() == 0; });
  base.stored_bytes_ -= base.removed_bytes_;
  base.removed_bytes_ = 0;
  Keys::reclaimed(base);
}

template <class Record>
void Base<Record>::Engine::adopt(Base& base, Chunk&& chunk, std::size_t records) {
  if (records == 0) return;
  chunk.shrink_to_fit();
  base.stored_bytes_ += chunk.used();
  base.storage_->chunks.push_back(std::move(chunk));
  base.size_ += records;
  ++base.version_;
}

template <class Record>
void Base<Record>::Engine::take(Base& to, Base& from) {
  if (&to == &from) return;
  clear(to);
  to.storage_.swap(from.storage_);
  to.size_ = from.size_;
  to.stored_bytes_ = from.stored_bytes_;
  to.removed_bytes_ = from.removed_bytes_;
  to.next_chunk_ = from.next_chunk_;
  to.keys_.swap(from.keys_);
  to.dead_keys_ = from.dead_keys_;
  to.last_key_ = from.last_key_;
  ++to.version_;
  clear(from);
}

template <class Record>
typename Base<Record>::Place base_append(Base<Record>& base, const Record& r) {
  using Engine = typename Base<Record>::Engine;
  return Engine::append(base, Engine::Codec::fields(r));
}

template <class Record>
typename Base<Record>::Place base_append(Base<Record>& base, const typename Base<Record>::View& v) {
  using Engine = typename Base<Record>::Engine;
  return Engine::append(base, Engine::Codec::fields(v));
}

template <class Record>
void base_clear(Base<Record>& base) {
  Base<Record>::Engine::clear(base);
}

template <class Record>
void base_take(Base<Record>& to, Base<Record>& from) {
  Base<Record>::Engine::take(to, from);
}

template class Base<ApplicantRecord>;
template class Base<StudentRecord>;
template ApplicantPlace base_append(ApplicantBase&, const ApplicantRecord&);
template ApplicantPlace base_append(ApplicantBase&, const ApplicantView&);
template StudentBase::Place base_append(StudentBase&, const StudentRecord&);
template StudentBase::Place base_append(StudentBase&, const StudentView&);
template void base_clear(ApplicantBase&);
template void base_clear(StudentBase&);
template void base_take(ApplicantBase&, ApplicantBase&);
template void base_take(StudentBase&, StudentBase&);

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
