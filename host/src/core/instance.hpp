#pragma once
// host::Instance: one per plug-in instance, shared by the CLAP and VST3 wrappers.
//
//   - lifecycle: activate / deactivate / start_processing / stop_processing / reset, serialised
//     with process() by one lock (process only tries it and outputs silence when it is taken);
//   - process: the wrapper pushes the block's timed events (notes, parameter values and
//     modulation, tempo), then calls process(); the block is cut at parameter and tempo events so
//     each change lands on its sample, flush-to-zero is on around the plug-in's process;
//   - the GUI context: editor gestures become parameter changes and host notifications;
//   - main-thread tasks raised on the audio thread (latency changed, parameter values changed),
//     drained by on_main_thread().

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/realtime_lock.hpp"
#include "core/param_registry.hpp"
#include "host/gui_context.hpp"
#include "host/plugin.hpp"
#include "host/process.hpp"
#include "host/tasks.hpp"

namespace host {

// What a wrapper does for the instance. Gesture and latency calls come on the main thread;
// request_main_thread may come from any thread, the audio thread included, and must not block.
class HostCallbacks {
 public:
  virtual ~HostCallbacks() = default;
  virtual PluginApi plugin_api() const = 0;
  // An editor gesture on the parameter with this numeric id; values are normalised 0..1.
  virtual void gesture_begin(uint32_t param_id) = 0;
  virtual void gesture_value(uint32_t param_id, double normalized) = 0;
  virtual void gesture_end(uint32_t param_id) = 0;
  // A parameter hosts may not write (read-only) took a value from the editor: the host hears of
  // the value without a gesture, which would ask it to record or write the parameter.
  virtual void plugin_set_value(uint32_t param_id, double normalized) = 0;
  // Called after a gesture while the instance is not processing, so the host flushes it out.
  virtual void request_flush() = 0;
  // The reported latency changed (main thread).
  virtual void latency_changed(uint32_t samples) = 0;
  // The latency at an activation differs from the one last told to the host (main thread, while
  // the instance is being activated: a format may tell the host now, never as a restart).
  virtual void latency_at_activation(uint32_t) {}
  // Asks the host for a call of Instance::on_main_thread soon.
  virtual void request_main_thread() = 0;
};

// Callbacks that do nothing, for an instance driven with no host around it (offline renders,
// benchmarks, tests); it reports itself as CLAP.
class SilentHostCallbacks final : public HostCallbacks {
 public:
  PluginApi plugin_api() const override { return PluginApi::Clap; }
  void gesture_begin(uint32_t) override {}
  void gesture_value(uint32_t, double) override {}
  void gesture_end(uint32_t) override {}
  void plugin_set_value(uint32_t, double) override {}
  void request_flush() override {}
  void latency_changed(uint32_t) override {}
  void request_main_thread() override {}
};

// One timed event of the host block, pushed by the wrapper before process().
struct HostEvent {
  enum class Kind : uint8_t {
    Note,        // note
    ParamValue,  // param_index, value = normalised 0..1
    ParamMod,    // param_index, value = normalised modulation offset
    Tempo,       // value = beats per minute
  };
  double value = 0.0;
  uint32_t offset = 0;
  uint32_t param_index = 0;
  NoteEvent note;
  Kind kind = Kind::Note;
};
static_assert(sizeof(HostEvent) == 32);

class Instance final : private GuiContext {
 public:
  static constexpr uint32_t kEventCapacity = 8192;

  // Main thread. Builds the plug-in from the library's PluginInfo, reads its parameter list and
  // asks it once for its editor object.
  Instance(std::unique_ptr<Plugin> plugin, HostCallbacks& callbacks);
  ~Instance() override;
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const ParamRegistry& registry() const { return *registry_; }
  ParamRegistry& registry() { return *registry_; }
  const std::shared_ptr<Editor>& editor() const { return editor_; }
  GuiContext& gui_context() { return *this; }

  // Lifecycle (main thread, except start/stop_processing and reset, which the host may call on
  // the audio thread). Each waits for the lock.
  bool activate(const AudioSetup& setup);
  void deactivate();
  bool start_processing();
  void stop_processing();
  void reset();
  bool is_active() const { return active_.load(std::memory_order_acquire); }
  bool is_processing() const { return processing_.load(std::memory_order_acquire); }
  float sample_rate() const { return sample_rate_.load(std::memory_order_relaxed); }

  // The latency the host is told about, in samples.
  uint32_t latency_samples() const { return latency_.load(std::memory_order_acquire); }

