#pragma once
// How a base stores one record: packed into a run of bytes, and read back as a light view
// whose texts point into those bytes, so that a walk, a query or a save need not copy a
// record's texts into strings of its own.
//
// Layout of a record of I integers (the last S of them "small": the marks, the total) and T
// texts, in one of two encodings chosen per record:
//   narrow  [head] [int16 x (I-S)] [int8 x S] [uint8 length x T] [text bytes...]
//   wide    [head] [int16 x I] [uint32 size] [uint32 length x T] [text bytes...]
// The head byte holds the record's size when it is narrow (0 when wide) in its low seven
// bits, and in its high bit whether the record was removed. Narrow is for the usual record:
// at most 127 bytes in all, small values that fit a signed byte; anything else is wide. A
// walk steps from record to record by the size alone, which for a narrow record is in the
// byte it looks at anyway. The first integer (the number) stands at byte 1 in both encodings.
// Integers are in the machine's byte order; nothing is aligned.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "records.hpp"

namespace applicants {

namespace packed {

// The head byte's bit for a record removed, whose bytes stay a while.
inline constexpr std::uint8_t kRemoved = 0x80;

// The byte layout of a record kind with `Ints` integers, the last `Small` of them small, and
// `Texts` texts.
template <int Ints, int Small, int Texts>
struct Layout {
  static constexpr int kInts = Ints;
  static constexpr int kTexts = Texts;
  static constexpr std::size_t kNarrowLengths = 1 + 2 * (Ints - Small) + Small;
  static constexpr std::size_t kNarrowHead = kNarrowLengths + Texts;
  static constexpr std::size_t kWideSize = 1 + 2 * Ints;
  static constexpr std::size_t kWideLengths = kWideSize + 4;
  static constexpr std::size_t kWideHead = kWideLengths + std::size_t{4} * Texts;
  static constexpr std::size_t kMostNarrow = 127;

  // A record's fields in storage order.
  struct Fields {
    std::int16_t ints[Ints];
    std::string_view texts[Texts];
  };

  static bool small_ints_fit(const std::int16_t* ints) {
    for (int i = Ints - Small; i < Ints; ++i) {
      if (ints[i] < -128 || ints[i] > 127) return false;
    }
    return true;
  }

  static std::size_t text_bytes(const Fields& f) {
    std::size_t n = 0;
    for (const auto& t : f.texts) n += t.size();
    return n;
  }

  // Whether a record of these integers and text bytes packs narrow.
  static bool narrow(const std::int16_t* ints, std::size_t text_bytes) {
    return text_bytes <= kMostNarrow - kNarrowHead && small_ints_fit(ints);
  }

  // The bytes `f` takes when packed.
  static std::size_t packed_size(const Fields& f) {
    const std::size_t texts = text_bytes(f);
    return (narrow(f.ints, texts) ? kNarrowHead : kWideHead) + texts;
  }

  // Packs `f` at `out`; returns the end. REQUIRES: room for packed_size(f) bytes.
  static char* pack(const Fields& f, char* out) {
    std::size_t lengths[Texts];
    for (int i = 0; i < Texts; ++i) lengths[i] = f.texts[i].size();
    char* p = pack_head(f.ints, lengths, out);
    for (const auto& t : f.texts) {
      copy_text(p, t.data(), t.size());
      p += t.size();
    }
    return p;
  }

  // Copies a text: most are names of a few bytes, for which a call of memcpy would cost more
  // than the copy.
  static void copy_text(char* to, const char* from, std::size_t n) {
    if (n > 16) {
      std::memcpy(to, from, n);
    } else if (n >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n > 0) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
  }

  // Writes the head of a record whose texts, of `lengths`, follow it; returns where they go.
  static char* pack_head(const std::int16_t* ints, const std::size_t* lengths, char* out) {
    std::size_t texts = 0;
    for (int i = 0; i < Texts; ++i) texts += lengths[i];
    const bool is_narrow = narrow(ints, texts);
    char* p = out;
    *p++ = static_cast<char>(is_narrow ? kNarrowHead + texts : 0);
    for (int i = 0; i < Ints; ++i) {
      if (is_narrow && i >= Ints - Small) {
        *p++ = static_cast<char>(static_cast<std::int8_t>(ints[i]));
      } else {
        std::memcpy(p, &ints[i], 2);
        p += 2;
      }
    }
    if (!is_narrow) put32(p, kWideHead + texts);
    for (int i = 0; i < Texts; ++i) {
      if (is_narrow) {
        *p++ = static_cast<char>(static_cast<std::uint8_t>(lengths[i]));
      } else {
        put32(p, lengths[i]);
      }
    }
    return p;
  }

