#include "src/editor/refresh_watch.hpp"

#include <bit>

namespace tolvar {
namespace {

// FNV-1a over 32-bit words.
struct Digest {
  uint64_t h = 14695981039346656037ull;
  void add(uint32_t v) {
    h ^= v;
    h *= 1099511628211ull;
  }
  void add(float v) { add(std::bit_cast<uint32_t>(v)); }
  void add(const dravik::SharedFloats* cells) {
    if (cells == nullptr) return;
    for (std::size_t i = 0; i < cells->size(); ++i) add(cells->get(i));
  }
};

}  // namespace

RefreshWatch::RefreshWatch(const EditorShared& shared) : shared_(shared) {
  if (!shared_.params) return;
  for (const host::ParamListEntry& e : shared_.params->params_list()) params_.push_back(e.handle.param);
}

uint64_t RefreshWatch::digest() const {
  Digest d;
  for (const host::ParamBase* p : params_) {
    d.add(p->normalized());
    d.add(p->unmodulated_normalized());
  }
  if (shared_.held_notes)
    for (bool held : shared_.held_notes->held_flags()) d.add(uint32_t{held});
  d.add(shared_.mode_levels.get());
  d.add(shared_.mod_source_values.get());
  d.add(shared_.mod_offsets.get());
  if (shared_.level_meters) {
    d.add(shared_.level_meters->pre_fx_peak.load(std::memory_order_relaxed));
    d.add(shared_.level_meters->output_peak.load(std::memory_order_relaxed));
  }
  if (shared_.osc_buffer)
    for (float v : shared_.osc_buffer->snapshot()) d.add(v);
  if (shared_.params) d.add(shared_.params->fx_params.rotor_phases.get());
  return d.h;
}

bool RefreshWatch::changed() {
  const uint64_t now = digest();
  const bool differs = !seen_ || now != last_;
  last_ = now;
  seen_ = true;
  return differs;
}

}  // namespace tolvar
