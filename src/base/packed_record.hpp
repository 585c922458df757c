#pragma once
// How a base stores one record: packed into a run of bytes, and read back as a light view
// whose texts point into those bytes, so that a walk, a query or a save need not copy a
// record's texts into strings of its own.
//
// Layout of a record of I integers (the last S of them "small": the marks, the total) and T
// texts, in one of three encodings chosen per record, the tightest that holds it:
//   compact [head] [int16 x (I-S)] [small] [4-bit length x K] [text bytes...]
//   narrow  [head] [int16 x (I-S)] [int8 x S] [uint8 length x T] [text bytes...]
//   wide    [head] [int16 x I] [uint32 size] [uint32 length x T] [text bytes...]
// The head byte's high bit says whether the record was removed; of the seven others, 0 means
// wide, anything else holds the record's size (at most 63) in the low six and whether it is
// compact in the seventh. A walk steps from record to record by the size alone, which is in
// the byte it looks at anyway. Compact is for the usual record: its small byte holds the
// small integers (the marks 2 to 5 in two bits each, a total 0 to 255 in all eight); where
// a kind's last text is usually one of a few one-byte texts (an applicant's sex, "м" or "ж"),
// a compact record leaves it out, and two bits of the small byte name it (kImplied). The
// lengths of the first K stored texts are nibbles, two to a byte, low nibble first; the last
// stored text takes the rest of the size. Narrow is for most of the rest: at most 63 bytes in
// all, small values that fit a signed byte; anything else is wide. The first integer (the
// number) stands at byte 1 in every encoding. Integers are in the machine's byte order;
// nothing is aligned.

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
// The head byte's bit for a compact record, and the bits of the size.
inline constexpr std::uint8_t kCompact = 0x40;
inline constexpr std::uint8_t kSizeBits = 0x3F;

// The one-byte texts a compact record may leave out: the sexes as usually typed (м, ж, М, Ж in
// CP866). A view points here for them.
inline constexpr char kImplied[4] = {'\xAC', '\xA6', '\x8C', '\x86'};

// The byte layout of a record kind with `Ints` integers, the last `Small` of them small (each
// usually `SmallLow` or a little above), and `Texts` texts, the last of which is left out of a
// compact record when `LastImplied`.
template <int Ints, int Small, int Texts, int SmallLow = 0, bool LastImplied = false>
struct Layout {
  static_assert(Small >= 1 && Ints > Small && Texts >= (LastImplied ? 2 : 1));
  static constexpr int kInts = Ints;
  static constexpr int kTexts = Texts;
  // The texts a compact record stores, and those of them whose lengths it keeps.
  static constexpr int kStored = LastImplied ? Texts - 1 : Texts;
  static constexpr int kNibbles = kStored - 1;
  static constexpr std::size_t kCompactSmall = 1 + 2 * (Ints - Small);
  static constexpr std::size_t kCompactLengths = kCompactSmall + 1;
  static constexpr std::size_t kCompactHead = kCompactLengths + (kNibbles + 1) / 2;
  static constexpr std::size_t kNarrowLengths = 1 + 2 * (Ints - Small) + Small;
  static constexpr std::size_t kNarrowHead = kNarrowLengths + Texts;
  static constexpr std::size_t kWideSize = 1 + 2 * Ints;
  static constexpr std::size_t kWideLengths = kWideSize + 4;
  static constexpr std::size_t kWideHead = kWideLengths + std::size_t{4} * Texts;
  static constexpr std::size_t kMostNarrow = kSizeBits;
  // Where a parser puts a record's texts before it knows its encoding (see place_head).
  static constexpr std::size_t kTextsFirst = kCompactHead;
  // The bits of the small byte for each small integer, the largest such value, and the bits
  // that name an implied text.
  static constexpr int kImpliedBits = LastImplied ? 2 : 0;
  static constexpr int kSmallBits = (8 - kImpliedBits) / Small;
  static_assert(kSmallBits >= 1);
  static constexpr int kSmallMost = SmallLow + (1 << kSmallBits) - 1;
  static constexpr std::size_t kMostNibble = 15;

  enum class Form { kCompact, kNarrow, kWide };

  // A record's fields in storage order.
  struct Fields {
    std::int16_t ints[Ints];
    std::string_view texts[Texts];
  };

