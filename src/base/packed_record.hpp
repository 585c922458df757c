#pragma once
// How a base stores one record: packed into a run of bytes, and read back as a light view
// whose texts point into those bytes, so that a walk, a query or a save need not copy a
// record's texts into strings of its own.
//
// What goes where comes from the record's field list (records.hpp) and nothing else: the
// integers in list order, those with a usual range ("small") last, then the texts in list
// order, one with a few usual values last. Layout of a record of I integers (S of them small)
// and T texts, in one of three encodings chosen per record, the tightest that holds it:
//   compact [head] [int16 x (I-S)] [small bytes] [4-bit length x K] [text bytes...]
//   narrow  [head] [int16 x (I-S)] [int8 x S] [uint8 length x T] [text bytes...]
//   wide    [head] [int16 x I] [uint32 size] [uint32 length x T] [text bytes...]
// The head byte's high bit says whether the record was removed; of the seven others, 0 means
// wide, anything else holds the record's size (at most 63) in the low six and whether it is
// compact in the seventh. A walk steps from record to record by the size alone, which is in
// the byte it looks at anyway. Compact is for the usual record: its small bytes hold each
// small integer as its offset from the low end of its range, in as few bits as the range
// needs, first integer in the lowest bits; where the last text is one of its usual values, a
// compact record leaves it out and the bits after the integers' name it. The lengths of the
// first K stored texts are nibbles, two to a byte, low nibble first; the last stored text
// takes the rest of the size. Narrow is for most of the rest: at most 63 bytes in all, small
// values that fit a signed byte; anything else is wide. The first integer stands at byte 1 in
// every encoding. Integers are in the machine's byte order; nothing is aligned.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include "records.hpp"

namespace applicants {

namespace packed {

// The head byte's bit for a record removed, whose bytes stay a while.
inline constexpr std::uint8_t kRemoved = 0x80;
// The head byte's bit for a compact record, and the bits of the size.
inline constexpr std::uint8_t kCompact = 0x40;
inline constexpr std::uint8_t kSizeBits = 0x3F;

// The bits that tell `values` values apart.
constexpr int bits_for(int values) {
  int bits = 0;
  while ((1 << bits) < values) ++bits;
  return bits;
}

// A record's fields in storage order: the shape's own type for them, if it names one.
template <class Shape>
struct FieldsOf {
  struct type {
    std::int16_t ints[Shape::kInts];
    std::string_view texts[Shape::kTexts];
  };
};
template <class Shape>
requires requires { typename Shape::Fields; }
struct FieldsOf<Shape> {
  using type = typename Shape::Fields;
};

// The byte layout of a record kind, from its `Shape`: kInts integers, the last kSmall of them
// small (integer kInts - kSmall + i usually in kLow[i]..kHigh[i]), and kTexts texts, the last
// of which is left out of a compact record when it is one of kImplied[0 .. kImpliedCount).
template <class Shape>
struct Layout {
  static constexpr int Ints = Shape::kInts;
  static constexpr int Small = Shape::kSmall;
  static constexpr int Texts = Shape::kTexts;
  static constexpr int kImpliedCount = Shape::kImpliedCount;
  static constexpr bool LastImplied = kImpliedCount > 0;
  static_assert(Small >= 0 && Ints > Small && Texts >= (LastImplied ? 2 : 1));
  static constexpr int kInts = Ints;
  static constexpr int kTexts = Texts;
  // The texts a compact record stores, and those of them whose lengths it keeps.
  static constexpr int kStored = LastImplied ? Texts - 1 : Texts;
  static constexpr int kNibbles = kStored - 1;

