#pragma once
// A page of the editor on its own: the application booted on the harness (editor_test::App), the
// page built from it in a window as wide as the page area at the UI scale, on the editor's
// background with the page area's margin of 3, every message handled by the application's update.
#include <functional>
#include <memory>
#include <vector>

#include "ostrel/src/palette.hpp"
#include "tests/editor_support/editor_support.hpp"
#include "tests/src/editor/app_fixture.hpp"

namespace page_test {

using G = tolvar::GuiMessage;
inline constexpr ui::Color kBackground = ui::Color::rgb8(0x08, 0x09, 0x0A);

// The page area's width and the room under the top card, at 1100 × 700 and 1925 × 1225.
inline ui::Size page_window(float scale, float height) { return {scale == 1.0f ? 1100.0f : 1925.0f, height + 6}; }

struct Page {
  using Build = std::function<ui::Element<G>(const tolvar::TolvarGui&)>;
  Page(Build build, float scale, float height) {
    h = std::make_unique<editor_support::ViewHarness<G>>(
        [this, build] {
          return ui::Element<G>(ui::Container<G>(ui::test_id("page", build(app.gui)))
                                    .padding(ui::Padding(3))
                                    .width(ui::Length::fill())
                                    .height(ui::Length::fill()));
        },
        editor_support::ViewOptions(page_window(scale, height), 1.0f, scale, kBackground),
        [this](const G& m) { app.send(m); });
  }
  tolvar::TolvarParams& params() { return app.params(); }
  editor_support::RecordingGuiContext& gestures() { return app.fx.gui; }
  std::vector<G> take() { return h->take_messages(); }

  editor_test::App app;
  std::unique_ptr<editor_support::ViewHarness<G>> h;
};

inline ui::Point centre(const ui::Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

// Device pixels of the rectangle within a small distance of the colour (the last render).
inline int pixels_like(editor_support::ViewHarness<G>& h, const ui::Rect& r, ui::Color c, int tolerance = 6) {
  h.render();
  const editor_support::Rgba8 want = editor_support::rgba8(c.r, c.g, c.b);
  int n = 0;
  for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
    for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x)
      n += editor_support::near(h.pixel(x, y), want, tolerance);
  return n;
}

}  // namespace page_test
