// The Main page laid out in the room the editor's window gives it, at the base window (UI scale 1)
// and at the largest UI scale (1.75): section sizes, the 3-pixel gaps, the knob sizes of every
// control and a few of the gaps inside the sections that grow with the scale.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/src/main_page/page_rig.hpp"

namespace main_page_test {
namespace {

struct WindowCase {
  ui::Size window;
  float scale;
};
constexpr WindowCase kWindows[] = {{kBaseWindow, 1.0f}, {kLargeWindow, 1.75f}};

float scaled(float scale, float n) { return std::round(scale * n); }

TEST(MainPageLayout, SectionsAtBothScales) {
  for (const WindowCase& w : kWindows) {
    SCOPED_TRACE(w.scale);
    PageRig rig(w.window);
    ASSERT_EQ(rig.h.last_ui_scale(), w.scale);
    const ui::Size page = page_size(w.window);

    const ui::Rect top = rig.h.bounds("top_row");
    EXPECT_EQ(top, ui::Rect(0, 0, page.width, 272));
    const ui::Rect excite = rig.h.bounds("excite_section");
    const ui::Rect modes = rig.h.bounds("modes_card");
    const ui::Rect out = rig.h.bounds("out_section");
    EXPECT_EQ(excite.x, 0);
    EXPECT_EQ(excite.y, 0);
    // As wide as its knob row (six 46-wide knobs and the 44-wide clip chip, 10 apart) and its
    // scaled padding.
    const float excite_width = 380 + 2 * scaled(w.scale, 8);
    EXPECT_EQ(excite.width, excite_width);
    EXPECT_LE(excite.height, 272);  // the section shrinks to its content
    EXPECT_EQ(modes, ui::Rect(excite_width + 3, 0, page.width - excite_width - 136 - 6, 272));
    EXPECT_EQ(out, ui::Rect(page.width - 136, 0, 136, 272));

    const ui::Rect bottom = rig.h.bounds("bottom_row");
    EXPECT_EQ(bottom, ui::Rect(0, 275, page.width, page.height - 275));
    const ui::Rect resonator = rig.h.bounds("resonator_section");
    const ui::Rect loud = rig.h.bounds("loud_hits_section");
    const ui::Rect ring = rig.h.bounds("ring_section");
    EXPECT_EQ(resonator.x, 0);
    EXPECT_EQ(resonator.y, 275);
    EXPECT_EQ(loud.width, 264);
    EXPECT_FLOAT_EQ(loud.x, resonator.x + resonator.width + 3);
    EXPECT_FLOAT_EQ(ring.x, loud.x + loud.width + 3);
    EXPECT_FLOAT_EQ(ring.x + ring.width, page.width);
    EXPECT_EQ(ring.height, bottom.height);  // the ring graph fills
    // Resonator and Ring share what Loud hits leaves, 95 to 125.
    EXPECT_NEAR(resonator.width, (page.width - 264 - 6) * 95 / 220, 0.01);
    EXPECT_NEAR(ring.width, (page.width - 264 - 6) * 125 / 220, 0.01);

    // The modes plot fills its card inside the header strip and the scaled padding.
    const ui::Rect plot = rig.h.bounds("modes_plot");
    const float pad = scaled(w.scale, 8);
    EXPECT_EQ(plot.x, modes.x + pad);
    EXPECT_EQ(plot.width, modes.width - 2 * pad);
    EXPECT_EQ(plot.y + plot.height, modes.height - pad);
  }
}

// Diameter of every knob of the page; a labelled knob is (d + 12) × (d + 33).
TEST(MainPageLayout, KnobSizesAtBothScales) {
  const struct {
    const char* id;
    float diameter;
  } knobs[] = {{"hardness", 34},     {"vel_hardness", 34}, {"mallet_mass", 34},    {"mallet_flam", 34},
               {"colour", 34},       {"level", 34},        {"strike", 34},         {"pickup", 34},
               {"spread", 30},       {"pickup_mix", 30},   {"gain", 44},           {"form", 44},
               {"mode_count", 44},   {"stiffness", 44},    {"tone", 44},           {"detune", 44},
               {"crash", 36},        {"crash_threshold", 36}, {"glide", 36},       {"glide_time", 36},
               {"damping", 40},      {"hf_tilt", 36},      {"hf_loss", 36},        {"key_track", 36},
               {"release_damp", 36}, {"attack", 36},       {"attack_curve", 36},   {"attack_stagger", 36}};
  for (const WindowCase& w : kWindows) {
    PageRig rig(w.window);
    for (const auto& k : knobs) {
      const ui::Rect r = rig.h.bounds(std::string("knob_") + k.id);
      EXPECT_EQ(r.width, k.diameter + 12) << k.id << " at " << w.scale;
      EXPECT_EQ(r.height, k.diameter + 33) << k.id << " at " << w.scale;
    }
  }
}

// Inside the sections the paddings and gaps follow the scale; between them they stay 3.
TEST(MainPageLayout, InnerGapsGrowWithTheScale) {
  for (const WindowCase& w : kWindows) {
    SCOPED_TRACE(w.scale);
    PageRig rig(w.window);
    const ui::Rect excite = rig.h.bounds("excite_section");
    const ui::Rect pick = rig.h.bounds("pick_exciter");
    const ui::Rect graph = rig.h.bounds("excite_graph");
    EXPECT_EQ(pick.x, excite.x + scaled(w.scale, 8));
    EXPECT_EQ(pick.width, 120);
    EXPECT_EQ(graph.x, pick.x + pick.width + scaled(w.scale, 6));
    EXPECT_EQ(graph.height, 36);
    const ui::Rect hardness = rig.h.bounds("knob_hardness");
    const ui::Rect vel = rig.h.bounds("knob_vel_hardness");
    EXPECT_EQ(vel.x - (hardness.x + hardness.width), 10) << "set by the labels, not scaled";
    const ui::Rect clip_voices = rig.h.bounds("clip_voices");
    EXPECT_EQ(clip_voices.x + clip_voices.width, excite.x + excite.width - scaled(w.scale, 8)) << "the row fits";
    EXPECT_EQ(hardness.y, graph.y + graph.height + scaled(w.scale, 6));
    EXPECT_EQ(rig.h.bounds("strike_pickup_graph").height, 52);

    const ui::Rect spread = rig.h.bounds("knob_spread");
    const ui::Rect mix = rig.h.bounds("knob_pickup_mix");
    EXPECT_EQ(mix.x - (spread.x + spread.width), 11) << "set by the labels, not scaled";
    const ui::Rect clip = rig.h.bounds("clip_output");
    EXPECT_EQ(clip.width, 44);
    const ui::Rect out = rig.h.bounds("out_section");
    EXPECT_FLOAT_EQ(clip.x + clip.width / 2, out.x + out.width / 2);  // centred in the section

    const ui::Rect shape = rig.h.bounds("pick_shape");
    const ui::Rect material = rig.h.bounds("pick_material");
    const ui::Rect resonator = rig.h.bounds("resonator_section");
    EXPECT_EQ(shape.width, 110);
    EXPECT_EQ(material.width, 110);
    // Material sits at the right end of its row, the scaled padding from the card's edge.
    EXPECT_FLOAT_EQ(material.x + material.width, resonator.x + resonator.width - scaled(w.scale, 8));

    // The decay and attack cells share the row below the ring graph, 5 to 3.
    const ui::Rect decay = rig.h.bounds("hover_decay");
    const ui::Rect attack = rig.h.bounds("hover_attack");
    EXPECT_FLOAT_EQ(attack.x - (decay.x + decay.width), scaled(w.scale, 12));
    EXPECT_NEAR(decay.width / attack.width, 5.0f / 3.0f, 1e-3);
    const ui::Rect ring_graph = rig.h.bounds("ring_graph");
    EXPECT_EQ(decay.y, ring_graph.y + ring_graph.height + scaled(w.scale, 12));
  }
}

// The words each section shows: titles in capitals, captions and selector labels as written.
TEST(MainPageLayout, TextsOfEachSection) {
  using Texts = std::vector<std::string>;
  PageRig rig;
  rig.params().mode_count.set_plain(12);
  rig.h.rebuild();
  const struct {
    const char* section;
    Texts texts;
  } sections[] = {
      {"excite_section", {"EXCITE", "Clip", "STRIKE & PICKUP", "where it is hit and heard"}},
      {"modes_card", {"MODES", "Pitch", "12 modes \u00B7 \u2191 rings longer \u00B7 \u2192 higher"}},
      {"out_section", {"OUT", "Pan", "Clip"}},
      {"resonator_section", {"RESONATOR", "what rings", "Shape", "Material"}},
      {"loud_hits_section", {"LOUD HITS", "CRASH", "climbs up", "GLIDE", "pitch bends"}},
      {"ring_section", {"RING", "how each mode rises and fades \u00B7 first 3 s", "DECAY", "ATTACK"}},
  };
  for (const auto& s : sections) EXPECT_EQ(rig.h.texts_in(s.section), s.texts) << s.section;
}

}  // namespace
}  // namespace main_page_test
