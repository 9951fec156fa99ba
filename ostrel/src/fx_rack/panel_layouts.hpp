#pragma once
// What each effect's panel shows: the controls of its bottom row, left to right, the values its
// display is given, and the XY pad's column. The controls name their parameters by display name
// and are resolved through the effect field tables, which also say which of them are modulation
// targets (those become ring knobs).
//
//   fx_panel_controls(fx, kind)     the row's controls, resolved to parameters
//   display_value(param, t, live)   what a display shows for a float parameter
//   fx_display(kind, fx, ...)       the effect's display, fed with the current values
//   fx_display_moves(kind, fx, live) whether that display moves with the time
//   fx_pad_column(kind, fx, ...)    Y picker, pad, X picker and the hint
//   read_rotor_phases(cell)         the rotary's two rotor phases, when the cell has them
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "dravik/src/params/fx.hpp"
#include "dravik/src/params/fx_fields.hpp"
#include "dravik/src/shared_floats.hpp"
#include "host/param.hpp"
#include "ostrel/src/fx_rack/panel_controls.hpp"

namespace ostrel {

enum class PanelControlKind : uint8_t {
  Knob,       // a float knob: a ring knob when its parameter is a modulation target
  Segmented,  // text options over an enumerated, integer or on/off parameter
  Rate,       // rate_control: the parameter with its Sync
  Shape,      // shape_switch
  Model,      // model_picker
};

// One control of a panel's bottom row as the layouts list it.
struct PanelControlRow {
  PanelControlKind kind = PanelControlKind::Knob;
  std::string_view parameter;             // display name ("Filter Cutoff")
  std::string_view label;                 // knobs, rate controls, "Model"
  std::array<std::string_view, 4> options{};  // a segmented control's texts, empty after the last
  float width = 0.0f;                     // a segmented control's fixed width
  bool bipolar = false;
  std::string_view sync;                  // a rate control's Sync parameter
};

// The rows of one effect, left to right.
std::span<const PanelControlRow> fx_panel_rows(dravik::FxKind kind);

// A row resolved against the parameter set.
struct PanelControl {
  PanelControlRow row;
  host::ParamHandle param;
  host::EnumParam* sync = nullptr;               // Rate only
  uint8_t mod_target = dravik::kNoFxModTarget;   // the FX modulation index of a float parameter
  std::vector<std::string> option_texts() const;
};

// The parameter of an effect named by display name, with its modulation target; none when the
// effect has no such field.
struct ResolvedField {
  host::ParamHandle param;
  uint8_t mod_target = dravik::kNoFxModTarget;
};
std::optional<ResolvedField> fx_field_by_name(dravik::FxParams& fx, dravik::FxKind kind, std::string_view name);

std::vector<PanelControl> fx_panel_controls(dravik::FxParams& fx, dravik::FxKind kind);

// A float parameter's value for a display: with an FX modulation index and a live modulated value,
// that value through the parameter's range snapped to its step; else the current plain value.
float display_value(const host::FloatParam& param, uint8_t mod_target, const ModulatedFxControl& modulated);
// An enumerated parameter's index, 0 when it lies past `last`.
uint8_t display_choice(const host::EnumParam& param, int32_t last);

// The rate the chorus or flanger display runs at: the division's at 120 beats per minute while
// `sync` holds one, else the rate's display value.
float display_rate(const host::FloatParam& rate, const host::EnumParam& sync, uint8_t mod_target,
                   const ModulatedFxControl& modulated);
// The delay display's time: the synced time at 120 beats per minute, else Delay Time's display value.
float display_delay_time(dravik::FxParams& fx, const ModulatedFxControl& modulated);

inline constexpr float kDisplayTempo = 120.0f;
inline constexpr float kPadColumnWidth = 280.0f;

// The horn and drum rotor phases when the cell holds two values; only then are they read.
std::optional<std::pair<float, float>> read_rotor_phases(const dravik::SharedFloats* cell);

// The effect's display (fill × fill), named "fx_display".
ParamElement fx_display(dravik::FxKind kind, dravik::FxParams& fx, ui::Color accent,
                        const ModulatedFxControl& modulated, std::optional<std::pair<float, float>> rotor_phases,
                        const GoneSink& end_when_gone);

// Whether the effect's display moves with the time at these values (the chorus traces, the
// flanger sweep; see their moves()): the editor then draws it again after every engine block.
bool fx_display_moves(dravik::FxKind kind, dravik::FxParams& fx, const ModulatedFxControl& modulated);

// The pad column (280 wide): the Y picker, the pad (280 × 280), the X picker and the hint; the
// pickers are named "fx_picker_y" and "fx_picker_x", the pad "fx_pad".
ParamElement fx_pad_column(dravik::FxKind kind, dravik::FxParams& fx, ui::Color accent,
                           const ModulatedFxControl& modulated, const GoneSink& end_when_gone);

// A control that publishes only parameter messages (everything but ring knobs and rate controls);
// a Model picker takes the accent.
ParamElement plain_control(const PanelControl& control, ui::Color accent, const GoneSink& end_when_gone);

}  // namespace ostrel
