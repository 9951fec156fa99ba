#pragma once
// The CLAP face of one host::Instance.
//
//   plugin.cpp  lifecycle, process (event conversion), host callbacks
//   params.cpp  clap.params: info, values, texts, flush, editor gestures out
//   state.cpp   clap.state: the saved state over partial-read/-write streams
//   ports.cpp   clap.audio-ports, clap.note-ports, clap.latency
//   gui.cpp     clap.gui (api "x11", embedded only), clap.timer-support, clap.posix-fd-support
//   entry.cpp   clap_entry and the plug-in factory

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "clap/abi.hpp"
#include "core/instance.hpp"
#include "host/editor.hpp"

namespace host::clap {

// An editor gesture on its way from the main thread to the host's output event list.
struct Gesture {
  enum class Kind : uint8_t { Begin, Value, End };
  Kind kind = Kind::Value;
  uint32_t param_id = 0;
  double value = 0.0;  // CLAP units
};

// Single producer (main thread), single consumer (process or flush). Fixed capacity.
class GestureQueue {
 public:
  static constexpr uint32_t kCapacity = 4096;
  bool push(const Gesture& g) noexcept {
    const uint32_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) >= kCapacity) return false;
    items_[head % kCapacity] = g;
    head_.store(head + 1, std::memory_order_release);
    return true;
  }
  const Gesture* peek() const noexcept {
    const uint32_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return nullptr;
    return &items_[tail % kCapacity];
  }
  void pop() noexcept { tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

 private:
  std::array<Gesture, kCapacity> items_{};
  std::atomic<uint32_t> head_{0};
  std::atomic<uint32_t> tail_{0};
};

class ClapPlugin final : public HostCallbacks, private EditorHost {
 public:
  ClapPlugin(const Host* host, const PluginDescriptor* descriptor, std::unique_ptr<host::Plugin> plugin);
  ~ClapPlugin() override;

  const Plugin* clap_plugin() const { return &clap_; }
  static ClapPlugin* from(const Plugin* plugin) {
    return plugin == nullptr ? nullptr : static_cast<ClapPlugin*>(plugin->plugin_data);
  }

  Instance& instance() { return *instance_; }
  // For the length of a main-thread call: the lines it logs go to the host's log when it offers
  // one, else to the logger's own destination.
  LogRoute log_route() const noexcept { return LogRoute(host_log_ != nullptr ? &to_host_log : nullptr, const_cast<ClapPlugin*>(this)); }
  const Host* host() const { return host_; }

  // Parameter index for an event: the cookie when it is one of ours, else a lookup by id.
  const RegisteredParam* param_for(ClapId id, const void* cookie) const;

  // Moves the editor's queued gestures to the host's output list.
  void emit_gestures(const OutputEvents* out);
  // Turns the host's input events into instance events.
  void push_input_events(const InputEvents* in);

  // HostCallbacks
  PluginApi plugin_api() const override { return PluginApi::Clap; }
  void gesture_begin(uint32_t param_id) override;
  void gesture_value(uint32_t param_id, double normalized) override;
  void gesture_end(uint32_t param_id) override;
  void plugin_set_value(uint32_t param_id, double normalized) override;
  void request_flush() override;
  void latency_changed(uint32_t samples) override;
  void latency_at_activation(uint32_t samples) override;
  void request_main_thread() override;

  // Extension tables (defined in their files).
  static const PluginParams kParams;
  static const PluginState kState;
  static const PluginAudioPorts kAudioPorts;
  static const PluginNotePorts kNotePorts;
  static const PluginLatency kLatency;
  static const PluginTail kTail;
  static const PluginGui kGui;
  static const PluginTimerSupport kTimerSupport;
  static const PluginPosixFdSupport kPosixFdSupport;

 private:
  static bool clap_init(const Plugin* plugin);
  static void clap_destroy(const Plugin* plugin);
  static bool clap_activate(const Plugin* plugin, double sample_rate, uint32_t min_frames,
                            uint32_t max_frames);
  static void clap_deactivate(const Plugin* plugin);
  static bool clap_start_processing(const Plugin* plugin);
  static void clap_stop_processing(const Plugin* plugin);
  static void clap_reset(const Plugin* plugin);
  static int32_t clap_process(const Plugin* plugin, const Process* process);
  static const void* clap_get_extension(const Plugin* plugin, const char* id);
  static void clap_on_main_thread(const Plugin* plugin);

  void push_event(const EventHeader* header);
  static void to_host_log(LogLevel level, std::string_view text, void* user);

  // EditorHost
  GuiContext& gui_context() override { return instance_->gui_context(); }
  bool request_resize(PhysicalSize size) override;

  // clap.gui and the host's timer and file descriptor services (gui.cpp).
  static bool gui_is_api_supported(const Plugin* plugin, const char* api, bool is_floating);
  static bool gui_get_preferred_api(const Plugin* plugin, const char** api, bool* is_floating);
  static bool gui_create(const Plugin* plugin, const char* api, bool is_floating);
  static void gui_destroy(const Plugin* plugin);
  static bool gui_set_scale(const Plugin* plugin, double scale);
  static bool gui_get_size(const Plugin* plugin, uint32_t* width, uint32_t* height);
  static bool gui_can_resize(const Plugin* plugin);
  static bool gui_get_resize_hints(const Plugin* plugin, GuiResizeHints* hints);
  static bool gui_adjust_size(const Plugin* plugin, uint32_t* width, uint32_t* height);
  static bool gui_set_size(const Plugin* plugin, uint32_t width, uint32_t height);
  static bool gui_set_parent(const Plugin* plugin, const Window* window);
  static bool gui_set_transient(const Plugin* plugin, const Window* window);
  static void gui_suggest_title(const Plugin* plugin, const char* title);
  static bool gui_show(const Plugin* plugin);
  static bool gui_hide(const Plugin* plugin);
  static void timer_on_timer(const Plugin* plugin, ClapId timer_id);
  static void fd_on_fd(const Plugin* plugin, int fd, uint32_t flags);
  Editor* editor() const { return instance_->editor().get(); }
  void close_gui();
  void start_host_services();
  void stop_host_services();

  Plugin clap_{};
  const Host* host_;
  const HostParams* host_params_ = nullptr;
  const HostLatency* host_latency_ = nullptr;
  const HostLog* host_log_ = nullptr;
  const HostTail* host_tail_ = nullptr;
  const HostGui* host_gui_ = nullptr;
  const HostTimerSupport* host_timer_ = nullptr;
  const HostPosixFdSupport* host_fd_ = nullptr;
  std::unique_ptr<Instance> instance_;
  // A gesture that finds the queue full (the host has not flushed for thousands) is dropped.
  GestureQueue gestures_;
  // The gui between create and destroy; the window exists from set_parent on. While it exists the
  // plug-in never sleeps: the editor's keyboard and gestures reach it only through process.
  bool gui_created_ = false;
  std::atomic<bool> keep_awake_{false};
  bool reported_asleep_ = false;  // audio thread: the tail the host was last told about
  ClapId timer_id_ = kInvalidId;
  int registered_fd_ = -1;
};

// CLAP value <-> normalised 0..1: stepped parameters count whole steps from 0, the others are
// normalised already. A modulation amount is a difference in the same units.
double to_clap_value(ParamHandle handle, double normalized);
double from_clap_value(ParamHandle handle, double value);
double from_clap_amount(ParamHandle handle, double amount);

}  // namespace host::clap
