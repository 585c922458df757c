#pragma once
// The order in which people read a Russian list: ICU's Russian collation at its first level,
// so letter case is ignored and Ё stands with Е, and runs of digits compare as numbers.
// Texts are CP866 bytes, read as the glyphs the screen shows for them.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

struct UCollator;

namespace applicants::web {

class Collation {
 public:
  // Throws std::runtime_error when ICU has no collation data.
  Collation();
  ~Collation();
  Collation(const Collation&) = delete;
  Collation& operator=(const Collation&) = delete;

  // A key whose bytes compare (memcmp, shorter first) as the text collates. Safe from any
  // thread.
  std::string key(std::string_view cp866) const;
  // Whether `text` begins with `prefix` (UTF-16, as a query gives it) at this collation's
  // strength: "Ёлкин" begins with "ел". Safe from any thread.
  bool starts_with(std::string_view cp866, std::u16string_view prefix) const;
  // The sort key of a UTF-16 text, as key() gives it for a CP866 one.
  std::string key16(std::u16string_view text) const;

  // A collation of its own for one worker thread: the keys of a whole list are made on
  // several at once without taking turns.
  class Worker {
   public:
    explicit Worker(const Collation& of);
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    void append_key(std::string_view cp866, std::string& out);

   private:
    UCollator* collator_;
    std::u16string text_;
  };

 private:
  UCollator* collator_;
  mutable std::mutex mutex_;
};

// The UTF-16 form of a UTF-8 text; false when it is not well-formed UTF-8.
bool utf8_to_utf16(std::string_view utf8, std::u16string& out);

}  // namespace applicants::web
