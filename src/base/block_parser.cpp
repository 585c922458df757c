#include "base_internal.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "error_numbers.hpp"
#include "packed_record.hpp"

namespace applicants {
namespace {

// The strict reader's steps are small and called a dozen times per line; a call each would
// cost about as much as the step.
#if defined(__GNUC__)
#define APPLICANTS_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define APPLICANTS_ALWAYS_INLINE inline
#endif

// The strict reader of one line. It stands on bytes it may read past the line's end (the
// block's padding), and fails at anything but the plain spelling: every byte it accepts is
// neither CR, NUL nor LF, so on success the line reader's translation would have changed
// nothing it read, and the record reader would have read the same record. Texts are copied
// to `texts` as they are read.
class StrictLine {
 public:
  StrictLine(const char* p, char* texts) : p_(p), texts_(texts), o_(texts) {}

  const char* end() const { return p_; }
  std::size_t text_bytes() const { return static_cast<std::size_t>(o_ - texts_); }

  APPLICANTS_ALWAYS_INLINE bool name(std::string_view n) {
    if (std::memcmp(p_, n.data(), n.size()) != 0) return false;
    p_ += n.size();
    return true;
  }

  APPLICANTS_ALWAYS_INLINE bool byte(char c) {
    if (*p_ != c) return false;
    ++p_;
    return true;
  }

  // An optional "-" and digits, within -32768..32767; no blank.
  APPLICANTS_ALWAYS_INLINE bool integer(std::int16_t& out) {
    const char* p = p_;
    const bool negative = *p == '-';
    p += negative;
    unsigned digit = static_cast<unsigned char>(*p) - '0';
    if (digit > 9) return false;
    std::int32_t magnitude = 0;
    do {
      magnitude = magnitude * 10 + static_cast<std::int32_t>(digit);
      if (magnitude > 32768) return false;
      digit = static_cast<unsigned char>(*++p) - '0';
    } while (digit <= 9);
    if (magnitude > 32767 + negative) return false;
    out = static_cast<std::int16_t>(negative ? -magnitude : magnitude);
    p_ = p;
    return true;
  }

  // A quoted text, unescaped into the texts; `length` is its size there.
  APPLICANTS_ALWAYS_INLINE bool text(std::size_t& length) {
    if (*p_ != '"') return false;
    const char* p = p_ + 1;
    char* const start = o_;
    char* o = o_;
    for (;;) {
      const std::size_t run = plain_run(p, o);
      p += run;
      o += run;
      if (*p == '"') break;
      if (*p != '\\') return false;  // CR, LF or NUL: the careful readers decide
      switch (p[1]) {
        case 'n':
          *o++ = '\n';
          p += 2;
          break;
        case '\\':
          *o++ = '\\';
          p += 2;
          break;
        case '"':
          *o++ = '"';
          p += 2;
          break;
        // Any other byte after a backslash is read as usual: the backslash stands for itself.
        default:
          *o++ = '\\';
          p += 1;
          break;
      }
    }
    p_ = p + 1;
    o_ = o;
    length = static_cast<std::size_t>(o - start);
    return true;
  }

 private:
  // Copies bytes up to the first double quote, backslash, CR, LF or NUL (not included)
  // from `p` to `o` and returns how many. May copy up to 15 bytes more than it counts.
  APPLICANTS_ALWAYS_INLINE static std::size_t plain_run(const char* p, char* o) {
    std::size_t n = 0;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    for (;;) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + n), v);
      const __m128i hits =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                       _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                    _mm_cmpeq_epi8(v, zero)));
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
      if (mask != 0) return n + static_cast<std::size_t>(__builtin_ctz(mask));
      n += 16;
    }
#else
    for (;; ++n) {
      const char c = p[n];
      if (c == '"' || c == '\\' || c == '\r' || c == '\n' || c == '\0') return n;
      o[n] = c;
    }
#endif
  }

  const char* p_;
  char* const texts_;
  char* o_;
};