  // Where each small integer's bits stand in the small bytes, how many, and the same for the
  // index of an implied text after them.
  static constexpr int small_bits(int i) { return bits_for(Shape::kHigh[i] - Shape::kLow[i] + 1); }
  static constexpr int small_shift(int i) {
    int shift = 0;
    for (int j = 0; j < i; ++j) shift += small_bits(j);
    return shift;
  }
  static constexpr auto kShift = [] {
    std::array<int, Small + 1> a{};
    for (int i = 0; i < Small; ++i) a[static_cast<std::size_t>(i)] = small_shift(i);
    return a;
  }();
  static constexpr auto kMask = [] {
    std::array<std::uint32_t, Small + 1> a{};
    for (int i = 0; i < Small; ++i) {
      a[static_cast<std::size_t>(i)] = (std::uint32_t{1} << small_bits(i)) - 1;
    }
    return a;
  }();
  static constexpr int kImpliedShift = small_shift(Small);
  static constexpr int kImpliedBits = LastImplied ? bits_for(kImpliedCount) : 0;
  // The implied texts' common length (0 when they differ), and their bytes back to back, which
  // a view of one points into.
  static constexpr std::size_t kImpliedSize = [] {
    std::size_t n = LastImplied ? Shape::kImplied[0].size() : 0;
    for (int i = 1; i < kImpliedCount; ++i) {
      if (Shape::kImplied[static_cast<std::size_t>(i)].size() != n) n = 0;
    }
    return n;
  }();
  static constexpr auto kImpliedBytes = [] {
    std::array<char, kImpliedSize* static_cast<std::size_t>(kImpliedCount) + 1> a{};
    // Clang warns of the division in a loop that never runs when there is no common length.
    if constexpr (kImpliedSize > 0) {
      for (std::size_t i = 0; i < kImpliedSize * static_cast<std::size_t>(kImpliedCount); ++i) {
        a[i] = Shape::kImplied[i / kImpliedSize][i % kImpliedSize];
      }
    }
    return a;
  }();
  static constexpr std::size_t kSmallBytes =
      static_cast<std::size_t>(kImpliedShift + kImpliedBits + 7) / 8;
  static_assert(kSmallBytes <= 4, "the usual values need more than four bytes");

  static constexpr std::size_t kCompactSmall = 1 + 2 * (Ints - Small);
  static constexpr std::size_t kCompactLengths = kCompactSmall + kSmallBytes;
  static constexpr std::size_t kCompactHead = kCompactLengths + (kNibbles + 1) / 2;
  static constexpr std::size_t kNarrowLengths = 1 + 2 * (Ints - Small) + Small;
  static constexpr std::size_t kNarrowHead = kNarrowLengths + Texts;
  static constexpr std::size_t kWideSize = 1 + 2 * Ints;
  static constexpr std::size_t kWideLengths = kWideSize + 4;
  static constexpr std::size_t kWideHead = kWideLengths + std::size_t{4} * Texts;
  static constexpr std::size_t kMostNarrow = kSizeBits;
  // Where a parser puts a record's texts before it knows its encoding (see place_head).
  static constexpr std::size_t kTextsFirst = kCompactHead;
  static constexpr std::size_t kMostNibble = 15;

  enum class Form { kCompact, kNarrow, kWide };

  // A record's fields in storage order.
  using Fields = typename FieldsOf<Shape>::type;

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
    for (int i = 0; i < Small; ++i) {
      const int v = ints[Ints - Small + i];
      small_fit &= v >= Shape::kLow[i] && v <= Shape::kHigh[i];
      narrow_fit &= v >= -128 && v <= 127;
    }
    bool last_fits = true;
    std::size_t left_out = 0;
    if constexpr (LastImplied) {
      last_fits = last && implied_index(last, lengths[Texts - 1]) >= 0;
      if (last_fits) left_out = lengths[Texts - 1];
    }
    texts -= left_out;
    if (lengths_fit && small_fit && last_fits && kCompactHead + texts <= kSizeBits) {
      return Form::kCompact;
    }
    texts += left_out;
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
    return LastImplied && form == Form::kCompact ? n - lengths[Texts - 1] : n;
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
      const std::uint32_t small = get_small(p + kCompactSmall);
      [&]<std::size_t... K>(std::index_sequence<K...>) {
        ((f.ints[Ints - Small + static_cast<int>(K)] = static_cast<std::int16_t>(
              Shape::kLow[K] + static_cast<int>((small >> kShift[K]) & kMask[K]))),
         ...);
      }
      (std::make_index_sequence<static_cast<std::size_t>(Small)>{});
      const char* text = p + kCompactHead;
      for (int i = 0; i < kNibbles; ++i) {
        const std::size_t n =
            (static_cast<std::uint8_t>(p[kCompactLengths + i / 2]) >> (4 * (i % 2))) & 15u;
        f.texts[i] = {text, n};
        text += n;
      }
      f.texts[kStored - 1] = {text, static_cast<std::size_t>(p + (h & kSizeBits) - text)};
      if constexpr (LastImplied) {
        const std::size_t k = (small >> kImpliedShift) & mask(kImpliedBits);
        if constexpr (kImpliedSize > 0) {
          f.texts[Texts - 1] = {&kImpliedBytes[k * kImpliedSize], kImpliedSize};
        } else {
          f.texts[Texts - 1] = Shape::kImplied[k];
        }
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

  static constexpr std::uint32_t mask(int bits) { return (std::uint32_t{1} << bits) - 1; }

  // Which usual value the text of `n` bytes at `p` is, or -1. Unrolled over the values, whose
  // lengths and bytes the compiler then knows: the parser asks it of every record.
  static int implied_index(const char* p, std::size_t n) {
    return [&]<std::size_t... K>(std::index_sequence<K...>) {
      int found = -1;
      static_cast<void>(
          ((is_implied<K>(p, n) ? (found = static_cast<int>(K), true) : false) || ...));
      return found;
    }
    (std::make_index_sequence<static_cast<std::size_t>(kImpliedCount)>{});
  }
  template <std::size_t K>
  static bool is_implied(const char* p, std::size_t n) {
    constexpr std::string_view kValue = Shape::kImplied[K];
    if (n != kValue.size()) return false;
    for (std::size_t i = 0; i < kValue.size(); ++i) {
      if (p[i] != kValue[i]) return false;
    }
    return true;
  }

  static std::uint32_t get_small(const char* p) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < kSmallBytes; ++i) {
      v |= std::uint32_t{static_cast<std::uint8_t>(p[i])} << (8 * i);
    }
    return v;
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
      std::uint32_t small = 0;
      for (int i = 0; i < Small; ++i) {
        small |= static_cast<std::uint32_t>(ints[Ints - Small + i] - Shape::kLow[i]) << kShift[i];
      }
      if constexpr (LastImplied) {
        small |= static_cast<std::uint32_t>(implied_index(last, lengths[Texts - 1]))
                 << kImpliedShift;
      }
      for (std::size_t i = 0; i < kSmallBytes; ++i) *p++ = static_cast<char>(small >> (8 * i));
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

