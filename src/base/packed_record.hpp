#pragma once
// How a base stores one record: packed into a run of bytes, and read back as a light view
// whose texts point into those bytes, so that a walk, a query or a save need not copy a
// record's texts into strings of its own.
//
// Layout of a record of I integers (the last S of them "small": the marks, the total) and T
// texts, in one of three encodings chosen per record, the tightest that holds it:
//   compact [head] [int16 x (I-S)] [4-bit length x T] [text bytes...]
//   narrow  [head] [int16 x (I-S)] [int8 x S] [uint8 length x T] [text bytes...]
//   wide    [head] [int16 x I] [uint32 size] [uint32 length x T] [text bytes...]
// The head byte's high bit says whether the record was removed. Of its other seven bits, a
// compact record sets the highest and holds its small integers in the six below it (the
// marks 2 to 5 in two bits each, a total 0 to 63 in all six); a narrow one holds its size,
// 1 to 63; a wide one holds 0. Compact is for the usual record: small integers in those
// ranges, texts of at most 15 bytes, its size the sum of its head and its texts' lengths.
// Narrow is for most of the rest: at most 63 bytes in all, small values that fit a signed
// byte; anything else is wide. The lengths of a compact record are nibbles, two to a byte,
// low nibble first. Where a kind's last text is usually one of a few one-byte texts (an
// applicant's sex, "м" or "ж"), a compact record may leave it out: its nibble 12 to 15 names
// one of those texts (kImplied), 0 to 11 is its length. A walk steps from record to record
// by the size alone, read from the head or summed from the lengths beside it. The first
// integer (the number) stands at byte 1 in every encoding. Integers are in the machine's byte
// order; nothing is aligned.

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
// The head byte's bit for a compact record.
inline constexpr std::uint8_t kCompact = 0x40;

// The one-byte texts a compact record may leave out, named by its last nibble from 12 on: the
// sexes as usually typed (м, ж, М, Ж in CP866). A view points here for them.
inline constexpr char kImplied[4] = {'\xAC', '\xA6', '\x8C', '\x86'};

// The byte layout of a record kind with `Ints` integers, the last `Small` of them small (each
// usually `SmallLow` or a little above), and `Texts` texts, the last of which may be implied
// when `LastImplied`.
template <int Ints, int Small, int Texts, int SmallLow = 0, bool LastImplied = false>
struct Layout {
  static_assert(Small >= 1 && Small <= 6 && Ints > Small && Texts >= 1);
  static constexpr int kInts = Ints;
  static constexpr int kTexts = Texts;
  static constexpr std::size_t kCompactLengths = 1 + 2 * (Ints - Small);
  static constexpr std::size_t kCompactHead = kCompactLengths + (Texts + 1) / 2;
  static constexpr std::size_t kNarrowLengths = 1 + 2 * (Ints - Small) + Small;
  static constexpr std::size_t kNarrowHead = kNarrowLengths + Texts;
  static constexpr std::size_t kWideSize = 1 + 2 * Ints;
  static constexpr std::size_t kWideLengths = kWideSize + 4;
  static constexpr std::size_t kWideHead = kWideLengths + std::size_t{4} * Texts;
  static constexpr std::size_t kMostNarrow = 63;
  // Where a parser puts a record's texts before it knows its encoding (see place_head).
  static constexpr std::size_t kTextsFirst = kCompactHead;
  // The bits of each small integer in a compact head, and their largest value.
  static constexpr int kSmallBits = 6 / Small;
  static constexpr int kSmallMost = SmallLow + (1 << kSmallBits) - 1;
  static constexpr std::size_t kMostCompactLength = 15;
  // The last nibble from which an implied text is named, and the longest stored text it
  // leaves to the last text.
  static constexpr unsigned kFirstImplied = 12;
  static constexpr std::size_t kMostLastLength = LastImplied ? kFirstImplied - 1 : 15;

  enum class Form { kCompact, kNarrow, kWide };

  // A record's fields in storage order.
  struct Fields {
    std::int16_t ints[Ints];
    std::string_view texts[Texts];
  };

