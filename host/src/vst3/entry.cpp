// The library's VST3 entry points. Loading the library does no work of its own; the logger is
// set up once per process by the first InitDll / ModuleEntry (or the CLAP entry's init).
#include "host/logger.hpp"
#include "host/plugin.hpp"
#include "vst3/factory.hpp"

#define TOLVAR_VST3_EXPORT extern "C" __attribute__((visibility("default")))

TOLVAR_VST3_EXPORT host::vst3::IPluginFactory* GetPluginFactory() {
  // A new factory on every call; the caller owns its one reference.
  host::logger_configure(host::plugin_info().log);
  return new host::vst3::Vst3Factory();
}

TOLVAR_VST3_EXPORT bool InitDll() {
  host::logger_configure(host::plugin_info().log);
  host::logger_init();
  return true;
}

TOLVAR_VST3_EXPORT bool ExitDll() { return true; }

// The Linux names of the same two calls.
TOLVAR_VST3_EXPORT bool ModuleEntry(void*) {
  host::logger_configure(host::plugin_info().log);
  host::logger_init();
  return true;
}

TOLVAR_VST3_EXPORT bool ModuleExit() { return true; }
