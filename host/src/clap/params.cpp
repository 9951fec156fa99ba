/*
 * Answers the host's questions about parameters and takes in events when it flushes them outside
 * process. Parameters are found in the instance's registry, by index for the listing and by id
 * elsewhere. The host sees whole steps for stepped parameters and 0 to 1 for the rest, while the
 * plug-in side works with normalized values; to_clap_value and from_clap_value translate between
 * them. Flushing uses the same event and gesture functions as clap_process.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "clap/plugin.hpp"
#include "host/param.hpp"

namespace host::clap {

namespace {

// Copies text into a fixed buffer, cut at a UTF-8 character boundary, always terminated.
void copy_text(char* dst, size_t capacity, const std::string& text) {
  if (capacity == 0) return;
  // One byte is kept for the terminator. With capacity 4 and "ab" plus a two-byte character, n
  // starts at 3, inside that character, and steps back to 2, leaving "ab".
  size_t n = std::min(text.size(), capacity - 1);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

uint32_t clap_flags(ParamHandle h) {
  uint32_t flags = 0;
  const uint32_t own = param_flags(h);
  if (param_is_stepped(h)) flags |= kParamIsStepped;
  if ((own & kParamFlagBypass) != 0) flags |= kParamIsBypass;
  // Hidden wins over the other two, and only a parameter with none of the three flags can be
  // automated and modulated. Stepped and bypass are added independently.
  if ((own & kParamFlagHidden) != 0) {
    flags |= kParamIsHidden | kParamIsReadonly;
  } else if ((own & kParamFlagReadOnly) != 0) {
    flags |= kParamIsReadonly;
  } else if ((own & kParamFlagNotAutomatable) == 0) {
    flags |= kParamIsAutomatable | kParamIsModulatable;
  }
  return flags;
}

uint32_t params_count(const Plugin* plugin) {
  return static_cast<uint32_t>(ClapPlugin::from(plugin)->instance().registry().size());
}

bool params_get_info(const Plugin* plugin, uint32_t index, ParamInfo* info) {
  const ParamRegistry& registry = ClapPlugin::from(plugin)->instance().registry();
  if (info == nullptr || index >= registry.size()) return false;
  const RegisteredParam& p = registry.at(index);
  *info = ParamInfo{};
  info->id = p.numeric_id;
  info->flags = clap_flags(p.handle);
  // The host hands this pointer back in its events, where param_for checks it and can then skip
  // the search by id.
  info->cookie = const_cast<RegisteredParam*>(&p);
  copy_text(info->name, sizeof(info->name), param_name(p.handle));
  copy_text(info->module, sizeof(info->module), p.group);
  const int32_t steps = param_step_count(p.handle);
  info->min_value = 0.0;
  // A step count of 4 gives the range 0 to 4, which is five positions.
  info->max_value = steps > 0 ? steps : 1.0;
  info->default_value = to_clap_value(p.handle, param_default_normalized(p.handle));
  return true;
}

bool params_get_value(const Plugin* plugin, ClapId id, double* out) {
  ClapPlugin* self = ClapPlugin::from(plugin);
  const RegisteredParam* p = self->instance().registry().find_by_id(id);
  if (p == nullptr || out == nullptr) return false;
  *out = to_clap_value(p->handle, param_unmodulated_normalized(p->handle));
  return true;
}

bool params_value_to_text(const Plugin* plugin, ClapId id, double value, char* out,
                          uint32_t capacity) {
  ClapPlugin* self = ClapPlugin::from(plugin);
  const RegisteredParam* p = self->instance().registry().find_by_id(id);
  // NaN has to be refused here because std::clamp would let it through.
  if (p == nullptr || out == nullptr || capacity == 0 || std::isnan(value)) return false;
  const double normalized = std::clamp(from_clap_value(p->handle, value), 0.0, 1.0);
  copy_text(out, capacity, param_normalized_to_text(p->handle, static_cast<float>(normalized)));
  return true;
}

bool params_text_to_value(const Plugin* plugin, ClapId id, const char* text, double* out) {
  ClapPlugin* self = ClapPlugin::from(plugin);
  const RegisteredParam* p = self->instance().registry().find_by_id(id);
  if (p == nullptr || text == nullptr || out == nullptr) return false;
  const auto normalized = param_text_to_normalized(p->handle, text);
  if (!normalized) return false;
  *out = to_clap_value(p->handle, *normalized);
  return true;
}

// The events are queued before flush so that it can take them in; gestures waiting in the queue go
// out without needing a process call.
void params_flush(const Plugin* plugin, const InputEvents* in, const OutputEvents* out) {
  ClapPlugin* self = ClapPlugin::from(plugin);
  self->push_input_events(in);
  self->instance().flush();
  self->emit_gestures(out);
}

}  // namespace

const PluginParams ClapPlugin::kParams = {&params_count,         &params_get_info,
                                          &params_get_value,     &params_value_to_text,
                                          &params_text_to_value, &params_flush};

}  // namespace host::clap
