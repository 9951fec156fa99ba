// clap_entry and the plug-in factory. Loading the library does no work of its own: the
// descriptor is built on first use and the logger is set up by init.

#include <cstring>
#include <memory>

#include "clap/plugin.hpp"
#include "host/logger.hpp"
#include "host/plugin.hpp"

namespace host::clap {

namespace {

const PluginDescriptor& descriptor() {
  // Trivially destructible, so nothing runs at unload.
  static const PluginDescriptor d = [] {
    const ClapInfo& info = plugin_info().clap;
    PluginDescriptor r{};
    r.clap_version = kClapVersion;
    r.id = info.id;
    r.name = info.name;
    r.vendor = info.vendor;
    r.url = info.url;
    r.manual_url = info.manual_url;
    r.support_url = info.support_url;
    r.version = info.version;
    r.description = info.description;
    r.features = info.features;
    return r;
  }();
  return d;
}

uint32_t factory_count(const PluginFactory*) { return 1; }

const PluginDescriptor* factory_descriptor(const PluginFactory*, uint32_t index) {
  return index == 0 ? &descriptor() : nullptr;
}

const Plugin* factory_create(const PluginFactory*, const Host* host, const char* plugin_id) {
  if (host == nullptr || plugin_id == nullptr) return nullptr;
  if (host->clap_version.major < 1) return nullptr;
  const PluginDescriptor& d = descriptor();
  if (std::strcmp(plugin_id, d.id) != 0) return nullptr;
  std::unique_ptr<host::Plugin> plugin = plugin_info().create();
  if (!plugin) return nullptr;
  auto* wrapper = new ClapPlugin(host, &d, std::move(plugin));
  return wrapper->clap_plugin();
}

constexpr PluginFactory kFactory = {&factory_count, &factory_descriptor, &factory_create};

bool entry_init(const char*) {
  logger_configure(plugin_info().log);
  logger_init();
  return true;
}

void entry_deinit() {}

const void* entry_get_factory(const char* factory_id) {
  if (factory_id == nullptr || std::strcmp(factory_id, kPluginFactoryId) != 0) return nullptr;
  return &kFactory;
}

}  // namespace

}  // namespace host::clap

extern "C" __attribute__((visibility("default"))) const host::clap::PluginEntry clap_entry = {
    host::clap::kClapVersion, &host::clap::entry_init, &host::clap::entry_deinit,
    &host::clap::entry_get_factory};
