#pragma once
// The plain record of every effect value: the effect section of a factory preset, the defaults of
// the effect parameters, and the per-sample values handed to the effect processors. Fields are named
// after the effect parameter identifiers without "fx_"; the default member values are the Init
// preset's effect section (also the effect parameters' host defaults).
//
// In the preset table the record is 208 little-endian bytes with exactly this layout: 49 floats at
// offsets 0..192, then one byte each at 196..207.
#include <cstddef>
#include <cstdint>

namespace dravik {

struct FxValues {
  float dist_drive = 1.0f;       // factor 1..20
  float dist_tone = 0.5f;        // 0..1
  float dist_mix = 0.0f;         // 0..1
  float dist_bias = 0.0f;        // -1..1
  float dist_lcut = 20.0f;       // Hz 20..800
  float dist_pres = 0.0f;        // dB 0..12
  float dist_xover = 150.0f;     // Hz 60..500
  float dist_keep = 0.0f;        // 0..1
  float chorus_rate = 0.8f;      // Hz 0.05..10
  float chorus_depth = 6.0f;     // ms 0..15
  float chorus_delay = 12.0f;    // ms 1..25
  float chorus_mix = 0.0f;       // 0..1
  float chorus_spread = 1.0f;    // 0..1
  float chorus_phase = 90.0f;    // degrees 0..180
  float chorus_tone = 20000.0f;  // Hz 1000..20000, 20000 is off
  float chorus_drift = 0.0f;     // 0..1
  float delay_time = 0.3f;       // s 0.02..2
  float delay_fb = 0.35f;        // 0..0.95
  float delay_mix = 0.0f;        // 0..1
  float delay_lcut = 20.0f;      // Hz 20..2000
  float delay_hcut = 20000.0f;   // Hz 500..20000
  float reverb_size = 0.6f;      // 0..1
  float reverb_damp = 0.5f;      // 0..1
  float reverb_width = 0.8f;     // 0..1
  float reverb_mix = 0.0f;       // 0..1
  float flanger_rate = 0.25f;    // Hz 0.05..10
  float flanger_depth = 2.0f;    // ms 0.1..7
  float flanger_delay = 3.0f;    // ms 1..15
  float flanger_fb = 0.5f;       // -0.95..0.95
  float flanger_mix = 0.0f;      // 0..1
  float flanger_phase = 180.0f;  // degrees 0..180
  float flanger_damp = 20000.0f; // Hz 500..20000
  float filter_cutoff = 2000.0f; // Hz 20..20000
  float filter_res = 0.2f;       // 0..1
  float filter_mix = 0.0f;       // 0..1
  float eq_lcut = 60.0f;         // Hz 20..1000, 20 is off
  float eq_lfreq = 120.0f;       // Hz 30..500
  float eq_lgain = 0.0f;         // dB -18..18
  float eq_mfreq = 1000.0f;      // Hz 100..10000
  float eq_mgain = 0.0f;         // dB -18..18
  float eq_mq = 1.0f;            // 0.3..8
  float eq_hfreq = 6000.0f;      // Hz 1000..16000
  float eq_hgain = 0.0f;         // dB -18..18
  float eq_hcut = 20000.0f;      // Hz 1000..20000, 20000 is off
  float eq_mix = 1.0f;           // 0..1
  float rotary_dist = 0.6f;      // m 0.4..2
  float rotary_spread = 120.0f;  // degrees 0..180
  float rotary_bal = 0.0f;       // -1..1
  float rotary_mix = 0.0f;       // 0..1

  uint8_t rotary_speed = 1;   // RotarySpeed: 0 Stop, 1 Slow, 2 Fast
  uint8_t rotary_brake = 0;   // 0 off, anything else on
  uint8_t reserved_198 = 0;
  uint8_t reserved_199 = 0;
  uint8_t chorus_voices = 2;  // 1..4
  uint8_t filter_mode = 0;    // FilterMode
  uint8_t delay_type = 0;     // DelayType
  uint8_t dist_shape = 0;     // DistShape
  uint8_t reverb_type = 0;    // ReverbType
  uint8_t chorus_shape = 0;   // FxLfoShape
  uint8_t flanger_shape = 0;  // FxLfoShape
  uint8_t reserved_207 = 0;

  friend bool operator==(const FxValues&, const FxValues&) = default;
};

static_assert(sizeof(FxValues) == 208);
static_assert(offsetof(FxValues, chorus_rate) == 32);
static_assert(offsetof(FxValues, delay_time) == 64);
static_assert(offsetof(FxValues, reverb_size) == 84);
static_assert(offsetof(FxValues, flanger_rate) == 100);
static_assert(offsetof(FxValues, filter_cutoff) == 128);
static_assert(offsetof(FxValues, eq_lcut) == 140);
static_assert(offsetof(FxValues, rotary_mix) == 192);
static_assert(offsetof(FxValues, rotary_speed) == 196);
static_assert(offsetof(FxValues, chorus_voices) == 200);
static_assert(offsetof(FxValues, reserved_207) == 207);

}  // namespace dravik
