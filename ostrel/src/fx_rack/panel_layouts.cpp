/*
 * Turns an effect kind into the parts of its panel: the resolved controls of the bottom row, the
 * display and the XY pad column. The constant row tables name parameters as text, and
 * fx_field_by_name matches each name against the effect field tables to get a handle into the
 * caller's FxParams and its modulation index. Displays take their numbers through display_value
 * and its relatives, which prefer a live modulated value or a synced one over the stored value. A
 * name that fails to resolve stops at a check, so the tables here and the field tables must agree
 * exactly.
 */
#include "ostrel/src/fx_rack/panel_layouts.hpp"

#include <string>
#include <utility>

#include "dravik/src/check.hpp"
#include "dravik/src/params/lfo.hpp"
#include "ostrel/src/fx_rack/chain_chip.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/ui_scale.hpp"
#include "ostrel/src/widgets/chorus_view.hpp"
#include "ostrel/src/widgets/delay_taps.hpp"
#include "ostrel/src/widgets/distortion_view.hpp"
#include "ostrel/src/widgets/eq_curve.hpp"
#include "ostrel/src/widgets/filter_pad.hpp"
#include "ostrel/src/widgets/flanger_comb.hpp"
#include "ostrel/src/widgets/fx_pad.hpp"
#include "ostrel/src/widgets/reverb_echo.hpp"
#include "ostrel/src/widgets/rotary_pad.hpp"
#include "ostrel/src/widgets/segmented.hpp"
#include "ui/widgets/container.hpp"
#include "ui/widgets/test_id.hpp"
#include "ui/widgets/text.hpp"