// The plain spelling of a line (follow_line), read strictly into the integers and the text
// lengths of the packed record, each field into its slot there.
template <class Record>
class PlainReader {
 public:
  PlainReader(StrictLine& l, std::int16_t* ints, std::size_t* lengths)
      : l_(l), ints_(ints), lengths_(lengths) {}
  APPLICANTS_ALWAYS_INLINE bool name(std::string_view name, bool /*is_record*/) {
    return l_.name(name);
  }
  APPLICANTS_ALWAYS_INLINE bool open() { return l_.byte('('); }
  APPLICANTS_ALWAYS_INLINE bool comma() { return l_.byte(','); }
  APPLICANTS_ALWAYS_INLINE bool close() { return l_.byte(')'); }
  template <std::size_t I>
  APPLICANTS_ALWAYS_INLINE bool value() {
    if constexpr (kField<Record, I>.type == FieldType::kText) {
      return l_.text(lengths_[kSlot<Record, I>]);
    } else {
      return l_.integer(ints_[kSlot<Record, I>]);
    }
  }

 private:
  StrictLine& l_;
  std::int16_t* ints_;
  std::size_t* lengths_;
};

template <class Record>
APPLICANTS_ALWAYS_INLINE bool read_plain(StrictLine& l, std::int16_t* ints, std::size_t* lengths) {
  PlainReader<Record> reader(l, ints, lengths);
  return follow_line<Record>(reader);
}

#undef APPLICANTS_ALWAYS_INLINE

// Reads the line at `line` strictly and packs its record at `out`. Returns where the record
// ended in the line, or nullptr when the line is not in the plain spelling; `size` is the
// packed size.
template <class Record>
const char* read_strict(const char* line, char* out, std::size_t& size) {
  using Packing = typename packed::Codec<Record>::Packing;
  std::int16_t ints[Packing::kInts];
  std::size_t lengths[Packing::kTexts];
  StrictLine l(line, out + Packing::kTextsFirst);
  if (!read_plain<Record>(l, ints, lengths)) return nullptr;
  size = Packing::place_head(ints, lengths, out);
  return l.end();
}

// The line's end: its LF, or `end` for a last line without one.
const char* line_end(const char* from, const char* end) {
  if (from + 1 < end && from[0] == '\r' && from[1] == '\n') return from + 1;
  if (from >= end) return end;
  const void* lf = std::memchr(from, '\n', static_cast<std::size_t>(end - from));
  return lf ? static_cast<const char*>(lf) : end;
}

}  // namespace

template <class Record>
BlockResult parse_block(char* begin, char* end, std::size_t max_line, Chunk& out) {
  using Packing = typename packed::Codec<Record>::Packing;
  BlockResult result;
  Record careful;  // for the lines the strict reader leaves to the careful ones
  char* line = begin;
  while (line < end) {
    ++result.lines;
    std::size_t size = 0;
    const char* const record_end = read_strict<Record>(line, out.end(), size);
    const char* const lf = line_end(record_end ? record_end : line, end);
    const bool ended_by_lf = lf != end;
    const auto raw_length = static_cast<std::size_t>(lf - line);
    char* const next = lf == end ? end : const_cast<char*>(lf) + 1;
    if (record_end) {
      const std::size_t length = raw_length - (ended_by_lf && lf[-1] == '\r');
      if (length > max_line) {
        result.error = err::kLineTooLong;
        return result;
      }
    } else {
      std::string_view text;
      if (!normalize_line(line, raw_length, ended_by_lf, max_line, text)) {
        result.error = err::kLineTooLong;
        return result;
      }
      if (auto bad = parse_record_line(text, careful)) {
        result.error = bad->number;
        result.format = bad;
        return result;
      }
      size = static_cast<std::size_t>(
          Packing::pack(packed::Codec<Record>::fields(careful), out.end()) - out.end());
    }
    out.commit(size);
    ++result.records;
    line = next;
  }
  return result;
}

template BlockResult parse_block<ApplicantRecord>(char*, char*, std::size_t, Chunk&);
template BlockResult parse_block<StudentRecord>(char*, char*, std::size_t, Chunk&);

}  // namespace applicants
