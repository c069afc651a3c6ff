// Where the window opens on desktops from the smallest to the absurd.
#include "frontends/window/placement.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace frontends {
namespace {

// The extremes of int show up any sum or difference that overflows while the window is being
// placed.
constexpr int big = std::numeric_limits<int>::max();
constexpr int least = std::numeric_limits<int>::min();
constexpr Decorations bare{};
constexpr Decorations titled{20, 2, 2, 2};  // a title bar and thin edges

struct Case {
  const char* desktop;
  ScreenArea usable;
  Decorations frame;
  // The area inside the decorations, not the outer frame; empty when the usable area has no width
  // or height to place a window in.
  std::optional<ScreenArea> inside;
};

TEST(WindowPlacement, LargestWholeMultipleThatFitsCentredAndOnScreen) {
  // On 800x600 the frame around 640x480 is 644x502. Centred, it starts at (78, 49), and adding the
  // left edge of 2 and the title bar of 20 gives (80, 69). Where one decoration is negative all
  // four are ignored: keeping the bottom 2 would give y 59 rather than 60. At the far end x is big
  // - 960, so the right edge lands on big without overflowing.
  const Case cases[] = {
      {"800x600", {0, 0, 800, 600}, titled, ScreenArea{80, 69, 640, 480}},
      {"1024x768, no decorations", {0, 0, 1024, 768}, bare, ScreenArea{32, 24, 960, 720}},
      {"1024x768", {0, 0, 1024, 768}, titled, ScreenArea{32, 33, 960, 720}},
      // The title bar does not fit beside 720 rows under the panel.
      {"1024x768 with a panel", {0, 28, 1024, 740}, titled, ScreenArea{192, 167, 640, 480}},
      {"1920x1080: no larger than 960x720",
       {0, 0, 1920, 1080},
       titled,
       ScreenArea{480, 189, 960, 720}},
      {"640x480", {0, 0, 640, 480}, titled, ScreenArea{160, 129, 320, 240}},
      {"640x480, no decorations", {0, 0, 640, 480}, bare, ScreenArea{0, 0, 640, 480}},
      {"320x240: the frame from the corner", {0, 0, 320, 240}, titled, ScreenArea{2, 20, 320, 240}},
      {"smaller than 320x240", {100, 50, 300, 200}, titled, ScreenArea{102, 70, 320, 240}},
      {"a monitor left of the first",
       {-1280, 0, 1280, 1024},
       titled,
       ScreenArea{-1120, 161, 960, 720}},
      {"negative decorations", {0, 0, 800, 600}, {-5, 2, 2, 2}, ScreenArea{80, 60, 640, 480}},
      {"decorations taller than the desktop",
       {0, 0, 800, 600},
       {1000, 0, 0, 0},
       ScreenArea{80, 60, 640, 480}},
      {"decorations at the limit",
       {0, 0, 800, 600},
       {big, big, big, big},
       ScreenArea{80, 60, 640, 480}},
      {"an area at the far end",
       {big - 100, big - 100, big, big},
       bare,
       ScreenArea{big - 960, big - 720, 960, 720}},
      {"an area at the near end",
       {least, least, 1920, 1080},
       bare,
       ScreenArea{least + 480, least + 180, 960, 720}},
      {"nothing known", {0, 0, 0, 0}, titled, std::nullopt},
      {"no height", {0, 0, 800, 0}, titled, std::nullopt},
      {"negative width", {0, 0, -800, 600}, bare, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto inside = place_window(c.usable, c.frame);
    // This must be fatal: past it both are set or both empty, so the one check below covers both
    // dereferences.
    ASSERT_EQ(inside.has_value(), c.inside.has_value()) << c.desktop;
    if (!inside) continue;
    EXPECT_EQ(*inside, *c.inside) << c.desktop << ": " << inside->width << "x" << inside->height
                                  << " at " << inside->x << "," << inside->y;
  }
}

}  // namespace
}  // namespace frontends