  // The encoding of a record of these integers and text lengths; `last` is its last text's
  // first byte, or null where that text is not to be left out.
  static Form form(const std::int16_t* ints, const std::size_t* lengths, const char* last) {
    std::size_t texts = 0;
    bool lengths_fit = true;
    for (int i = 0; i < Texts; ++i) {
      texts += lengths[i];
      if (i < kNibbles) lengths_fit &= lengths[i] <= kMostNibble;
    }
    bool small_fit = true;
    bool narrow_fit = true;
    for (int i = Ints - Small; i < Ints; ++i) {
      small_fit &= ints[i] >= SmallLow && ints[i] <= kSmallMost;
      narrow_fit &= ints[i] >= -128 && ints[i] <= 127;
    }
    bool last_fits = true;
    if constexpr (LastImplied) {
      last_fits = last && lengths[Texts - 1] == 1 && implied_index(*last) >= 0;
      if (last_fits) texts -= 1;
    }
    if (lengths_fit && small_fit && last_fits && kCompactHead + texts <= kSizeBits) {
      return Form::kCompact;
    }
    if constexpr (LastImplied) {
      if (last_fits) texts += 1;
    }
    return narrow_fit && kNarrowHead + texts <= kMostNarrow ? Form::kNarrow : Form::kWide;
  }

  static constexpr std::size_t head_size(Form form) {
    return form == Form::kCompact ? kCompactHead
                                  : (form == Form::kNarrow ? kNarrowHead : kWideHead);
  }
  // The text bytes a record of `form` stores.
  static std::size_t stored_bytes(Form form, const std::size_t* lengths) {
    std::size_t n = 0;
    for (int i = 0; i < Texts; ++i) n += lengths[i];
    return LastImplied && form == Form::kCompact ? n - 1 : n;
  }

  // The bytes `f` takes when packed.
  static std::size_t packed_size(const Fields& f) {
    std::size_t lengths[Texts];
    for (int i = 0; i < Texts; ++i) lengths[i] = f.texts[i].size();
    const Form fm = form(f.ints, lengths, f.texts[Texts - 1].data());
    return head_size(fm) + stored_bytes(fm, lengths);
  }

