// The segmented control's looks against reference images at scales 1 and 1.75: row and grid,
// selected, hovered (one image per hovered control), a disabled option, the whole control disabled
// at alpha × 0.35, pill style with its dots, the current option outlined under an override,
// sub-labels, and shape options in a row and in the LFO picker's grid.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "ostrel/src/draw.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/widgets/segmented.hpp"
#include "tests/editor_support/editor_support.hpp"

namespace {

using editor_support::EditorFixture;
using editor_support::ViewHarness;
using editor_support::ViewOptions;
using ostrel::Segmented;
using ostrel::SegmentedLayout;
using ui::Length;
using M = dravik::ParamMessage;

std::vector<ostrel::SegmentOption> labels(std::initializer_list<const char*> names) {
  std::vector<ostrel::SegmentOption> out;
  for (const char* n : names) out.push_back(ostrel::text_option(n));
  return out;
}

// Gives the first `count` of six curves over t from 0 to 1, with values within -1 to 1. The index
// is unchecked, so count must not exceed 6. The second curve, for example, runs from -1 at t = 0
// up to 1 at 0.5 and back to -1 at 1.
std::vector<ostrel::SegmentOption> shapes(int count) {
  constexpr float kTau = 2.0f * std::numbers::pi_v<float>;
  const std::vector<std::function<float(float)>> all = {
      [kTau](float t) { return std::sin(kTau * t); },
      [](float t) { return t < 0.5f ? 4.0f * t - 1.0f : 3.0f - 4.0f * t; },
      [](float t) { return 2.0f * t - 1.0f; },
      [](float t) { return 1.0f - 2.0f * t; },
      [](float t) { return t < 0.5f ? 1.0f : -1.0f; },
      [](float t) { return t < 0.25f ? 0.4f : t < 0.5f ? -0.8f : t < 0.75f ? 0.9f : -0.2f; },
  };
  std::vector<ostrel::SegmentOption> out;
  for (int i = 0; i < count; ++i) out.push_back(ostrel::shape_option(all[i]));
  return out;
}

// The id is what h.bounds(name) looks up later, so only controls wrapped here can be hovered by
// the tests.
ui::Element<M> named(const char* name, Segmented seg) { return ui::test_id(name, std::move(seg)); }

// Several controls share one parameter (dist.shape twice, body three times), so each value that
// Sheet sets shows in all of them at once. A change to any control here alters every reference
// image, as each one shows the whole gallery.
ui::Element<M> gallery(tolvar::TolvarParams& p) {
  dravik::FxParams& fx = p.fx_params;
  ui::Column<M> left;
  left.spacing(10).width(Length::fixed(200));
  left.push(named("row", Segmented(fx.dist.shape, labels({"Soft", "Hard", "Fold"})).width(Length::fixed(180))));
  // Bit i of the mask disables option i: 0b1000 is bit 3, "Notch".
  left.push(Segmented(fx.filter.mode, labels({"LP", "HP", "BP", "Notch"})).width(Length::fixed(180)).disabled_options(0b1000));
  left.push(Segmented(fx.dist.shape, labels({"Soft", "Hard", "Fold"})).width(Length::fixed(180)).disabled(true));
  left.push(named("pill", Segmented(fx.rotary.brake, labels({"Run", "Brake"})).width(Length::fixed(180)).pill_style(true)));
  left.push(Segmented(fx.rotary.speed, labels({"Stop", "Slow", "Fast"}))
                .width(Length::fixed(180))
                .pill_style(true)
                .disabled_options(0b001));
  // Sheet sets voices to 1, which is option 0, while the override selects option 2. The two must
  // differ for the outline of the current option to be seen apart from the selection.
  left.push(Segmented(fx.chorus.voices, labels({"1", "2", "3", "4"})).width(Length::fixed(180)).selected_override(2));
  left.push(Segmented(p.loop_mode, labels({"Free", "Lock to pitch"})).width(Length::fixed(180)));
  left.push(Segmented(fx.chorus.shape, shapes(2)).width(Length::fixed(80)));

  ui::Column<M> right;
  right.spacing(10).width(Length::fixed(200));
  right.push(named("grid", Segmented(p.lfo1.shape, shapes(6))
                               .layout(SegmentedLayout::grid(3))
                               .row_height(20)
                               .width(Length::fixed(180))));
  // Seven options in three columns leave a last row with a single cell. Bit 5 of the mask disables
  // "Tube".
  right.push(Segmented(p.body, labels({"Off", "Wood", "Metal", "Glass", "Card", "Tube", "Extra"}))
                 .layout(SegmentedLayout::grid(3))
                 .width(Length::fixed(180))
                 .disabled_options(0b100000));
  right.push(Segmented(p.body, labels({"Off", "Wood", "Metal"}))
                 .width(Length::fixed(180))
                 .row_height(40)
                 .sub_labels(std::vector<std::string>{"dry", "warm", "ring"}));
  // One sub-label fewer than there are options: "Metal" is drawn without one.
  right.push(Segmented(p.body, labels({"Off", "Wood", "Metal"}))
                 .width(Length::fixed(180))
                 .row_height(40)
                 .pill_style(true)
                 .sub_labels(std::vector<std::string>{"dry", "warm"}));
  // The widths add up to the window of Sheet: 12 + 200 + 10 + 200 + 12 = 434.
  return ui::Row<M>().spacing(10).padding(ui::Padding(12)).push(std::move(left)).push(std::move(right));
}

// The view reads the parameters through `fx`, so `fx` is declared before `h`: it is built first
// and destroyed last.
struct Sheet {
  explicit Sheet(float scale)
      : h([this] { return gallery(fx.params()); }, ViewOptions{{434, 316}, scale, 1.0f, ostrel::SURFACE}) {
    tolvar::TolvarParams& p = fx.params();
    p.fx_params.dist.shape.set_plain(1);
    p.fx_params.filter.mode.set_plain(0);
    p.fx_params.rotary.brake.set_plain(false);
    p.fx_params.rotary.speed.set_plain(2);
    p.fx_params.chorus.voices.set_plain(1);
    p.fx_params.chorus.shape.set_plain(1);
    p.loop_mode.set_plain(1);
    p.lfo1.shape.set_plain(2);
    p.body.set_plain(1);
    // The values were set after the harness was made, so the view is built again to show them.
    h.rebuild();
  }
  // The centre of option i of the named control, whose cells `probe` lays out like it.
  ui::Point option(const char* name, uint64_t i, const Segmented& probe) {
    // Only the geometry of the probe counts, not its texts. It needs the same number of options,
    // layout and row height as the control drawn, while position and width come from the bounds.
    return probe.cell(h.bounds(name), i).center();
  }
  EditorFixture fx;
  ViewHarness<M> h;
};

struct Scale {
  float value;
  const char* suffix;
};
// The suffix goes into the image name and must be kept in step with the value by hand.
constexpr Scale kScales[] = {{1.0f, "1"}, {1.75f, "1.75"}};

TEST(SegmentedSheet, HoverOnTheRow) {
  for (const Scale& s : kScales) {
    Sheet sheet(s.value);
    tolvar::TolvarParams& p = sheet.fx.params();
    // Option 2 is hovered while option 1 is selected, so the image shows both looks side by side.
    sheet.h.move_to(sheet.option("row", 2, Segmented(p.fx_params.dist.shape, labels({"a", "b", "c"}))));
    EXPECT_TRUE(sheet.h.matches_reference(TOLVAR_REFERENCES, std::string("segmented_row_hover_") + s.suffix));
  }
}

TEST(SegmentedSheet, HoverOnAPill) {
  for (const Scale& s : kScales) {
    Sheet sheet(s.value);
    tolvar::TolvarParams& p = sheet.fx.params();
    sheet.h.move_to(sheet.option("pill", 1, Segmented(p.fx_params.rotary.brake, labels({"a", "b"}))));
    EXPECT_TRUE(sheet.h.matches_reference(TOLVAR_REFERENCES, std::string("segmented_pill_hover_") + s.suffix));
  }
}

TEST(SegmentedSheet, HoverOnTheGrid) {
  for (const Scale& s : kScales) {
    Sheet sheet(s.value);
    tolvar::TolvarParams& p = sheet.fx.params();
    // Repeats the grid and the row height from the gallery; with a plain row, cell 4 would lie
    // elsewhere and the pointer would miss it. In the grid, option 4 is the middle of the second
    // row.
    const Segmented probe = Segmented(p.lfo1.shape, shapes(6)).layout(SegmentedLayout::grid(3)).row_height(20);
    sheet.h.move_to(sheet.option("grid", 4, probe));
    EXPECT_TRUE(sheet.h.matches_reference(TOLVAR_REFERENCES, std::string("segmented_grid_hover_") + s.suffix));
  }
}

}  // namespace
