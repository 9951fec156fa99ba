// The amount bar (its share and its pixels), the source chips, and the Mod page tile: its route
// text, its header layout, the drag handle's messages and its tooltip, in pictures too.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/src/modulation/source_views.hpp"
#include "tests/ostrel/modulation_views/mod_fixture.hpp"
#include "ui/widgets.hpp"

using namespace ostrel;
using editor_support::Rgba8;
using editor_support::ViewHarness;
using editor_support::ViewOptions;
using mod_test::ModFixture;
using mod_test::Route;
using namespace mod_test;
using M = ModulationMessage;

namespace {


Rgba8 rgba(ui::Color c) {
  auto b = [](float v) { return static_cast<uint8_t>(std::lround(v * 255.0f)); };
  return {b(c.r), b(c.g), b(c.b), 255};
}
// The bytes promote to int before the subtraction, so a negative difference survives until
// std::abs. Two steps per channel leave room for rounding when the bar is drawn; alpha is not
// compared.
bool close_to(Rgba8 a, Rgba8 b) {
  return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
}

// Part of the reference picture names. Every scale other than 1 maps to "1.75", so a test that
// adds a third scale must extend this, or two scales would share one picture.
std::string scale_name(float scale) { return scale == 1.0f ? "1" : "1.75"; }

}  // namespace

// --- Amount bar ------------------------------------------------------------------------------------

TEST(AmountBar, ShareInThousandths) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Row {
    std::optional<float> value;
    uint16_t share;
  };
  // No value counts as a full bar and the sign is dropped. Magnitudes above 1, infinity included,
  // stop at 1000, while not-a-number gives 0. The small values pin the rounding: 0.0004 is 0.4
  // thousandths and gives 0, 0.0006 is 0.6 and gives 1, and 0.9996 is 999.6 and gives 1000.
  const Row rows[] = {{std::nullopt, 1000}, {-0.25f, 250}, {0.25f, 250}, {3.0f, 1000}, {-3.0f, 1000}, {0.0f, 0},
                      {0.0004f, 0},         {0.0006f, 1},  {0.9996f, 1000}, {nan, 0},  {-inf, 1000}};
  // The -99 only labels the row without a value in a failure message; it is never passed to the
  // bar.
  for (const Row& r : rows) EXPECT_EQ(amount_bar_share(r.value), r.share) << (r.value ? *r.value : -99.0f);
}

TEST(AmountBar, FillsFromTheBottomOverAHalfBrightTrack) {
  const ui::Color c = kSourceColours[kLfo1];
  const Rgba8 fill = rgba(c);
  const Rgba8 track = rgba(lerp_color(c, ui::Color::kBlack, 0.5f));
  struct Row {
    std::optional<float> value;
    float filled;  // share of the height filled, from the bottom
  };
  const Row rows[] = {{-0.25f, 0.25f}, {3.0f, 1.0f}, {0.0f, 0.0f}, {std::nullopt, 1.0f}, {0.5f, 0.5f}};
  for (const Row& r : rows) {
    ViewHarness<M> h(
        [&] {
          // At a height of 100 a share in percent equals a height in pixels, which keeps the
          // boundary arithmetic below simple.
          return ui::Element<M>(ui::container(amount_bar<M>(c, r.value, 8)).height(ui::Length::fixed(100)));
        },
        ViewOptions({8, 100}));
    h.render();
    // Samples fall at 1, 5, 9 and so on up to 97, while the fill boundaries of these rows lie at
    // 0, 50, 75 and 100. A new row needs a boundary that the samples also miss.
    for (float y = 1.0f; y < 100.0f; y += 4.0f) {  // never on a boundary
      // y grows downwards, so the filled part is the larger y. For -0.25 the boundary is 100 *
      // 0.75 = 75: the sample at 73 must show the track and the one at 77 the fill.
      const bool in_fill = y > 100.0f * (1.0f - r.filled);
      EXPECT_TRUE(close_to(h.pixel_at({4, y}), in_fill ? fill : track))
          << "value " << (r.value ? *r.value : -99.0f) << " at y " << y;
    }
  }
}

// --- Tile route text -----------------------------------------------------------------------------

