#pragma once
// MIDI controllers reach a VST3 plug-in only as parameters the plug-in maps them to. These hidden
// parameters exist only in the VST3 wrapper (not saved, not in CLAP); their value changes turn
// back into the controller events a CLAP host would send as MIDI.
//
// Ids: kMidiParamBase + channel * 8 + slot, slot 0..7 = CC 1, 2, 11, 64, 120, 123, channel
// pressure, pitch bend; they sit in the block the parameter registry keeps free.
#include <cstdint>
#include <optional>
#include <string>

#include "host/process.hpp"
#include "vst3/abi.hpp"

namespace host::vst3 {

inline constexpr uint32_t kMidiParamBase = 0x7FFFF000u;
inline constexpr uint32_t kMidiSlotsPerChannel = 8;
inline constexpr uint32_t kMidiChannels = 16;
inline constexpr uint32_t kMidiParamCount = kMidiSlotsPerChannel * kMidiChannels;

// The hidden parameter a controller maps to, for event bus 0 and channels 0..15.
std::optional<ParamID> midi_param_for_controller(int32_t bus, int16_t channel, int16_t controller);

inline bool is_midi_param(ParamID id) { return id >= kMidiParamBase && id < kMidiParamBase + kMidiParamCount; }

// Index 0..127 of a hidden parameter in listing order (channel-major), and back.
inline uint32_t midi_param_index(ParamID id) { return id - kMidiParamBase; }
inline ParamID midi_param_id(uint32_t index) { return kMidiParamBase + index; }

// The controller number (as the format numbers them: 128 pressure, 129 pitch bend) of a hidden
// parameter.
int16_t midi_param_controller(ParamID id);

// The title shown for a hidden parameter, e.g. "MIDI CC 64 [Ch 1]", "Pitch Bend [Ch 16]".
std::string midi_param_title(ParamID id);

// Normalised value of a hidden parameter at rest: pitch bend centred, everything else 0.
double midi_param_default(ParamID id);

// The event a value change of a hidden parameter stands for; none for a value that is not a
// number. The value is clamped to 0..1.
std::optional<NoteEvent> midi_param_event(ParamID id, double normalized, uint32_t offset);

}  // namespace host::vst3
