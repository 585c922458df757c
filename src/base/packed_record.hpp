#pragma once
// How a base stores one record: packed into a run of bytes, and read back as a light view
// whose texts point into those bytes, so that a walk, a query or a save need not copy a
// record's texts into strings of its own.
//
// Layout of a record of I integers (the last S of them "small": the marks, the total) and T
// texts, in one of two forms chosen per record:
//   narrow  [flags] [int16 x (I-S)] [int8 x S] [uint8 length x T] [text bytes...]
//   wide    [flags] [int16 x I] [uint32 length x T] [text bytes...]
// Narrow is for the usual record: texts of at most 255 bytes and small values that fit a
// signed byte; anything else is wide. The first integer (the number) stands at byte 1 in
// both forms. Integers are in the machine's byte order; nothing is aligned.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "records.hpp"

namespace abit {

namespace packed {

// Flag bits in a record's first byte.
inline constexpr std::uint8_t kRemoved = 1;  // the record was removed; its bytes stay a while
inline constexpr std::uint8_t kWide = 2;

// The byte layout of a record kind with `Ints` integers, the last `Small` of them small, and
// `Texts` texts.
template <int Ints, int Small, int Texts>
struct Layout {
  static constexpr int kInts = Ints;
  static constexpr int kTexts = Texts;
  static constexpr std::size_t kNarrowLengths = 1 + 2 * (Ints - Small) + Small;
  static constexpr std::size_t kNarrowHead = kNarrowLengths + Texts;
  static constexpr std::size_t kWideLengths = 1 + 2 * Ints;
  static constexpr std::size_t kWideHead = kWideLengths + 4 * Texts;

  // A record's fields in storage order.
  struct Fields {
    std::int16_t ints[Ints];
    std::string_view texts[Texts];
  };

  static bool fits_narrow(const Fields& f) {
    for (int i = Ints - Small; i < Ints; ++i) {
      if (f.ints[i] < -128 || f.ints[i] > 127) return false;
    }
    for (const auto& t : f.texts) {
      if (t.size() > 255) return false;
    }
    return true;
  }

  static std::size_t text_bytes(const Fields& f) {
    std::size_t n = 0;
    for (const auto& t : f.texts) n += t.size();
    return n;
  }

  // The bytes `f` takes when packed.
  static std::size_t packed_size(const Fields& f) {
    return (fits_narrow(f) ? kNarrowHead : kWideHead) + text_bytes(f);
  }

  // Packs `f` at `out`; returns the end. REQUIRES: room for packed_size(f) bytes.
  static char* pack(const Fields& f, char* out) {
    const bool narrow = fits_narrow(f);
    std::size_t lengths[Texts];
    for (int i = 0; i < Texts; ++i) lengths[i] = f.texts[i].size();
    char* p = pack_head(f.ints, lengths, narrow, out);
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

  // Writes the head of a record whose texts follow it; returns where they go.
  static char* pack_head(const std::int16_t* ints, const std::size_t* lengths, bool narrow,
                         char* out) {
    char* p = out;
    *p++ = static_cast<char>(narrow ? 0 : kWide);
    for (int i = 0; i < Ints; ++i) {
      if (narrow && i >= Ints - Small) {
        *p++ = static_cast<char>(static_cast<std::int8_t>(ints[i]));
      } else {
        std::memcpy(p, &ints[i], 2);
        p += 2;
      }
    }
    for (int i = 0; i < Texts; ++i) {
      if (narrow) {
        *p++ = static_cast<char>(static_cast<std::uint8_t>(lengths[i]));
      } else {
        const auto n = static_cast<std::uint32_t>(lengths[i]);
        std::memcpy(p, &n, 4);
        p += 4;
      }
    }
    return p;
  }

  static bool removed(const char* p) { return (static_cast<std::uint8_t>(*p) & kRemoved) != 0; }
  static bool wide(const char* p) { return (static_cast<std::uint8_t>(*p) & kWide) != 0; }

  static std::int16_t first_int(const char* p) {
    std::int16_t v;
    std::memcpy(&v, p + 1, 2);
    return v;
  }

  static std::size_t length(const char* p, int text) {
    if (!wide(p)) return static_cast<std::uint8_t>(p[kNarrowLengths + text]);
    std::uint32_t n;
    std::memcpy(&n, p + kWideLengths + 4 * text, 4);
    return n;
  }

  // The first text, read in place.
  static std::string_view first_text(const char* p) {
    return {p + (wide(p) ? kWideHead : kNarrowHead), length(p, 0)};
  }

  // The whole record's size, which is where the next one starts.
  static std::size_t size(const char* p) {
    if (!wide(p)) {
      std::size_t n = kNarrowHead;
      for (int i = 0; i < Texts; ++i) n += static_cast<std::uint8_t>(p[kNarrowLengths + i]);
      return n;
    }
    std::size_t n = kWideHead;
    for (int i = 0; i < Texts; ++i) n += length(p, i);
    return n;
  }

  static void unpack(const char* p, Fields& f) {
    const bool narrow = !wide(p);
    const char* q = p + 1;
    for (int i = 0; i < Ints; ++i) {
      if (narrow && i >= Ints - Small) {
        f.ints[i] = static_cast<std::int8_t>(*q++);
      } else {
        std::memcpy(&f.ints[i], q, 2);
        q += 2;
      }
    }
    const char* text = p + (narrow ? kNarrowHead : kWideHead);
    for (int i = 0; i < Texts; ++i) {
      const std::size_t n = length(p, i);
      f.texts[i] = {text, n};
      text += n;
    }
  }
};

// The layout of each record kind and its fields in storage order.
template <class Record>
struct Codec;

template <>
struct Codec<ApplicantRecord> {
  using View = ApplicantView;
  // number, sheet_number, mark1..3; surname, first_name, patronymic, sex.
  using Form = Layout<5, 3, 4>;

  template <class R>  // ApplicantRecord or ApplicantView
  static Form::Fields fields(const R& r) {
    return {{r.number, r.sheet_number, r.marks.mark1, r.marks.mark2, r.marks.mark3},
            {r.full_name.surname, r.full_name.first_name, r.full_name.patronymic, r.sex}};
  }
  static View view(const char* p) {
    Form::Fields f;
    Form::unpack(p, f);
    return {f.ints[0], {f.texts[0], f.texts[1], f.texts[2]}, f.texts[3], f.ints[1],
            {f.ints[2], f.ints[3], f.ints[4]}};
  }
};

template <>
struct Codec<StudentRecord> {
  using View = StudentView;
  // number, sheet_number, total; surname, first_name, patronymic.
  using Form = Layout<3, 1, 3>;

  template <class R>  // StudentRecord or StudentView
  static Form::Fields fields(const R& r) {
    return {{r.number, r.sheet_number, r.total},
            {r.full_name.surname, r.full_name.first_name, r.full_name.patronymic}};
  }
  static View view(const char* p) {
    Form::Fields f;
    Form::unpack(p, f);
    return {f.ints[0], {f.texts[0], f.texts[1], f.texts[2]}, f.ints[1], f.ints[2]};
  }
};

}  // namespace packed

}  // namespace abit
