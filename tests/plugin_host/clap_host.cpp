/*
 * Drives one plug-in through the CLAP C interface on behalf of the tests. The C records handed to
 * the plug-in hold captureless lambdas, and each lambda finds its C++ object again through
 * host_data or ctx, which stores `this`; such an object must therefore stay at the address where
 * it was built. A module is loaded and initialised first, an instance is then made from its
 * factory, activated, started and fed blocks. Each block reads an EventList, fills the instance's
 * sample vectors and appends the plug-in's own events to its recorder. Teardown goes the other
 * way, with the instance destroyed before its module.
 */
#include "clap_host.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "rt_counters.hpp"

namespace plugin_host {

// ---- host ----

ClapTestHost::ClapTestHost() {
  host_.clap_version = {1, 2, 2};
  host_.host_data = this;
  host_.name = "tolvar plugin_host";
  host_.vendor = "tolvar tests";
  host_.url = "";
  host_.version = "1.0";
  // Ids are compared by content, since the plug-in passes strings from its own binary. The
  // built-in ids are matched first, so the hook can add extensions but not replace these.
  host_.get_extension = [](const clap::Host* h, const char* id) -> const void* {
    ClapTestHost* s = self(h);
    if (std::strcmp(id, clap::kExtParams) == 0) return &s->params_;
    if (std::strcmp(id, clap::kExtLatency) == 0) return &s->latency_;
    if (std::strcmp(id, clap::kExtLog) == 0) return &s->log_;
    if (std::strcmp(id, clap::kExtTail) == 0) return &s->tail_;
    if (std::strcmp(id, clap::kExtThreadCheck) == 0) return &s->thread_check_;
    return s->extension_hook ? s->extension_hook(id) : nullptr;
  };
  // Requests are only counted. Nothing is restarted or called back from here, so a test that wants
  // the main-thread work done calls on_main_thread itself.
  host_.request_restart = [](const clap::Host* h) { self(h)->restart_requests++; };
  host_.request_process = [](const clap::Host* h) { self(h)->process_requests++; };
  host_.request_callback = [](const clap::Host* h) { self(h)->callback_requests++; };
  params_.rescan = [](const clap::Host* h, uint32_t) { self(h)->rescans++; };
  // Does nothing and is not counted, but the pointer must be set because a plug-in may call it.
  params_.clear = [](const clap::Host*, clap::ClapId, uint32_t) {};
  params_.request_flush = [](const clap::Host* h) {
    ClapTestHost* s = self(h);
    s->flush_requests++;
    // An empty std::function throws when called, hence the test.
    if (s->on_request_flush) s->on_request_flush();
  };
  latency_.changed = [](const clap::Host* h) { self(h)->latency_changed++; };
  tail_.changed = [](const clap::Host* h) { self(h)->tail_changes++; };
  log_.log = [](const clap::Host* h, int32_t, const char* message) {
    ClapTestHost* s = self(h);
    // The lock lets the plug-in log from one thread while a test reads the lines on another.
    std::lock_guard<std::mutex> lock(s->log_mutex_);
    s->lines_.emplace_back(message != nullptr ? message : "");
  };
  // main_thread defaults to the thread that constructed the host.
  thread_check_.is_main_thread = [](const clap::Host* h) {
    return std::this_thread::get_id() == self(h)->main_thread;
  };
  // Every thread except main_thread counts as an audio thread, so exactly one of the two checks is
  // true on a given thread.
  thread_check_.is_audio_thread = [](const clap::Host* h) {
    return std::this_thread::get_id() != self(h)->main_thread;
  };
}

// Returns a copy made under the lock, so the caller can walk it while the plug-in keeps logging.
std::vector<std::string> ClapTestHost::log_lines() const {
  std::lock_guard<std::mutex> lock(log_mutex_);
  return lines_;
}

// ---- module ----

ClapModule::ClapModule(const std::string& path) : library(path) {
  entry = library.get<const clap::PluginEntry>("clap_entry");
  // On either failure factory stays null, which is what ok() reports.
  if (entry == nullptr || !entry->init(path.c_str())) return;
  factory = static_cast<const clap::PluginFactory*>(entry->get_factory(clap::kPluginFactoryId));
}

// The body runs before the library member is destroyed, so the plug-in's code is still mapped when
// deinit is called. Instances must be gone by then.
ClapModule::~ClapModule() {
  if (entry != nullptr) entry->deinit();
}

// Describes the first plug-in of the factory. The null check lets ClapInstance ask for it before
// testing whether the module loaded.
const clap::PluginDescriptor* ClapModule::descriptor() const {
  return factory != nullptr ? factory->get_plugin_descriptor(factory, 0) : nullptr;
}

// ---- events ----

EventList::EventList() {
  // Room for common lists without growth, not a limit: longer lists reallocate.
  events_.reserve(4096);
  input_.ctx = this;
  input_.size = [](const clap::InputEvents* list) {
    return static_cast<uint32_t>(static_cast<const EventList*>(list->ctx)->events_.size());
  };
  input_.get = [](const clap::InputEvents* list, uint32_t index) -> const clap::EventHeader* {
    const auto* self = static_cast<const EventList*>(list->ctx);
    // An index past the end yields null. Otherwise the pointer leads into events_, so the list
    // must not be changed while the plug-in is reading it.
    if (index >= self->events_.size()) return nullptr;
    return reinterpret_cast<const clap::EventHeader*>(self->events_[index].bytes);
  };
}

// Appends a zeroed slot and writes the event header into it; fields the caller leaves unset
// therefore read as 0. The returned reference is valid only until the next add, which may move the
// slots.
EventList::Slot& EventList::add(uint32_t time, uint16_t type, uint32_t size) {
  Slot& s = events_.emplace_back();
  std::memset(s.bytes, 0, sizeof(s.bytes));
  clap::EventHeader h{size, time, clap::kCoreEventSpace, type, 0};
  std::memcpy(s.bytes, &h, sizeof(h));
  return s;
}

namespace {

template <typename T>
T& as(void* bytes) {
  // Slot is aligned to 8 bytes, which the doubles and pointers inside the event structs need.
  return *reinterpret_cast<T*>(bytes);
}

}  // namespace

EventList& EventList::note_on(uint32_t time, int16_t key, double velocity) {
  auto& e = as<clap::EventNote>(add(time, clap::kEventNoteOn, sizeof(clap::EventNote)).bytes);
  // In CLAP -1 means unspecified, so the note is identified by port, channel and key alone.
  e.note_id = -1;
  e.port_index = 0;
  e.channel = 0;
  e.key = key;
  e.velocity = velocity;
  return *this;
}

// Velocity stays 0 from the zeroed slot. A key of -1 is the wildcard for every key.
EventList& EventList::note_off(uint32_t time, int16_t key) {
  auto& e = as<clap::EventNote>(add(time, clap::kEventNoteOff, sizeof(clap::EventNote)).bytes);
  e.note_id = -1;
  e.port_index = 0;
  e.channel = 0;
  e.key = key;
  return *this;
}

EventList& EventList::choke(uint32_t time, int16_t key) {
  auto& e = as<clap::EventNote>(add(time, clap::kEventNoteChoke, sizeof(clap::EventNote)).bytes);
  e.note_id = -1;
  e.port_index = 0;
  // Unlike note_off, a choke uses the channel wildcard and so matches the key on every channel.
  e.channel = -1;
  e.key = key;
  return *this;
}

EventList& EventList::midi(uint32_t time, uint8_t status, uint8_t d1, uint8_t d2) {
  auto& e = as<clap::EventMidi>(add(time, clap::kEventMidi, sizeof(clap::EventMidi)).bytes);
  e.port_index = 0;
  // The bytes go through unchecked, with the channel in the low four bits of the status: 0xB5 is a
  // control change on the sixth channel.
  e.data[0] = status;
  e.data[1] = d1;
  e.data[2] = d2;
  return *this;
}

EventList& EventList::param(uint32_t time, clap::ClapId id, double value, void* cookie) {
  auto& e = as<clap::EventParamValue>(
      add(time, clap::kEventParamValue, sizeof(clap::EventParamValue)).bytes);
  e.param_id = id;
  e.cookie = cookie;
  // The four wildcards address the parameter as a whole rather than a single note's value.
  e.note_id = -1;
  e.port_index = -1;
  e.channel = -1;
  e.key = -1;
  e.value = value;
  return *this;
}

// The amount is an offset on top of the parameter's value, not a new value. The cookie stays null
// from the zeroed slot.
EventList& EventList::param_mod(uint32_t time, clap::ClapId id, double amount) {
  auto& e =
      as<clap::EventParamMod>(add(time, clap::kEventParamMod, sizeof(clap::EventParamMod)).bytes);
  e.param_id = id;
  e.note_id = -1;
  e.port_index = -1;
  e.channel = -1;
  e.key = -1;
  e.amount = amount;
  return *this;
}

EventList& EventList::transport(uint32_t time, double tempo) {
  auto& e = as<clap::EventTransport>(
      add(time, clap::kEventTransport, sizeof(clap::EventTransport)).bytes);
  // Only the tempo is flagged as valid; the 4/4 below is filled in without its flag.
  e.flags = clap::kTransportHasTempo;
  e.tempo = tempo;
  e.tsig_num = 4;
  e.tsig_denom = 4;
  return *this;
}

// Copies at most one slot of 128 bytes. The size field inside the event's header is left as given,
// so it may disagree with the number of bytes stored.
EventList& EventList::raw(const void* event, size_t size) {
  Slot& s = events_.emplace_back();
  std::memset(s.bytes, 0, sizeof(s.bytes));
  std::memcpy(s.bytes, event, std::min(size, sizeof(s.bytes)));
  return *this;
}

OutputRecorder::OutputRecorder() {
  items.reserve(65536);
  output_.ctx = this;
  output_.try_push = [](const clap::OutputEvents* list, const clap::EventHeader* h) {
    auto* self = static_cast<OutputRecorder*>(list->ctx);
    // A full recorder refuses the event instead of growing, which keeps pushing free of
    // allocations. Neither process nor flush empties items, so events add up until a test clears
    // them.
    if (self->items.size() == self->items.capacity()) return false;
    Item item{h->type, h->time, clap::kInvalidId, 0.0};
    // The declared size is checked before the cast, so a short event is recorded without its id
    // and value rather than read past its end.
    if (h->type == clap::kEventParamValue && h->size >= sizeof(clap::EventParamValue)) {
      const auto* e = reinterpret_cast<const clap::EventParamValue*>(h);
      item.param_id = e->param_id;
      item.value = e->value;
    } else if ((h->type == clap::kEventParamGestureBegin || h->type == clap::kEventParamGestureEnd) &&
               h->size >= sizeof(clap::EventParamGesture)) {
      item.param_id = reinterpret_cast<const clap::EventParamGesture*>(h)->param_id;
    }
    self->items.push_back(item);
    return true;
  };
}

// ---- instance ----

ClapInstance::ClapInstance(const ClapModule& module, ClapTestHost& host, const char* plugin_id)
    : host_(host) {
  for (auto& ch : out_) ch.reserve(kMaxFrames);
  const clap::PluginDescriptor* d = module.descriptor();
  if (module.factory == nullptr || d == nullptr) return;
  // The plug-in keeps the host pointer, so the host must outlive this instance.
  const clap::Plugin* p = module.factory->create_plugin(module.factory, host.host(),
                                                        plugin_id != nullptr ? plugin_id : d->id);
  if (p == nullptr) return;
  // A plug-in that fails init is destroyed at once; the member stays null, so the destructor will
  // not destroy it again.
  if (!p->init(p)) {
    p->destroy(p);
    return;
  }
  plugin = p;
  // Extensions may be asked for only once init has succeeded. Those the plug-in lacks come back
  // null.
  params = static_cast<const clap::PluginParams*>(p->get_extension(p, clap::kExtParams));
  state = static_cast<const clap::PluginState*>(p->get_extension(p, clap::kExtState));
  audio_ports = static_cast<const clap::PluginAudioPorts*>(p->get_extension(p, clap::kExtAudioPorts));
  note_ports = static_cast<const clap::PluginNotePorts*>(p->get_extension(p, clap::kExtNotePorts));
  latency_ext = static_cast<const clap::PluginLatency*>(p->get_extension(p, clap::kExtLatency));
}

ClapInstance::~ClapInstance() {
  if (plugin == nullptr) return;
  // CLAP requires a plug-in to be inactive before it is destroyed.
  deactivate();
  plugin->destroy(plugin);
}

bool ClapInstance::activate(double sample_rate, uint32_t min_frames, uint32_t max_frames) {
  active_ = plugin->activate(plugin, sample_rate, min_frames, max_frames);
  return active_;
}

// Stops processing before deactivating, the order CLAP demands. The two flags pair each call with
// one that succeeded, so calling this twice or before activation does nothing.
void ClapInstance::deactivate() {
  stop_processing();
  if (active_) plugin->deactivate(plugin);
  active_ = false;
}

bool ClapInstance::start_processing() {
  processing_ = plugin->start_processing(plugin);
  return processing_;
}

void ClapInstance::stop_processing() {
  if (processing_) plugin->stop_processing(plugin);
  processing_ = false;
}

int32_t ClapInstance::process(uint32_t frames, const EventList& events,
                              const clap::EventTransport* transport, uint32_t channels) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Callers keep frames within kMaxFrames, the length reserved for these vectors.
  for (auto& ch : out_) ch.assign(std::min(frames, kMaxFrames), nan);
  float* data[2] = {out_[0].data(), out_[1].data()};
  clap::AudioBuffer out{};
  out.data32 = data;
  // Both data pointers are passed whatever the count is, so with one channel the right vector must
  // come back still full of NaN.
  out.channel_count = channels;
  clap::Process p{};
  p.steady_time = steady_time_;
  p.frames_count = frames;
  p.transport = transport;
  p.audio_outputs = &out;
  p.audio_outputs_count = 1;
  p.in_events = events.input();
  p.out_events = outputs.output();
  int32_t status;
  {
    // The braces end the scope as soon as the plug-in returns, which keeps the buffer setup above
    // out of the counts.
    rt::ProcessScope scope;
    status = plugin->process(plugin, &p);
  }
  // Runs on across blocks and is not reset by deactivation.
  steady_time_ += frames;
  return status;
}

