#pragma once
// A minimal CLAP host for tests: loads a .clap with dlopen and drives it only through the ABI.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "clap/abi.hpp"
#include "plugin_loader.hpp"

namespace plugin_host {

namespace clap = host::clap;

// The host side: the host record with params, latency, log, tail and thread-check extensions, and
// counters of every call the plug-in makes.
class ClapTestHost {
 public:
  ClapTestHost();
  ClapTestHost(const ClapTestHost&) = delete;
  ClapTestHost& operator=(const ClapTestHost&) = delete;

  const clap::Host* host() const { return &host_; }

  std::atomic<int> restart_requests{0};
  std::atomic<int> callback_requests{0};
  std::atomic<int> process_requests{0};
  std::atomic<int> latency_changed{0};
  std::atomic<int> flush_requests{0};
  std::atomic<int> rescans{0};
  std::atomic<int> tail_changes{0};
  std::thread::id main_thread = std::this_thread::get_id();
  // Further host extensions (gui, timers, ...): asked for ids the host does not answer itself.
  // Set before the plug-in is created, since it asks at init.
  std::function<const void*(const char* id)> extension_hook;
  // Called (main thread) when the plug-in asks for a flush, after the count.
  std::function<void()> on_request_flush;

  std::vector<std::string> log_lines() const;

 private:
  static ClapTestHost* self(const clap::Host* h) { return static_cast<ClapTestHost*>(h->host_data); }

  clap::Host host_{};
  clap::HostParams params_{};
  clap::HostLatency latency_{};
  clap::HostLog log_{};
  clap::HostTail tail_{};
  clap::HostThreadCheck thread_check_{};
  mutable std::mutex log_mutex_;
  std::vector<std::string> lines_;
};

// The loaded module: clap_entry initialised, the plug-in factory looked up. Unloads on destruction.
class ClapModule {
 public:
  explicit ClapModule(const std::string& path);
  ~ClapModule();
  ClapModule(const ClapModule&) = delete;
  ClapModule& operator=(const ClapModule&) = delete;

  bool ok() const { return factory != nullptr; }
  const clap::PluginDescriptor* descriptor() const;

  Library library;
  const clap::PluginEntry* entry = nullptr;
  const clap::PluginFactory* factory = nullptr;
};

// Input events of one process call, in the order added (tests add them in time order).
class EventList {
 public:
  EventList();
  void clear() { events_.clear(); }
  size_t size() const { return events_.size(); }

  EventList& note_on(uint32_t time, int16_t key, double velocity);
  EventList& note_off(uint32_t time, int16_t key);
  EventList& choke(uint32_t time, int16_t key);
  EventList& midi(uint32_t time, uint8_t status, uint8_t d1, uint8_t d2);
  EventList& param(uint32_t time, clap::ClapId id, double value, void* cookie = nullptr);
  EventList& param_mod(uint32_t time, clap::ClapId id, double amount);
  EventList& transport(uint32_t time, double tempo);
  // Any raw event (copied); for malformed-input tests.
  EventList& raw(const void* event, size_t size);

  const clap::InputEvents* input() const { return &input_; }

 private:
  struct alignas(8) Slot {
    unsigned char bytes[128];
  };
  Slot& add(uint32_t time, uint16_t type, uint32_t size);

  std::vector<Slot> events_;
  clap::InputEvents input_{};
};

// Output events the plug-in pushed during process or flush (preallocated: pushing allocates
// nothing, so it never disturbs the allocation count).
class OutputRecorder {
 public:
  OutputRecorder();
  struct Item {
    uint16_t type;
    uint32_t time;
    clap::ClapId param_id;
    double value;
  };
  const clap::OutputEvents* output() const { return &output_; }
  std::vector<Item> items;

 private:
  clap::OutputEvents output_{};
};

// One plug-in instance: created and initialised by the factory; deactivated and destroyed on
// destruction.
class ClapInstance {
 public:
  static constexpr uint32_t kMaxFrames = 8192;

  ClapInstance(const ClapModule& module, ClapTestHost& host, const char* plugin_id = nullptr);
  ~ClapInstance();
  ClapInstance(const ClapInstance&) = delete;
  ClapInstance& operator=(const ClapInstance&) = delete;

  bool ok() const { return plugin != nullptr; }

  bool activate(double sample_rate, uint32_t min_frames = 1, uint32_t max_frames = 4096);
  void deactivate();
  bool start_processing();
  void stop_processing();

  // Runs process for `frames` samples into left()/right() (prefilled with NaN, so unwritten
  // samples show). channels: 0, 1 or 2 output channels. Counted by rt::ProcessScope.
  int32_t process(uint32_t frames, const EventList& events, const clap::EventTransport* transport = nullptr,
                  uint32_t channels = 2);
  void flush(const EventList& events);

  const std::vector<float>& left() const { return out_[0]; }
  const std::vector<float>& right() const { return out_[1]; }

  // Parameter lookups through get_info.
  uint32_t param_count() const;
  clap::ParamInfo param_info(uint32_t index) const;
  clap::ParamInfo param_by_name(std::string_view name) const;  // id 0xFFFFFFFF when missing
  double value(clap::ClapId id) const;
  std::string value_text(clap::ClapId id, double value) const;
  uint32_t latency() const;

  // State through streams that take or give at most `chunk` bytes per call.
  std::string save(size_t chunk = SIZE_MAX);
  bool load(std::string_view data, size_t chunk = SIZE_MAX, bool fail_midway = false);

  const clap::Plugin* plugin = nullptr;
  const clap::PluginParams* params = nullptr;
  const clap::PluginState* state = nullptr;
  const clap::PluginAudioPorts* audio_ports = nullptr;
  const clap::PluginNotePorts* note_ports = nullptr;
  const clap::PluginLatency* latency_ext = nullptr;
  OutputRecorder outputs;

 private:
  ClapTestHost& host_;
  bool active_ = false;
  bool processing_ = false;
  int64_t steady_time_ = 0;
  std::vector<float> out_[2];
};

}  // namespace plugin_host
