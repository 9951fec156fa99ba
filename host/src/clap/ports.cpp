/*
 * Tells the host the plug-in's fixed port layout: one stereo output, no audio input and one note
 * input. Latency and tail are read from the Instance at each call instead. The host reaches these
 * file-local functions only through the four tables at the end.
 */
#include <cstdint>
#include <cstring>

#include "clap/plugin.hpp"

namespace host::clap {

namespace {

uint32_t audio_ports_count(const Plugin*, bool is_input) { return is_input ? 0 : 1; }

bool audio_ports_get(const Plugin*, uint32_t index, bool is_input, AudioPortInfo* info) {
  if (is_input || index != 0 || info == nullptr) return false;
  *info = AudioPortInfo{};
  info->id = 0;
  std::strcpy(info->name, "Output");
  info->flags = kAudioPortIsMain;
  info->channel_count = 2;
  info->port_type = kPortStereo;
  // There is no audio input, so the output has no partner port to share a buffer with.
  info->in_place_pair = kInvalidId;
  return true;
}

uint32_t note_ports_count(const Plugin*, bool is_input) { return is_input ? 1 : 0; }

bool note_ports_get(const Plugin*, uint32_t index, bool is_input, NotePortInfo* info) {
  // The only valid request is index 0 of the input side; a false return leaves info untouched.
  if (!is_input || index != 0 || info == nullptr) return false;
  *info = NotePortInfo{};
  info->id = 0;
  info->supported_dialects = kNoteDialectClap | kNoteDialectMidi;
  info->preferred_dialect = kNoteDialectClap;
  std::strcpy(info->name, "Note Input");
  return true;
}

uint32_t latency_get(const Plugin* plugin) {
  return ClapPlugin::from(plugin)->instance().latency_samples();
}

// Endless (INT32_MAX) while anything sounds: the plug-in itself says when its sound has ended, by
// sleeping; 0 from then on.
uint32_t tail_get(const Plugin* plugin) {
  return ClapPlugin::from(plugin)->instance().asleep() ? 0u : static_cast<uint32_t>(INT32_MAX);
}

}  // namespace

const PluginAudioPorts ClapPlugin::kAudioPorts = {&audio_ports_count, &audio_ports_get};
const PluginNotePorts ClapPlugin::kNotePorts = {&note_ports_count, &note_ports_get};
const PluginLatency ClapPlugin::kLatency = {&latency_get};
const PluginTail ClapPlugin::kTail = {&tail_get};

}  // namespace host::clap