void ClapInstance::flush(const EventList& events) {
  params->flush(plugin, events.input(), outputs.output());
}

uint32_t ClapInstance::param_count() const { return params->count(plugin); }

clap::ParamInfo ClapInstance::param_info(uint32_t index) const {
  clap::ParamInfo info{};
  // If get_info refuses the index and leaves info alone, the caller sees an invalid id.
  info.id = clap::kInvalidId;
  params->get_info(plugin, index, &info);
  return info;
}

clap::ParamInfo ClapInstance::param_by_name(std::string_view name) const {
  for (uint32_t i = 0; i < param_count(); ++i) {
    clap::ParamInfo info = param_info(i);
    // The match is exact and case-sensitive, and the first one wins.
    if (name == info.name) return info;
  }
  clap::ParamInfo none{};
  none.id = clap::kInvalidId;
  return none;
}

double ClapInstance::value(clap::ClapId id) const {
  // NaN compares unequal to everything, so a refused read cannot pass for an expected value.
  double v = std::numeric_limits<double>::quiet_NaN();
  params->get_value(plugin, id, &v);
  return v;
}

std::string ClapInstance::value_text(clap::ClapId id, double value) const {
  char buf[256];
  if (!params->value_to_text(plugin, id, value, buf, sizeof(buf))) return "<none>";
  return buf;
}