namespace ostrel {
namespace {

using PM = dravik::ParamMessage;
using K = PanelControlKind;
using dravik::FxKind;

// The initialisers are positional, so they follow the member order of PanelControlRow; reordering
// that struct means changing all five helpers. The parameter text is compared for equality later,
// including case and spaces, while the label is free text.
constexpr PanelControlRow knob(std::string_view parameter, std::string_view label, bool bipolar = false) {
  return {K::Knob, parameter, label, {}, 0.0f, bipolar, {}};
}
// Takes up to four texts. A shorter list leaves the remaining views empty, and option_texts drops
// those, so three texts give three segments.
constexpr PanelControlRow segmented(std::string_view parameter, std::array<std::string_view, 4> options, float width) {
  return {K::Segmented, parameter, {}, options, width, false, {}};
}
// Names two parameters: the rate itself and the Sync that can override it. Both are looked up in
// the same effect's table by fx_panel_controls.
constexpr PanelControlRow rate(std::string_view parameter, std::string_view sync, std::string_view label) {
  return {K::Rate, parameter, label, {}, 0.0f, false, sync};
}
constexpr PanelControlRow shape(std::string_view parameter) { return {K::Shape, parameter, {}, {}, 0.0f, false, {}}; }
constexpr PanelControlRow model(std::string_view parameter) {
  return {K::Model, parameter, "Model", {}, 0.0f, false, {}};
}

// The four modes match the display_choice(f.mode, 3) call in display_of. A fifth mode would need
// that bound raised as well, or the pad would draw it as mode 0.
constexpr std::array kFilterRows{
    segmented("Filter Mode", {"LP", "HP", "BP", "Notch"}, 180),
    knob("Filter Cutoff", "Cutoff"),
    knob("Filter Resonance", "Resonance"),
};
// The three shapes go with the bound of 2 that display_of gives display_choice for the distortion
// view.
constexpr std::array kDistRows{
    knob("Dist Drive", "Drive"),
    knob("Dist Tone", "Tone"),
    segmented("Dist Shape", {"Soft", "Hard", "Fold"}, 150),
    knob("Dist Bias", "Bias"),
    knob("Dist Low Cut", "Low cut"),
    knob("Dist Presence", "Presence"),
    knob("Dist Crossover", "Crossover"),
    knob("Dist Keep", "Low keep"),
};
constexpr std::array kChorusRows{
    rate("Chorus Rate", "Chorus Sync", "Rate"),
    knob("Chorus Depth", "Depth"),
    knob("Chorus Delay", "Time"),
    segmented("Chorus Voices", {"1", "2", "3", "4"}, 96),
    knob("Chorus Spread", "Spread"),
    shape("Chorus Shape"),
    knob("Chorus Phase", "Phase"),
    knob("Chorus Tone", "Tone"),
    knob("Chorus Drift", "Drift"),
};
// Feedback is marked bipolar, unlike the other knobs in this row. The flanger display also reads
// "Flanger Mix", which has no control here and is found through the field table alone.
constexpr std::array kFlangerRows{
    rate("Flanger Rate", "Flanger Sync", "Rate"),
    knob("Flanger Depth", "Depth"),
    knob("Flanger Delay", "Time"),
    knob("Flanger Feedback", "Feedback", true),
    shape("Flanger Shape"),
    knob("Flanger Phase", "Phase"),
    knob("Flanger Damp", "Damp"),
};
constexpr std::array kDelayRows{
    model("Delay Type"),
    rate("Delay Time", "Delay Sync", "Time"),
    knob("Delay Feedback", "Feedback"),
    knob("Delay Low Cut", "Low Cut"),
    knob("Delay High Cut", "High Cut"),
};
constexpr std::array kReverbRows{
    model("Reverb Type"),
    knob("Reverb Size", "Size"),
    knob("Reverb Damp", "Damping"),
    knob("Reverb Width", "Width"),
    knob("Reverb Pre-delay", "Pre-delay"),
};
constexpr std::array kEqRows{
    knob("EQ Low Cut", "Low cut"),   knob("EQ Low Freq", "Low"),    knob("EQ Low Gain", "Low gain"),
    knob("EQ Mid Freq", "Mid"),      knob("EQ Mid Gain", "Mid gain"), knob("EQ Mid Q", "Q"),
    knob("EQ High Freq", "High"),    knob("EQ High Gain", "High gain"), knob("EQ High Cut", "High cut"),
};
// Speed and Brake use the same helper although they offer three and two options; plain_control
// chooses the binding from the type of the resolved handle, not from the number of texts.
constexpr std::array kRotaryRows{
    segmented("Rotary Speed", {"Stop", "Slow", "Fast"}, 150),
    segmented("Rotary Brake", {"Run", "Brake"}, 110),
    knob("Rotary Distance", "Distance"),
    knob("Rotary Spread", "Spread"),
    knob("Rotary Balance", "Balance", true),
};

// The returned reference points at the parameter inside fx, not into the local optional, so it
// stays usable for as long as fx lives. A missing name and a field that is not a float both fail
// the check.
host::FloatParam& float_field(dravik::FxParams& fx, FxKind kind, std::string_view name) {
  const std::optional<ResolvedField> f = fx_field_by_name(fx, kind, name);
  TOLVAR_CHECK(f && f->param.as_float(), "a panel's float field is in its effect's table");
  return *f->param.as_float();
}
// The result may be kNoFxModTarget; display_value treats that as a field without live modulation,
// so callers need not test it.
uint8_t mod_target_of(dravik::FxParams& fx, FxKind kind, std::string_view name) {
  const std::optional<ResolvedField> f = fx_field_by_name(fx, kind, name);
  TOLVAR_CHECK(f.has_value(), "a panel's field is in its effect's table");
  return f->mod_target;
}

// The display value of the named float field.
float shown(dravik::FxParams& fx, FxKind kind, std::string_view name, const ModulatedFxControl& modulated) {
  // Both lookups use the same name, so the stored value and the modulation index belong to one
  // field.
  return display_value(float_field(fx, kind, name), mod_target_of(fx, kind, name), modulated);
}

// Marks the second trace or channel in the chorus, flanger and reverb displays, next to the accent
// used for the first.
constexpr ui::Color kSecondColour{0.1333333f, 0.7882353f, 0.8627451f, 1.0f};

// The chorus and the flanger display for the effects' current values.
ChorusView chorus_display(dravik::FxParams& fx, ui::Color accent, const ModulatedFxControl& modulated) {
  // Only the rate and the depth can follow live modulation here. The other values are read
  // straight from the parameters, so the display shows their stored setting.
  constexpr FxKind kind = FxKind::Chorus;
  dravik::ChorusParams& c = fx.chorus;
  ChorusView view;
  view.rate = display_rate(c.rate, c.sync, mod_target_of(fx, kind, "Chorus Rate"), modulated);
  view.depth = shown(fx, kind, "Chorus Depth", modulated);
  view.delay = c.delay.value();
  view.spread = c.spread.value();
  // The view takes the phase as a fraction of a full turn: 90 becomes 0.25 and 180 becomes 0.5.
  view.phase = c.phase.value() / 360.0f;
  view.tone = c.tone.value();
  view.drift = c.drift.value();
  // Keeps the low eight bits, so a count of 3 stays 3. There is no clamp: a value outside 0 to 255
  // would wrap, for example 256 to 0.
  view.voices = static_cast<uint8_t>(static_cast<uint32_t>(c.voices.value()) & 0xffu);
  // Index 1 selects the triangle; every other index leaves the flag false.
  view.triangle = c.shape.value() == 1;
  view.colour_a = accent;
  view.colour_b = kSecondColour;
  return view;
}

// Follows the same pattern as chorus_display, with feedback and mix also taking live modulated
// values. Delay, phase and damping come from the stored settings.
FlangerComb flanger_display(dravik::FxParams& fx, ui::Color accent, const ModulatedFxControl& modulated) {
  constexpr FxKind kind = FxKind::Flanger;
  dravik::FlangerParams& f = fx.flanger;
  FlangerComb comb;
  comb.rate = display_rate(f.rate, f.sync, mod_target_of(fx, kind, "Flanger Rate"), modulated);
  comb.depth = shown(fx, kind, "Flanger Depth", modulated);
  comb.delay = f.delay.value();
  comb.feedback = shown(fx, kind, "Flanger Feedback", modulated);
  comb.mix = shown(fx, kind, "Flanger Mix", modulated);
  comb.phase = f.phase.value() / 360.0f;
  comb.damping = f.damp.value();
  comb.triangle = f.shape.value() == 1;
  comb.left_colour = accent;
  comb.right_colour = kSecondColour;
  return comb;
}

// Builds the widget for one effect from current values. The filter, reverb, rotary, delay and EQ
// widgets are given parameters of fx as well as end_when_gone, while the chorus, flanger and
// distortion views receive copied values only. The rotor phases matter to the rotary alone.
ParamElement display_of(FxKind kind, dravik::FxParams& fx, ui::Color accent, const ModulatedFxControl& modulated,
                        std::optional<std::pair<float, float>> rotor_phases, const GoneSink& end_when_gone) {
  switch (kind) {
    case FxKind::Filter: {
      dravik::FilterParams& f = fx.filter;
      // The pad gets the cutoff and resonance parameters themselves and, separately, the values to
      // show, so modulation can move what is drawn without changing the stored settings.
      return ParamElement(FilterPad(f.cutoff, f.res, accent, shown(fx, kind, "Filter Cutoff", modulated),
                                    shown(fx, kind, "Filter Resonance", modulated), display_choice(f.mode, 3))
                              .end_when_gone(end_when_gone));
    }
    case FxKind::Chorus: return ParamElement(chorus_display(fx, accent, modulated));
    case FxKind::Flanger: return ParamElement(flanger_display(fx, accent, modulated));
    case FxKind::Reverb: {
      dravik::ReverbParams& r = fx.reverb;
      ReverbEcho echo;
      // This is a pointer into fx, so fx must outlive the element. The pre-delay is the one reverb
      // parameter handed over; size, damping, width and type are passed as values.
      echo.pre_delay_param = &r.pre;
      echo.colour_l = accent;
      echo.colour_r = kSecondColour;
      echo.size_value = shown(fx, kind, "Reverb Size", modulated);
      echo.damping = shown(fx, kind, "Reverb Damp", modulated);
      echo.width_value = r.width.value();
      echo.pre_delay = r.pre.value();
      echo.type = display_choice(r.type, 2);
      echo.end_when_gone = end_when_gone;
      return ParamElement(std::move(echo));
    }
    case FxKind::Rotary: {
      dravik::RotaryParams& r = fx.rotary;
      RotaryPad pad(r.dist, r.spread);
      pad.colour = accent;
      pad.distance = r.dist.value();
      pad.spread = r.spread.value();
      // Passed on as it came, so an empty optional from read_rotor_phases reaches the pad as
      // empty.
      pad.rotor_phases = rotor_phases;
      pad.end_when_gone = end_when_gone;
      return ParamElement(std::move(pad));
    }
    case FxKind::Distortion: {
      dravik::DistParams& d = fx.dist;
      DistortionView view;
      view.drive = shown(fx, kind, "Dist Drive", modulated);
      view.tone = shown(fx, kind, "Dist Tone", modulated);
      view.bias = d.bias.value();
      view.low_cut = d.lcut.value();
      view.presence = d.pres.value();
      view.crossover = d.xover.value();
      view.keep = d.keep.value();
      // Indices 0 to 2 pass through; anything else is drawn as shape 0.
      view.shape = display_choice(d.shape, 2);
      view.colour = accent;
      return ParamElement(std::move(view));
    }
    case FxKind::Delay: {
      dravik::DelayParams& d = fx.delay;
      // Synced, the echo has no parameters: its time follows the division.
      host::FloatParam* time = is_sync_division(d.sync.value()) ? nullptr : &d.time;
      // Feedback and both cut parameters are handed over whether or not the delay is synced. The
      // shown time comes from display_delay_time, which uses the synced time when there is one, in
      // step with the null time parameter.
      return ParamElement(DelayTaps(time, d.fb, &d.lcut, d.hcut, accent, display_delay_time(fx, modulated),
                                    shown(fx, kind, "Delay Feedback", modulated))
                              .end_when_gone(end_when_gone));
    }
    case FxKind::Eq: return ParamElement(EqCurve(fx.eq, accent).end_when_gone(end_when_gone));
  }
  // Reached only when kind holds a value outside the cases above, such as one cast from a bad
  // index. The switch has no default, which lets the compiler warn when a new effect kind lacks a
  // case.
  TOLVAR_CHECK(false, "effect kind out of range");
  return ParamElement(ui::Space(ui::Length::fill(), ui::Length::fill()));
}

}  // namespace

// The spans view constants with static storage, so callers may keep them. Returning a span also
// hides the differing array lengths behind one type.
std::span<const PanelControlRow> fx_panel_rows(FxKind kind) {
  switch (kind) {
    case FxKind::Filter: return kFilterRows;
    case FxKind::Distortion: return kDistRows;
    case FxKind::Chorus: return kChorusRows;
    case FxKind::Flanger: return kFlangerRows;
    case FxKind::Delay: return kDelayRows;
    case FxKind::Reverb: return kReverbRows;
    case FxKind::Eq: return kEqRows;
    case FxKind::Rotary: return kRotaryRows;
  }
  TOLVAR_CHECK(false, "effect kind out of range");
  return {};
}

// Copies the views into owned strings that callers can move from. Empty texts are skipped wherever
// they stand, so {"Run", "Brake", "", ""} gives two strings; a gap in the middle would shift the
// later options down by one index.
std::vector<std::string> PanelControl::option_texts() const {
  std::vector<std::string> out;
  for (std::string_view o : row.options)
    if (!o.empty()) out.emplace_back(o);
  return out;
}

// Searches the one table whose kind matches, comparing names exactly. The handle refers to the
// parameter group inside fx, so it must not outlive fx.
std::optional<ResolvedField> fx_field_by_name(dravik::FxParams& fx, FxKind kind, std::string_view name) {
  std::optional<ResolvedField> out;
  dravik::for_each_fx_table([&]<const auto& Table>() {
    // This return leaves the lambda for the current table only; the visit goes on to the next one.
    if (Table.kind != kind) return;
    auto& group = Table.of(fx);
    // The loop does not stop at a match, so if two fields shared a name the later one would win.
    for (const auto& f : Table.fields)
      if (f.name == name) out = ResolvedField{f.handle(group), f.mod_target};
  });
  return out;
}

// Keeps the order of the row table, which is the order on screen. Each call resolves the handles
// afresh, and they stay tied to the fx passed in.
std::vector<PanelControl> fx_panel_controls(dravik::FxParams& fx, FxKind kind) {
  std::vector<PanelControl> out;
  for (const PanelControlRow& row : fx_panel_rows(kind)) {
    const std::optional<ResolvedField> f = fx_field_by_name(fx, kind, row.parameter);
    TOLVAR_CHECK(f.has_value(), "a panel control's parameter is in its effect's table");
    PanelControl c{row, f->param, nullptr, f->mod_target};
    // Only a rate row carries a Sync name; for the other kinds the sync pointer stays null.
    if (row.kind == K::Rate) {
      const std::optional<ResolvedField> s = fx_field_by_name(fx, kind, row.sync);
      TOLVAR_CHECK(s && s->param.as_enum(), "a rate control's Sync is an enumerated field of its effect");
      c.sync = s->param.as_enum();
    }
    out.push_back(std::move(c));
  }
  return out;
}

float display_value(const host::FloatParam& param, uint8_t mod_target, const ModulatedFxControl& modulated) {
  // Three things must hold before the live value is used: the field has a modulation index, a
  // source was supplied, and that source has a value for the index. The source is tested before it
  // is called.
  if (mod_target != dravik::kNoFxModTarget && modulated) {
    if (const std::optional<float> live = modulated(mod_target)) return param.preview_plain(*live);
  }
  return param.value();
}

// The bound is inclusive. With last = 2, index 2 stays 2, while 3 and -1 both become 0, so the
// narrowing cast sees only checked values.
uint8_t display_choice(const host::EnumParam& param, int32_t last) {
  const int32_t i = param.value();
  return i >= 0 && i <= last ? static_cast<uint8_t>(i) : 0;
}

float display_rate(const host::FloatParam& rate, const host::EnumParam& sync, uint8_t mod_target,
                   const ModulatedFxControl& modulated) {
  const int32_t division = sync.value();
  // While a division gives a rate, the function returns here and live modulation of the rate is
  // ignored. If the division yields no rate, the rate's own display value is used instead. The
  // cast to eight bits comes after the division test.
  if (is_sync_division(division)) {
    if (const std::optional<float> hz = dravik::sync_rate_hz(static_cast<uint8_t>(division), kDisplayTempo)) return *hz;
  }
  return display_value(rate, mod_target, modulated);
}

float display_delay_time(dravik::FxParams& fx, const ModulatedFxControl& modulated) {
  // As with display_rate, a synced time takes precedence over both the stored Delay Time and its
  // modulation.
  if (const std::optional<float> t = dravik::synced_delay_time(fx.delay, kDisplayTempo)) return *t;
  return shown(fx, FxKind::Delay, "Delay Time", modulated);
}

std::optional<std::pair<float, float>> read_rotor_phases(const dravik::SharedFloats* cell) {
  // The null test comes first, so size() is not called on a missing cell.
  if (cell == nullptr || cell->size() < 2) return std::nullopt;
  return std::pair{cell->get(0), cell->get(1)};
}

ParamElement fx_display(FxKind kind, dravik::FxParams& fx, ui::Color accent, const ModulatedFxControl& modulated,
                        std::optional<std::pair<float, float>> rotor_phases, const GoneSink& end_when_gone) {
  return ui::test_id("fx_display", display_of(kind, fx, accent, modulated, rotor_phases, end_when_gone));
}

// Builds the same view or comb that fx_display would draw and asks it, so the answer matches the
// values on screen; the accent is left at its default. Every other kind, the rotary included,
// answers false.
bool fx_display_moves(FxKind kind, dravik::FxParams& fx, const ModulatedFxControl& modulated) {
  if (kind == FxKind::Chorus) return chorus_display(fx, {}, modulated).moves();
  if (kind == FxKind::Flanger) return flanger_display(fx, {}, modulated).moves();
  return false;
}

ParamElement fx_pad_column(FxKind kind, dravik::FxParams& fx, ui::Color accent, const ModulatedFxControl& modulated,
                           const GoneSink& end_when_gone) {
  const std::vector<dravik::FxPadTarget> targets = dravik::fx_pad_targets(fx, kind);
  const auto [x, y] = dravik::fx_pad_axes(fx, kind);
  // x and y are indices into targets, so they are checked before the references below are taken.
  // Those references point into the local vector, which must stay unchanged while they are in use.
  TOLVAR_CHECK(x < targets.size() && y < targets.size(), "pad axes lie inside the target list");
  const dravik::FxPadTarget& tx = targets[x];
  const dravik::FxPadTarget& ty = targets[y];
  // Gives the live value for an axis, or nothing when its target cannot be modulated or no source
  // was supplied. The value is passed on as the source gives it, without the preview_plain step of
  // display_value.
  auto live = [&](const dravik::FxPadTarget& t) -> std::optional<float> {
    if (t.mod_target == dravik::kNoFxModTarget || !modulated) return std::nullopt;
    return modulated(t.mod_target);
  };
  FxPad pad(*tx.param, *ty.param);
  pad.x_shown = live(tx);
  pad.y_shown = live(ty);
  pad.width = ui::Length::fixed(kPadColumnWidth);
  pad.height = ui::Length::fill();
  pad.x_label = std::string(tx.label);
  pad.y_label = std::string(ty.label);
  pad.mix = &fx_mix_param(fx, kind);
  pad.colour = accent;
  pad.end_when_gone = end_when_gone;

  // The stored axis choices are indexed by the numeric value of the effect kind, so pads must keep
  // the order of the FxKind enumerators.
  dravik::FxPadParams& axes = fx.pads[static_cast<std::size_t>(kind)];
  const PadPickerContext context{targets, &modulated, accent};
  // The pad is 280 square where the row has room (a 1925 × 1225 window). A 1100 × 700 window leaves
  // the row about 270, less than the column needs: there the pad gives way so the X picker and the
  // hint stay above the controls. Its box fills the column's width, so the column lays it out after
  // the pickers and the hint (which have their sizes) and hands it what they leave; the pad stays
  // square, as large as the box allows, in the box's centre.
  ParamElement pad_box = ui::Container<PM>(ui::test_id("fx_pad", ParamElement(std::move(pad))))
                             .width(ui::Length::fill())
                             .height(ui::Length::fixed(kPadColumnWidth))
                             .align_x(ui::Alignment::Center)
                             .align_y(ui::Alignment::Center);
  // The two pickers mirror each other: each gets its own axis parameter, then its own target
  // index, then the other axis's index. Swapping the last two would present the wrong target as
  // current.
  return ui::Column<PM>()
      .width(ui::Length::fixed(kPadColumnWidth))
      .spacing(ui_px_6())
      .align(ui::Alignment::Start)
      .push(ui::test_id("fx_picker_y", pad_target_picker(context, axes.y, y, x, "Y", kPadColumnWidth)))
      .push(ui::test_id("fx_pad_box", std::move(pad_box)))
      .push(ui::test_id("fx_picker_x", pad_target_picker(context, axes.x, x, y, "X", kPadColumnWidth)))
      .push(ui::test_id<PM>("fx_pad_hint", ui::text("Shift fine \u00B7 double-click reset \u00B7 wheel mix")
                                              .size(11)
                                              .line_height(1.3f)
                                              .color(HINT_GREY)));
}

// Dispatches on the row's kind and checks that the resolved handle has the type the widget needs.
// It does not look at mod_target, so the caller must pick out the knobs that need a ring before
// calling.
ParamElement plain_control(const PanelControl& control, ui::Color accent, const GoneSink& end_when_gone) {
  const PanelControlRow& row = control.row;
  switch (row.kind) {
    case K::Knob: {
      host::FloatParam* p = control.param.as_float();
      TOLVAR_CHECK(p != nullptr, "a panel knob is bound to a float parameter");
      return ParamElement(panel_knob(*p, row.label, row.bipolar, end_when_gone));
    }
    case K::Segmented: {
      std::vector<SegmentOption> options;
      // option_texts returns a fresh vector that lives until the loop ends, so its strings can be
      // moved out.
      for (std::string& t : control.option_texts()) options.push_back(text_option(std::move(t)));
      const ui::Length width = ui::Length::fixed(row.width);
      // Tries the handle as an enumeration, then a switch, then an integer, and fails the check if
      // it is none of these. The lambda lets each branch build its own Segmented while yielding
      // one element type.
      ParamElement seg = [&]() -> ParamElement {
        if (host::EnumParam* e = control.param.as_enum()) return Segmented(*e, std::move(options)).width(width);
        if (host::BoolParam* b = control.param.as_bool()) return Segmented(*b, std::move(options)).width(width);
        host::IntParam* i = control.param.as_int();
        TOLVAR_CHECK(i != nullptr, "a segmented control is bound to a choice, a switch or a count");
        return Segmented(*i, std::move(options)).width(width);
      }();
      return ui::Container<PM>(std::move(seg)).padding(ui::Padding(10, 0, 10, 0));
    }
    case K::Shape: {
      host::EnumParam* e = control.param.as_enum();
      TOLVAR_CHECK(e != nullptr, "a shape switch is bound to an enumerated parameter");
      return shape_switch(*e);
    }
    case K::Model: {
      host::EnumParam* e = control.param.as_enum();
      TOLVAR_CHECK(e != nullptr, "a Model picker is bound to an enumerated parameter");
      return model_picker(*e, accent);
    }
    // Leaves the switch to reach the failing check below, because a rate control cannot be built
    // here.
    case K::Rate: break;
  }
  TOLVAR_CHECK(false, "a rate control publishes through its ring knob; build it with rate_control");
  return ParamElement(ui::Space(ui::Length::shrink(), ui::Length::shrink()));
}

}  // namespace ostrel
