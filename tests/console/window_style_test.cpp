// The shared window shapes and colour schemes stand for the attribute bytes and rectangles
// of the window catalogue.

#include <gtest/gtest.h>

#include "console/window_style.hpp"

namespace applicants {
namespace {

TEST(WindowStyle, ColourSchemesAreTheCatalogueAttributes) {
  struct Case {
    const char* name;
    WindowColours scheme;
    std::uint8_t screen, frame;
  };
  // In an attribute byte the low four bits are the text colour and the bits above them the
  // background: 0x4F is colour 15 on background 4.
  const Case cases[] = {
      {"main", colours::kMain, 0x1A, 0x5E},
      {"about", colours::kAbout, 0x1B, 0x1E},
      {"maintenance", colours::kMaintenance, 0x1A, 0x30},
      {"deletion", colours::kDeletion, 0x30, 0x6B},
      {"view menu", colours::kViewMenu, 0x1E, 0x1A},
      {"table", colours::kTable, 0x1F, 0x1A},
      {"dialog", colours::kDialog, 0x3E, 0x78},
      {"question", colours::kQuestion, 0x2B, 0x78},
      {"error", colours::kError, 0x4A, 0x4F},
      {"done", colours::kDone, 0x1B, 0x5A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.scheme, (WindowColours{c.screen, c.frame}));
  }
}

TEST(WindowStyle, ShapesAndTheirInteriors) {
  EXPECT_EQ(kFullScreen, (Rect{0, 0, 25, 80}));
  EXPECT_EQ(kDialogRect, (Rect{5, 10, 15, 60}));
  EXPECT_EQ(kMessageRect, (Rect{6, 18, 8, 40}));
  // A frame takes one row or column on each side: row 6 + 1, column 18 + 1, height 8 - 2, width 40
  // - 2.
  EXPECT_EQ(interior_of({1, colours::kError, "", kMessageRect}), (Rect{7, 19, 6, 38}));
  // A frame attribute of 0 means that no border is drawn, so the interior is the whole rectangle.
  EXPECT_EQ(interior_of({1, {0x07, 0}, "", kMessageRect}), kMessageRect);  // no frame
}

}  // namespace
}  // namespace applicants
