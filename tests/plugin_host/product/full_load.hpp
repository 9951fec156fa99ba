#pragma once
// The heaviest steady load of the product, as parameter and note events for the CLAP test host:
// 16 held voices of 64 modes struck by the Mallet, the feedback loop and the body on, and all
// eight effects on at half mix. Shared by the product tests and the CLAP benchmark.
#include <cstdint>
#include <string>

#include "clap_host.hpp"
#include "dravik/src/params/sound_types.hpp"
#include "product_ids.hpp"

namespace product_test {

// CLAP values: a float takes its normalised value, a stepped parameter the index of its step.
inline void add_full_load_settings(plugin_host::EventList& events) {
  auto set = [&](const char* identifier, double value) { events.param(0, expected_param_id(identifier), value); };
  set("exciter", dravik::enum_index(dravik::Exciter::Mallet));
  set("mode_count", 63);    // 64 modes (the range starts at 1)
  set("loop_amount", 0.7);  // about 0.49
  set("body", 1);
  set("body_amount", 0.5);
  for (const char* fx : {"filter", "dist", "chorus", "flanger", "delay", "reverb", "eq", "rotary"}) {
    set((std::string("fx_") + fx + "_on").c_str(), 1.0);
    set((std::string("fx_") + fx + "_mix").c_str(), 0.5);
  }
}

// Note-ons for 16 keys a minor third apart from C2 up, at `time`.
inline void add_sixteen_notes(plugin_host::EventList& events, uint32_t time = 0) {
  for (int16_t k = 0; k < 16; ++k) events.note_on(time, static_cast<int16_t>(36 + 3 * k), 0.8);
}

}  // namespace product_test
