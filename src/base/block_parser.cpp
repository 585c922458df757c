#include "base_internal.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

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

// The punctuation of a line of `Record` as runs of fixed bytes: run K stands before field K,
// the last one after the last field. A text's quotes belong to the runs around it, so each
// run is matched by one or two word compares, built here from the line's syntax
// (follow_line).
struct FixedRun {
  static constexpr std::size_t kMost = 32;
  char bytes[kMost] = {};
  std::size_t size = 0;
  // The bytes as little-endian words, and which of each word's bytes count.
  std::uint64_t words[kMost / 8] = {};
  std::uint64_t masks[kMost / 8] = {};
};

template <class Record>
struct Punctuation {
  FixedRun runs[kFieldCount<Record> + 1];
};

template <class Record>
class PunctuationRecorder {
 public:
  explicit constexpr PunctuationRecorder(Punctuation<Record>& out) : out_(out) {}
  constexpr bool name(std::string_view name, bool /*is_record*/) {
    for (const char c : name) add(c);
    return true;
  }
  constexpr bool open() { return add('('); }
  constexpr bool comma() { return add(','); }
  constexpr bool close() { return add(')'); }
  template <std::size_t I>
  constexpr bool value() {
    constexpr bool kText = kField<Record, I>.type == FieldType::kText;
    if (kText) add('"');
    ++run_;
    if (kText) add('"');
    return true;
  }

 private:
  constexpr bool add(char c) {
    FixedRun& r = out_.runs[run_];
    r.bytes[r.size++] = c;
    return true;
  }
  Punctuation<Record>& out_;
  std::size_t run_ = 0;
};

template <class Record>
constexpr Punctuation<Record> punctuation() {
  Punctuation<Record> p;
  PunctuationRecorder<Record> recorder(p);
  follow_line<Record>(recorder);
  for (FixedRun& r : p.runs) {
    for (std::size_t i = 0; i < r.size; ++i) {
      const std::size_t shift = 8 * (i % 8);
      r.words[i / 8] |= std::uint64_t{static_cast<unsigned char>(r.bytes[i])} << shift;
      r.masks[i / 8] |= std::uint64_t{0xFF} << shift;
    }
  }
  return p;
}

