#pragma once
// The whole host-visible parameter set of one instance.
//
// Map:
//   TolvarParams        50 direct parameters and the nested groups, fields in host order, plus
//                       the editor zoom cell and the reset request (not parameters)
//   tolvar_param_list   the host's parameter list: identifiers, handles, group paths
//   save_fields / load_fields   the persisted "ui-zoom" field and the nested groups' routing
//   read_slot_snapshots the eight modulation slots in their compact form
//   shift_time_text / shift_time_value
//                       value text of "Shift Time" and its reading back ("Static", "1.85 s")
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dravik/src/params/env.hpp"
#include "dravik/src/params/fx.hpp"
#include "dravik/src/params/lfo.hpp"
#include "dravik/src/params/matrix.hpp"
#include "dravik/src/params/velocity.hpp"
#include "host/param.hpp"
#include "host/params.hpp"

namespace tolvar {

// A restored zoom outside this range is ignored. It holds every zoom choice the editor offers
// (0.5 to 1.25) and the larger factors a saved state may carry (up to 2), but no absurd window size.
inline constexpr float kMinUiZoom = 0.5f;
inline constexpr float kMaxUiZoom = 2.0f;

class TolvarParams final : public host::Params {
 public:
  // Every parameter at its default, zoom 1.0, no reset requested.
  TolvarParams();
  TolvarParams(const TolvarParams&) = delete;
  TolvarParams& operator=(const TolvarParams&) = delete;

  std::vector<host::ParamListEntry> params_list() override;
  host::FieldMap params_save_fields() const override;
  void params_load_fields(const host::FieldMap& fields) override;

  // Not parameters: the editor zoom (shared with the editor) and the editor's reset request.
  std::shared_ptr<std::atomic<float>> ui_zoom;
  std::atomic<bool> reset_requested{false};

  // Host order from here on.
  host::EnumParam preset;   // PresetId
  host::EnumParam exciter;  // Exciter
  host::FloatParam hardness, colour, strike, level, vel_hardness, mallet_mass, mallet_flam;
  dravik::EnvParams env1, env2;
  dravik::LfoParams lfo1, lfo2;
  std::array<dravik::ModSlotParams, 8> mod_slots;
  host::IntParam bend;
  dravik::VelocityParams vel;
  host::IntParam mode_count;
  host::EnumParam shape;  // ResonatorShape
  host::FloatParam form;
  host::EnumParam material;  // Material
  host::FloatParam damping, hf_tilt, hf_loss, key_track, stiffness, tone;
  host::FloatParam attack, attack_curve, attack_stagger, detune, release_damp, crash, crash_threshold;
  host::FloatParam loop_amount, loop_lp, loop_hp, loop_drive;
  host::EnumParam loop_polarity;  // LoopPolarity
  host::FloatParam loop_delay, loop_ratio;
  host::EnumParam loop_mode;  // LoopMode
  host::FloatParam shift, shift_time, shift_lower, loop_comb, glide, glide_time;
  host::EnumParam body;  // BodyType
  host::FloatParam body_amount, body_size, body_damp, body_track, spread, pickup, pickup_mix;
  dravik::FxParams fx_params;
  host::FloatParam gain;  // linear factor, shown in dB
};

std::vector<host::ParamListEntry> tolvar_param_list(TolvarParams& params);

host::FieldMap save_fields(const TolvarParams& params);
void load_fields(TolvarParams& params, const host::FieldMap& fields);
// (key without the prefix, value) when the key starts with the prefix.
std::optional<std::pair<std::string, std::string>> strip_field_prefix(std::string_view prefix,
                                                                      const std::pair<const std::string, std::string>& field);

// The eight slots, slot 1 first; allocates nothing, takes no lock.
dravik::SlotSnapshots read_slot_snapshots(const TolvarParams& params);

// "Static" from 25 s up, else the value with 2 decimals and " s".
std::string shift_time_text(float value);
// "Static" (any case) is 30 s; otherwise seconds, with or without "s".
std::optional<float> shift_time_value(std::string_view text);

}  // namespace tolvar