  // The encoding of a record of these integers and text lengths, and with `implied` whether
  // its last text is left out; `last` is that text's first byte, or null where it is not to
  // be implied.
  static Form form(const std::int16_t* ints, const std::size_t* lengths, const char* last,
                   bool& implied) {
    std::size_t texts = lengths[Texts - 1];
    bool names_fit = true;
    for (int i = 0; i + 1 < Texts; ++i) {
      texts += lengths[i];
      names_fit &= lengths[i] <= kMostCompactLength;
    }
    bool small_fit = true;
    bool narrow_fit = true;
    for (int i = Ints - Small; i < Ints; ++i) {
      small_fit &= ints[i] >= SmallLow && ints[i] <= kSmallMost;
      narrow_fit &= ints[i] >= -128 && ints[i] <= 127;
    }
    const bool can_imply =
        LastImplied && last && lengths[Texts - 1] == 1 && implied_index(*last) >= 0;
    implied = false;
    if (names_fit && small_fit && (can_imply || lengths[Texts - 1] <= kMostLastLength)) {
      implied = can_imply;
      return Form::kCompact;
    }
    return narrow_fit && texts <= kMostNarrow - kNarrowHead ? Form::kNarrow : Form::kWide;
  }

  static constexpr std::size_t head_size(Form form) {
    return form == Form::kCompact ? kCompactHead
                                  : (form == Form::kNarrow ? kNarrowHead : kWideHead);
  }

  static std::size_t text_bytes(const Fields& f) {
    std::size_t n = 0;
    for (const auto& t : f.texts) n += t.size();
    return n;
  }

  // The bytes `f` takes when packed.
  static std::size_t packed_size(const Fields& f) {
    std::size_t lengths[Texts];
    for (int i = 0; i < Texts; ++i) lengths[i] = f.texts[i].size();
    bool implied = false;
    const Form fm = form(f.ints, lengths, f.texts[Texts - 1].data(), implied);
    return head_size(fm) + text_bytes(f) - (implied ? 1 : 0);
  }

