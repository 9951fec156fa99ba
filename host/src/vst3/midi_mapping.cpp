/*
 * Maps MIDI controllers to hidden parameter ids and turns changes of those parameters back into
 * note-layer events. Both directions use kSlotControllers: a controller is searched for in it, and
 * an id leads back to its slot by remainder and to its channel by division.
 */
#include "vst3/midi_mapping.hpp"

#include <cmath>

namespace host::vst3 {
namespace {

// The position in this table is part of the parameter id, so reordering entries changes which
// controller an id means.
constexpr int16_t kSlotControllers[kMidiSlotsPerChannel] = {
    kCtrlModWheel, kCtrlBreath, kCtrlExpression, kCtrlSustainOnOff,
    kCtrlAllSoundsOff, kCtrlAllNotesOff, kAfterTouch, kPitchBend,
};

}  // namespace

std::optional<ParamID> midi_param_for_controller(int32_t bus, int16_t channel, int16_t controller) {
  if (bus != 0 || channel < 0 || channel >= static_cast<int16_t>(kMidiChannels)) return std::nullopt;
  for (uint32_t slot = 0; slot < kMidiSlotsPerChannel; ++slot) {
    if (kSlotControllers[slot] == controller) {
      // CC 64 on channel 2 is slot 3: 2 * 8 + 3 = 19, so the id is kMidiParamBase + 19.
      return kMidiParamBase + static_cast<uint32_t>(channel) * kMidiSlotsPerChannel + slot;
    }
  }
  return std::nullopt;
}

int16_t midi_param_controller(ParamID id) {
  // The id must satisfy is_midi_param: the subtraction inside is unsigned and would wrap for
  // smaller ids.
  return kSlotControllers[midi_param_index(id) % kMidiSlotsPerChannel];
}

std::string midi_param_title(ParamID id) {
  const uint32_t index = midi_param_index(id);
  const int16_t cc = kSlotControllers[index % kMidiSlotsPerChannel];
  std::string title;
  if (cc == kAfterTouch) {
    title = "Channel Pressure";
  } else if (cc == kPitchBend) {
    title = "Pitch Bend";
  } else {
    title = "MIDI CC " + std::to_string(cc);
  }
  // Channels count from 0 inside and from 1 in the title: index 19 gives "[Ch 3]".
  return title + " [Ch " + std::to_string(index / kMidiSlotsPerChannel + 1) + "]";
}

double midi_param_default(ParamID id) { return midi_param_controller(id) == kPitchBend ? 0.5 : 0.0; }

std::optional<NoteEvent> midi_param_event(ParamID id, double normalized, uint32_t offset) {
  // NaN has to be caught here, since fmax would quietly turn it into 0.
  if (!is_midi_param(id) || std::isnan(normalized)) return std::nullopt;
  const float value = static_cast<float>(std::fmin(std::fmax(normalized, 0.0), 1.0));
  NoteEvent e;
  e.offset = offset;
  e.value = value;
  const int16_t cc = midi_param_controller(id);
  if (cc == kAfterTouch) {
    e.kind = NoteEventKind::ChannelPressure;
  } else if (cc == kPitchBend) {
    e.kind = NoteEventKind::PitchBend;
  } else {
    e.kind = NoteEventKind::Controller;
    e.controller = static_cast<uint8_t>(cc);
  }
  return e;
}

}  // namespace host::vst3
