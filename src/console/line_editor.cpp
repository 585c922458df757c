/*
 * Turns keys into edits of one line of text. feed() looks each key up in a table of member
 * functions and runs the command found, or inserts the key as text when there is none. Ctrl-Q only
 * sets a flag, which sends the next key to a second table. Every edit keeps the cursor between 0
 * and the text's length, which the string calls rely on. Once the line is accepted or cancelled,
 * only start() makes it editable again.
 */
#include "console/line_editor.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace applicants {
namespace {

constexpr std::uint8_t kCtrlA = 0x01, kCtrlD = 0x04, kCtrlF = 0x06, kCtrlG = 0x07, kCtrlP = 0x10,
                       kCtrlQ = 0x11, kCtrlS = 0x13, kCtrlU = 0x15, kCtrlY = 0x19;

// The control characters that are typed into the text like any character; the other
// control keys without a command are ignored.
constexpr std::array<std::uint8_t, 4> kTypedControls = {keycode::kTab, keycode::kCtrlEnter, kCtrlP,
                                                        kCtrlU};

bool is_typed(std::uint8_t ch) {
  return ch >= 0x20 ||
         std::find(kTypedControls.begin(), kTypedControls.end(), ch) != kTypedControls.end();
}

// A character key (ch != 0) or an extended key (its scan code), as a table names it.
struct KeyName {
  std::uint8_t ch;
  std::uint8_t scan;
  // An extended key matches only entries whose ch is 0, so its scan code is not taken for a
  // character of the same value.
  bool names(Key key) const { return key.ch != 0 ? key.ch == ch : ch == 0 && key.scan == scan; }
};

constexpr KeyName character(std::uint8_t ch) { return {ch, 0}; }
constexpr KeyName extended(std::uint8_t scan) { return {0, scan}; }

// A key the table does not hold gives a null member pointer, which feed() tests as false.
template <typename Command, std::size_t N>
Command find_command(const std::pair<KeyName, Command> (&table)[N], Key key) {
  const auto* found = std::find_if(std::begin(table), std::end(table),
                                   [key](const auto& entry) { return entry.first.names(key); });
  return found == std::end(table) ? nullptr : found->second;
}

// The second key of a Ctrl-Q pair counts with or without Ctrl, in either case.
Key with_ctrl(Key key) {
  const std::uint8_t ch = key.ch;
  // The low five bits of a letter are its control code: 's' (0x73) and 'S' (0x53) both give 0x13,
  // kCtrlS.
  if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) key.ch = ch & 0x1F;
  return key;
}

}  // namespace

void LineEditor::start(std::string_view last_line) {
  text_.clear();
  cursor_ = 0;
  after_ctrl_q_ = false;
  status_ = Status::kEditing;
  // The cut here lets recall_last_line() copy this text without checking the length again.
  last_line_ = last_line.substr(0, kMaxLine);
}

LineEditor::Command LineEditor::command_for(Key key) {
  using E = LineEditor;
  static constexpr std::pair<KeyName, Command> kCommands[] = {
      {character(keycode::kEnter), &E::accept},
      {extended(scan::kF10), &E::accept},
      {character(keycode::kEsc), &E::cancel},
      {extended(scan::kLeft), &E::move_left},
      {character(kCtrlS), &E::move_left},
      {extended(scan::kRight), &E::move_right},
      {character(kCtrlD), &E::move_right},
      {extended(scan::kCtrlLeft), &E::move_left_8},
      {character(kCtrlA), &E::move_left_8},
      {extended(scan::kCtrlRight), &E::move_right_8},
      {character(kCtrlF), &E::move_right_8},
      {extended(scan::kHome), &E::move_home},
      {extended(scan::kEnd), &E::move_end},
      {character(keycode::kBackspace), &E::delete_before_cursor},
      {extended(scan::kDel), &E::delete_at_cursor},
      {character(kCtrlG), &E::delete_at_cursor},
      {character(kCtrlY), &E::delete_line},
      {character(keycode::kCtrlBackspace), &E::delete_line},
      {character(kCtrlQ), &E::begin_ctrl_q},
      {extended(scan::kF8), &E::recall_last_line},
  };
  return find_command(kCommands, key);
}

LineEditor::Command LineEditor::ctrl_q_command_for(Key key) {
  using E = LineEditor;
  static constexpr std::pair<KeyName, Command> kPairs[] = {
      {character(kCtrlS), &E::move_home},
      {character(kCtrlD), &E::move_end},
      {character(kCtrlY), &E::delete_to_end},
  };
  return find_command(kPairs, with_ctrl(key));
}

LineEditor::Status LineEditor::feed(Key key) {
  if (status_ != Status::kEditing) return status_;
  if (after_ctrl_q_) {
    // Any key ends the pair, an extended one unanswered.
    after_ctrl_q_ = false;
    // A second key without a pair command is dropped, not typed.
    if (const Command command = ctrl_q_command_for(key)) (this->*command)();
  } else if (const Command command = command_for(key)) {
    (this->*command)();
  } else if (is_typed(key.ch)) {
    // Commands were looked up first, so a key that has one is never inserted.
    insert(key.ch);
  }
  return status_;
}

std::optional<std::string> LineEditor::result() const {
  if (status_ != Status::kAccepted) return std::nullopt;
  return text_;
}

void LineEditor::insert(std::uint8_t ch) {
  if (text_.size() >= kMaxLine) return;
  text_.insert(cursor_, 1, static_cast<char>(ch));
  ++cursor_;
}

void LineEditor::move_left() {
  if (cursor_ > 0) --cursor_;
}

void LineEditor::move_right() {
  if (cursor_ < text_.size()) ++cursor_;
}

// cursor_ is unsigned: from 5, a plain subtraction would wrap to a huge value instead of stopping
// at 0.
void LineEditor::move_left_8() { cursor_ = cursor_ >= 8 ? cursor_ - 8 : 0; }

void LineEditor::move_right_8() { cursor_ = std::min(cursor_ + 8, text_.size()); }

void LineEditor::move_home() { cursor_ = 0; }

void LineEditor::move_end() { cursor_ = text_.size(); }

void LineEditor::delete_at_cursor() {
  if (cursor_ < text_.size()) text_.erase(cursor_, 1);
}

void LineEditor::delete_before_cursor() {
  // Stepping back first makes the erased index that of the character before the cursor.
  if (cursor_ > 0) text_.erase(--cursor_, 1);
}

void LineEditor::delete_to_end() { text_.erase(cursor_); }

void LineEditor::delete_line() {
  text_.clear();
  cursor_ = 0;
}

void LineEditor::begin_ctrl_q() { after_ctrl_q_ = true; }

// Only a longer last line is recalled; the cursor stays.
void LineEditor::recall_last_line() {
  // Past this test the cursor lies within last_line_ too, so the copy below starts at a valid
  // index.
  if (last_line_.size() <= text_.size()) return;
  // The text from the cursor on gives way to the last line from the same index: "abc" with the
  // cursor at 1 and "vwxyz" as the last line become "awxyz".
  text_.replace(cursor_, std::string::npos, last_line_, cursor_);
}

void LineEditor::accept() {
  cursor_ = text_.size();
  status_ = Status::kAccepted;
}

void LineEditor::cancel() { status_ = Status::kCancelled; }

}  // namespace applicants
