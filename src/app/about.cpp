/*
 * Shows one fixed screen of text in a full-screen window and holds it until a key is pressed; the
 * window and the body of the text are compile-time tables.
 */
#include "app/about.hpp"

#include "console/notice.hpp"
#include "text/cp866.hpp"

namespace applicants {
namespace {
using namespace literals;

constexpr WindowSpec kAboutWindow{3, colours::kAbout, "О системе..."_cp866, kFullScreen};

// Each line starts with blanks up to its column.
constexpr NoticeLine kAbout[] = {
    {2, 0, "                     Инфоpмационно-спpавочная система"_cp866},
    {4, 0, "                            Список абитурьентов     "_cp866},
    {8, 0, "                        Программа написана на языке C++"_cp866},
    {9, 0, "                             для текстовых терминалов"_cp866},
    {12, 0, "                            Разработчики: команда проекта"_cp866},
    {14, 0, "                       Год создания: 2026"_cp866},
};

}  // namespace

void show_about(Console& console) {
  // The prompt is placed by its own column, 26, while the table's lines start at column 0 and
  // bring their own blanks.
  Notice(console, kAboutWindow)
      .lines(kAbout)
      .menu_tone()
      .line({22, 26, "Нажмите на любую клавишу"_cp866})
      .close_on_key();
}

}  // namespace applicants
