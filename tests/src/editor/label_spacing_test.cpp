// Knob labels that stand side by side in a row never touch: on every page (the FX page with each
// effect's panel), for every exciter (the first Excite knob's label follows it), at every zoom
// and in the smallest and the largest window sizes, neighbouring labels keep at least 3 logical
// pixels of bare background between the device pixels their glyphs ink.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "dravik/src/params/fx_types.hpp"
#include "tests/src/editor/editor_window_fixture.hpp"

namespace {

using editor_test::EditorWindow;

constexpr float kMinGap = 3.0f;  // logical pixels
constexpr std::array<float, 5> kZooms{0.5f, 0.75f, 0.9f, 1.0f, 1.25f};
constexpr std::array<ui::Size, 2> kWindows{ui::Size{1100, 700}, ui::Size{1925, 1225}};

struct PageCase {
  std::string name;
  std::size_t page;
  uint8_t effect;  // the FX page's selected effect
};

std::vector<PageCase> page_cases() {
  std::vector<PageCase> out{{"Main", 0, 0}, {"Body", 1, 0}, {"Mod", 2, 0}};
  for (uint8_t e = 0; e < dravik::kFxCount; ++e) out.push_back({"FX effect " + std::to_string(e), 3, e});
  return out;
}

// The labels' inks as the zoom's device pixels show them: from the first device pixel the glyphs
// touch to the last, in logical units.
struct Inked {
  std::string text;
  float left, right, row;
};

Inked on_pixels(const ui::DrawnLabel& l, float zoom) {
  return {l.content, std::floor(l.ink.x * zoom) / zoom, std::ceil(l.ink.right() * zoom) / zoom, l.anchor.y};
}

// Every pair of labels on one row (the same anchor height), neighbours left to right, whose gap is
// under kMinGap; described one per line.
std::string touching_neighbours(const std::vector<ui::DrawnLabel>& labels, float zoom) {
  std::vector<Inked> inked;
  for (const ui::DrawnLabel& l : labels) inked.push_back(on_pixels(l, zoom));
  std::sort(inked.begin(), inked.end(), [](const Inked& a, const Inked& b) {
    return a.row != b.row ? a.row < b.row : a.left < b.left;
  });
  std::ostringstream out;
  for (std::size_t i = 0; i + 1 < inked.size(); ++i) {
    const Inked& a = inked[i];
    const Inked& b = inked[i + 1];
    if (std::fabs(a.row - b.row) > 0.5f) continue;
    const float gap = b.left - a.right;
    if (gap < kMinGap) out << "\"" << a.text << "\" and \"" << b.text << "\" " << gap << " apart\n";
  }
  return out.str();
}

TEST(LabelSpacing, NeighbouringKnobLabelsKeepAGapOnEveryPageExciterZoomAndWindowSize) {
  for (const ui::Size window : kWindows) {
    EditorWindow w(window);
    for (const PageCase& page : page_cases()) {
      w.gui().page = page.page;
      w.gui().fx_rack.selected_effect = page.effect;
      for (uint8_t exciter = 0; exciter < 8; ++exciter) {
        w.params().exciter.set_plain(exciter);
        w.rebuild();
        for (const float zoom : kZooms) {
          w.window->resize(window, zoom);  // the same logical size: only the device pixels change
          const std::vector<ui::DrawnLabel> labels = w.runtime->drawn_labels();
          ASSERT_FALSE(labels.empty()) << page.name;
          EXPECT_EQ(touching_neighbours(labels, zoom), "")
              << page.name << ", exciter " << int(exciter) << ", zoom " << zoom << ", window " << window.width
              << " x " << window.height;
        }
      }
    }
  }
}

}  // namespace