TEST(SourceTile, RouteTextListsDistinctActiveDestinations) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    const char* what;
    std::vector<Route> routes;
    const char* text;
  };
  // The first row holds two Pitch routes of opposite sign that must merge into one name, plus a
  // bypassed Pan and a zero Form that must vanish. With nothing left to list, the arrow goes too
  // and the text is empty.
  const Row rows[] = {
      {"one name per destination; bypassed and zero amounts left out",
       {{kLfo1, kPitch, 0.3f}, {kLfo1, kPitch, -0.2f}, {kLfo1, kPan, 0.4f, 0, false, true}, {kLfo1, kForm, 0.0f}},
       "\u2192 Pitch"},
      {"effects by their long names, slot order kept",
       {{kLfo1, kDelayTime, 0.5f}, {kEnv1, kStrike, 0.5f}, {kLfo1, kStrike, -0.1f}},
       "\u2192 FX Delay Time, Strike"},
      {"a not-a-number amount is left out", {{kLfo1, kStrike, nan}, {kLfo1, kForm, 0.2f}}, "\u2192 Form"},
      {"other sources only", {{kEnv1, kStrike, 0.5f}, {kLfo2, kForm, 0.5f}}, ""},
      {"nothing routed", {}, ""},
  };
  for (const Row& r : rows) {
    // Value-initialised, so slots beyond the row's routes hold defaults instead of leftovers from
    // the previous row.
    dravik::SlotSnapshots snapshot{};
    for (std::size_t k = 0; k < r.routes.size(); ++k) {
      const Route& x = r.routes[k];
      // The slot's fields are filled by position and in another order than Route's: amount comes
      // first and source fourth. The third field is set to no source, so only the main source can
      // match.
      snapshot[k] = {x.amount, x.destination, dravik::kNoSource, x.source, x.flip, x.bypass};
    }
    EXPECT_EQ(source_route_text(snapshot, kLfo1), r.text) << r.what;
  }
  // Both 0 and 200 read as None, so a number without a destination still gives a printable name.
  EXPECT_EQ(mod_destination_name(0), "None");
  EXPECT_EQ(mod_destination_name(6), "Loop");
  EXPECT_EQ(mod_destination_name(32), "FX EQ High Gain");
  EXPECT_EQ(mod_destination_name(200), "None");
}

namespace {

// The LFO 1 tile over a plain body, 40 below the window's top so its tooltip has room.
struct OneTile {
  // The fixture is kept by reference and must outlive this object, so tests declare it first. The
  // view function reads the slots each time it runs, which is why a route added later appears only
  // after a rebuild.
  explicit OneTile(float scale, ModFixture& f) : f(f) {
    h = std::make_unique<ViewHarness<M>>(
        [&f] {
          ui::Element<M> body = ui::Container<M>(ui::text("panel").size(11).color(TEXT_FAINT))
                                    .width(ui::Length::fill())
                                    .height(ui::Length::fixed(64))
                                    .align_x(ui::Alignment::Center)
                                    .align_y(ui::Alignment::Center);
          // The tile's 300 pixels and the 10 of padding on either side fill the 320-pixel window
          // exactly.
          return ui::Element<M>(
              ui::container(ui::test_id("tile", ui::Element<M>(mod_source_tile(read_slots(f.slots()),
                                                                              "LFO 1", kLfo1, std::move(body))
                                                                  .width(ui::Length::fixed(300)))))
                  .padding(ui::Padding(40, 10, 10, 10)));
        },
        ViewOptions({320, 160}, scale, scale, PANEL_DARK));
  }
  ModFixture& f;
  std::unique_ptr<ViewHarness<M>> h;
};

}  // namespace

TEST(SourceTile, HeaderKeepsItsLayoutWithAndWithoutRoutes) {
  for (const float scale : {1.0f, 1.75f}) {
    ModFixture f;
    OneTile t(scale, f);
    const ui::Rect tile = t.h->bounds("tile");
    const ui::Rect handle = t.h->bounds("source_tile_handle");
    // Measured while no route exists, so these are the bounds of an empty text, kept for the
    // height comparison after the rebuild.
    const ui::Rect empty_routes = t.h->bounds("source_tile_routes");
    f.route(0, {kLfo1, kDelayTime, 0.5f});
    // Without this the view would still be the one built from the empty slots.
    t.h->rebuild();
    const ui::Rect routes = t.h->bounds("source_tile_routes");
    // Compared exactly, unlike the edges below, which allow half a pixel for fractional positions
    // at scale 1.75.
    EXPECT_EQ(t.h->bounds("source_tile_handle"), handle) << "the handle stays put at " << scale;
    EXPECT_GT(routes.width, 60.0f);
    EXPECT_NEAR(routes.right(), tile.right() - 10.0f, 0.5f) << "right-aligned in the 10-pixel strip padding";
    EXPECT_NEAR(routes.center().y, handle.center().y, 0.5f);
    EXPECT_EQ(empty_routes.height, routes.height) << "an empty text keeps the header's height";
    EXPECT_NEAR(handle.x, tile.x + 10.0f, 0.5f);
  }
}

