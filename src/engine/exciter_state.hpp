#pragma once
// The exciter records a voice carries: the generator state of the Impulse, Noise and Air
// exciters and the contact-model states of the Mallet and the Pluck.
#include <array>
#include <cstdint>

namespace tolvar {

// The engine's exciter codes. The Exciter parameter (dravik::Exciter) lists the same kinds in
// another order; exciter_kind_from_index is the one map between the two.
enum class ExciterKind : uint8_t {
  Impulse = 0,
  Noise = 1,
  Bow = 2,
  Mallet = 3,
  Pluck = 4,
  Air = 5,
  Reed = 6,
  Scrape = 7,
};

// A generator countdown at this value runs until the note is released.
inline constexpr uint32_t kEndlessExciter = 0xFFFFFFFFu;

struct ExciterState {
  float edge_prev1 = 0.0f;  // input history of the Impulse edge filter
  float edge_prev2 = 0.0f;
  uint32_t remaining = 0;   // samples the generator still runs; kEndlessExciter = until release
  uint32_t total = 0;       // length of the generator signal
  uint32_t noise_seed = 0xcafef00du;
  float tint_state = 0.0f;
  std::array<float, 5> pink_rows{};
  uint32_t pink_counter = 0;
  float air_phase = 1.0f;
  float air_rate = 1.0f;
  float air_held = 0.0f;
  float noise_gain = 0.5f;
  float impulse_amp = 4.0f;
  float impulse_tau = 1.0f;
  uint32_t impulse_length = 0;
  float impulse_frac = 0.0f;
  float impulse_edge = 0.0f;
};

struct MalletState {
  bool in_contact = false;
  bool done = false;  // first: the render asks it on every sample
  uint32_t samples = 0;
  double position = 0.0;  // positive into the surface
  double velocity = 0.0;
  double mass = 0.0;
  double stiffness = 0.0;
  double exponent = 0.0;
  double damping = 0.0;
};

struct PluckState {
  float position = 0.0f;
  float slope = 0.0f;
  float stiffness = 0.0f;
  float break_force = 0.0f;
  float release_time = 0.0f;
  float peak = 0.0f;
  float release_clock = 0.0f;
  bool released = false;
  bool done = false;
};

}  // namespace tolvar
