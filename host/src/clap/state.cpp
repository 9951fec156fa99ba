#include <string>

#include "clap/plugin.hpp"
#include "core/state_io.hpp"
#include "host/logger.hpp"

namespace host::clap {

namespace {

bool state_save(const Plugin* plugin, const OStream* stream) {
  if (stream == nullptr || stream->write == nullptr) return false;
  const LogRoute route = ClapPlugin::from(plugin)->log_route();
  const std::string data = ClapPlugin::from(plugin)->instance().save_state();
  size_t written = 0;
  // A stream may take fewer bytes than offered; keep writing until all are taken.
  while (written < data.size()) {
    const int64_t n = stream->write(stream, data.data() + written, data.size() - written);
    if (n <= 0 || static_cast<uint64_t>(n) > data.size() - written) {
      log_event(LogLevel::Error, "saving state failed: the host's stream refused the data");
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

bool state_load(const Plugin* plugin, const IStream* stream) {
  Instance& instance = ClapPlugin::from(plugin)->instance();
  if (stream == nullptr || stream->read == nullptr) return false;
  const LogRoute route = ClapPlugin::from(plugin)->log_route();
  std::string data;
  char chunk[16384];
  // Read until the end of the stream (a read of 0), a little past the size limit at most, so an
  // oversized state is refused without reading all of it.
  while (data.size() <= kMaxStateBytes) {
    const int64_t n = stream->read(stream, chunk, sizeof(chunk));
    if (n == 0) break;
    if (n < 0 || static_cast<uint64_t>(n) > sizeof(chunk)) {
      log_event(LogLevel::Error, "loading state failed: the host's stream reported a read error; "
                                 "parameters set to their defaults");
      instance.registry().set_all_to_default();
      return false;
    }
    data.append(chunk, static_cast<size_t>(n));
  }
  return instance.load_state(data);
}

}  // namespace

const PluginState ClapPlugin::kState = {&state_save, &state_load};

}  // namespace host::clap
