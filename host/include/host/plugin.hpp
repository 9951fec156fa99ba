#pragma once
// The abstract plug-in the host layer wraps, and how a plug-in library introduces itself.
// A plug-in library defines host::plugin_info() exactly once; the CLAP and VST3 entry points
// of the host layer read everything they show a host from it.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "host/logger.hpp"
#include "host/process.hpp"

namespace host {

class Params;  // the parameter list and persisted fields (host/params.hpp)
class Editor;  // the editor object (editor glue)

enum class PluginApi : uint8_t {
  Clap = 0,
  Standalone = 1,
  Vst3 = 2,
};

// What the host sets up on activation.
struct AudioSetup {
  float sample_rate = 44100.0f;
  uint32_t min_block = 1;
  uint32_t max_block = 4096;
};

// All calls into one Plugin are serialised by its Instance: initialize, reset and process never
// overlap. Construction, params(), editor() and initialize() run on the main thread; process() on
// the audio thread; reset() on whichever thread starts processing.
class Plugin {
 public:
  virtual ~Plugin() = default;

  // The parameter set; asked once, when the instance is created, and kept alive by the host layer.
  virtual std::shared_ptr<Params> params() const = 0;
  // The editor object, asked once when the instance is created; none for a plug-in without one.
  virtual std::shared_ptr<Editor> editor() { return nullptr; }
  // The flag that makes an open editor rebuild; the host layer sets it after reporting a
  // parameter change. None when the plug-in has no editor.
  virtual std::shared_ptr<std::atomic<bool>> editor_refresh() const { return nullptr; }

  virtual bool initialize(const AudioSetup& setup) = 0;
  // The latency the current parameters give, asked right after initialize: the host reads it at
  // activation, so a project that loads with a latency starts with it, without a restart.
  virtual uint32_t activation_latency() const { return 0; }
  virtual void reset() = 0;
  virtual ProcessStatus process(Buffer& buffer, ProcessContext& context) = 0;
};

struct ClapInfo {
  const char* id = nullptr;
  const char* name = nullptr;
  const char* vendor = nullptr;
  const char* url = nullptr;
  const char* manual_url = nullptr;
  const char* support_url = nullptr;  // may be null
  const char* version = nullptr;
  const char* description = nullptr;
  const char* const* features = nullptr;  // null-terminated list
};

struct Vst3Info {
  std::array<char, 16> class_id{};  // the 16 bytes of the class identifier
  const char* name = nullptr;
  const char* category = nullptr;        // "Audio Module Class"
  const char* sub_categories = nullptr;  // joined with "|"
  const char* vendor = nullptr;
  const char* version = nullptr;
  const char* sdk_version = nullptr;
  int32_t class_flags = 0;
  int32_t cardinality = 0x7FFFFFFF;
  // Factory information.
  const char* factory_vendor = nullptr;
  const char* factory_url = nullptr;
  const char* factory_email = nullptr;
  int32_t factory_flags = 0;
};

struct PluginInfo {
  ClapInfo clap;
  Vst3Info vst3;
  LogSettings log;  // the name on each log line and the environment variables the logger reads
  std::unique_ptr<Plugin> (*create)() = nullptr;
};

// Defined once by each plug-in library. The returned record lives for the whole process.
const PluginInfo& plugin_info();

}  // namespace host
