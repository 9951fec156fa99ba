// The whole Main page against reference PNGs, at the base window (UI scale 1) and at the largest UI
// scale (1.75): Init, a bowed preset, and a struck preset with a note held on the on-screen
// keyboard while the real engine runs (the modes light up, the meters show the level); and the
// Excite section of every exciter, where the first knob's label and the disabled knobs change.
#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "dravik/src/presets/preset.hpp"
#include "src/lib/plugin.hpp"
#include "src/params/preset_changes.hpp"
#include "src/visuals/visual_data.hpp"
#include "tests/src/main_page/page_rig.hpp"

namespace main_page_test {
namespace {

constexpr uint8_t kInit = 0;
constexpr uint8_t kBowedCello = 107;  // Bow on a String
constexpr uint8_t kChurchBell = 56;   // Mallet on a Bell
constexpr uint8_t kMiddleC = 60;

struct WindowCase {
  ui::Size window;
  const char* suffix;
};
constexpr WindowCase kWindows[] = {{kBaseWindow, "1"}, {kLargeWindow, "1.75"}};

// The editor's own road for a preset: its changes applied as gestures.
void load_preset(editor_support::RecordingGuiContext& context, tolvar::TolvarParams& params, uint8_t index) {
  dravik::apply_param_changes(context, tolvar::preset_to_changes(params, dravik::load_preset(index), index));
  context.clear();
}

TEST(MainPagePictures, InitAndBowed) {
  for (const WindowCase& w : kWindows) {
    for (const uint8_t preset : {kInit, kBowedCello}) {
      PageRig rig(w.window);
      load_preset(rig.recorder, rig.params(), preset);
      rig.tick();
      const std::string name = std::string(preset == kInit ? "page_init_" : "page_bowed_") + w.suffix;
      EXPECT_TRUE(rig.h.matches_reference(TOLVAR_REFERENCES, name));
    }
  }
}

// The plug-in plays a note from the on-screen keyboard for a few blocks; the page then shows the
// engine's mode levels, meters and held note.
TEST(MainPagePictures, StruckWithANoteHeld) {
  for (const WindowCase& w : kWindows) {
    tolvar::TolvarPlugin plugin;
    ASSERT_TRUE(plugin.initialize(host::AudioSetup{48000.0f, 1, 512}));
    plugin.reset();
    PageRig rig(plugin.editor_shared(), w.window, 1.0f);
    load_preset(rig.recorder, rig.params(), kChurchBell);
    rig.send(tolvar::editor_message(tolvar::EditorMessage::KeyPress{kMiddleC}));
    std::vector<float> left(512), right(512);
    float* channels[2] = {left.data(), right.data()};
    for (int block = 0; block < 12; ++block) {  // 128 ms
      host::Buffer buffer{channels, 2, 512};
      host::ProcessContext context;
      plugin.process(buffer, context);
    }
    rig.tick();
    ASSERT_TRUE(rig.gui.editor.held[kMiddleC]);
    EXPECT_GT(rig.shared.mode_levels->get(0), 0.0f);
    EXPECT_GT(rig.shared.level_meters->output_peak.load(), 0.0f);
    EXPECT_NEAR(tolvar::display_pitch(rig.gui.editor.held, rig.gui.held_pitch), 261.63f, 0.01f);
    EXPECT_TRUE(rig.h.matches_reference(TOLVAR_REFERENCES, std::string("page_struck_held_") + w.suffix));
    rig.send(tolvar::editor_message(tolvar::EditorMessage::KeyRelease{kMiddleC}));
  }
}

// Copies a rectangle of device pixels of one surface into another at a place.
void copy_into(cairo_surface_t* to, cairo_surface_t* from, const ui::Rect& r, float scale, int x, int y) {
  cairo_t* cr = cairo_create(to);
  cairo_set_source_surface(cr, from, x - std::round(r.x * scale), y - std::round(r.y * scale));
  cairo_rectangle(cr, x, y, std::round(r.width * scale), std::round(r.height * scale));
  cairo_fill(cr);
  cairo_destroy(cr);
}

// The Excite section of each exciter, two to a row in exciter order, from the whole page.
TEST(MainPagePictures, ExciteSectionOfEachExciter) {
  constexpr int kGap = 6;
  for (const WindowCase& w : kWindows) {
    PageRig rig(w.window);
    const ui::Rect top = rig.h.bounds("top_row");
    const ui::Rect excite = rig.h.bounds("excite_section");
    const ui::Rect section{0, 0, excite.width + 3, top.height};  // with the gap, where an overflow would show
    const int cw = static_cast<int>(section.width), ch = static_cast<int>(section.height);
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> gallery(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2 * cw + 3 * kGap, 4 * ch + 5 * kGap), cairo_surface_destroy);
    cairo_t* cr = cairo_create(gallery.get());
    cairo_set_source_rgb(cr, kEditorBackground.r, kEditorBackground.g, kEditorBackground.b);
    cairo_paint(cr);
    cairo_destroy(cr);
    for (uint8_t e = 0; e < 8; ++e) {
      rig.params().exciter.set_plain(e);
      rig.h.rebuild();
      rig.h.render();
      copy_into(gallery.get(), rig.h.surface(), section, 1.0f, kGap + (e % 2) * (cw + kGap), kGap + (e / 2) * (ch + kGap));
    }
    EXPECT_TRUE(editor_support::matches_reference(gallery.get(), TOLVAR_REFERENCES,
                                                  std::string("excite_by_exciter_") + w.suffix));
  }
}

}  // namespace
}  // namespace main_page_test
