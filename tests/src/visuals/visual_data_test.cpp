/*
 * Checks how parameters, held notes and the highlighted control become the data of the resonator
 * plot and the ring graph. A display pitch and the parameters give a context with the mode table,
 * from which the mode points are built; the control code then decides on caption, ghost, links and
 * body curve. Many expectations are rebuilt from the engine's table and point functions and
 * compared exactly, so the plots must share the engine's arithmetic. Others are hand-worked
 * numbers at a limit, such as a floor or a clamp.
 */
#include "src/visuals/visual_data.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "dravik/src/shared_floats.hpp"
#include "src/params/params.hpp"

namespace tolvar {
namespace {

namespace code = highlight;

std::unique_ptr<TolvarParams> fresh() { return std::make_unique<TolvarParams>(); }

// Goes through unsigned char because std::toupper is undefined for negative values, which a plain
// char can hold for bytes above 127.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

void expect_same_modes(const std::vector<ModePoint>& a, const ModeList& b) {
  // A failed ASSERT leaves only this helper, not the calling test, but it does keep the loop from
  // reading past the shorter list.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].ratio, b[i].ratio) << i;
    EXPECT_EQ(a[i].decay, b[i].decay) << i;
    EXPECT_EQ(a[i].amplitude, b[i].amplitude) << i;
    EXPECT_EQ(a[i].visible, b[i].visible) << i;
  }
}

TEST(DisplayPitch, LowestHeldNoteThenRememberedPitchThenMiddleC) {
  std::array<bool, 128> held{};
  // With nothing held and nothing remembered, the fallback is the literal 261.63, hence the exact
  // comparison.
  EXPECT_EQ(display_pitch(held, std::nullopt), 261.63f);
  EXPECT_EQ(display_pitch(held, 100.0f), 100.0f);
  held[72] = true;
  held[69] = true;
  // Notes 69 and 72 are both down and the lower one wins over the remembered 100 Hz: 440 * 2^0 =
  // 440. Once 69 is released, 72 gives 440 * 2^(3/12) = 523.25.
  EXPECT_FLOAT_EQ(display_pitch(held, 100.0f), 440.0f);
  held[69] = false;
  EXPECT_NEAR(display_pitch(held, std::nullopt), 523.2511f, 1e-3f);
  held.fill(false);
  // Note 0 is a real note, so index 0 must not be taken for "nothing held".
  held[0] = true;
  EXPECT_NEAR(display_pitch(held, std::nullopt), 8.175799f, 1e-5f);
}

// 255 means that no control is chosen, while 0 is a valid code. A gesture code of 0 therefore
// still wins over the hover.
TEST(DisplayCode, GestureBeforeHover) {
  EXPECT_EQ(display_code(3, 5), 3);
  EXPECT_EQ(display_code(255, 5), 5);
  EXPECT_EQ(display_code(255, 255), 255);
  EXPECT_EQ(display_code(0, 255), 0);
}

TEST(ModeCaption, EveryCodeWithItsText) {
  auto p = fresh();
  p->shape.set_plain(1);  // Bar
  p->form.set_plain(0.5f, 0.0f);
  p->material.set_plain(0);  // Steel
  p->mode_count.set_plain(8);
  p->body.set_plain(4);  // Cardboard
  p->pickup_mix.set_plain(0.5f, 0.0f);
  const struct {
    uint8_t code;
    const char* text;
  } rows[] = {
      {code::kStrike, "STRIKE POINT \u00B7 MODES WITH A NODE THERE SHRINK"},
      {code::kPickup, "PICKUP \u00B7 MODES WITH A NODE THERE GO QUIET"},
      {code::kShape, "BAR \u00B7 FORM 0.50 \u00B7 STEEL"},
      {code::kCount, "COUNT \u00B7 8 OF 64 MODES SOUND"},
      {code::kStiffness, "STIFFNESS \u00B7 STRETCHES PARTIALS SHARP"},
      {code::kTone, "TONE \u00B7 RESIZES BY FREQUENCY"},
      {code::kDetune, "DETUNE \u00B7 RANDOM PER NOTE, FUNDAMENTAL STAYS"},
      {code::kDecay, "DECAY \u00B7 RINGS SHOW THE MATERIAL'S OWN RING TIME"},
      {code::kAttack, "ATTACK \u00B7 SEE THE RING GRAPH"},
      {code::kCrash, "CRASH \u00B7 ENERGY CLIMBS MODE TO MODE"},
      {code::kBody, "BODY \u00B7 CARD \u00B7 RESPONSE"},
      {11, "STRIKE POINT \u00B7 MODES WITH A NODE THERE SHRINK"},
      {200, "STRIKE POINT \u00B7 MODES WITH A NODE THERE SHRINK"},
  };
  // Codes without a caption of their own, here 11 and 200, get the strike text. The int{} makes a
  // failure print the code as a number, not as a character.
  for (const auto& row : rows) EXPECT_EQ(mode_caption(row.code, *p), row.text) << int{row.code};
}

TEST(ModeCaption, PickupOffAtExactlyTheFloorAndShapeFormMaterialNames) {
  auto p = fresh();
  p->pickup_mix.set_plain(1e-4f, 0.0f);
  // Makes sure the parameter stores 1e-4 unchanged; otherwise the check below would not sit
  // exactly on the floor.
  ASSERT_EQ(p->pickup_mix.value(), 1e-4f);
  EXPECT_EQ(mode_caption(code::kPickup, *p), "PICKUP \u00B7 OFF UNTIL PICKUP MIX IS UP");
  // The next float above the floor already counts as on, so the comparison must be strictly
  // greater.
  p->pickup_mix.set_plain(std::nextafter(1e-4f, 1.0f), 0.0f);
  EXPECT_EQ(mode_caption(code::kPickup, *p), "PICKUP \u00B7 MODES WITH A NODE THERE GO QUIET");

  // Every shape and material with its display name upper-cased; the form with two decimals.
  p->form.set_plain(0.125f, 0.0f);
  for (int32_t s = 0; s < p->shape.variant_count(); ++s) {
    p->shape.set_plain(s);
    // The remainder keeps the material index in 0..7 while the shape index runs on past it.
    p->material.set_plain(s % 8);
    // 0.125 is exact in binary, so it is a true tie at two decimals and rounds to the even digit:
    // 0.12, not 0.13.
    EXPECT_EQ(mode_caption(code::kShape, *p), upper(p->shape.variant_name(s)) + " \u00B7 FORM 0.12 \u00B7 " +
                                                    upper(p->material.variant_name(s % 8)));
  }
  p->form.set_plain(1.0f, 0.0f);
  p->shape.set_plain(9);
  p->material.set_plain(7);
  EXPECT_EQ(mode_caption(code::kShape, *p), "STEELPAN \u00B7 FORM 1.00 \u00B7 PLASTIC");
  // The body names, with the short "CARD" for Cardboard.
  const char* bodies[] = {"OFF", "WOOD", "METAL", "GLASS", "CARD", "TUBE"};
  for (int32_t b = 0; b < 6; ++b) {
    p->body.set_plain(b);
    EXPECT_EQ(mode_caption(code::kBody, *p), std::string("BODY \u00B7 ") + bodies[b] + " \u00B7 RESPONSE");
  }
  // The count caption prints the stored value.
  p->mode_count.set_plain(64);
  EXPECT_EQ(mode_caption(code::kCount, *p), "COUNT \u00B7 64 OF 64 MODES SOUND");
}

// The factor is (261.63 / pitch) to the power of Key Track, held within 1/16 to 16. An octave
// above middle C at full tracking gives 0.5.
TEST(DisplayModes, ReferenceFactorFollowsKeyTrackFromMiddleCAndTreatsLowPitchesAsOneHertz) {
  auto p = fresh();
  p->key_track.set_plain(1.0f, 0.0f);
  EXPECT_EQ(mode_display_context(*p, 261.63f, {}).key_factor, 1.0f);
  EXPECT_NEAR(mode_display_context(*p, 523.26f, {}).key_factor, 0.5f, 1e-6f);
  EXPECT_EQ(mode_display_context(*p, 8.0f, {}).key_factor, 16.0f);      // 32.7, clamped
  EXPECT_EQ(mode_display_context(*p, 20000.0f, {}).key_factor, 0.0625f);  // 1/76, clamped
  p->key_track.set_plain(0.25f, 0.0f);
  // At a Key Track of 0.25 the 1 Hz result is about 4.02, well inside the clamp. The equal results
  // for 0 and -20 Hz therefore come from raising the pitch to 1, not from the clamp.
  const float at_one = mode_display_context(*p, 1.0f, {}).key_factor;
  EXPECT_NEAR(at_one, std::pow(261.63f, 0.25f), 1e-5f);
  EXPECT_EQ(mode_display_context(*p, 0.0f, {}).key_factor, at_one);
  EXPECT_EQ(mode_display_context(*p, -20.0f, {}).key_factor, at_one);

  // No note and no remembered pitch: 261.63 Hz, so Key Track changes nothing.
  p->key_track.set_plain(0.0f, 0.0f);
  const ModesPlotData untracked = resonator_visual_data(*p, {});
  p->key_track.set_plain(1.0f, 0.0f);
  const ModesPlotData tracked = resonator_visual_data(*p, {});
  // At 261.63 Hz the base of the power is 1, so each exponent gives the same factor and the decays
  // match exactly.
  for (std::size_t i = 0; i < kModeCount; ++i) EXPECT_EQ(untracked.modes[i].decay, tracked.modes[i].decay);
  // A remembered pitch an octave up halves every ring time that has no high-frequency loss.
  VisualInputs up;
  up.held_pitch = 523.26f;
  const ModesPlotData octave = resonator_visual_data(*p, up);
  // The pitch changes how long a mode rings, not where it stands: ratios are relative to the
  // fundamental.
  EXPECT_EQ(octave.modes[0].ratio, tracked.modes[0].ratio);
  EXPECT_LT(octave.modes[0].decay, tracked.modes[0].decay);
}

TEST(DisplayModes, VisibleForTheSoundingCountAndTheEnginePoints) {
  auto p = fresh();
  p->shape.set_plain(0);  // String: every entry has a gain
  // Covers both ends of the range and the values next to a full count, where an off-by-one would
  // show.
  for (int32_t count : {1, 8, 63, 64}) {
    p->mode_count.set_plain(count);
    const ModeList modes = display_modes(*p, 261.63f, {});
    for (std::size_t i = 0; i < kModeCount; ++i) EXPECT_EQ(modes[i].visible, i < static_cast<std::size_t>(count)) << i;
  }
  // Shape values outside 1..9 build the String table; each point is the engine's display point.
  p->shape.set_plain(3);
  p->stiffness.set_plain(0.4f, 0.0f);
  p->tone.set_plain(0.3f, 0.0f);
  p->pickup_mix.set_plain(0.7f, 0.0f);
  const ModeDisplayContext ctx = mode_display_context(*p, 300.0f, {});
  EXPECT_EQ(ctx.table[5].ratio, build_mode_table(3, p->form.value())[5].ratio);
  EXPECT_TRUE(ctx.pickup_on);
  // Pickup and spread are left at their defaults, so this also fails if those defaults move away
  // from a window of 0.2 to 0.4.
  EXPECT_NEAR(ctx.pickup_left, 0.3f - 0.1f, 1e-6f);
  EXPECT_NEAR(ctx.pickup_right, 0.3f + 0.1f, 1e-6f);
  const ModeList modes = display_modes(*p, 300.0f, {});
  for (std::size_t i = 0; i < kModeCount; ++i) {
    const ModePoint m = mode_display_point(ctx.table[i], i, ctx);
    EXPECT_EQ(modes[i].ratio, m.ratio);
    EXPECT_EQ(modes[i].amplitude, m.amplitude);
  }
  // Out-of-range indices fall back to the first entry, for shapes and materials alike, and counts
  // are limited to 0..64.
  EXPECT_EQ(shape_model(10), ResonatorShape::String);
  EXPECT_EQ(shape_model(-1), ResonatorShape::String);
  EXPECT_EQ(shape_model(9), ResonatorShape::Steelpan);
  EXPECT_EQ(material_index(8), 0);
  EXPECT_EQ(sounding_count(100), 64u);
  EXPECT_EQ(sounding_count(-3), 0u);
}

TEST(ResonatorVisualData, GhostLeavesOutTheControlOfItsCode) {
  auto p = fresh();
  // Each control is moved to a value where leaving it out changes the modes; with a neutral
  // setting the ghost would equal the plot and prove nothing.
  p->stiffness.set_plain(0.6f, 0.0f);
  p->tone.set_plain(-0.5f, 0.0f);
  p->pickup_mix.set_plain(0.8f, 0.0f);
  p->damping.set_plain(0.8f, 0.0f);
  p->strike.set_plain(0.5f, 0.0f);
  const struct {
    uint8_t code;
    ModeDisplayFlags flags;
  } rows[] = {
      {code::kStrike, {.no_strike_weighting = true}},     {code::kPickup, {.no_pickup_window = true}},
      {code::kStiffness, {.no_stiffness = true}},          {code::kTone, {.no_tone_tilt = true}},
      {code::kDecay, {.material_decay_only = true}},
  };
  const ModeList plain = display_modes(*p, 261.63f, {});
  for (const auto& row : rows) {
    VisualInputs in;
    // The code comes in through the hover here and through the highlight in the loop further down,
    // so both inputs are covered.
    in.hovered_section = row.code;
    const ModesPlotData data = resonator_visual_data(*p, in);
    ASSERT_TRUE(data.ghost.has_value()) << int{row.code};
    expect_same_modes(*data.ghost, display_modes(*p, 261.63f, row.flags));
    // The main modes keep all controls whatever is highlighted; only the ghost leaves one out.
    expect_same_modes(data.modes, plain);
    // Each left-out control moves something in this setting.
    bool differs = false;
    for (std::size_t i = 0; i < 8; ++i) {
      differs |= (*data.ghost)[i].ratio != plain[i].ratio || (*data.ghost)[i].decay != plain[i].decay ||
                 (*data.ghost)[i].amplitude != plain[i].amplitude;
    }
    EXPECT_TRUE(differs) << int{row.code};
  }
  for (uint8_t c : {code::kShape, code::kCount, code::kDetune, code::kAttack, code::kCrash, code::kBody, code::kNone}) {
    VisualInputs in;
    in.highlight = c;
    EXPECT_FALSE(resonator_visual_data(*p, in).ghost.has_value()) << int{c};
  }
  // The material's own ring time: 1 / loss at the stretched frequency.
  const ModeList raw = display_modes(*p, 261.63f, {.material_decay_only = true});
  // The frequency enters the loss formula in kHz. For a ratio of 1, f is 0.26163, the loss about
  // 0.095 and the ring time about 10.5 s. The three loss factors belong to the default material,
  // which this test leaves alone.
  const double f = 261.63 * raw[0].ratio * 0.001;
  EXPECT_NEAR(raw[0].decay, 1.0 / (0.03 * f * f + 0.05 * f + 0.08), 1e-3);
}

TEST(ResonatorVisualData, PickupAtTheFloorGivesAGhostEqualToTheModes) {
  auto p = fresh();
  p->pickup_mix.set_plain(1e-4f, 0.0f);
  VisualInputs in;
  in.highlight = code::kPickup;
  const ModesPlotData data = resonator_visual_data(*p, in);
  ASSERT_TRUE(data.ghost.has_value());
  // At the floor the pickup window is already off, so leaving it out changes nothing. The ghost is
  // still present, just equal to the modes.
  for (std::size_t i = 0; i < kModeCount; ++i) EXPECT_EQ((*data.ghost)[i].amplitude, data.modes[i].amplitude);
  EXPECT_FALSE(mode_display_context(*p, 261.63f, {}).pickup_on);
  EXPECT_EQ(*data.caption, "PICKUP \u00B7 OFF UNTIL PICKUP MIX IS UP");
}

TEST(ResonatorVisualData, LinksOnlyForCrashAboveItsFloor) {
  auto p = fresh();
  p->mode_count.set_plain(8);
  VisualInputs crash;
  crash.highlight = code::kCrash;
  p->crash.set_plain(0.5f, 0.0f);
  const ModesPlotData data = resonator_visual_data(*p, crash);
  // Eight sounding modes form seven neighbouring pairs, 0-1 up to 6-7.
  ASSERT_EQ(data.links.size(), 7u);
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(data.links[i], (ModeLink{i, i + 1, 1.0f}));
  EXPECT_FALSE(data.ghost.has_value());

  p->crash.set_plain(1e-6f, 0.0f);
  // Guards the next check: had the parameter rounded up past the floor, links would rightly
  // appear.
  ASSERT_LE(p->crash.value(), 1e-6f);
  EXPECT_TRUE(resonator_visual_data(*p, crash).links.empty());
  p->crash.set_plain(0.5f, 0.0f);
  VisualInputs other;
  other.hovered_section = code::kDecay;
  // Crash is up again at 0.5, so the empty list is due to the other code alone.
  EXPECT_TRUE(resonator_visual_data(*p, other).links.empty());
}

TEST(AdjacentModeLinks, PairsOfSoundingNeighboursInIndexOrder) {
  ModeTable table{};
  for (auto& e : table) e.gain = 0.5f;
  table[3].gain = 1e-5f;  // not above the floor
  // A count of 7 covers indices 0 to 6. The silent mode 3 removes the pairs 2-3 and 3-4, and no
  // link jumps over it from 2 to 4.
  const std::vector<ModeLink> links = adjacent_mode_links(table, 1, 7);
  const std::vector<ModeLink> expected = {{0, 1, 1.0f}, {1, 2, 1.0f}, {4, 5, 1.0f}, {5, 6, 1.0f}};
  EXPECT_EQ(links, expected);
  EXPECT_TRUE(adjacent_mode_links(table, 1, 1).empty());
  EXPECT_TRUE(adjacent_mode_links(table, 1, 0).empty());
  // 64 modes have 63 neighbouring pairs, less the two that touch mode 3. A count of 1000 gives the
  // same, so it is limited to the table size.
  EXPECT_EQ(adjacent_mode_links(table, 1, 64).size(), 61u);
  EXPECT_EQ(adjacent_mode_links(table, 1, 1000).size(), 61u);
}

TEST(PlotTopRatio, LargestVisibleRatioWithAFloorOfEight) {
  std::vector<ModePoint> modes(4);
  // The top is the largest visible ratio, at least 8, plus 15 %: 8 * 1.15 = 9.2.
  EXPECT_FLOAT_EQ(plot_top_ratio(modes.data(), 0), 9.2f);
  EXPECT_FLOAT_EQ(plot_top_ratio(modes.data(), modes.size()), 9.2f);  // none visible
  modes[0] = {1.0f, 1.0f, 1.0f, true};
  modes[1] = {20.0f, 1.0f, 1.0f, true};
  modes[2] = {std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f, true};
  modes[3] = {50.0f, 1.0f, 1.0f, false};
  // The NaN ratio and the hidden 50 are both skipped, leaving 20 * 1.15 = 23.
  EXPECT_FLOAT_EQ(plot_top_ratio(modes.data(), modes.size()), 23.0f);
  modes[1].ratio = 5.0f;
  EXPECT_FLOAT_EQ(plot_top_ratio(modes.data(), modes.size()), 9.2f);
}

TEST(ResonatorVisualData, BodyCurveOnTheBodyPageOrForTheBodyCode) {
  auto p = fresh();
  p->body.set_plain(1);  // Wood
  VisualInputs in;
  EXPECT_FALSE(resonator_visual_data(*p, in).body_curve.has_value());
  in.page = page::kBody;
  const ModesPlotData on_page = resonator_visual_data(*p, in);
  ASSERT_TRUE(on_page.body_curve.has_value());
  EXPECT_EQ(on_page.body_curve->size(), 161u);
  // The page alone shows the curve; the highlight and the caption need the body code.
  EXPECT_FALSE(on_page.body_highlighted);
  EXPECT_FALSE(on_page.caption.has_value());
  // The curve spans the plot: its last ratio is the plot's top ratio.
  EXPECT_NEAR(on_page.body_curve->back().ratio, plot_top_ratio(on_page.modes.data(), on_page.modes.size()), 1e-3f);

  in.page = 0;
  in.hovered_section = code::kBody;
  const ModesPlotData hovered = resonator_visual_data(*p, in);
  EXPECT_TRUE(hovered.body_curve.has_value());
  EXPECT_TRUE(hovered.body_highlighted);

  p->body.set_plain(0);
  in.page = page::kBody;
  // The hover from the step before is still set, so page and code both ask for the curve. A body
  // that is off has none, yet the highlight and the caption still follow the code.
  const ModesPlotData off = resonator_visual_data(*p, in);
  EXPECT_FALSE(off.body_curve.has_value());
  EXPECT_TRUE(off.body_highlighted);
  EXPECT_EQ(*off.caption, "BODY \u00B7 OFF \u00B7 RESPONSE");
}

TEST(ResonatorVisualData, NothingAdjustedAndTheLiveLevels) {
  auto p = fresh();
  // Crash is above its floor, so the empty links below show that a code is needed too.
  p->crash.set_plain(0.5f, 0.0f);
  dravik::SharedFloats levels(64);
  levels.set(0, 0.75f);
  levels.set(63, 0.25f);
  VisualInputs in;
  // Only the address is handed over, so the levels must outlive each call that uses these inputs.
  in.mode_levels = &levels;
  const ModesPlotData data = resonator_visual_data(*p, in);
  EXPECT_FALSE(data.caption.has_value());
  EXPECT_FALSE(data.ghost.has_value());
  EXPECT_TRUE(data.links.empty());
  EXPECT_FALSE(data.body_curve.has_value());
  EXPECT_FALSE(data.count_highlighted);
  EXPECT_EQ(data.modes.size(), 64u);
  ASSERT_EQ(data.levels.size(), 64u);
  EXPECT_EQ(data.levels[0], 0.75f);
  EXPECT_EQ(data.levels[63], 0.25f);
  in.highlight = code::kCount;
  EXPECT_TRUE(resonator_visual_data(*p, in).count_highlighted);
}

TEST(RingGraphData, StaggerAndOnsetPerSoundingMode) {
  auto p = fresh();
  p->shape.set_plain(0);
  p->mode_count.set_plain(5);
  p->attack.set_plain(0.1f, 0.0f);
  p->attack_curve.set_plain(0.5f, 0.0f);
  const ModeTable table = build_mode_table(0, p->form.value());
  const ModeList modes = display_modes(*p, 261.63f, {});
  // With N the last sounding index, a positive stagger s multiplies the onset by 1 + 8 * s * i /
  // N, and a negative one counts from the other end with N - i. For s = 1, mode 1 of 0..4 gets 1 +
  // 8 / 4 = 3; for s = -1, mode 0 gets 9.
  const struct {
    float stagger;
    float factor[5];  // onset multiplier by mode index (span N = 4)
  } rows[] = {
      {0.0f, {1, 1, 1, 1, 1}},
      {1.0f, {1, 3, 5, 7, 9}},
      {0.5f, {1, 2, 3, 4, 5}},
      {-1.0f, {9, 7, 5, 3, 1}},
  };
  for (const auto& row : rows) {
    p->attack_stagger.set_plain(row.stagger, 0.0f);
    const std::vector<RingPoint> ring = ring_graph_data(*p, 261.63f);
    // Only sounding modes get a ring point, unlike the plot data, which keeps all 64 and marks
    // them visible or not.
    ASSERT_EQ(ring.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
      // The table's own offset is added before the factor, so the stagger scales it as well.
      const float onset = (p->attack.value() + table[i].attack_offset) * row.factor[i];
      EXPECT_NEAR(ring[i].attack, onset / 6.9f, 1e-6f) << row.stagger << " " << i;
      EXPECT_EQ(ring[i].curve, 2.5f);
      EXPECT_EQ(ring[i].amplitude, modes[i].amplitude);
      EXPECT_EQ(ring[i].decay, modes[i].decay);
    }
  }
  // Onsets shorter than 0.5 ms are instant.
  p->attack_stagger.set_plain(0.0f, 0.0f);
  p->attack.set_plain(4e-4f, 0.0f);
  // With stagger 0 the factor is 1, so 0.4 ms stays under the limit as long as the table adds less
  // than 0.1 ms to these modes.
  for (const RingPoint& r : ring_graph_data(*p, 261.63f)) EXPECT_EQ(r.attack, 0.0f);
  // One mode: the span is 1, whatever the stagger.
  p->mode_count.set_plain(1);
  p->attack.set_plain(0.1f, 0.0f);
  p->attack_stagger.set_plain(-1.0f, 0.0f);
  const std::vector<RingPoint> one = ring_graph_data(*p, 261.63f);
  ASSERT_EQ(one.size(), 1u);
  // With a single mode N would be 0 and the stagger would divide by zero; a span of 1 gives the
  // full factor of 9, about 0.13 after the division by 6.9.
  EXPECT_NEAR(one[0].attack, 0.1f * 9.0f / 6.9f, 1e-6f);
}

}  // namespace
}  // namespace tolvar
