#pragma once
// The line editor of read_text: the text being typed, its cursor and the keys that edit
// them, with no screen. The console feeds it one key at a time and draws what changed;
// a test feeds it keys and looks at the text and the cursor.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/terminal.hpp"

namespace applicants {

class LineEditor {
 public:
  static constexpr std::size_t kMaxLine = 127;

  enum class Status { kEditing, kAccepted, kCancelled };

  // An empty line with the cursor at 0; `last_line` is what F8 copies from.
  explicit LineEditor(std::string_view last_line = {}) { start(last_line); }
  // Begins a new line as the constructor does.
  void start(std::string_view last_line);

  // Applies one key (an extended key whole: ch 0 and its scan code) and returns the status
  // after it. Enter or F10 accepts, with the cursor moved to the end of the text; Esc
  // cancels. Keys fed after the line is done change nothing.
  Status feed(Key key);

  Status status() const { return status_; }
  const std::string& text() const { return text_; }
  // 0..text().size(): the cursor stands before text()[cursor()].
  std::size_t cursor() const { return cursor_; }
  // The accepted text; nullopt while editing and after Esc.
  std::optional<std::string> result() const;

 private:
  using Command = void (LineEditor::*)();
  static Command command_for(Key key);
  static Command ctrl_q_command_for(Key key);

  // One edit each; each leaves the cursor within the text.
  void insert(std::uint8_t ch);
  void move_left();
  void move_right();
  void move_left_8();
  void move_right_8();
  void move_home();
  void move_end();
  void delete_at_cursor();
  void delete_before_cursor();
  void delete_to_end();
  void delete_line();
  void begin_ctrl_q();
  void recall_last_line();
  void accept();
  void cancel();

  std::string text_;  // at most kMaxLine bytes
  std::size_t cursor_ = 0;
  bool after_ctrl_q_ = false;  // the next key is the second of a Ctrl-Q pair
  Status status_ = Status::kEditing;
  std::string last_line_;
};

}  // namespace applicants
