/*
 * Connects one plug-in instance to a CLAP host. The host calls static functions through the table
 * in clap_; these recover the object with from and pass the work to the instance. Host events are
 * translated and pushed to the instance before it renders, while parameter edits travel the other
 * way through the gestures_ queue, which is emptied during process or a flush. clap_init fetches
 * the host's extensions, and calls back to the host test for what it lacks. The host ends the
 * object's life through clap_destroy.
 */
#include "clap/plugin.hpp"

#include <cmath>
#include <cstring>

#include "host/param.hpp"

namespace host::clap {

namespace {

// The size is tested before the event is read as T, so one that is too short gives null and its
// caller drops it. A larger size is accepted.
template <typename T>
const T* event_as(const EventHeader* header) {
  return header->size >= sizeof(T) ? reinterpret_cast<const T*>(header) : nullptr;
}

// 60 stays 60, while -1 or 128 becomes kNoNote. The caller decides what that means: a note-on is
// dropped, a note-off or choke applies to every note.
uint8_t key_or_none(int16_t key) { return (key >= 0 && key <= 127) ? static_cast<uint8_t>(key) : kNoNote; }

NoteEvent make_note(NoteEventKind kind, uint8_t note, float value) {
  NoteEvent e;
  e.kind = kind;
  e.note = note;
  e.value = value;
  return e;
}

}  // namespace

// With 4 steps, 0.5 becomes 2 and 0.6 becomes 2.4, rounded to 2. Rounding also keeps a tiny float
// error, such as 0.7499999 for step 3, from landing between steps.
double to_clap_value(ParamHandle handle, double normalized) {
  const int32_t steps = param_step_count(handle);
  return steps > 0 ? std::round(normalized * steps) : normalized;
}

// With 4 steps, 2.9 becomes 2 and then 0.5. The result is not clamped: 9 gives 2.25, so a caller
// that needs 0 to 1 must limit it, as params_value_to_text does.
double from_clap_value(ParamHandle handle, double value) {
  const int32_t steps = param_step_count(handle);
  // A stepped value is read as CLAP defines it: truncated to a whole step.
  return steps > 0 ? std::trunc(value) / steps : value;
}

// An amount is a difference and is not cut to a whole step: with 4 steps, 0.5 becomes 0.125, where
// truncation would lose it.
double from_clap_amount(ParamHandle handle, double amount) {
  const int32_t steps = param_step_count(handle);
  return steps > 0 ? amount / steps : amount;
}

ClapPlugin::ClapPlugin(const Host* host, const PluginDescriptor* descriptor,
                       std::unique_ptr<host::Plugin> plugin)
    : host_(host) {
  clap_.desc = descriptor;
  clap_.plugin_data = this;
  clap_.init = &ClapPlugin::clap_init;
  clap_.destroy = &ClapPlugin::clap_destroy;
  clap_.activate = &ClapPlugin::clap_activate;
  clap_.deactivate = &ClapPlugin::clap_deactivate;
  clap_.start_processing = &ClapPlugin::clap_start_processing;
  clap_.stop_processing = &ClapPlugin::clap_stop_processing;
  clap_.reset = &ClapPlugin::clap_reset;
  clap_.process = &ClapPlugin::clap_process;
  clap_.get_extension = &ClapPlugin::clap_get_extension;
  clap_.on_main_thread = &ClapPlugin::clap_on_main_thread;
  // Built last, because the instance is given a reference to this object and the function table is
  // complete by then.
  instance_ = std::make_unique<Instance>(std::move(plugin), *this);
}

// A host that destroys the plug-in with its gui still open gets the gui closed first.
ClapPlugin::~ClapPlugin() { close_gui(); }

// The extensions are fetched here and not in the constructor because CLAP forbids a plug-in to
// call the host's get_extension before init.
bool ClapPlugin::clap_init(const Plugin* plugin) {
  ClapPlugin* self = from(plugin);
  if (self == nullptr) return false;
  const Host* h = self->host_;
  if (h->get_extension != nullptr) {
    self->host_params_ = static_cast<const HostParams*>(h->get_extension(h, kExtParams));
    self->host_latency_ = static_cast<const HostLatency*>(h->get_extension(h, kExtLatency));
    const auto* log = static_cast<const HostLog*>(h->get_extension(h, kExtLog));
    // The log and tail extensions are kept only if their function is present, so later code need
    // test just the pointer. The others are stored as they come and their functions are tested at
    // each use.
    if (log != nullptr && log->log != nullptr) self->host_log_ = log;
    const auto* tail = static_cast<const HostTail*>(h->get_extension(h, kExtTail));
    if (tail != nullptr && tail->changed != nullptr) self->host_tail_ = tail;
    self->host_gui_ = static_cast<const HostGui*>(h->get_extension(h, kExtGui));
    self->host_timer_ = static_cast<const HostTimerSupport*>(h->get_extension(h, kExtTimerSupport));
    self->host_fd_ = static_cast<const HostPosixFdSupport*>(h->get_extension(h, kExtPosixFdSupport));
  }
  return true;
}

// The table the host holds is part of this object, so its plugin pointer is dead after this call.
// The destructor closes a gui that is still open.
void ClapPlugin::clap_destroy(const Plugin* plugin) { delete from(plugin); }

bool ClapPlugin::clap_activate(const Plugin* plugin, double sample_rate, uint32_t min_frames,
                               uint32_t max_frames) {
  AudioSetup setup;
  setup.sample_rate = static_cast<float>(sample_rate);
  setup.min_block = min_frames;
  setup.max_block = max_frames;
  ClapPlugin* self = from(plugin);
  const LogRoute route = self->log_route();
  return self->instance_->activate(setup);
}

void ClapPlugin::clap_deactivate(const Plugin* plugin) {
  ClapPlugin* self = from(plugin);
  const LogRoute route = self->log_route();
  self->instance_->deactivate();
}

bool ClapPlugin::clap_start_processing(const Plugin* plugin) {
  Instance& inst = *from(plugin)->instance_;
  // Processing needs an activated plug-in (a sample rate); a host that skips activate gets false.
  return inst.is_active() && inst.start_processing();
}

void ClapPlugin::clap_stop_processing(const Plugin* plugin) {
  from(plugin)->instance_->stop_processing();
}

void ClapPlugin::clap_reset(const Plugin* plugin) { from(plugin)->instance_->reset(); }

// Events go in before the audio is rendered, so the instance has the whole block's input when it
// starts. A missing output buffer does not stop the call: the instance still runs, with no
// channels set from the host.
int32_t ClapPlugin::clap_process(const Plugin* plugin, const Process* process) {
  ClapPlugin* self = from(plugin);
  if (self == nullptr || process == nullptr) return kProcessError;
  Instance& inst = *self->instance_;

  // The block's tempo is pushed at time 0 ahead of the event list, so a transport event within the
  // block comes after it.
  if (process->transport != nullptr && (process->transport->flags & kTransportHasTempo) != 0) {
    inst.push_tempo(0, process->transport->tempo);
  }
  self->push_input_events(process->in_events);
  self->emit_gestures(process->out_events);

  Buffer buffer;
  buffer.samples = process->frames_count;
  if (process->audio_outputs_count > 0 && process->audio_outputs != nullptr &&
      process->audio_outputs[0].data32 != nullptr) {
    AudioBuffer& out = process->audio_outputs[0];
    // Cleared because a set bit tells the host that a channel holds one constant value, which is
    // not promised for the rendered samples.
    out.constant_mask = 0;
    buffer.channels = out.data32;
    // Only channels the host really gave (a null channel ends the list).
    uint32_t channels = 0;
    while (channels < out.channel_count && out.data32[channels] != nullptr) ++channels;
    buffer.channel_count = channels;
  }
  const bool asleep = inst.process(buffer) == ProcessStatus::Sleep;
  // The tail is endless while anything sounds and over once the plug-in sleeps.
  if (asleep != self->reported_asleep_) {
    self->reported_asleep_ = asleep;
    if (self->host_tail_ != nullptr) self->host_tail_->changed(self->host_);
  }
  // Sleep is returned only with no gui created. A sleeping plug-in with its gui open answers
  // continue, since the edits queued by the gui leave through emit_gestures in the next call.
  return asleep && !self->keep_awake_.load(std::memory_order_relaxed) ? kProcessSleep : kProcessContinue;
}

void ClapPlugin::push_input_events(const InputEvents* in) {
  if (in == nullptr || in->size == nullptr || in->get == nullptr) return;
  const uint32_t count = in->size(in);
  for (uint32_t i = 0; i < count; ++i) {
    const EventHeader* header = in->get(in, i);
    // Event type numbers have their meaning only within their own space, so events from other
    // spaces are skipped before the switch looks at the type.
    if (header != nullptr && header->space_id == kCoreEventSpace) push_event(header);
  }
}

// Turns one host event into a push on the instance, keeping its time within the block. Unknown
// types, events that are too short and unknown parameters are ignored.
void ClapPlugin::push_event(const EventHeader* header) {
  Instance& inst = *instance_;
  const uint32_t time = header->time;
  switch (header->type) {
    case kEventNoteOn:
      if (const auto* e = event_as<EventNote>(header)) {
        const uint8_t note = key_or_none(e->key);
        if (note == kNoNote) return;  // a note-on needs a note
        const auto velocity = static_cast<float>(e->velocity);
        // Velocity 0 (or not a number) is a note-off, as in MIDI.
        if (velocity > 0.0f) {
          inst.push_note(time, make_note(NoteEventKind::NoteOn, note, velocity));
        } else {
          inst.push_note(time, make_note(NoteEventKind::NoteOff, note, 0.0f));
        }
      }
      return;
    case kEventNoteOff:
    case kEventNoteChoke:
      if (const auto* e = event_as<EventNote>(header)) {
        // Must come before key_or_none, which would turn 128 into kNoNote and so release every
        // note instead of none.
        if (e->key > 127) return;
        const auto kind =
            header->type == kEventNoteOff ? NoteEventKind::NoteOff : NoteEventKind::Choke;
        // A wildcard key (-1) applies to every note.
        inst.push_note(time, make_note(kind, key_or_none(e->key), 0.0f));
      }
      return;
    case kEventParamValue:
      if (const auto* e = event_as<EventParamValue>(header)) {
        if (const RegisteredParam* p = param_for(e->param_id, e->cookie)) {
          // The instance is addressed by the registry index, not the host's id, and gets the value
          // already normalized.
          inst.push_param_value(time, p->index, from_clap_value(p->handle, e->value));
        }
      }
      return;
    case kEventParamMod:
      if (const auto* e = event_as<EventParamMod>(header)) {
        if (const RegisteredParam* p = param_for(e->param_id, e->cookie)) {
          inst.push_param_mod(time, p->index, from_clap_amount(p->handle, e->amount));
        }
      }
      return;
    case kEventTransport:
      if (const auto* e = event_as<EventTransport>(header)) {
        if ((e->flags & kTransportHasTempo) != 0) inst.push_tempo(time, e->tempo);
      }
      return;
    case kEventMidi:
      if (const auto* e = event_as<EventMidi>(header)) {
        // The low four bits, the channel, are dropped, so 0x93 is handled as 0x90 and all channels
        // play alike. The data bytes are cut to 7 bits, which keeps notes and controllers within 0
        // to 127.
        const uint8_t status = e->data[0] & 0xF0;
        const uint8_t d1 = e->data[1] & 0x7F;
        const uint8_t d2 = e->data[2] & 0x7F;
        switch (status) {
          case 0x80:
            inst.push_note(time, make_note(NoteEventKind::NoteOff, d1, 0.0f));
            break;
          case 0x90:
            if (d2 == 0) {
              inst.push_note(time, make_note(NoteEventKind::NoteOff, d1, 0.0f));
            } else {
              inst.push_note(time, make_note(NoteEventKind::NoteOn, d1, d2 / 127.0f));
            }
            break;
          case 0xB0: {
            NoteEvent n = make_note(NoteEventKind::Controller, kNoNote, d2 / 127.0f);
            n.controller = d1;
            inst.push_note(time, n);
            break;
          }
          case 0xD0:
            // Channel pressure has a single data byte, so the value is in d1 and not in d2.
            inst.push_note(time, make_note(NoteEventKind::ChannelPressure, kNoNote, d1 / 127.0f));
            break;
          case 0xE0: {
            // The low 7 bits come first. The centre position, d1 = 0 and d2 = 64, gives 8192 /
            // 16383, just above 0.5; both bytes at 127 give exactly 1.
            const auto bend = static_cast<float>((d2 << 7) | d1) / 16383.0f;
            inst.push_note(time, make_note(NoteEventKind::PitchBend, kNoNote, bend));
            break;
          }
          default:
            break;  // poly pressure, program change, system messages: not used
        }
      }
      return;
    default:
      return;
  }
}

// The cookie is a shortcut past the search and is used only if it points into the registry's
// entries and the id there agrees. Otherwise the id decides; one that is not registered gives null
// and the caller drops the event.
const RegisteredParam* ClapPlugin::param_for(ClapId id, const void* cookie) const {
  const auto entries = instance_->registry().entries();
  if (cookie != nullptr && !entries.empty()) {
    const auto* p = static_cast<const RegisteredParam*>(cookie);
    if (p >= entries.data() && p < entries.data() + entries.size() && p->numeric_id == id) return p;
  }
  return instance_->registry().find_by_id(id);
}

// Empties the queue into the host's list in the order the edits were made. Without a list the
// entries are still removed, so old edits do not pile up and surface later.
void ClapPlugin::emit_gestures(const OutputEvents* out) {
  while (const Gesture* g = gestures_.peek()) {
    if (out != nullptr && out->try_push != nullptr) {
      if (g->kind == Gesture::Kind::Value) {
        EventParamValue e{};
        // Queued gestures carry no time of their own, so they are placed at the start of the
        // block. The live flag marks them as a user's action, not playback.
        e.header = {sizeof(EventParamValue), 0, kCoreEventSpace, kEventParamValue, kEventIsLive};
        e.param_id = g->param_id;
        // -1 is CLAP's wildcard: the value applies to the parameter as a whole and not to a single
        // voice.
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = g->value;
        if (const RegisteredParam* p = instance_->registry().find_by_id(g->param_id)) {
          e.cookie = const_cast<RegisteredParam*>(p);
        }
        out->try_push(out, &e.header);
      } else {
        EventParamGesture e{};
        const uint16_t type =
            g->kind == Gesture::Kind::Begin ? kEventParamGestureBegin : kEventParamGestureEnd;
        e.header = {sizeof(EventParamGesture), 0, kCoreEventSpace, type, kEventIsLive};
        e.param_id = g->param_id;
        out->try_push(out, &e.header);
      }
    }
    // Removed only now because g points at the queue's front entry until here.
    gestures_.pop();
  }
}

// Edits are queued because the host's output list is at hand only during process and flush. The
// 0.0 just fills the value field, which emit_gestures reads for Value entries alone.
void ClapPlugin::gesture_begin(uint32_t param_id) {
  gestures_.push({Gesture::Kind::Begin, param_id, 0.0});
}

// Converts to the host's range before queueing, so emit_gestures can send the number as it is:
// with 4 steps, 0.5 is queued as 2. An id that is not registered keeps the normalized value.
void ClapPlugin::gesture_value(uint32_t param_id, double normalized) {
  double value = normalized;
  if (const RegisteredParam* p = instance_->registry().find_by_id(param_id)) {
    value = to_clap_value(p->handle, normalized);
  }
  gestures_.push({Gesture::Kind::Value, param_id, value});
}

void ClapPlugin::gesture_end(uint32_t param_id) {
  gestures_.push({Gesture::Kind::End, param_id, 0.0});
}

// The value event alone, outside any gesture.
void ClapPlugin::plugin_set_value(uint32_t param_id, double normalized) { gesture_value(param_id, normalized); }

// The host answers with a params_flush or a process call, and either one empties the gesture
// queue.
void ClapPlugin::request_flush() {
  if (host_params_ != nullptr && host_params_->request_flush != nullptr) {
    host_params_->request_flush(host_);
  }
}

void ClapPlugin::latency_changed(uint32_t) {
  // The latency may change only while inactive; an active plug-in asks for a restart instead.
  if (instance_->is_active()) {
    if (host_->request_restart != nullptr) host_->request_restart(host_);
  } else if (host_latency_ != nullptr && host_latency_->changed != nullptr) {
    host_latency_->changed(host_);
  }
}

void ClapPlugin::latency_at_activation(uint32_t) {
  // Allowed while being activated; the host reads the new value once activate returns.
  if (host_latency_ != nullptr && host_latency_->changed != nullptr) host_latency_->changed(host_);
}

// The host responds by calling clap_on_main_thread, which passes control back to the instance.
void ClapPlugin::request_main_thread() {
  if (host_->request_callback != nullptr) host_->request_callback(host_);
}

// Ids are compared as text because the host may pass its own copy of the string. Null tells it
// that the extension is not offered.
const void* ClapPlugin::clap_get_extension(const Plugin* plugin, const char* id) {
  if (id == nullptr) return nullptr;
  // The editor's extensions exist only for a plug-in with an editor.
  const ClapPlugin* self = from(plugin);
  if (self != nullptr && self->editor() != nullptr) {
    if (std::strcmp(id, kExtGui) == 0) return &kGui;
    if (std::strcmp(id, kExtTimerSupport) == 0) return &kTimerSupport;
    if (std::strcmp(id, kExtPosixFdSupport) == 0) return &kPosixFdSupport;
  }
  if (std::strcmp(id, kExtParams) == 0) return &kParams;
  if (std::strcmp(id, kExtState) == 0) return &kState;
  if (std::strcmp(id, kExtAudioPorts) == 0) return &kAudioPorts;
  if (std::strcmp(id, kExtNotePorts) == 0) return &kNotePorts;
  if (std::strcmp(id, kExtLatency) == 0) return &kLatency;
  if (std::strcmp(id, kExtTail) == 0) return &kTail;
  return nullptr;
}

void ClapPlugin::clap_on_main_thread(const Plugin* plugin) {
  ClapPlugin* self = from(plugin);
  const LogRoute route = self->log_route();
  self->instance_->on_main_thread();
}

// Called with this object as user, and host_log_ must be set by then, as it is used without a
// test. Trace shares the severity of Debug.
void ClapPlugin::to_host_log(LogLevel level, std::string_view text, void* user) {
  const auto* self = static_cast<const ClapPlugin*>(user);
  int32_t severity = kLogDebug;
  switch (level) {
    case LogLevel::Error: severity = kLogError; break;
    case LogLevel::Warn: severity = kLogWarning; break;
    case LogLevel::Info: severity = kLogInfo; break;
    case LogLevel::Debug:
    case LogLevel::Trace: severity = kLogDebug; break;
  }
  // A string_view need not end in a zero byte, so the text is copied to get the terminated string
  // the host expects.
  const std::string line(text);
  self->host_log_->log(self->host_, severity, line.c_str());
}

}  // namespace host::clap