  // Audio thread (or wherever the host flushes parameters). When the block's list is full it is
  // made smaller: every note and switch-like controller event stays, and of the parameter values,
  // modulation amounts, tempos and continuous controllers only the latest of each (what the block
  // ends with). Returns false only when notes alone fill the list; the event is then lost and
  // counted. A value or modulation for a read-only parameter is ignored (false).
  bool push_event(const HostEvent& event);
  bool push_note(uint32_t offset, const NoteEvent& note);
  bool push_param_value(uint32_t offset, uint32_t param_index, double normalized);
  bool push_param_mod(uint32_t offset, uint32_t param_index, double normalized_offset);
  bool push_tempo(uint32_t offset, double bpm);

  // Renders one host block from the pushed events. Allocates nothing, never blocks. Sleep when
  // the plug-in ended the block asleep and no note waits for the next block.
  ProcessStatus process(const Buffer& buffer);
  // Whether the last processed block ended asleep (any thread).
  bool asleep() const { return asleep_.load(std::memory_order_relaxed); }
  // Applies the pushed parameter events now, without audio; note events wait for the next block.
  void flush();

  // Main thread: a host-side parameter change outside process (no smoothing while inactive); a
  // read-only parameter keeps its value.
  void set_param_normalized(uint32_t param_index, double normalized);

  // Saved state (main thread). A malformed state logs, leaves every parameter at its default and
  // returns false.
  std::string save_state() const;
  bool load_state(std::string_view data);

  // Runs the tasks raised since the last call.
  void on_main_thread();

  // Events lost because a block held more than kEventCapacity.
  uint64_t dropped_events() const { return dropped_events_.load(std::memory_order_relaxed); }

 private:
  friend class ProcessContext;

  // Pending bits, so a task already queued is not queued again.
  enum Task : uint32_t {
    kTaskLatencyChanged = 1u << 0,
    kTaskParamValuesChanged = 1u << 1,
    kTaskEventsDropped = 1u << 2,
  };

  // GuiContext
  PluginApi plugin_api() const override;
  void gui_begin_gesture(const ParamHandle& param) override;
  void gui_set_normalized(const ParamHandle& param, float normalized) override;
  void gui_end_gesture(const ParamHandle& param) override;

  void report_latency(uint32_t samples);
  void raise_task(uint32_t task);
  bool apply_control_event(const HostEvent& event, float sample_rate);
  void take_carried_notes();
  // Keeps every event but the superseded values (see push_event); allocates nothing.
  void coalesce_events();
  uint32_t coalescing_key(const HostEvent& event) const;
  void carry_note(const NoteEvent& note);
  ProcessStatus render(const Buffer& buffer);

  std::unique_ptr<Plugin> plugin_;
  HostCallbacks& callbacks_;
  std::shared_ptr<Params> params_;
  std::unique_ptr<ParamRegistry> registry_;
  std::shared_ptr<Editor> editor_;
  std::shared_ptr<std::atomic<bool>> editor_refresh_;

  RealtimeLock lock_;
  std::atomic<bool> active_{false};
  std::atomic<bool> processing_{false};
  std::atomic<float> sample_rate_{0.0f};
  std::atomic<uint32_t> latency_{0};
  std::atomic<bool> asleep_{false};
  std::atomic<uint32_t> pending_tasks_{0};
  MainThreadTaskQueue tasks_;
  std::atomic<uint64_t> dropped_events_{0};
  // Bumped by activate, start_processing and reset (which silence the plug-in): notes carried
  // from before are dropped, notes carried while they ran are kept.
  std::atomic<uint32_t> reset_generation_{0};
  uint32_t reported_latency_ = 0;  // main thread: the value last told to the host
  uint64_t logged_drops_ = 0;      // main thread

  // Audio-thread event storage, sized once at construction.
  std::vector<HostEvent> events_;
  // Merge space of the sort, then the block's parameter and tempo events in time order.
  std::vector<HostEvent> scratch_;
  uint32_t event_count_ = 0;
  // Per coalescing key, the index of its latest event during coalesce_events.
  std::vector<uint32_t> latest_;
  std::vector<NoteEvent> notes_;  // the block's note events, in time order
  // Notes that could not reach the plug-in (a block of 0 samples, a skipped block); they go
  // first in the next block, so a note-off is never lost.
  std::vector<NoteEvent> carried_;
  uint32_t carried_count_ = 0;
  uint32_t carried_generation_ = 0;
};

}  // namespace host
