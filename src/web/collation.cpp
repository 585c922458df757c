#include "web/collation.hpp"

#include <dlfcn.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <stdexcept>

#include "text/cp866.hpp"

namespace applicants::web {
namespace {

// ICU is loaded when the web view first collates, not when the program starts: its data
// alone maps some 30 MB, which the operators' program and the tools never need (they run
// under tight memory limits). The functions are looked up under ICU's versioned names, the
// ones its headers rename the calls to.
#define APPLICANTS_ICU_TEXT(x) #x
#define APPLICANTS_ICU_NAME(x) APPLICANTS_ICU_TEXT(x)

struct Icu {
  decltype(&::ucol_open) open = nullptr;
  decltype(&::ucol_close) close = nullptr;
  decltype(&::ucol_clone) clone = nullptr;
  decltype(&::ucol_setStrength) set_strength = nullptr;
  decltype(&::ucol_setAttribute) set_attribute = nullptr;
  decltype(&::ucol_getSortKey) sort_key = nullptr;
  decltype(&::ucol_strcoll) collate = nullptr;
  decltype(&::u_strFromUTF8) from_utf8 = nullptr;
  std::string why;  // why it could not be loaded; "" when it was
};

template <class Fn>
void look_up(void* handle, const char* name, Fn& out, std::string& why) {
  out = reinterpret_cast<Fn>(::dlsym(handle, name));
  if (out == nullptr && why.empty()) why = std::string("ICU lacks ") + name;
}

const Icu& icu() {
  static const Icu loaded = [] {
    Icu icu;
    const char* const name = "libicui18n.so." APPLICANTS_ICU_NAME(U_ICU_VERSION_MAJOR_NUM);
    void* const handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* error = ::dlerror();
      icu.why = "ICU could not be loaded (it comes with the package libicu72): " +
                std::string(error != nullptr ? error : name);
      return icu;
    }
    look_up(handle, APPLICANTS_ICU_NAME(ucol_open), icu.open, icu.why);
    look_up(handle, APPLICANTS_ICU_NAME(ucol_close), icu.close, icu.why);
    look_up(handle, APPLICANTS_ICU_NAME(ucol_clone), icu.clone, icu.why);
    look_up(handle, APPLICANTS_ICU_NAME(ucol_setStrength), icu.set_strength, icu.why);
    look_up(handle, APPLICANTS_ICU_NAME(ucol_setAttribute), icu.set_attribute, icu.why);
    look_up(handle, APPLICANTS_ICU_NAME(ucol_getSortKey), icu.sort_key, icu.why);
    look_up(handle, APPLICANTS_ICU_NAME(ucol_strcoll), icu.collate, icu.why);
    look_up(handle, APPLICANTS_ICU_NAME(u_strFromUTF8), icu.from_utf8, icu.why);
    return icu;
  }();
  if (!loaded.why.empty()) throw std::runtime_error(loaded.why);
  return loaded;
}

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
  auto size = icu().sort_key(collator, src, length, reinterpret_cast<uint8_t*>(out.data() + start),
                             static_cast<int32_t>(out.size() - start));
  if (static_cast<std::size_t>(size) > out.size() - start) {
    out.resize(start + static_cast<std::size_t>(size));
    size =
        icu().sort_key(collator, src, length, reinterpret_cast<uint8_t*>(out.data() + start), size);
  }
  // The key's final zero byte is left out: keys then compare as memcmp with the shorter
  // first, the order the collator gives.
  out.resize(start + static_cast<std::size_t>(size > 0 ? size - 1 : 0));
}

UCollator* open_russian() {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = icu().open("ru", &status);
  if (U_FAILURE(status)) throw std::runtime_error("no Russian collation in ICU");
  icu().set_strength(collator, UCOL_PRIMARY);
  icu().set_attribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
  if (U_FAILURE(status)) {
    icu().close(collator);
    throw std::runtime_error("ICU collation refused the numeric order");
  }
  return collator;
}

UCollator* clone(const UCollator* of) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* c = icu().clone(of, &status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU collation could not be copied");
  return c;
}

}  // namespace

bool utf8_to_utf16(std::string_view utf8, std::u16string& out) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  out.resize(utf8.size() + 1);
  icu().from_utf8(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length,
                  utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) return false;
  out.resize(static_cast<std::size_t>(length));
  return true;
}

namespace {

// A collator of the calling thread's own, cloned from `of` on the thread's first use: ICU's
// collators may not be used by two threads at once, and one shared behind a lock made the
// searches of all the server's threads take turns. Every Collation is made alike, so the
// clone serves whichever one the thread calls.
UCollator* thread_collator(const UCollator* of, std::mutex& mutex) {
  struct Own {
    UCollator* collator = nullptr;
    ~Own() {
      if (collator != nullptr) icu().close(collator);
    }
  };
  thread_local Own own;
  if (own.collator == nullptr) {
    const std::lock_guard lock(mutex);
    own.collator = clone(of);
  }
  return own.collator;
}

}  // namespace

Collation::Collation() : collator_(open_russian()) {}
Collation::~Collation() { icu().close(collator_); }

std::string Collation::key(std::string_view cp866) const {
  std::u16string text;
  to_utf16(cp866, text);
  return key16(text);
}

std::string Collation::key16(std::u16string_view text) const {
  std::string out;
  append_sort_key(thread_collator(collator_, mutex_), text, out);
  return out;
}

bool Collation::starts_with(std::string_view cp866, std::u16string_view prefix) const {
  if (cp866.size() < prefix.size()) return false;
  std::u16string head;
  to_utf16(cp866.substr(0, prefix.size()), head);
  return icu().collate(
             thread_collator(collator_, mutex_), reinterpret_cast<const UChar*>(head.data()),
             static_cast<int32_t>(head.size()), reinterpret_cast<const UChar*>(prefix.data()),
             static_cast<int32_t>(prefix.size())) == UCOL_EQUAL;
}

Collation::Worker::Worker(const Collation& of) {
  const std::lock_guard lock(of.mutex_);
  collator_ = clone(of.collator_);
}
Collation::Worker::~Worker() { icu().close(collator_); }

void Collation::Worker::append_key(std::string_view cp866, std::string& out) {
  to_utf16(cp866, text_);
  append_sort_key(collator_, text_, out);
}

}  // namespace applicants::web