  static bool removed(const char* p) { return (static_cast<std::uint8_t>(*p) & kRemoved) != 0; }
  static bool wide(const char* p) { return (static_cast<std::uint8_t>(*p) & ~kRemoved) == 0; }

  static std::int16_t first_int(const char* p) {
    std::int16_t v;
    std::memcpy(&v, p + 1, 2);
    return v;
  }

  static std::size_t length(const char* p, int text) {
    if (!wide(p)) return static_cast<std::uint8_t>(p[kNarrowLengths + text]);
    return get32(p + kWideLengths + std::size_t{4} * static_cast<std::size_t>(text));
  }

  // The first text, read in place.
  static std::string_view first_text(const char* p) {
    return {p + (wide(p) ? kWideHead : kNarrowHead), length(p, 0)};
  }

  // The whole record's size, which is where the next one starts.
  static std::size_t size(const char* p) {
    const auto narrow_size = static_cast<std::uint8_t>(static_cast<std::uint8_t>(*p) & ~kRemoved);
    return narrow_size != 0 ? narrow_size : get32(p + kWideSize);
  }

  static void unpack(const char* p, Fields& f) {
    const bool is_narrow = !wide(p);
    const char* q = p + 1;
    for (int i = 0; i < Ints; ++i) {
      if (is_narrow && i >= Ints - Small) {
        const int byte = static_cast<unsigned char>(*q++);
        f.ints[i] = static_cast<std::int16_t>(byte < 128 ? byte : byte - 256);
      } else {
        std::memcpy(&f.ints[i], q, 2);
        q += 2;
      }
    }
    const char* text = p + (is_narrow ? kNarrowHead : kWideHead);
    for (int i = 0; i < Texts; ++i) {
      const std::size_t n = length(p, i);
      f.texts[i] = {text, n};
      text += n;
    }
  }

 private:
  static void put32(char*& p, std::size_t v) {
    const auto n = static_cast<std::uint32_t>(v);
    std::memcpy(p, &n, 4);
    p += 4;
  }
  static std::size_t get32(const char* p) {
    std::uint32_t n;
    std::memcpy(&n, p, 4);
    return n;
  }
};

// The layout of each record kind, from its field list (records.hpp): the integers in list
// order, then the texts in list order.
template <class Record>
struct Codec {
  static constexpr bool kApplicant = std::is_same_v<Record, ApplicantRecord>;
  static_assert(kApplicant || std::is_same_v<Record, StudentRecord>);
  using View = std::conditional_t<kApplicant, ApplicantView, StudentView>;

  static constexpr int kInts = field_count<Record>(FieldType::kInt16);
  static constexpr int kSmall = [] {
    int n = 0;
    for_each_field<Record>([&](auto i) { n += kField<Record, i>.small; });
    return n;
  }();
  using Packing = Layout<kInts, kSmall, field_count<Record>(FieldType::kText)>;

  // The small integers are the last ones, and the first integer and the first text, which the
  // queries read in place, are the number and the surname.
  static_assert(all_fields<Record>([](auto i) {
    return !kField<Record, i>.small || kSlot<Record, i> >= kInts - kSmall;
  }));
  static_assert(kField<Record, 0>.name == "number");
  static_assert(kField<Record, field_index<Record>("surname")>.type == FieldType::kText &&
                kSlot<Record, field_index<Record>("surname")> == 0);

  // Where field `I` stands in the packed fields.
  template <std::size_t I>
  static constexpr auto& slot(typename Packing::Fields& f) {
    if constexpr (kField<Record, I>.type == FieldType::kText) {
      return f.texts[kSlot<Record, I>];
    } else {
      return f.ints[kSlot<Record, I>];
    }
  }

  template <class R>  // the record or its view
  static typename Packing::Fields fields(const R& r) {
    typename Packing::Fields f;
    for_each_field<Record>([&](auto i) { slot<i>(f) = field<i>(r); });
    return f;
  }

  static View view(const char* p) {
    typename Packing::Fields f;
    Packing::unpack(p, f);
    View v;
    for_each_field<Record>([&](auto i) { field<i>(v) = slot<i>(f); });
    return v;
  }
};

}  // namespace packed

}  // namespace applicants