  // Packs `f` at `out`; returns the end. REQUIRES: room for packed_size(f) bytes.
  static char* pack(const Fields& f, char* out) {
    std::size_t lengths[Texts];
    for (int i = 0; i < Texts; ++i) lengths[i] = f.texts[i].size();
    bool implied = false;
    const Form fm = form(f.ints, lengths, f.texts[Texts - 1].data(), implied);
    char* p = write_head(fm, implied, f.ints, lengths, f.texts[Texts - 1].data(), out);
    for (int i = 0; i < Texts - (implied ? 1 : 0); ++i) {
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
  // implied); returns where they go.
  static char* pack_head(const std::int16_t* ints, const std::size_t* lengths, char* out) {
    bool implied = false;
    return write_head(form(ints, lengths, nullptr, implied), false, ints, lengths, nullptr, out);
  }

  // Writes the head of a record whose texts, of `lengths`, stand back to back from
  // out + kTextsFirst, moving them where the record's encoding has them; returns the record's
  // size. For a parser, which reads the texts before it knows how long the head will be.
  static std::size_t place_head(const std::int16_t* ints, const std::size_t* lengths, char* out) {
    std::size_t texts = 0;
    for (int i = 0; i < Texts; ++i) texts += lengths[i];
    const char* const last = out + kTextsFirst + (texts - lengths[Texts - 1]);
    bool implied = false;
    const Form fm = form(ints, lengths, last, implied);
    const std::size_t head = head_size(fm);
    if (head != kTextsFirst) std::memmove(out + head, out + kTextsFirst, texts);
    write_head(fm, implied, ints, lengths, last, out);  // an implied text is never moved
    return head + texts - (implied ? 1 : 0);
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
    if (h & kCompact) return {p + kCompactHead, nibble(p, 0)};
    if (h != 0) return {p + kNarrowHead, static_cast<std::uint8_t>(p[kNarrowLengths])};
    return {p + kWideHead, get32(p + kWideLengths)};
  }

  // The whole record's size, which is where the next one starts.
  static std::size_t size(const char* p) {
    const unsigned h = head(p);
    if (h & kCompact) {
      std::size_t n = kCompactHead;
      for (std::size_t i = 0; i < kNibbleBytes; ++i) {
        n += kStoredBytes[i][static_cast<std::uint8_t>(p[kCompactLengths + i])];
      }
      return n;
    }
    return h != 0 ? h : get32(p + kWideSize);
  }

  static void unpack(const char* p, Fields& f) {
    const unsigned h = head(p);
    for (int i = 0; i < Ints - Small; ++i) std::memcpy(&f.ints[i], int_at(p, i), 2);
    if (h & kCompact) {
      for (int i = 0; i < Small; ++i) {
        f.ints[Ints - Small + i] = static_cast<std::int16_t>(
            SmallLow + ((h >> (kSmallBits * i)) & ((1u << kSmallBits) - 1)));
      }
      const std::uint32_t w = nibbles(p);
      const char* text = p + kCompactHead;
      for (int i = 0; i + 1 < Texts; ++i) {
        const std::size_t n = nibble(w, i);
        f.texts[i] = {text, n};
        text += n;
      }
      const unsigned last = nibble(w, Texts - 1);
      if (LastImplied && last >= kFirstImplied) {
        f.texts[Texts - 1] = {&kImplied[last - kFirstImplied], 1};
      } else {
        f.texts[Texts - 1] = {text, last};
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
  static unsigned head(const char* p) { return static_cast<std::uint8_t>(*p) & ~kRemoved & 0xFFu; }
  static constexpr std::size_t kNibbleBytes = (Texts + 1) / 2;
  static_assert(kNibbleBytes <= 4);
  // A compact record's lengths, text i's in bits 4i to 4i+3.
  static std::uint32_t nibbles(const char* p) {
    std::uint32_t w = 0;
    for (std::size_t i = 0; i < kNibbleBytes; ++i) {
      w |= std::uint32_t{static_cast<std::uint8_t>(p[kCompactLengths + i])} << (8 * i);
    }
    return w;
  }
  static unsigned nibble(std::uint32_t w, int text) { return (w >> (4 * text)) & 15u; }
  static unsigned nibble(const char* p, int text) { return nibble(nibbles(p), text); }
  // The bytes the last text takes in a compact record whose last nibble is `n`.
  static constexpr unsigned last_stored(unsigned n) {
    return LastImplied && n >= kFirstImplied ? 0 : n;
  }
  // For each byte of a compact record's lengths, the text bytes each of its values stands
  // for: a walk steps by two look-ups instead of taking the nibbles apart.
  struct StoredBytes {
    std::uint8_t bytes[kNibbleBytes][256];
  };
  static constexpr StoredBytes kStoredBytesTable = [] {
    StoredBytes t{};
    for (std::size_t i = 0; i < kNibbleBytes; ++i) {
      for (unsigned b = 0; b < 256; ++b) {
        unsigned n = 0;
        for (unsigned half = 0; half < 2; ++half) {
          const std::size_t text = 2 * i + half;
          const unsigned v = (b >> (4 * half)) & 15u;
          if (text + 1 == static_cast<std::size_t>(Texts)) {
            n += last_stored(v);
          } else if (text < static_cast<std::size_t>(Texts)) {
            n += v;
          }
        }
        t.bytes[i][b] = static_cast<std::uint8_t>(n);
      }
    }
    return t;
  }();
  static constexpr const auto& kStoredBytes = kStoredBytesTable.bytes;

  static int implied_index(char c) {
    for (int i = 0; i < 4; ++i) {
      if (kImplied[i] == c) return i;
    }
    return -1;
  }

  // Writes the head of encoding `fm`; `last` is the last text's first byte where `implied`.
  static char* write_head(Form fm, bool implied, const std::int16_t* ints,
                          const std::size_t* lengths, const char* last, char* out) {
    char* p = out;
    if (fm == Form::kCompact) {
      unsigned h = kCompact;
      for (int i = 0; i < Small; ++i) {
        h |= static_cast<unsigned>(ints[Ints - Small + i] - SmallLow) << (kSmallBits * i);
      }
      *p++ = static_cast<char>(h);
      for (int i = 0; i < Ints - Small; ++i) {
        std::memcpy(p, &ints[i], 2);
        p += 2;
      }
      unsigned char lengths_byte[kNibbleBytes] = {};
      for (int i = 0; i < Texts; ++i) {
        unsigned n = static_cast<unsigned>(lengths[i]);
        if (i + 1 == Texts && implied) {
          n = kFirstImplied + static_cast<unsigned>(implied_index(*last));
        }
        lengths_byte[i / 2] =
            static_cast<unsigned char>(lengths_byte[i / 2] | (n << (4 * (i % 2))));
      }
      std::memcpy(p, lengths_byte, sizeof lengths_byte);
      return p + sizeof lengths_byte;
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
  // The marks are 2 to 5 on the usual scale; a total of three of them, 6 to 15, fits six bits
  // from 0. An applicant's last text is the sex, usually one letter.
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
