/*
 * Builds the envelope and LFO panels as trees of toolkit widgets bound to the parameters. Both
 * panels stack a display over a row of controls; lfo_panel gets its rate knob and toggle from
 * lfo_rate_row, which in turn calls sync_rate_control. The sync division steers the result in
 * three places, each through holds_division: the preview's rate, the parameter the rate knob edits
 * and the toggle's lit state. The waveform functions at the end are plain maths, and
 * lfo_shape_icons wraps one of them in a callback per icon.
 */
#include "ostrel/src/panels/source_panels.hpp"

#include <cmath>
#include <numbers>
#include <string>

#include "ostrel/src/palette.hpp"
#include "ostrel/src/ui_scale.hpp"
#include "ostrel/src/widgets/adsr_editor.hpp"
#include "ostrel/src/widgets/knob.hpp"
#include "ostrel/src/widgets/lfo_preview.hpp"
#include "ui/widgets/button.hpp"
#include "ui/widgets/container.hpp"
#include "ui/widgets/flex.hpp"
#include "ui/widgets/space.hpp"
#include "ui/widgets/test_id.hpp"
#include "ui/widgets/text.hpp"

namespace ostrel {

namespace {

using dravik::ParamMessage;
using M = ParamMessage;

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kPreviewTempo = 120.0f;  // the preview's beats per minute, whatever the host's
// Bounds the picker, the preview's shape and the icons; it has to agree with the cases of
// lfo_shape_value, where shape 0 is the default branch.
constexpr uint8_t kShapeCount = 6;
// Case 5 of lfo_shape_value spreads these over one cycle; its factor 4 and cap 3 follow from the
// length of this table.
constexpr float kSampleHoldSteps[] = {0.6f, -0.4f, 0.9f, -0.8f};

// Values outside 1..12 mean a free rate; the toggle writes 0 to get there.
bool holds_division(int32_t v) { return v >= 1 && v <= 12; }

// A knob of the panels: label, diameter, text size 11, Geist, the accent.
Knob panel_knob(Knob knob, std::string_view label, float diameter, const GoneSink& end_when_gone) {
  return std::move(knob).label(label).diameter(diameter).text_size(11).accent(ACCENT).end_when_gone(end_when_gone);
}

}  // namespace

// --- Envelope ----------------------------------------------------------------------------------------

PanelElement envelope_panel(dravik::EnvParams& env, ui::Color colour, float editor_height, float knob_diameter,
                            const GoneSink& end_when_gone) {
  struct Entry {
    host::FloatParam* param;
    std::string_view label;
  };
  // The order here is the order on screen and gives the test ids env_knob_0 to env_knob_3. The
  // loop's bound of 4 must follow the table's length.
  const Entry knobs[] = {{&env.atk, "Attack"}, {&env.dec, "Decay"}, {&env.sus, "Sustain"}, {&env.rel, "Release"}};
  ui::Row<M> row;
  row.align(ui::Alignment::Start);
  for (size_t i = 0; i < 4; ++i) {
    // A filling space before each knob but the first gives three gaps that share the spare width,
    // so the outer knobs sit at the row's edges.
    if (i > 0) row.push(ui::Space(ui::Length::fill(), ui::Length::shrink()));
    row.push(ui::test_id("env_knob_" + std::to_string(i), PanelElement(panel_knob(Knob(*knobs[i].param), knobs[i].label,
                                                                                  knob_diameter, end_when_gone))));
  }
  return ui::Column<M>()
      .spacing(ui_px_12())
      .push(ui::test_id("adsr_editor", PanelElement(AdsrEditor(env)
                                                        .width(ui::Length::fill())
                                                        .height(ui::Length::fixed(editor_height))
                                                        .colour(colour)
                                                        .end_when_gone(end_when_gone))))
      .push(std::move(row));
}

PanelElement envelope_panel_shim(dravik::EnvParams& env, ui::Color colour, const GoneSink& end_when_gone) {
  return envelope_panel(env, colour, kSourceEditorHeight, kSourceKnobDiameter, end_when_gone);
}

// --- LFO -------------------------------------------------------------------------------------------------

float lfo_effective_rate(const dravik::LfoParams& lfo) {
  const int32_t division = lfo.sync.value();
  // The range check comes before the cast, so narrowing to uint8_t cannot change the division.
  if (lfo.has_sync && holds_division(division))
    if (const auto hz = dravik::sync_rate_hz(static_cast<uint8_t>(division), kPreviewTempo)) return *hz;
  // Reached for a free rate, for a group without sync, and also when sync_rate_hz gives no rate
  // for the division.
  return lfo.rate.value();
}

PanelElement lfo_panel(dravik::LfoParams& lfo, ui::Color colour, const GoneSink& end_when_gone) {
  const int32_t shape = lfo.shape.value();
  // Null stands for "this group has no sync" in both the preview and lfo_rate_row, so neither has
  // to look at has_sync.
  host::EnumParam* sync = lfo.has_sync ? &lfo.sync : nullptr;
  // The shape is checked as an int32 before it is narrowed; a value of 257 would otherwise wrap to
  // 1 and show a triangle instead of falling back to shape 0.
  auto preview = LfoPreview()
                     .width(ui::Length::fill())
                     .height(ui::Length::fixed(64))
                     .colour(colour)
                     .rate_param(&lfo.rate)
                     .sync_param(sync)
                     .rate(lfo_effective_rate(lfo))
                     .depth(1.0f)
                     .polarity(1.0f)
                     .shape(shape >= 0 && shape < kShapeCount ? static_cast<uint8_t>(shape) : 0)
                     .end_when_gone(end_when_gone);
  // The box takes its height from the same constant as the envelope editor in envelope_panel_shim,
  // so the displays of both panels are given equal height.
  auto preview_box = ui::Container<M>(ui::test_id("lfo_preview", PanelElement(std::move(preview))))
                         .width(ui::Length::fill())
                         .height(ui::Length::fixed(kSourceEditorHeight));

  ui::Row<M> controls;
  controls.spacing(ui_px_12()).align(ui::Alignment::Center);
  // Six shapes in three columns make two rows of 20.
  controls.push(ui::test_id("lfo_shape_picker", PanelElement(Segmented(lfo.shape, lfo_shape_icons(0, kShapeCount))
                                                                 .layout(SegmentedLayout::grid(3))
                                                                 .row_height(20)
                                                                 .width(ui::Length::fill())
                                                                 .text_size(11)
                                                                 .accent(ACCENT))));
  controls.push(lfo_rate_row(lfo, sync, "Rate", kSourceKnobDiameter, end_when_gone));
  if (lfo.has_delay)
    controls.push(ui::test_id("lfo_delay_knob",
                              PanelElement(panel_knob(Knob(lfo.delay), "Delay", kSourceKnobDiameter, end_when_gone))));

  return ui::Column<M>().spacing(ui_px_12()).push(std::move(preview_box)).push(std::move(controls));
}

PanelElement lfo_rate_row(dravik::LfoParams& lfo, host::EnumParam* sync, std::string_view label, float diameter,
                          const GoneSink& end_when_gone) {
  // `sync` may be null, so it is tested before it is read. Either knob gets the same label and
  // test id, so only the parameter being edited changes.
  Knob knob = sync && holds_division(sync->value()) ? Knob(*sync) : Knob(lfo.rate);
  PanelElement knob_element =
      ui::test_id("lfo_rate_knob", PanelElement(panel_knob(std::move(knob), label, diameter, end_when_gone)));
  // With a toggle, the spacer above it is half the diameter less 11: a knob of 36 lowers it by 7.
  // The diameter should be at least 22, or that height turns negative.
  if (!sync) return knob_element;
  // Lowered so that the toggle sits level with the knob's face.
  auto toggle = ui::Column<M>()
                    .push(ui::Space(ui::Length::shrink(), ui::Length::fixed(diameter * 0.5f - 11.0f)))
                    .push(sync_rate_control(*sync));
  return ui::Row<M>().spacing(2).align(ui::Alignment::Start).push(std::move(knob_element)).push(std::move(toggle));
}

// --- Sync toggle ---------------------------------------------------------------------------------------

bool sync_toggle_on(const host::EnumParam& sync) { return holds_division(sync.unmodulated_value()); }

PanelElement sync_rate_control(host::EnumParam& sync) {
  const bool synced = sync_toggle_on(sync);
  // The press target is fixed when the button is built. With division 7 the press sends 0, and the
  // next build's button sends kSyncToggleDivision, so the earlier 7 is not restored. The style
  // callback captures `synced` by value because the local is gone by the time it runs.
  auto button = ui::Button<M>(ui::text("Sync").font(ui::Font::with_family("Geist Mono")).size(9.5f).line_height(1.3f))
                    .padding(ui::Padding(2, 4, 2, 4))
                    .style([synced](ui::ButtonStatus s) { return sync_button_style(synced, s); })
                    .on_press(enum_pick_message(sync, synced ? 0 : kSyncToggleDivision));
  return ui::test_id(
      "sync_toggle",
      PanelElement(ui::Container<M>(PanelElement(std::move(button))).padding(ui::Padding(2)).style(sync_panel_style)));
}

// --- Shapes -------------------------------------------------------------------------------------------

std::vector<SegmentOption> lfo_shape_icons(uint8_t first, uint8_t end) {
  std::vector<SegmentOption> options;
  // Each callback owns a copy of its shape number. A range of 4 to 8 gives shapes 4, 5, 0 and 0.
  for (unsigned s = first; s < end; ++s) {
    const uint8_t shape = s < kShapeCount ? static_cast<uint8_t>(s) : 0;
    options.push_back(shape_option([shape](float t) { return lfo_shape_value(shape, t); }));
  }
  return options;
}

float lfo_shape_value(uint8_t shape, float t) {
  switch (shape) {
    case 1: {
      // The quarter shift makes the wave start at zero and rise: t = 0 gives 0, 0.25 gives 1 and
      // 0.75 gives -1. Taking the fraction with trunc needs u to be non-negative.
      const float u = t + 0.25f;
      return 1.0f - 4.0f * std::abs(u - std::trunc(u) - 0.5f);
    }
    case 2:
      // This and the next two cases do not wrap the phase, so t must already lie in 0..1.
      return 2.0f * t - 1.0f;
    case 3:
      return 1.0f - 2.0f * t;
    case 4:
      return t < 0.5f ? 1.0f : -1.0f;
    case 5: {
      // A negative (or NaN) phase counts as the first step.
      const float q = std::trunc(4.0f * t);
      // The cap applies before the cast and keeps t = 1, where q is 4, on the last step. For t =
      // 0.6, q is 2 and the value 0.9.
      const size_t step = q > 0.0f ? static_cast<size_t>(std::fmin(q, 3.0f)) : 0;
      return kSampleHoldSteps[step];
    }
    default:
      return std::sin(kTwoPi * t);
  }
}

float shape_preview_wave(uint8_t shape, float x) {
  if (shape != 1) return std::sin(kTwoPi * x);
  // floor keeps the fraction in 0..1 for negative x too: -0.25 becomes 0.75 and gives -1. The
  // three pieces meet at 1 and -1, so the line has no jumps.
  const float f = x - std::floor(x);
  if (f < 0.25f) return 4.0f * f;
  if (f < 0.75f) return 2.0f - 4.0f * f;
  return 4.0f * f - 4.0f;
}

}  // namespace ostrel
