// A frame that only moves the chorus or flanger display is drawn inside the area the display
// names as moving, without recording the view first: it must come out pixel for pixel as the
// whole frame drawn afresh at the same moment, whatever the settings (traces beyond the plot, four
// voices, a triangle, the widest sweep), at both scales.
#include <gtest/gtest.h>
#include <cairo.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "src/editor/app.hpp"
#include "tests/src/editor/editor_window_fixture.hpp"

using namespace tolvar;
using namespace std::chrono_literals;
using editor_test::EditorWindow;

namespace {

std::vector<unsigned char> pixels_of(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const size_t n = static_cast<size_t>(cairo_image_surface_get_stride(s)) *
                   static_cast<size_t>(cairo_image_surface_get_height(s));
  const unsigned char* data = cairo_image_surface_get_data(s);
  return {data, data + n};
}

struct Case {
  const char* what;
  dravik::FxKind kind;
  std::function<void(dravik::FxParams&)> set;
};

TEST(MovingDisplay, AFrameDrawnOnlyWhereItMovesIsTheWholeFrame) {
  const Case cases[] = {
      {"chorus as it starts", dravik::FxKind::Chorus, [](dravik::FxParams&) {}},
      {"chorus at its widest: longest delay, deepest, fastest, four voices, triangle, drift",
       dravik::FxKind::Chorus,
       [](dravik::FxParams& fx) {
         fx.chorus.delay.set_normalized(1.0f, 0.0f);
         fx.chorus.depth.set_normalized(1.0f, 0.0f);
         fx.chorus.rate.set_normalized(1.0f, 0.0f);
         fx.chorus.voices.set_normalized(1.0f);
         fx.chorus.shape.set_normalized(1.0f);
         fx.chorus.drift.set_normalized(1.0f, 0.0f);
         fx.chorus.tone.set_normalized(0.3f, 0.0f);
       }},
      {"chorus with a short delay, deep", dravik::FxKind::Chorus,
       [](dravik::FxParams& fx) {
         fx.chorus.delay.set_normalized(0.1f, 0.0f);
         fx.chorus.depth.set_normalized(1.0f, 0.0f);
       }},
      {"flanger mixed in", dravik::FxKind::Flanger, [](dravik::FxParams& fx) { fx.flanger.mix.set_normalized(0.5f, 0.0f); }},
      {"flanger at its widest", dravik::FxKind::Flanger,
       [](dravik::FxParams& fx) {
         fx.flanger.mix.set_normalized(1.0f, 0.0f);
         fx.flanger.depth.set_normalized(1.0f, 0.0f);
         fx.flanger.fb.set_normalized(1.0f, 0.0f);
         fx.flanger.rate.set_normalized(1.0f, 0.0f);
         fx.flanger.damp.set_normalized(0.2f, 0.0f);
       }},
  };
  for (const float scale : {1.0f, 1.75f}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", scale " + std::to_string(scale));
      EditorWindow w({1100, 700}, scale);
      dravik::FxParams& fx = w.params().fx_params;
      fx.on(c.kind).set_plain(true);
      c.set(fx);
      w.gui().fx_rack.selected_effect = static_cast<uint8_t>(c.kind);
      w.send(page_message(page::kFx));
      w.window->render_damaged();
      // The first block shows the settings changed above (a new view).
      w.window->advance(30ms);
      w.window->set_refresh(true);
      w.window->tick();
      w.window->render_damaged();
      for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        w.window->advance(50ms);
        w.window->set_refresh(true);
        w.window->tick();
        ASSERT_TRUE(w.runtime->same_view_again()) << "the display moves, nothing else";
        ASSERT_FALSE(w.window->render_damaged().empty());
        const std::vector<unsigned char> partial = pixels_of(w.window->surface());
        w.window->render();
        EXPECT_TRUE(partial == pixels_of(w.window->surface()));
      }
    }
  }
}

}  // namespace