template <class Record>
inline constexpr Punctuation<Record> kPunctuation = punctuation<Record>();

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

  // The fixed run `run`, compared a word at a time.
  APPLICANTS_ALWAYS_INLINE bool fixed(const FixedRun& run) {
    if constexpr (std::endian::native == std::endian::little) {
      std::uint64_t differ = 0;
      for (std::size_t w = 0; w * 8 < run.size; ++w) {
        std::uint64_t word;
        std::memcpy(&word, p_ + 8 * w, 8);
        differ |= (word ^ run.words[w]) & run.masks[w];
      }
      if (differ != 0) return false;
    } else {
      if (std::memcmp(p_, run.bytes, run.size) != 0) return false;
    }
    p_ += run.size;
    return true;
  }

  // An optional "-" and digits, within -32768..32767; no blank. More than five digits (leading
  // zeros) are left to the careful reader.
  APPLICANTS_ALWAYS_INLINE bool integer(std::int16_t& out) {
    if (*p_ == '-') {
      unsigned magnitude = 0;
      const char* const after = digits(p_ + 1, magnitude);
      if (!after || magnitude > 32768) return false;
      out = static_cast<std::int16_t>(-static_cast<std::int32_t>(magnitude));
      p_ = after;
      return true;
    }
    unsigned magnitude = 0;
    const char* const after = digits(p_, magnitude);
    if (!after || magnitude > 32767) return false;
    out = static_cast<std::int16_t>(magnitude);
    p_ = after;
    return true;
  }

  // A text after its opening quote, up to its closing one (not taken: the run after the text
  // begins with it), unescaped into the texts; `length` is its size there.
  APPLICANTS_ALWAYS_INLINE bool text(std::size_t& length) {
    const char* p = p_;
    char* const start = o_;
    char* o = o_;
    for (;;) {
      const std::size_t run = plain_run(p, o);
      p += run;
      o += run;
      if (*p == '"') break;
      if (*p != '\\') return false;  // CR, LF, NUL or another control byte: the careful readers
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
    p_ = p;
    o_ = o;
    length = static_cast<std::size_t>(o - start);
    return true;
  }

 private:
  // One to five digits at `p` as `value`; returns their end, or nullptr for none or more.
  APPLICANTS_ALWAYS_INLINE static const char* digits(const char* p, unsigned& value) {
    if constexpr (std::endian::native == std::endian::little) {
      constexpr std::uint64_t kOnes = 0x0101010101010101ull;
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      // Each byte less '0': a digit is a byte of 0..9 then. The borrows of bytes below '0'
      // reach only the bytes after them, so the first byte that is no digit is told exactly.
      const std::uint64_t values = word - kOnes * '0';
      // A mark is one digit.
      if ((values & 0xFF) <= 9 && ((values >> 8) & 0xFF) > 9) {
        value = static_cast<unsigned>(values & 0xFF);
        return p + 1;
      }
      const std::uint64_t not_digits = (values | (values + kOnes * 0x76)) & (kOnes * 0x80);
      const auto count = static_cast<unsigned>(std::countr_zero(not_digits)) / 8;
      if (count - 1 > 4) return nullptr;  // none, or more than five
      // The digits moved up to the word's top, zeros before them, and joined pairwise.
      std::uint64_t v = values << (64 - 8 * count);
      v = (v * 2561) >> 8;
      v = ((v & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
      v = ((v & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
      value = static_cast<unsigned>(v);
      return p + count;
    } else {
      unsigned n = static_cast<unsigned char>(*p) - '0';
      if (n > 9) return nullptr;
      unsigned count = 0;
      value = 0;
      do {
        value = value * 10 + n;
        n = static_cast<unsigned char>(p[++count]) - '0';
      } while (n <= 9 && count <= 5);
      return count > 5 ? nullptr : p + count;
    }
  }

  // Copies bytes up to the first double quote, backslash or byte below 14 (CR, LF and NUL
  // among them; the rest are rare enough to leave to the careful readers) from `p` to `o`,
  // not included, and returns how many. May copy up to 15 bytes more than it counts.
  APPLICANTS_ALWAYS_INLINE static std::size_t plain_run(const char* p, char* o) {
    std::size_t n = 0;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i thirteen = _mm_set1_epi8(13);
    for (;;) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + n), v);
      const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, thirteen), v);
      const __m128i hits =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), low);
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
      if (mask != 0) return n + static_cast<std::size_t>(__builtin_ctz(mask));
      n += 16;
    }
#else
    for (;; ++n) {
      const char c = p[n];
      if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 14) return n;
      o[n] = c;
    }
#endif
  }

  const char* p_;
  char* const texts_;
  char* o_;
};

// The plain spelling of a line: each fixed run and each field in turn, the integers and the
// text lengths into their slots of the packed record.
template <class Record>
APPLICANTS_ALWAYS_INLINE bool read_plain(StrictLine& l, std::int16_t* ints, std::size_t* lengths) {
  constexpr const Punctuation<Record>& kRuns = kPunctuation<Record>;
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    const auto field = [&](auto i) {
      constexpr std::size_t kI = decltype(i)::value;
      if constexpr (kField<Record, kI>.type == FieldType::kText) {
        return l.text(lengths[kSlot<Record, kI>]);
      } else {
        return l.integer(ints[kSlot<Record, kI>]);
      }
    };
    return ((l.fixed(kRuns.runs[I]) && field(std::integral_constant<std::size_t, I>{})) && ...) &&
           l.fixed(kRuns.runs[kFieldCount<Record>]);
  }
  (std::make_index_sequence<kFieldCount<Record>>{});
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

// Whether the raw line holds a CR right before a record's name and its "(": the mark of a
// file whose lines end in CR alone.
template <class Record>
bool cr_before_a_record(const char* raw, std::size_t size) {
  constexpr std::string_view kName = kRecordName<Record>;
  const std::string_view line(raw, size);
  for (std::size_t cr = line.find('\r'); cr != std::string_view::npos;
       cr = line.find('\r', cr + 1)) {
    const std::size_t paren = cr + 1 + kName.size();
    if (paren < size && line[paren] == '(' && line.substr(cr + 1, kName.size()) == kName) {
      return true;
    }
  }
  return false;
}

