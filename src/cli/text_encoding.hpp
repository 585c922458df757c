#pragma once
// The character sets a CSV may come and go in besides UTF-8: Windows-1251, what the
// spreadsheets of a Russian locale save as plain "CSV", and CP866, that of the data files.
// Conversion is glibc's iconv.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/bulk_load.hpp"

namespace applicants::cli {

enum class Encoding { kUtf8, kCp1251, kCp866 };

// "utf-8", "cp1251", "cp866": the names --encoding takes.
std::string_view encoding_name(Encoding encoding);
std::optional<Encoding> encoding_named(std::string_view name);

// One iconv conversion, freed with the object.
class Conversion {
 public:
  Conversion(Encoding from, Encoding to);
  ~Conversion();
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;
  // False when iconv has no such conversion (its modules are missing).
  bool ok() const;

  // Appends `in` converted to `out`. An incomplete character at the end of `in` is kept for
  // the next call. False at a character the target lacks, or a byte that is no character
  // of the source: `consumed` then says how many bytes of `in` were converted before it.
  bool convert(std::string_view in, std::string& out, std::size_t& consumed);
  bool convert(std::string_view in, std::string& out) {
    std::size_t consumed = 0;
    return convert(in, out, consumed);
  }

 private:
  void* cd_;
  std::string pending_;
};

// The bytes of another source in `from`, handed on as UTF-8. A byte that is no character
// of `from` fails the read with EILSEQ; bad_line() and bad_byte() then say which.
class ToUtf8Source : public ByteSource {
 public:
  ToUtf8Source(ByteSource& source, Encoding from);
  Result read(char* buffer, std::size_t size) override;
  std::size_t bad_line() const { return bad_line_; }
  unsigned char bad_byte() const { return bad_byte_; }

 private:
  ByteSource& source_;
  Conversion conversion_;
  std::string raw_;
  std::string converted_;
  std::size_t given_ = 0;  // of converted_
  bool ended_ = false;
  std::size_t line_ = 1;
  std::size_t bad_line_ = 0;
  unsigned char bad_byte_ = 0;
};

// Another source handed on unchanged, with the first bytes of its upper half (all that
// tells one 8-bit character set from another) kept for a second look, wherever they stand.
class SampledSource : public ByteSource {
 public:
  explicit SampledSource(ByteSource& source) : source_(source) {}
  Result read(char* buffer, std::size_t size) override;
  std::string_view sample() const { return sample_; }

 private:
  ByteSource& source_;
  std::string sample_;
};

// The encoding other than UTF-8 that `bytes` read as Russian text in: every byte of the
// upper half a Cyrillic letter or one of a few marks of Russian typing (№, « », dashes),
// and at least one letter. nullopt when neither reads so.
std::optional<Encoding> cyrillic_encoding_of(std::string_view bytes);

}  // namespace applicants::cli