uint32_t ClapInstance::latency() const { return latency_ext->get(plugin); }

namespace {

struct WriteStream {
  std::string data;
  size_t chunk;
};

struct ReadStream {
  std::string_view data;
  size_t pos = 0;
  size_t chunk;
  bool fail_midway;
};

}  // namespace

std::string ClapInstance::save(size_t chunk) {
  WriteStream ws{{}, chunk};
  clap::OStream s{};
  s.ctx = &ws;
  s.write = [](const clap::OStream* st, const void* buffer, uint64_t size) -> int64_t {
    auto* w = static_cast<WriteStream*>(st->ctx);
    // Takes no more than chunk bytes and reports how many, forcing the plug-in to loop: with a
    // chunk of 4, ten bytes arrive as 4, 4 and 2.
    const size_t n = std::min<uint64_t>(size, w->chunk);
    w->data.append(static_cast<const char*>(buffer), n);
    return static_cast<int64_t>(n);
  };
  if (!state->save(plugin, &s)) return "<failed>";
  return ws.data;
}

bool ClapInstance::load(std::string_view data, size_t chunk, bool fail_midway) {
  ReadStream rs{data, 0, chunk, fail_midway};
  clap::IStream s{};
  s.ctx = &rs;
  s.read = [](const clap::IStream* st, void* buffer, uint64_t size) -> int64_t {
    auto* r = static_cast<ReadStream*>(st->ctx);
    // Fails on the first read that starts at or past the middle. With 100 bytes and a chunk of 30,
    // reads at 0 and 30 succeed and the one at 60 fails; with an unlimited chunk the first read
    // can take everything and only a second one fails.
    if (r->fail_midway && r->pos >= r->data.size() / 2) return -1;
    // At the end of the data this gives 0, the stream's end-of-file answer.
    const size_t n = std::min<uint64_t>({size, r->chunk, r->data.size() - r->pos});
    std::memcpy(buffer, r->data.data() + r->pos, n);
    r->pos += n;
    return static_cast<int64_t>(n);
  };
  return state->load(plugin, &s);
}

}  // namespace plugin_host
