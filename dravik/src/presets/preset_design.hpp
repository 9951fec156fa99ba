#pragma once
// Shared vocabulary of the factory sound designs. Every design starts from Init and writes only
// what makes it that instrument. The designs live in the preset_design_*.hpp headers, one constexpr
// function per family of types; preset_table.cpp runs them at compile time and packs the records.
//
// Levels: `gain_db` is a trim per preset, set from a rendered middle C so that the presets of one
// type sound about equally loud and none clips. The continuous exciters come out quieter than a
// strike (bowed, scraped, reed and air presets), so their trims mostly sit higher.
#include <array>
#include <cstdint>

#include "dravik/src/params/fx_types.hpp"
#include "dravik/src/params/mod_types.hpp"
#include "dravik/src/params/sound_types.hpp"
#include "dravik/src/presets/preset.hpp"

namespace dravik::design {

using PresetArray = std::array<Preset, kPresetCount>;

using X = Exciter;
using Sh = ResonatorShape;
using Mat = Material;
using Bd = BodyType;
using Src = ModSource;
using Dst = ModDestination;
using Lfo = LfoShape;

constexpr uint8_t u8(auto e) { return static_cast<uint8_t>(e); }

// The three choices that make the instrument: what strikes, what rings and what it is made of.
constexpr void voice(Preset& p, Exciter exciter, ResonatorShape shape, Material material) {
  p.exciter = u8(exciter);
  p.shape = u8(shape);
  p.material = u8(material);
}

// Puts one route into slot `n` (1..8).
constexpr void route(Preset& p, int n, ModSource src, ModDestination dst, float amount) {
  p.slot_sources[n - 1] = u8(src);
  p.slot_destinations[n - 1] = u8(dst);
  p.slot_amounts[n - 1] = amount;
}

// Attack, decay, sustain, release of a modulation envelope.
constexpr void adsr(std::array<float, 4>& env, float attack, float decay, float sustain, float release) {
  env = {attack, decay, sustain, release};
}

// Player's vibrato on LFO 1: `depth` in octaves (0.01 is 12 cents), fading in after `delay` seconds.
constexpr void vibrato(Preset& p, int slot, float depth, float rate, float delay) {
  p.lfo1_rate = rate;
  p.lfo1_delay = delay;
  route(p, slot, Src::Lfo1, Dst::Pitch, depth);
}

// The body a resonator sits in.
constexpr void body(Preset& p, BodyType type, float amount, float size) {
  p.body = u8(type);
  p.body_amount = amount;
  p.body_size = size;
}

constexpr void reverb(Preset& p, ReverbType type, float mix, float size) {
  p.fx.reverb_type = u8(type);
  p.fx.reverb_mix = mix;
  p.fx.reverb_size = size;
}

constexpr void chorus(Preset& p, float mix, float rate, float depth) {
  p.fx.chorus_mix = mix;
  p.fx.chorus_rate = rate;
  p.fx.chorus_depth = depth;
}

constexpr void delay(Preset& p, DelayType type, float mix, float time, float feedback) {
  p.fx.delay_type = u8(type);
  p.fx.delay_mix = mix;
  p.fx.delay_time = time;
  p.fx.delay_fb = feedback;
}

// A feedback loop whose delay follows the note (Lock) at `ratio` periods, or stays at `delay_ms` (Free).
constexpr void loop_locked(Preset& p, float amount, float ratio) {
  p.loop_mode = u8(LoopMode::Lock);
  p.loop_amount = amount;
  p.loop_ratio = ratio;
}
constexpr void loop_free(Preset& p, float amount, float delay_ms) {
  p.loop_mode = u8(LoopMode::Free);
  p.loop_amount = amount;
  p.loop_delay = delay_ms;
}

}  // namespace dravik::design
