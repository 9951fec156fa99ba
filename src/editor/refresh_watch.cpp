/*
 * Folds everything the views read from outside into one 64-bit number and compares it with the
 * number of the previous call. Live engine values are first rounded to display steps, while
 * parameter values and rotor phases go in bit for bit. Values are added in a fixed order with no
 * labels.
 */
#include "src/editor/refresh_watch.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "ostrel/src/modulation/source_views.hpp"
#include "ostrel/src/widgets/text_chip.hpp"
#include "src/editor/voice_strip.hpp"

namespace tolvar {
namespace {

constexpr float kScopeStep = 1.0f / 1024.0f;
constexpr float kModeLevelStep = 1.0f / 1024.0f;
constexpr float kOffsetStep = 1.0f / 4096.0f;
constexpr float kColourStep = 1.0f / 1024.0f;
// At a step of 1/4096 this limit is 262144 steps, far inside the range of int32_t.
constexpr float kOffsetLimit = 64.0f;  // eight routes of amount ±1 on sources of at most ±1, with room

// FNV-1a over 32-bit words.
struct Digest {
  // Each word is mixed into the running value, so order counts: two values that swap places give
  // another digest.
  uint64_t h = 14695981039346656037ull;
  void add(uint32_t v) {
    h ^= v;
    h *= 1099511628211ull;
  }
  void add(int32_t v) { add(static_cast<uint32_t>(v)); }
  void add(float v) { add(std::bit_cast<uint32_t>(v)); }
  void add_steps(const dravik::SharedFloats* cells, float step, float lo, float hi) {
    if (cells == nullptr) return;
    for (std::size_t i = 0; i < cells->size(); ++i) add(shown_steps(cells->get(i), step, lo, hi));
  }
  // A clip dot as it is painted for this peak.
  void add_meter(float peak, float threshold) {
    const ui::Color c = ostrel::TextChip::dot_colour(peak, threshold);
    for (float channel : {c.r, c.g, c.b, c.a}) add(shown_steps(channel, kColourStep, 0.0f, 1.0f));
  }
};

}  // namespace

// The NaN test must come first, since clamping does not remove a NaN and rounding one gives no
// defined count. With a step of 1/1024, 0.3 is 307.2 steps and gives 307; 0.0004 is 0.41 steps and
// gives 0.
int32_t shown_steps(float v, float step, float lo, float hi) {
  if (std::isnan(v)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::lround(std::clamp(v, lo, hi) / step));
}

RefreshWatch::RefreshWatch(const EditorShared& shared) : shared_(shared) {
  if (!shared_.params) return;
  for (const host::ParamListEntry& e : shared_.params->params_list()) params_.push_back(e.handle.param);
}

uint64_t RefreshWatch::digest(bool rotors_shown) const {
  Digest d;
  for (const host::ParamBase* p : params_) {
    d.add(p->normalized());
    d.add(p->unmodulated_normalized());
  }
  if (shared_.held_notes)
    for (bool held : shared_.held_notes->held_flags()) d.add(uint32_t{held});
  d.add_steps(shared_.mode_levels.get(), kModeLevelStep, 0.0f, 1.0f);
  if (const dravik::SharedFloats* sources = shared_.mod_source_values.get())
    for (std::size_t i = 0; i < sources->size(); ++i) d.add(uint32_t{ostrel::amount_bar_share(sources->get(i))});
  d.add_steps(shared_.mod_offsets.get(), kOffsetStep, -kOffsetLimit, kOffsetLimit);
  if (shared_.level_meters) {
    // Relaxed loads are enough: each peak is read by itself and orders no other data.
    d.add_meter(shared_.level_meters->pre_fx_peak.load(std::memory_order_relaxed), kVoiceClipThreshold);
    d.add_meter(shared_.level_meters->output_peak.load(std::memory_order_relaxed), kOutputClipThreshold);
  }
  if (shared_.osc_buffer)
    for (float v : shared_.osc_buffer->snapshot()) d.add(shown_steps(v, kScopeStep, -1.0f, 1.0f));
  if (rotors_shown && shared_.params)
    if (const dravik::SharedFloats* rotors = shared_.params->fx_params.rotor_phases.get())
      for (std::size_t i = 0; i < rotors->size(); ++i) d.add(rotors->get(i));
  return d.h;
}

// Every call replaces the stored digest, so a true result is given once per change; a caller that
// ignores it will not be told again.
bool RefreshWatch::changed(bool rotors_shown) {
  const uint64_t now = digest(rotors_shown);
  const bool differs = !seen_ || now != last_;
  last_ = now;
  seen_ = true;
  return differs;
}

}  // namespace tolvar