// Adds the notes on line `number`, whose content as the format reads it is `text`.
template <class Record>
void note_text(std::string_view text, std::size_t number, LineNotes& notes, Record& scratch) {
  const auto end = record_line_end(text, scratch);
  if (end && text.find_first_not_of(' ', *end) != std::string_view::npos) {
    if (notes.trailing_text.size() < LineNotes::kListed) notes.trailing_text.push_back(number);
    ++notes.trailing_text_lines;
  }
}

// One line of the block as it lies in the buffer.
struct RawLine {
  char* begin;
  const char* lf;  // its LF, or the block's end
  bool ended_by_lf;
  std::size_t raw_length;  // up to its LF
};

// Checks and notes line `number`, which the strict reader took and whose record ends at
// `record_end`; false when it is too long (the error is in `result`).
template <class Record>
bool finish_strict_line(const RawLine& l, std::size_t number, const char* record_end,
                        std::size_t max_line, bool note, BlockResult& result, Record& careful) {
  const std::size_t length = l.raw_length - (l.ended_by_lf && l.lf[-1] == '\r');
  if (length > max_line) {
    result.error = err::kLineTooLong;
    return false;
  }
  // Nothing but the line end after the record: nothing to note. The strict reader took
  // no CR, NUL or LF before the record's end.
  if (note && l.lf != record_end && !(l.lf == record_end + 1 && *record_end == '\r')) {
    if (!result.notes.cr_line_ends) {
      result.notes.cr_line_ends = cr_before_a_record<Record>(l.begin, l.raw_length);
    }
    std::string_view text;
    normalize_line(l.begin, l.raw_length, l.ended_by_lf, max_line, text);
    note_text(text, number, result.notes, careful);
  }
  return true;
}

// Reads line `number`, which the strict reader left with the careful one, and packs it at
// `out` (`size` bytes); false on a fault (in `result`).
template <class Record>
bool read_careful_line(const RawLine& l, std::size_t number, std::size_t max_line, bool note,
                       char* out, std::size_t& size, BlockResult& result, Record& careful) {
  using Packing = typename packed::Codec<Record>::Packing;
  if (note && !result.notes.cr_line_ends) {
    result.notes.cr_line_ends = cr_before_a_record<Record>(l.begin, l.raw_length);
  }
  std::string_view text;
  if (!normalize_line(l.begin, l.raw_length, l.ended_by_lf, max_line, text)) {
    result.error = err::kLineTooLong;
    return false;
  }
  if (auto bad = parse_record_line(text, careful)) {
    result.error = bad->number;
    result.format = bad;
    return false;
  }
  size = static_cast<std::size_t>(Packing::pack(packed::Codec<Record>::fields(careful), out) - out);
  if (note) note_text(text, number, result.notes, careful);
  return true;
}

}  // namespace

template <class Record>
BlockResult parse_block(char* begin, char* end, std::size_t max_line, Chunk& out, bool note) {
  BlockResult result;
  Record careful;  // for the lines the strict reader leaves to the careful ones
  // The counts and the packing's end stay in locals until the block is read: the result and
  // the chunk go by reference to the rare lines' readers, which would have the compiler keep
  // them in memory and reload them on every line.
  std::size_t lines = 0;
  std::size_t records = 0;
  char* const first = out.end();
  char* packed = first;
  for (char* line = begin; line < end;) {
    ++lines;
    std::size_t size = 0;
    const char* const record_end = read_strict<Record>(line, packed, size);
    const char* const lf = line_end(record_end ? record_end : line, end);
    const RawLine raw{line, lf, lf != end, static_cast<std::size_t>(lf - line)};
    const bool taken =
        record_end ? finish_strict_line(raw, lines, record_end, max_line, note, result, careful)
                   : read_careful_line(raw, lines, max_line, note, packed, size, result, careful);
    if (!taken) break;
    packed += size;
    ++records;
    line = lf == end ? end : const_cast<char*>(lf) + 1;
  }
  out.commit(static_cast<std::size_t>(packed - first));
  result.lines = lines;
  result.records = records;
  return result;
}

template BlockResult parse_block<ApplicantRecord>(char*, char*, std::size_t, Chunk&, bool);
template BlockResult parse_block<StudentRecord>(char*, char*, std::size_t, Chunk&, bool);

}  // namespace applicants
