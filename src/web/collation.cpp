#include "web/collation.hpp"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <stdexcept>

#include "terminal/cp866.hpp"

namespace applicants::web {
namespace {

void to_utf16(std::string_view cp866, std::u16string& out) {
  out.clear();
  out.reserve(cp866.size());
  // Every glyph of the code page lies in the Basic Multilingual Plane.
  for (const char c : cp866) {
    out.push_back(static_cast<char16_t>(cp866::kGlyphs[static_cast<unsigned char>(c)]));
  }
}

void append_sort_key(UCollator* collator, std::u16string_view text, std::string& out) {
  const auto* src = reinterpret_cast<const UChar*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  const std::size_t start = out.size();
  out.resize(start + text.size() * 4 + 16);
  auto size = ucol_getSortKey(collator, src, length, reinterpret_cast<uint8_t*>(out.data() + start),
                              static_cast<int32_t>(out.size() - start));
  if (static_cast<std::size_t>(size) > out.size() - start) {
    out.resize(start + static_cast<std::size_t>(size));
    size = ucol_getSortKey(collator, src, length, reinterpret_cast<uint8_t*>(out.data() + start),
                           size);
  }
  // The key's final zero byte is left out: keys then compare as memcmp with the shorter
  // first, the order the collator gives.
  out.resize(start + static_cast<std::size_t>(size > 0 ? size - 1 : 0));
}

UCollator* open_russian() {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open("ru", &status);
  if (U_FAILURE(status)) throw std::runtime_error("no Russian collation in ICU");
  ucol_setStrength(collator, UCOL_PRIMARY);
  ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
  if (U_FAILURE(status)) {
    ucol_close(collator);
    throw std::runtime_error("ICU collation refused the numeric order");
  }
  return collator;
}

UCollator* clone(const UCollator* of) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* c = ucol_clone(of, &status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU collation could not be copied");
  return c;
}

}  // namespace

bool utf8_to_utf16(std::string_view utf8, std::u16string& out) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  out.resize(utf8.size() + 1);
  u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length,
                utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) return false;
  out.resize(static_cast<std::size_t>(length));
  return true;
}

Collation::Collation() : collator_(open_russian()) {}
Collation::~Collation() { ucol_close(collator_); }

std::string Collation::key(std::string_view cp866) const {
  std::u16string text;
  to_utf16(cp866, text);
  return key16(text);
}

std::string Collation::key16(std::u16string_view text) const {
  std::string out;
  const std::lock_guard lock(mutex_);
  append_sort_key(collator_, text, out);
  return out;
}

bool Collation::starts_with(std::string_view cp866, std::u16string_view prefix) const {
  if (cp866.size() < prefix.size()) return false;
  std::u16string head;
  to_utf16(cp866.substr(0, prefix.size()), head);
  const std::lock_guard lock(mutex_);
  return ucol_strcoll(collator_, reinterpret_cast<const UChar*>(head.data()),
                      static_cast<int32_t>(head.size()),
                      reinterpret_cast<const UChar*>(prefix.data()),
                      static_cast<int32_t>(prefix.size())) == UCOL_EQUAL;
}

Collation::Worker::Worker(const Collation& of) {
  const std::lock_guard lock(of.mutex_);
  collator_ = clone(of.collator_);
}
Collation::Worker::~Worker() { ucol_close(collator_); }

void Collation::Worker::append_key(std::string_view cp866, std::string& out) {
  to_utf16(cp866, text_);
  append_sort_key(collator_, text_, out);
}

}  // namespace applicants::web