  // Packs `f` at `out`; returns the end. REQUIRES: room for packed_size(f) bytes.
  static char* pack(const Fields& f, char* out) {
    std::size_t lengths[Texts];
    for (int i = 0; i < Texts; ++i) lengths[i] = f.texts[i].size();
    const Form fm = form(f.ints, lengths, f.texts[Texts - 1].data());
    char* p = write_head(fm, f.ints, lengths, f.texts[Texts - 1].data(), out);
    const int stored = fm == Form::kCompact ? kStored : Texts;
    for (int i = 0; i < stored; ++i) {
      copy_text(p, f.texts[i].data(), f.texts[i].size());
      p += f.texts[i].size();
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

  // Writes the head of a record whose texts, of `lengths`, follow it, all of them stored (none
  // left out); returns where they go.
  static char* pack_head(const std::int16_t* ints, const std::size_t* lengths, char* out) {
    return write_head(form(ints, lengths, nullptr), ints, lengths, nullptr, out);
  }

  // Writes the head of a record whose texts, of `lengths`, stand back to back from
  // out + kTextsFirst, moving them where the record's encoding has them; returns the record's
  // size. For a parser, which reads the texts before it knows how long the head will be.
  static std::size_t place_head(const std::int16_t* ints, const std::size_t* lengths, char* out) {
    std::size_t texts = 0;
    for (int i = 0; i < Texts; ++i) texts += lengths[i];
    const char* const last = out + kTextsFirst + (texts - lengths[Texts - 1]);
    const Form fm = form(ints, lengths, last);
    const std::size_t head = head_size(fm);
    if (head != kTextsFirst) std::memmove(out + head, out + kTextsFirst, texts);
    write_head(fm, ints, lengths, last, out);  // a text left out is one never moved
    return head + stored_bytes(fm, lengths);
  }

  static bool removed(const char* p) { return (static_cast<std::uint8_t>(*p) & kRemoved) != 0; }

  static std::int16_t first_int(const char* p) {
    std::int16_t v;
    std::memcpy(&v, p + 1, 2);
    return v;
  }

  // The first text, read in place.
  static std::string_view first_text(const char* p) {
    const unsigned h = head(p);
    if (h & kCompact) {
      if constexpr (kNibbles > 0) {
        return {p + kCompactHead, static_cast<std::uint8_t>(p[kCompactLengths]) & 15u};
      } else {
        return {p + kCompactHead, (h & kSizeBits) - kCompactHead};
      }
    }
    if (h != 0) return {p + kNarrowHead, static_cast<std::uint8_t>(p[kNarrowLengths])};
    return {p + kWideHead, get32(p + kWideLengths)};
  }

  // The whole record's size, which is where the next one starts.
  static std::size_t size(const char* p) {
    const unsigned h = head(p);
    return h != 0 ? h & kSizeBits : get32(p + kWideSize);
  }

  static void unpack(const char* p, Fields& f) {
    const unsigned h = head(p);
    for (int i = 0; i < Ints - Small; ++i) std::memcpy(&f.ints[i], int_at(p, i), 2);
    if (h & kCompact) {
      const unsigned small = static_cast<std::uint8_t>(p[kCompactSmall]);
      for (int i = 0; i < Small; ++i) {
        f.ints[Ints - Small + i] = static_cast<std::int16_t>(
            SmallLow + ((small >> (kSmallBits * i)) & ((1u << kSmallBits) - 1)));
      }
      const char* text = p + kCompactHead;
      for (int i = 0; i < kNibbles; ++i) {
        const std::size_t n =
            (static_cast<std::uint8_t>(p[kCompactLengths + i / 2]) >> (4 * (i % 2))) & 15u;
        f.texts[i] = {text, n};
        text += n;
      }
      f.texts[kStored - 1] = {text, static_cast<std::size_t>(p + (h & kSizeBits) - text)};
      if constexpr (LastImplied) {
        f.texts[Texts - 1] = {&kImplied[small >> (8 - kImpliedBits)], 1};
      }
      return;
    }
    const bool is_narrow = h != 0;
    if (is_narrow) {
      const char* q = int_at(p, Ints - Small);
      for (int i = Ints - Small; i < Ints; ++i) {
        const int byte = static_cast<unsigned char>(*q++);
        f.ints[i] = static_cast<std::int16_t>(byte < 128 ? byte : byte - 256);
      }
    } else {
      for (int i = Ints - Small; i < Ints; ++i) std::memcpy(&f.ints[i], int_at(p, i), 2);
    }
    const char* text = p + (is_narrow ? kNarrowHead : kWideHead);
    for (int i = 0; i < Texts; ++i) {
      const std::size_t n = is_narrow ? static_cast<std::uint8_t>(p[kNarrowLengths + i])
                                      : get32(p + kWideLengths + std::size_t{4} * i);
      f.texts[i] = {text, n};
      text += n;
    }
  }

 private:
  // Where integer `i` stands when those before it take two bytes each.
  static const char* int_at(const char* p, int i) {
    return p + 1 + std::size_t{2} * static_cast<std::size_t>(i);
  }
  static unsigned head(const char* p) {
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>(*p) & ~kRemoved);
  }

  static int implied_index(char c) {
    for (int i = 0; i < 4; ++i) {
      if (kImplied[i] == c) return i;
    }
    return -1;
  }

  // Writes the head of encoding `fm`; `last` is the last text's first byte where it is left
  // out.
  static char* write_head(Form fm, const std::int16_t* ints, const std::size_t* lengths,
                          const char* last, char* out) {
    char* p = out;
    if (fm == Form::kCompact) {
      *p++ = static_cast<char>(kCompact | (kCompactHead + stored_bytes(fm, lengths)));
      for (int i = 0; i < Ints - Small; ++i) {
        std::memcpy(p, &ints[i], 2);
        p += 2;
      }
      unsigned small = 0;
      for (int i = 0; i < Small; ++i) {
        small |= static_cast<unsigned>(ints[Ints - Small + i] - SmallLow) << (kSmallBits * i);
      }
      if constexpr (LastImplied) {
        small |= static_cast<unsigned>(implied_index(*last)) << (8 - kImpliedBits);
      }
      *p++ = static_cast<char>(small);
      unsigned char nibbles[(kNibbles + 1) / 2 > 0 ? (kNibbles + 1) / 2 : 1] = {};
      for (int i = 0; i < kNibbles; ++i) {
        nibbles[i / 2] = static_cast<unsigned char>(nibbles[i / 2] | (lengths[i] << (4 * (i % 2))));
      }
      std::memcpy(p, nibbles, (kNibbles + 1) / 2);
      return p + (kNibbles + 1) / 2;
    }
    const bool is_narrow = fm == Form::kNarrow;
    std::size_t texts = 0;
    for (int i = 0; i < Texts; ++i) texts += lengths[i];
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
  static constexpr int kTexts = field_count<Record>(FieldType::kText);
  // The marks are 2 to 5 on the usual scale; a total of three of them fits a byte from 0. An
  // applicant's last text is the sex, usually one letter.
  static constexpr int kSmallLow = kApplicant ? 2 : 0;
  using Packing = Layout<kInts, kSmall, kTexts, kSmallLow, kApplicant>;

  // The small integers are the last ones, and the first integer and the first text, which the
  // queries read in place, are the number and the surname.
  static_assert(all_fields<Record>([](auto i) {
    return !kField<Record, i>.small || kSlot<Record, i> >= kInts - kSmall;
  }));
  static_assert(kField<Record, 0>.name == "number");
  static_assert([] {
    if constexpr (kApplicant) {
      constexpr std::size_t sex = field_index<Record>("sex");
      return kField<Record, sex>.type == FieldType::kText && kSlot<Record, sex> == kTexts - 1;
    } else {
      return true;
    }
  }());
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
