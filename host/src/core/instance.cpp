/*
 * Drives one plug-in on behalf of a host adapter. Pushed events gather in events_ until process()
 * sorts them, cuts the block at each parameter or tempo event and calls the plug-in once per
 * slice; flush() applies them without rendering. Activation, deactivation and resets wait for
 * lock_, while process() only tries it and outputs silence when it is taken. Notes that cannot be
 * played yet are carried to the next rendered block. Work for the main thread is raised as task
 * bits, which on_main_thread() handles.
 */
#include "core/instance.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "core/block_splitter.hpp"
#include "core/ftz.hpp"
#include "core/state_io.hpp"
#include "host/logger.hpp"
#include "host/param.hpp"

namespace host {

namespace {

constexpr uint32_t kMaxChannels = 8;
// Marks both an event that must not be coalesced and a slot of latest_ that no event has claimed
// yet.
constexpr uint32_t kNoKey = UINT32_MAX;
// Coalescing keys after the parameters' (values, then modulation amounts): the tempo, then one per
// controller number, pitch bend and channel pressure.
constexpr uint32_t kControllerKeys = 128 + 2;

void write_silence(const Buffer& buffer) {
  if (buffer.channels == nullptr) return;
  for (uint32_t c = 0; c < buffer.channel_count; ++c) {
    if (buffer.channels[c] != nullptr) std::fill_n(buffer.channels[c], buffer.samples, 0.0f);
  }
}

}  // namespace

void ProcessContext::set_latency_samples(uint32_t samples) {
  if (instance_ != nullptr) instance_->report_latency(samples);
}

// The event buffers get their full size here, so pushing, sorting and carrying only index into
// them. latest_ needs a slot for each coalescing key: with 10 parameters that is 20 for values and
// modulation, 1 for the tempo and 130 for controllers, 151 in all.
Instance::Instance(std::unique_ptr<Plugin> plugin, HostCallbacks& callbacks)
    : plugin_(std::move(plugin)), callbacks_(callbacks) {
  params_ = plugin_->params();
  registry_ = std::make_unique<ParamRegistry>(params_);
  editor_ = plugin_->editor();
  editor_refresh_ = plugin_->editor_refresh();
  events_.resize(kEventCapacity);
  scratch_.resize(kEventCapacity);
  notes_.resize(kEventCapacity);
  carried_.resize(kEventCapacity);
  latest_.resize(2 * registry_->size() + 1 + kControllerKeys);
}

Instance::~Instance() = default;

bool Instance::activate(const AudioSetup& setup) {
  // A rate the plug-in cannot size its buffers for is refused rather than passed on.
  if (!std::isfinite(setup.sample_rate) || setup.sample_rate <= 0.0f) {
    log_event(LogLevel::Error, "activation refused: sample rate is not a positive number");
    return false;
  }
  std::lock_guard<RealtimeLock> guard(lock_);
  // Outdates the notes carried so far. The list itself is not cleared here, because a skipped
  // block may be adding to it in flush() without holding the lock.
  reset_generation_.fetch_add(1, std::memory_order_acq_rel);
  const bool ok = plugin_->initialize(setup);
  sample_rate_.store(setup.sample_rate, std::memory_order_relaxed);
  registry_->reset_smoothers();
  if (ok) {
    // The host reads the latency after activating, so this one needs no restart.
    const uint32_t latency = plugin_->activation_latency();
    latency_.store(latency, std::memory_order_release);
    // Recording the value as reported also quiets a latency task still in the queue:
    // on_main_thread() then finds both numbers equal and does not call latency_changed().
    if (latency != reported_latency_) {
      reported_latency_ = latency;
      callbacks_.latency_at_activation(latency);
    }
  }
  active_.store(ok, std::memory_order_release);
  return ok;
}

// Taking the lock waits for a block being rendered, so once this returns process() no longer
// reaches the plug-in until the next successful activation.
void Instance::deactivate() {
  std::lock_guard<RealtimeLock> guard(lock_);
  processing_.store(false, std::memory_order_release);
  active_.store(false, std::memory_order_release);
}

bool Instance::start_processing() {
  std::lock_guard<RealtimeLock> guard(lock_);
  reset_generation_.fetch_add(1, std::memory_order_acq_rel);
  plugin_->reset();
  processing_.store(true, std::memory_order_release);
  return true;
}

// Only the flag changes, without the lock. process() checks active_ and not this flag, which
// matters to gui_set_normalized() when it decides whether to ask for a flush.
void Instance::stop_processing() { processing_.store(false, std::memory_order_release); }

void Instance::reset() {
  std::lock_guard<RealtimeLock> guard(lock_);
  reset_generation_.fetch_add(1, std::memory_order_acq_rel);
  plugin_->reset();
}

// Queues an event for the next process() or flush() and returns false if it was not taken. The
// index check here is what lets apply_control_event() use param_index unchecked.
bool Instance::push_event(const HostEvent& event) {
  if ((event.kind == HostEvent::Kind::ParamValue || event.kind == HostEvent::Kind::ParamMod) &&
      event.param_index >= registry_->size()) {
    return false;
  }
  // A read-only parameter changes only from inside the plug-in.
  if ((event.kind == HostEvent::Kind::ParamValue || event.kind == HostEvent::Kind::ParamMod) &&
      param_ignores_host_writes(registry_->at(event.param_index).handle)) {
    return false;
  }
  // A full queue is first thinned of superseded values, so dense automation gives way before a
  // note is lost. If nothing can be removed, the new event is the one dropped.
  if (event_count_ >= kEventCapacity) coalesce_events();
  if (event_count_ >= kEventCapacity) {
    dropped_events_.fetch_add(1, std::memory_order_relaxed);
    raise_task(kTaskEventsDropped);
    return false;
  }
  events_[event_count_++] = event;
  return true;
}

// Gives events that replace one another the same slot in latest_. With 10 parameters, the value of
// parameter 3 has key 3, its modulation 13, the tempo 20, controller 7 key 28, pitch bend 149 and
// channel pressure 150. Other notes get kNoKey and are kept.
uint32_t Instance::coalescing_key(const HostEvent& event) const {
  const auto params = static_cast<uint32_t>(registry_->size());
  switch (event.kind) {
    case HostEvent::Kind::ParamValue: return event.param_index;
    case HostEvent::Kind::ParamMod: return params + event.param_index;
    case HostEvent::Kind::Tempo: return 2 * params;
    case HostEvent::Kind::Note: break;
  }
  const uint32_t base = 2 * params + 1;
  switch (event.note.kind) {
    case NoteEventKind::Controller: {
      // Switches (64-69) and channel mode messages (120-127) act on the notes around them.
      const uint8_t cc = event.note.controller;
      if ((cc >= 64 && cc <= 69) || cc >= 120) return kNoKey;
      return base + cc;
    }
    case NoteEventKind::PitchBend: return base + 128;
    case NoteEventKind::ChannelPressure: return base + 129;
    default: return kNoKey;
  }
}

void Instance::coalesce_events() {
  // The latest event of a key is the one at the latest offset, of several there the last pushed:
  // the one the block ends with.
  std::fill(latest_.begin(), latest_.end(), kNoKey);
  for (uint32_t i = 0; i < event_count_; ++i) {
    const uint32_t key = coalescing_key(events_[i]);
    if (key == kNoKey) continue;
    uint32_t& latest = latest_[key];
    // The <= lets the later push win a tie: offsets 10, 50, 50 keep the third event, while 50, 10
    // keep the first.
    if (latest == kNoKey || events_[latest].offset <= events_[i].offset) latest = i;
  }
  uint32_t kept = 0;
  for (uint32_t i = 0; i < event_count_; ++i) {
    const uint32_t key = coalescing_key(events_[i]);
    // kept never passes i, so compacting in place overwrites only entries already examined, and
    // the survivors stay in push order.
    if (key == kNoKey || latest_[key] == i) events_[kept++] = events_[i];
  }
  event_count_ = kept;
}

bool Instance::push_note(uint32_t offset, const NoteEvent& note) {
  HostEvent e;
  e.offset = offset;
  e.kind = HostEvent::Kind::Note;
  e.note = note;
  e.note.offset = offset;
  return push_event(e);
}

bool Instance::push_param_value(uint32_t offset, uint32_t param_index, double normalized) {
  HostEvent e;
  e.offset = offset;
  e.kind = HostEvent::Kind::ParamValue;
  e.param_index = param_index;
  e.value = normalized;
  return push_event(e);
}

bool Instance::push_param_mod(uint32_t offset, uint32_t param_index, double normalized_offset) {
  HostEvent e;
  e.offset = offset;
  e.kind = HostEvent::Kind::ParamMod;
  e.param_index = param_index;
  e.value = normalized_offset;
  return push_event(e);
}

bool Instance::push_tempo(uint32_t offset, double bpm) {
  HostEvent e;
  e.offset = offset;
  e.kind = HostEvent::Kind::Tempo;
  e.value = bpm;
  return push_event(e);
}

// The result tells render() and flush() whether to raise kTaskParamValuesChanged. Events other
// than values and modulation give false.
bool Instance::apply_control_event(const HostEvent& event, float sample_rate) {
  const ParamHandle handle = registry_->at(event.param_index).handle;
  const auto value = static_cast<float>(event.value);
  if (event.kind == HostEvent::Kind::ParamValue) {
    return param_set_normalized(handle, value, sample_rate);
  }
  if (event.kind == HostEvent::Kind::ParamMod) {
    return param_set_modulation(handle, value, sample_rate);
  }
  return false;
}

// Must run before the events are ordered: the sort is stable, so carried notes placed in front at
// offset 0 stay ahead of new events at offset 0. Notes from before a reset or activation are
// discarded, recognised by their older generation.
void Instance::take_carried_notes() {
  if (carried_generation_ != reset_generation_.load(std::memory_order_acquire)) carried_count_ = 0;
  if (carried_count_ == 0) return;
  // Carried notes go first, at offset 0, ahead of this block's events.
  const uint32_t room = kEventCapacity - carried_count_;
  if (event_count_ > room) coalesce_events();
  // What still does not fit is cut from the end of the queue, so the last pushed events go and the
  // carried notes stay. With 3 carried notes, kEventCapacity - 3 new events remain.
  if (event_count_ > room) {
    dropped_events_.fetch_add(event_count_ - room, std::memory_order_relaxed);
    raise_task(kTaskEventsDropped);
    event_count_ = room;
  }
  // The ranges overlap and the target lies further back, so the copy has to run from the end.
  std::move_backward(events_.begin(), events_.begin() + event_count_,
                     events_.begin() + event_count_ + carried_count_);
  for (uint32_t i = 0; i < carried_count_; ++i) {
    HostEvent& e = events_[i];
    e = HostEvent{};
    e.kind = HostEvent::Kind::Note;
    e.note = carried_[i];
    e.note.offset = 0;
  }
  event_count_ += carried_count_;
  carried_count_ = 0;
}

// Keeps a note for the next rendered block. The first note carried after a reset empties the list,
// so one list never mixes notes of two generations.
void Instance::carry_note(const NoteEvent& note) {
  const uint32_t generation = reset_generation_.load(std::memory_order_acquire);
  if (carried_generation_ != generation) {
    carried_count_ = 0;
    carried_generation_ = generation;
  }
  if (carried_count_ < kEventCapacity) {
    carried_[carried_count_++] = note;
  } else {
    dropped_events_.fetch_add(1, std::memory_order_relaxed);
    raise_task(kTaskEventsDropped);
  }
}

// Never waits for the lock, so a main-thread activation or reset costs a silent block instead of
// stalling the caller. A skipped block answers KeepAlive, since notes may be waiting for the next
// one.
ProcessStatus Instance::process(const Buffer& buffer) {
  std::unique_lock<RealtimeLock> guard(lock_, std::try_to_lock);
  if (!guard.owns_lock() || !active_.load(std::memory_order_acquire)) {
    // Skipped block: silence, but parameter values still land and notes wait for the next block.
    write_silence(buffer);
    flush();
    asleep_.store(false, std::memory_order_relaxed);
    return ProcessStatus::KeepAlive;
  }
  ScopedFtz ftz;
  const ProcessStatus status = render(buffer);
  asleep_.store(status == ProcessStatus::Sleep, std::memory_order_relaxed);
  return status;
}

// Renders the block in slices so that each control event takes effect at its own sample. With 64
// samples and controls at 20 and 40, the plug-in is called for 0-20, 20-40 and 40-64, and a note
// at 25 goes to the second call. Expects the caller to hold the lock.
ProcessStatus Instance::render(const Buffer& buffer) {
  take_carried_notes();
  const uint32_t n = buffer.samples;
  order_block_events(std::span<HostEvent>(events_.data(), event_count_),
                     std::span<HostEvent>(scratch_.data(), event_count_), n);

  // Split the events: notes go to the plug-in through its context, the rest cut the block.
  HostEvent* const controls = scratch_.data();
  uint32_t control_count = 0;
  uint32_t note_count = 0;
  for (uint32_t i = 0; i < event_count_; ++i) {
    const HostEvent& e = events_[i];
    if (e.kind == HostEvent::Kind::Note) {
      notes_[note_count] = e.note;
      // The event's offset was clamped into the block by the ordering step; the note's own copy
      // was not.
      notes_[note_count].offset = e.offset;
      ++note_count;
    } else {
      controls[control_count++] = e;
    }
  }
  event_count_ = 0;

  const float sample_rate = sample_rate_.load(std::memory_order_relaxed);
  // The plug-in gets the channels up to the first missing one.
  uint32_t channel_count = 0;
  if (buffer.channels != nullptr) {
    const uint32_t limit = std::min(buffer.channel_count, kMaxChannels);
    while (channel_count < limit && buffer.channels[channel_count] != nullptr) ++channel_count;
  }
  std::array<float*, kMaxChannels> slice_channels{};
  ProcessContext context;
  context.instance_ = this;
  bool values_changed = false;

  uint32_t start = 0;
  uint32_t ci = 0;
  uint32_t ni = 0;
  // The tempo is not remembered between blocks: slices before the block's first valid tempo event
  // have none.
  bool has_tempo = false;
  double tempo = 0.0;
  ProcessStatus status = ProcessStatus::KeepAlive;
  // The body runs at least once, so a block of 0 samples still applies its controls and calls the
  // plug-in.
  do {
    // Takes all controls due at this position together. The next one then lies beyond start, and
    // offsets are clamped to the last sample, so no slice of a non-empty block is empty.
    for (; ci < control_count && controls[ci].offset <= start; ++ci) {
      const HostEvent& e = controls[ci];
      if (e.kind == HostEvent::Kind::Tempo) {
        // An infinite, NaN or non-positive tempo withdraws the earlier one until a valid tempo
        // follows.
        has_tempo = std::isfinite(e.value) && e.value > 0.0;
        tempo = e.value;
      } else {
        values_changed |= apply_control_event(e, sample_rate);
      }
    }
    const uint32_t end = ci < control_count ? controls[ci].offset : n;
    uint32_t nj = ni;
    // A block of 0 samples hands over no notes: the plug-in could not apply them.
    if (n > 0) {
      while (nj < note_count && notes_[nj].offset < end) ++nj;
    }
    for (uint32_t c = 0; c < channel_count; ++c) slice_channels[c] = buffer.channels[c] + start;
    Buffer slice{slice_channels.data(), channel_count, end - start};
    context.next_ = notes_.data() + ni;
    context.end_ = notes_.data() + nj;
    // The notes handed over still count from the start of the block, so the context is given the
    // slice's position as well.
    context.offset_base_ = start;
    context.has_tempo_ = has_tempo;
    context.tempo_ = tempo;
    status = plugin_->process(slice, context);
    ni = nj;
    start = end;
  } while (start < n);

  if (n == 0) {
    for (uint32_t i = ni; i < note_count; ++i) carry_note(notes_[i]);
  }
  if (values_changed) raise_task(kTaskParamValuesChanged);
  // The last slice's answer stands for the block; a carried note wakes the next one.
  return carried_count_ == 0 ? status : ProcessStatus::KeepAlive;
}

// Applies the queue without rendering. Offsets are ignored and values land in push order, so the
// last pushed one stands; tempo events are discarded.
void Instance::flush() {
  const bool active = active_.load(std::memory_order_acquire);
  const float sample_rate = active ? sample_rate_.load(std::memory_order_relaxed) : 0.0f;
  bool values_changed = false;
  for (uint32_t i = 0; i < event_count_; ++i) {
    const HostEvent& e = events_[i];
    if (e.kind == HostEvent::Kind::Note) {
      // Only an active instance will play them; an inactive one starts silent anyway.
      if (active) carry_note(e.note);
    } else if (e.kind != HostEvent::Kind::Tempo) {
      values_changed |= apply_control_event(e, sample_rate);
    }
  }
  event_count_ = 0;
  if (values_changed) raise_task(kTaskParamValuesChanged);
}

// Sets the value at once, bypassing the event queue, and flags the editor directly rather than
// through a task.
void Instance::set_param_normalized(uint32_t param_index, double normalized) {
  if (param_index >= registry_->size()) return;
  if (param_ignores_host_writes(registry_->at(param_index).handle)) {
    log_event(LogLevel::Debug, "the host set the read-only parameter \"" +
                                   param_name(registry_->at(param_index).handle) + "\"; ignored");
    return;
  }
  const float sample_rate = is_active() ? sample_rate_.load(std::memory_order_relaxed) : 0.0f;
  if (param_set_normalized(registry_->at(param_index).handle, static_cast<float>(normalized),
                           sample_rate) &&
      editor_refresh_) {
    editor_refresh_->store(true, std::memory_order_release);
  }
}

// Only a change raises the task. The host hears of it later from on_main_thread(), not from within
// the plug-in's process call.
void Instance::report_latency(uint32_t samples) {
  if (latency_.exchange(samples, std::memory_order_acq_rel) != samples) {
    raise_task(kTaskLatencyChanged);
  }
}

void Instance::raise_task(uint32_t task) {
  // A bit already set means the task is queued and not yet taken up, so a burst of changes leads
  // to one request.
  if (pending_tasks_.fetch_or(task, std::memory_order_acq_rel) & task) return;
  MainThreadTaskKind kind = MainThreadTaskKind::Custom;
  if (task == kTaskLatencyChanged) kind = MainThreadTaskKind::LatencyChanged;
  if (task == kTaskParamValuesChanged) kind = MainThreadTaskKind::ParamValueChanged;
  if (!tasks_.push(MainThreadTask{kind, task})) {
    // With the queue full, the bit has to be cleared again; left set, it would block every later
    // attempt to raise this task.
    pending_tasks_.fetch_and(~task, std::memory_order_acq_rel);
    return;
  }
  callbacks_.request_main_thread();
}

void Instance::on_main_thread() {
  tasks_.drain([this](const MainThreadTask& t) {
    // Cleared before the work is done, so a change arriving meanwhile queues a new task instead of
    // being lost.
    pending_tasks_.fetch_and(~t.arg, std::memory_order_acq_rel);
    switch (t.arg) {
      case kTaskLatencyChanged: {
        const uint32_t latency = latency_.load(std::memory_order_acquire);
        // A latency that went from 64 to 128 and back to 64 before this ran is not reported.
        if (latency != reported_latency_) {
          reported_latency_ = latency;
          callbacks_.latency_changed(latency);
        }
        break;
      }
      case kTaskParamValuesChanged:
        if (editor_refresh_) editor_refresh_->store(true, std::memory_order_release);
        break;
      case kTaskEventsDropped: {
        const uint64_t dropped = dropped_events_.load(std::memory_order_relaxed);
        // The counter is a running total: at 5 and later 12 drops, the log says 5 and then 7.
        if (dropped != logged_drops_) {
          log_event(LogLevel::Warn, "host events dropped: a block held more than " +
                                        std::to_string(kEventCapacity) + " notes (" +
                                        std::to_string(dropped - logged_drops_) + " lost)");
          logged_drops_ = dropped;
        }
        break;
      }
      default:
        break;
    }
  });
}

std::string Instance::save_state() const { return host::save_state(*registry_); }

bool Instance::load_state(std::string_view data) {
  const bool ok = host::load_state(*registry_, data);
  // Raised even when loading fails, so the caller need not do it for a refused state.
  if (editor_refresh_) editor_refresh_->store(true, std::memory_order_release);
  return ok;
}

PluginApi Instance::plugin_api() const { return callbacks_.plugin_api(); }

// A read-only parameter changes without a gesture: the host may not write it, so it has nothing
// to record or to hold against automation.
void Instance::gui_begin_gesture(const ParamHandle& param) {
  const RegisteredParam* p = registry_->find_by_handle(param);
  if (p != nullptr && !param_ignores_host_writes(p->handle)) callbacks_.gesture_begin(p->numeric_id);
}

// Applies an edit from the plug-in's own editor and passes it to the host. An unknown handle, or a
// set that returns false, sends nothing.
void Instance::gui_set_normalized(const ParamHandle& param, float normalized) {
  const RegisteredParam* p = registry_->find_by_handle(param);
  if (p == nullptr) return;
  const float sample_rate = is_active() ? sample_rate_.load(std::memory_order_relaxed) : 0.0f;
  if (!param_set_normalized(p->handle, normalized, sample_rate)) return;
  // The host is sent the value read back from the parameter, not the editor's argument, and
  // without modulation, which would otherwise be recorded as part of the edit.
  const double value = param_unmodulated_normalized(p->handle);
  if (param_ignores_host_writes(p->handle)) callbacks_.plugin_set_value(p->numeric_id, value);
  else callbacks_.gesture_value(p->numeric_id, value);
  // While the host is not processing, no process call comes to collect the change, so a flush is
  // requested.
  if (!is_processing()) callbacks_.request_flush();
  if (editor_refresh_) editor_refresh_->store(true, std::memory_order_release);
}

void Instance::gui_end_gesture(const ParamHandle& param) {
  const RegisteredParam* p = registry_->find_by_handle(param);
  if (p != nullptr && !param_ignores_host_writes(p->handle)) callbacks_.gesture_end(p->numeric_id);
}

}  // namespace host