  // Each integer field with a usual range, and the one text field of few usual values.
  template <std::size_t I>
  static constexpr bool kSmallField = kField<Record, I>.type ==
                                      FieldType::kInt16&& kField<Record, I>.usually.range();
  template <std::size_t I>
  static constexpr bool kImpliedField = kField<Record, I>.type ==
                                        FieldType::kText&& kField<Record, I>.usually.few_texts();

  struct Shape {
    using Fields = StoredFields<Record>;
    static constexpr int kInts = field_count<Record>(FieldType::kInt16);
    static constexpr int kTexts = field_count<Record>(FieldType::kText);
    static constexpr int kSmall = [] {
      int n = 0;
      for_each_field<Record>([&](auto i) { n += kSmallField<i>; });
      return n;
    }();
    // The ranges of the small integers, in storage order (list order: they are the last).
    static constexpr auto kRanges = [] {
      std::array<int, 2 * kSmall + 1> lh{};
      int n = 0;
      for_each_field<Record>([&](auto i) {
        if constexpr (kSmallField<i>) {
          lh[2 * static_cast<std::size_t>(n)] = kField<Record, i>.usually.low;
          lh[2 * static_cast<std::size_t>(n) + 1] = kField<Record, i>.usually.high;
          ++n;
        }
      });
      return lh;
    }();
    static constexpr auto kLow = [] {
      std::array<int, kSmall + 1> a{};
      for (int i = 0; i < kSmall; ++i) a[static_cast<std::size_t>(i)] = kRanges[2 * i];
      return a;
    }();
    static constexpr auto kHigh = [] {
      std::array<int, kSmall + 1> a{};
      for (int i = 0; i < kSmall; ++i) a[static_cast<std::size_t>(i)] = kRanges[2 * i + 1];
      return a;
    }();
    static constexpr Usually kImpliedUsually = [] {
      Usually u;
      for_each_field<Record>([&](auto i) {
        if constexpr (kImpliedField<i>) u = kField<Record, i>.usually;
      });
      return u;
    }();
    static constexpr auto kImplied = kImpliedUsually.texts;
    static constexpr int kImpliedCount = static_cast<int>(kImpliedUsually.text_count);
  };
  using Packing = Layout<Shape>;

  // The small integers are the last ones, and a text of few usual values the last text (and
  // the only one).
  static_assert(all_fields<Record>([](auto i) {
                  return !kSmallField<i> || kSlot<Record, i> >= Shape::kInts - Shape::kSmall;
                }),
                "an integer with a usual range before one without");
  static_assert(all_fields<Record>([](auto i) {
                  return !kImpliedField<i> || kSlot<Record, i> == Shape::kTexts - 1;
                }),
                "a text of few usual values must be the last text");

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
    return view_of_stored<View>(f);
  }
};

}  // namespace packed

}  // namespace applicants
