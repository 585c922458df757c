#pragma once
// The numbered menus: a table of items, each a label and its action, drawn in the current
// window (or a window of the menu's own) and answered with a number typed after "=>". The
// count, the number of the exit and the words of the input error all come from the table.
//
//   using ViewMenu = Menu<const Bases&>;
//   constexpr MenuItem<ViewMenu::Action> kItems[] = {
//       {"Просмотр основной базы"_cp866, show_applicants},
//   };
//   constexpr ViewMenu kViewMenu{
//       .window = WindowSpec{6, colours::kViewMenu, "Просмотp базы"_cp866, kFullScreen},
//       .layout = {.indent = 26, .first_number = 1, .blank_lines = 2, .row = 10},
//       .items = kItems,
//       .exit_label = "Выход в главное меню"_cp866,
//   };
//   run_menu(kViewMenu, console, bases);

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "console/console.hpp"
#include "console/window_style.hpp"

namespace applicants {

// Where a menu is drawn, each time it asks: `blank_lines` new_line()s from the cursor, then
// the cursor on interior row `row` (or left where it is, kFromCursor), then one line per item,
// "<indent blanks><number> - <label>", and "<indent blanks>=>" for the answer.
struct MenuLayout {
  static constexpr int kFromCursor = -1;
  int indent;
  int first_number;  // the number of the first item
  int blank_lines;
  int row;
};

template <class Action>
struct MenuItem {
  std::string_view label;
  Action action;
};

// What a number no item has does: the menu is simply drawn again, or the input error window
// names the numbers there are first.
enum class OnOutOfRange { kAskAgain, kReportInputError };
// Whether the menu goes on until its exit is chosen or ends after any one choice.
enum class MenuEnd { kAtExit, kAfterOneChoice };

// A menu whose actions take the console and `Args`.
template <class... Args>
struct Menu {
  using Action = void (*)(Console&, Args...);
  // Opened with the menu tone and removed at the end; none: the menu is in the current window.
  std::optional<WindowSpec> window;
  MenuLayout layout;
  std::span<const MenuItem<Action>> items;
  std::string_view exit_label;  // the last item, which does nothing but end the menu
  OnOutOfRange out_of_range = OnOutOfRange::kAskAgain;
  MenuEnd end = MenuEnd::kAtExit;

  int exit_number() const { return layout.first_number + static_cast<int>(items.size()); }
};

// The parts of drawing a menu, in the order run_menu uses them.
void begin_menu(Console& console, const MenuLayout& layout);
void write_menu_item(Console& console, const MenuLayout& layout, int number,
                     std::string_view label);
void write_menu_prompt(Console& console, const MenuLayout& layout);

// The "ОШИБКА ВВОДА" window: "Введите число от <first> до <last>," with its two tones, closed
// by any key.
void report_input_error(Console& console, int first, int last);

template <class Action>
void draw_menu(Console& console, const MenuLayout& layout, std::span<const MenuItem<Action>> items,
               std::string_view exit_label = {}) {
  begin_menu(console, layout);
  int number = layout.first_number;
  for (const MenuItem<Action>& item : items) write_menu_item(console, layout, number++, item.label);
  if (!exit_label.empty()) write_menu_item(console, layout, number, exit_label);
  write_menu_prompt(console, layout);
}

// Asks once, clearing nothing: the chosen item, or nullptr for Esc, an answer that is no
// integer or a number no item has.
template <class Action>
const MenuItem<Action>* ask_menu_once(Console& console, const MenuLayout& layout,
                                      std::span<const MenuItem<Action>> items) {
  draw_menu(console, layout, items);
  const auto answer = console.read_int();
  if (!answer) return nullptr;
  const int index = *answer - layout.first_number;
  if (index < 0 || index >= static_cast<int>(items.size())) return nullptr;
  return &items[static_cast<std::size_t>(index)];
}

// Runs `menu` with `args` for its actions. An answer that is no integer (Esc too) draws the
// menu again over what is there; any number clears the window first. A chosen item's action
// runs in the cleared window, which is cleared again after it.
template <class... Args>
void run_menu(const Menu<Args...>& menu, Console& console, std::type_identity_t<Args>... args) {
  if (menu.window) {
    console.open_window(*menu.window);
    console.menu_tone();
  }
  const int exit_index = static_cast<int>(menu.items.size());
  for (;;) {
    draw_menu(console, menu.layout, menu.items, menu.exit_label);
    const auto answer = console.read_int();
    if (!answer) continue;
    console.clear_window();
    const int index = *answer - menu.layout.first_number;
    if (index >= 0 && index < exit_index) {
      menu.items[static_cast<std::size_t>(index)].action(console, args...);
    } else if (index != exit_index) {
      if (menu.out_of_range == OnOutOfRange::kAskAgain) continue;
      report_input_error(console, menu.layout.first_number, menu.exit_number());
    }
    console.clear_window();
    if (index == exit_index || menu.end == MenuEnd::kAfterOneChoice) break;
  }
  if (menu.window) console.remove_window();
}

}  // namespace applicants