TEST(SourceTile, HandlePressesHoversAndShowsTheGrabCursor) {
  ModFixture f;
  OneTile t(1.0f, f);
  const ui::Point on = t.h->bounds("source_tile_handle").center();
  t.h->move_to(on);
  EXPECT_EQ(t.h->window().runtime().mouse_interaction(), ui::MouseInteraction::Grab);
  t.h->press();
  t.h->release();
  // Leaves the handle, which is what triggers the unhover message.
  t.h->move_to({300, 150});
  const auto ms = t.h->take_messages();
  // Hover, press and unhover make three, so the release must send nothing. The check is an ASSERT
  // because the lines below index the list, and the type checks are too because std::get throws on
  // the wrong alternative.
  ASSERT_EQ(ms.size(), 3u);
  ASSERT_TRUE(std::holds_alternative<M::HoverSource>(ms[0].v));
  EXPECT_EQ(std::get<M::HoverSource>(ms[0].v).source, kLfo1);
  ASSERT_TRUE(std::holds_alternative<M::PressSource>(ms[1].v));
  EXPECT_EQ(std::get<M::PressSource>(ms[1].v).source, kLfo1);
  ASSERT_TRUE(std::holds_alternative<M::UnhoverSource>(ms[2].v));
  EXPECT_EQ(std::get<M::UnhoverSource>(ms[2].v).source, kLfo1);
}

TEST(SourceTile, Pictures) {
  for (const float scale : {1.0f, 1.75f}) {
    ModFixture f;
    f.route(0, {kLfo1, kPitch, 0.3f});
    f.route(1, {kLfo1, kDelayTime, -0.2f});
    // Bypassed, so Pan must stay out of the pictured route text, while the negative amount in slot
    // 1 still counts.
    f.route(2, {kLfo1, kPan, 0.5f, 0, false, true});
    OneTile t(scale, f);
    EXPECT_TRUE(t.h->matches_reference(TOLVAR_REFERENCES, "source_tile_" + scale_name(scale)));
    // The plain picture has to be taken before this move, since hovering the handle brings up the
    // tooltip.
    t.h->move_to(t.h->bounds("source_tile_handle").center());
    EXPECT_TRUE(t.h->matches_reference(TOLVAR_REFERENCES, "source_tile_hint_" + scale_name(scale)));
  }
}

// --- Chips -------------------------------------------------------------------------------------------

TEST(SourceChip, HeightAndPictures) {
  for (const float scale : {1.0f, 1.75f}) {
    ViewHarness<M> h(
        [] {
          ui::Column<M> column;
          column.spacing(6).padding(ui::Padding(8));
          for (uint8_t s = 0; s < dravik::kModSourceCount; ++s) {
            auto row = ui::Row<M>().spacing(8).align(ui::Alignment::Center);
            row.push(ui::test_id("chip_" + std::to_string(s), source_chip<M>(s)));
            // The amount grows with the source number, from an empty bar for source 0 to 0.6 for
            // source 6. The container gives the bar the same 22 pixels of height that the chips
            // are checked for below.
            row.push(ui::container(amount_bar<M>(kSourceColours[s], -0.1f * static_cast<float>(s), 4))
                         .height(ui::Length::fixed(22)));
            column.push(std::move(row));
          }
          return ui::Element<M>(std::move(column));
        },
        ViewOptions({160, 384}, scale, scale, PANEL_DARK));
    for (uint8_t s = 0; s < dravik::kModSourceCount; ++s)
      EXPECT_EQ(h.bounds("chip_" + std::to_string(s)).height, 22.0f);
    EXPECT_GT(h.bounds("chip_6").width, h.bounds("chip_0").width) << "as wide as its name";
    EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, "source_chips_" + scale_name(scale)));
  }
}
