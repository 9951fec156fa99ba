/*
 * Presents one plug-in Instance to a VST3 host as component, audio processor, edit controller,
 * MIDI mapping and unit tree, all in a single reference-counted object. initialize creates the
 * Instance, and terminate destroys it after letting go of the view, the timer and the handler.
 * setupProcessing only stores values, which setActive passes on; process then queues tempo,
 * parameter changes and notes before it renders. Many controller calls first run pending
 * main-thread tasks, guarded against re-entry. midi_values_ is shared by the audio and controller
 * sides, hence its atomic elements.
 */
#include "vst3/plugin.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "core/param_registry.hpp"
#include "host/logger.hpp"
#include "host/param.hpp"
#include "vst3/convert.hpp"
#include "vst3/events.hpp"
#include "vst3/midi_mapping.hpp"
#include "vst3/param_flags.hpp"
#include "vst3/view.hpp"

namespace host::vst3 {
namespace {

constexpr const char* kOutputBusName = "Output";
constexpr const char* kEventBusName = "Note Input";
constexpr int32_t kEventBusChannels = 16;

// The object has several interface bases at different addresses, and the host casts the void
// pointer straight back to the interface it asked for. The caller must therefore pass a pointer
// already cast to that interface, never plain this.
template <class T>
TResult hand_out(T* self, void** obj) {
  self->addRef();
  *obj = self;
  return kResultOk;
}

// Text of a hidden MIDI parameter's value: the normalised value with three decimals.
std::string midi_value_text(double normalized) {
  char buf[32];
  // Clamping first bounds the length of the text, so the buffer always suffices; 0.5 reads
  // "0.500".
  const double v = std::isnan(normalized) ? 0.0 : std::fmin(std::fmax(normalized, 0.0), 1.0);
  // to_chars ignores the locale, so the decimal sign is a point on every system, as from_chars in
  // getParamValueByString expects.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  return std::string(buf, r.ptr);
}

}  // namespace

// Takes its own reference on the factory's context, because the factory may be released or given
// another context while this object lives. The hidden MIDI parameters start at rest, with pitch
// bend at 0.5 and the others at 0.
Vst3Plugin::Vst3Plugin(FUnknown* factory_context) : factory_context_(factory_context) {
  if (factory_context_ != nullptr) factory_context_->addRef();
  for (uint32_t i = 0; i < kMidiParamCount; ++i) {
    midi_values_[i].store(static_cast<float>(midi_param_default(midi_param_id(i))), std::memory_order_relaxed);
  }
}

Vst3Plugin::~Vst3Plugin() {
  // Repeats what terminate does for the timer and the handler, for a host that releases the object
  // without calling terminate. After a terminate it finds nothing left to do.
  release_host_objects();
  if (factory_context_ != nullptr) factory_context_->release();
}

// ---------------------------------------------------------------------------------------------
// FUnknown

TResult Vst3Plugin::queryInterface(const char* iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return kInvalidArgument;
  // FUnknown is answered through IComponent each time, so a host comparing two FUnknown pointers
  // sees the same object. IPluginBase is reachable through two bases, and the component side is
  // the one chosen.
  if (kFUnknownIid.matches(iid) || kIPluginBaseIid.matches(iid) || kIComponentIid.matches(iid)) {
    return hand_out(static_cast<IComponent*>(this), obj);
  }
  if (kIAudioProcessorIid.matches(iid)) return hand_out(static_cast<IAudioProcessor*>(this), obj);
  if (kIProcessContextRequirementsIid.matches(iid)) {
    return hand_out(static_cast<IProcessContextRequirements*>(this), obj);
  }
  if (kIEditControllerIid.matches(iid)) return hand_out(static_cast<IEditController*>(this), obj);
  if (kIMidiMappingIid.matches(iid)) return hand_out(static_cast<IMidiMapping*>(this), obj);
  if (kIUnitInfoIid.matches(iid)) return hand_out(static_cast<IUnitInfo*>(this), obj);
  return kNoInterface;
}

uint32_t Vst3Plugin::addRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t Vst3Plugin::release() {
  // Acquire-release order makes the work of other releasing threads visible to the one that
  // deletes. The count is kept in a local because the object may be gone on return.
  const uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

TResult Vst3Plugin::RunLoopTimer::queryInterface(const char* iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (kFUnknownIid.matches(iid) || kITimerHandlerIid.matches(iid)) return hand_out(this, obj);
  return kNoInterface;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

TResult Vst3Plugin::initialize(FUnknown* context) {
  // Single-component hosts may initialise the component and the controller view of this object.
  if (instance_ != nullptr) return kResultOk;
  // The thread that initialises counts as the main thread from here on;
  // run_main_thread_tasks_on_main_thread compares against it.
  main_thread_ = std::this_thread::get_id();
  const PluginInfo& info = plugin_info();
  std::unique_ptr<Plugin> plugin = info.create != nullptr ? info.create() : nullptr;
  if (plugin == nullptr) {
    log_event(LogLevel::Error, "VST3: the plug-in library created no plug-in");
    return kResultFalse;
  }
  instance_ = std::make_unique<Instance>(std::move(plugin), static_cast<HostCallbacks&>(*this));

  const ParamRegistry& registry = instance_->registry();
  param_units_.clear();
  param_units_.reserve(registry.size());
  // param_units_ runs parallel to the registry: entry i is the unit of parameter i.
  // getParameterInfo relies on that order.
  for (const RegisteredParam& p : registry.entries()) param_units_.push_back(units_.add_path(p.group));

  attach_run_loop(context);
  // The context given to initialize comes first; the factory's context is tried only if the first
  // one yielded no run loop with a registered timer.
  if (run_loop_ == nullptr) attach_run_loop(factory_context_);
  return kResultOk;
}

TResult Vst3Plugin::terminate() {
  // A view the host still holds must not reach the instance any more.
  if (view_ != nullptr) {
    view_->plugin_gone();
    view_ = nullptr;
  }
  // The timer and the handler go while the instance still exists, so neither can lead to a
  // half-destroyed one.
  release_host_objects();
  // With instance_ null again, calls that need it answer kNotInitialized or an empty result, and a
  // later initialize creates a new plug-in.
  instance_.reset();
  return kResultOk;
}

void Vst3Plugin::release_host_objects() {
  detach_run_loop();
  if (handler_ != nullptr) {
    handler_->release();
    handler_ = nullptr;
  }
}

// Looks for the host's run loop and registers timer_ with it. On success the reference from
// queryInterface is kept in run_loop_ until detach_run_loop; if registering fails it is given back
// at once. Once a loop is attached, further calls do nothing.
void Vst3Plugin::attach_run_loop(FUnknown* context) {
  if (context == nullptr || run_loop_ != nullptr) return;
  void* obj = nullptr;
  if (context->queryInterface(kIRunLoopIid.bytes, &obj) != kResultOk || obj == nullptr) return;
  auto* loop = static_cast<IRunLoop*>(obj);
  if (loop->registerTimer(&timer_, kRunLoopIntervalMs) != kResultOk) {
    loop->release();
    return;
  }
  run_loop_ = loop;
}

void Vst3Plugin::detach_run_loop() {
  if (run_loop_ == nullptr) return;
  IRunLoop* loop = run_loop_;
  // The member is cleared before calling into the host, so a call that comes back during
  // unregisterTimer already sees no run loop. The local pointer keeps the reference for the
  // release.
  run_loop_ = nullptr;
  loop->unregisterTimer(&timer_);
  loop->release();
}

void Vst3Plugin::run_main_thread_tasks_on_main_thread() {
  // On another thread the call does nothing; the tasks wait for the next call or timer tick on the
  // main thread.
  if (std::this_thread::get_id() == main_thread_) run_main_thread_tasks();
}

void Vst3Plugin::run_main_thread_tasks() {
  // A task may call the host, for example through restartComponent, and the host may answer with
  // calls such as getParameterCount that end up here again. The flag makes that inner call return
  // at once instead of running tasks inside tasks.
  if (instance_ == nullptr || in_main_thread_tasks_) return;
  in_main_thread_tasks_ = true;
  instance_->on_main_thread();
  in_main_thread_tasks_ = false;
}

// ---------------------------------------------------------------------------------------------
// HostCallbacks (main thread)

void Vst3Plugin::gesture_begin(uint32_t param_id) {
  if (handler_ != nullptr) handler_->beginEdit(param_id);
}

void Vst3Plugin::gesture_value(uint32_t param_id, double normalized) {
  if (handler_ != nullptr) handler_->performEdit(param_id, normalized);
}

void Vst3Plugin::gesture_end(uint32_t param_id) {
  if (handler_ != nullptr) handler_->endEdit(param_id);
}

// An edit may not be performed outside a gesture: the host reads the values again instead.
void Vst3Plugin::plugin_set_value(uint32_t, double) {
  if (handler_ != nullptr) handler_->restartComponent(kParamValuesChanged);
}

// The new figure is not sent along: the flag makes the host ask getLatencySamples again.
void Vst3Plugin::latency_changed(uint32_t) {
  if (handler_ != nullptr) handler_->restartComponent(kLatencyChanged);
}

// ---------------------------------------------------------------------------------------------
// IComponent

TResult Vst3Plugin::getControllerClassId(char*) {
  // The controller is this object (queryInterface answers IEditController).
  return kNotImplemented;
}

TResult Vst3Plugin::setIoMode(IoMode) { return kNotImplemented; }

// One audio output and one event input, no audio input. getBusInfo, getBusArrangement and
// activateBus must keep to the same layout.
int32_t Vst3Plugin::getBusCount(MediaType type, BusDirection dir) {
  if (type == kAudio && dir == kOutput) return 1;
  if (type == kEvent && dir == kInput) return 1;
  return 0;
}

TResult Vst3Plugin::getBusInfo(MediaType type, BusDirection dir, int32_t index, BusInfo& bus) {
  if (index != 0) return kInvalidArgument;
  if (type == kAudio && dir == kOutput) {
    bus.mediaType = kAudio;
    bus.direction = kOutput;
    bus.channelCount = 2;
    // The bus name field is a String128, so the capacity is 128 UTF-16 units including the
    // terminator.
    utf8_to_utf16(kOutputBusName, bus.name, 128);
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    return kResultOk;
  }
  if (type == kEvent && dir == kInput) {
    bus.mediaType = kEvent;
    bus.direction = kInput;
    bus.channelCount = kEventBusChannels;
    utf8_to_utf16(kEventBusName, bus.name, 128);
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    return kResultOk;
  }
  return kInvalidArgument;
}

TResult Vst3Plugin::getRoutingInfo(RoutingInfo& in_info, RoutingInfo& out_info) {
  // Only the event input has a route, and it leads to the one audio output.
  if (in_info.mediaType != kEvent || in_info.busIndex != 0) return kResultFalse;
  out_info.mediaType = kAudio;
  out_info.busIndex = 0;
  // In VST3, channel -1 stands for all channels of the bus.
  out_info.channel = -1;
  return kResultOk;
}

TResult Vst3Plugin::activateBus(MediaType type, BusDirection dir, int32_t index, TBool state) {
  if (index != 0) return kInvalidArgument;
  if (type == kAudio && dir == kOutput) {
    output_bus_active_ = state != 0;
    return kResultOk;
  }
  if (type == kEvent && dir == kInput) {
    event_bus_active_ = state != 0;
    return kResultOk;
  }
  return kInvalidArgument;
}

TResult Vst3Plugin::setActive(TBool state) {
  if (instance_ == nullptr) return kNotInitialized;
  // Activation uses the sample rate and block size last stored by setupProcessing, so the host has
  // to call that first. A change made there later has no effect until the next activation.
  if (state != 0) {
    AudioSetup setup;
    setup.sample_rate = static_cast<float>(sample_rate_);
    // The host may send blocks of any length up to the maximum, so the smallest is declared as 1.
    setup.min_block = 1;
    setup.max_block = static_cast<uint32_t>(max_block_);
    return instance_->activate(setup) ? kResultOk : kResultFalse;
  }
  instance_->deactivate();
  return kResultOk;
}

TResult Vst3Plugin::set_component_state(IBStream* stream) {
  if (instance_ == nullptr) return kNotInitialized;
  if (stream == nullptr) return kInvalidArgument;
  run_main_thread_tasks();
  std::string data;
  char chunk[16384];
  bool too_large = false;
  // Reads until the stream reports an error or delivers nothing, since IBStream does not tell the
  // total size in advance and may return less than asked.
  for (;;) {
    int32_t got = 0;
    const TResult r = stream->read(chunk, static_cast<int32_t>(sizeof chunk), &got);
    if (r != kResultOk || got <= 0) break;
    // A stream that claims more than it was asked for is not believed.
    const size_t n = std::min(static_cast<size_t>(got), sizeof chunk);
    // The limit is tested before appending, so data never grows beyond kMaxStateBytes however long
    // the stream runs.
    if (data.size() + n > kMaxStateBytes) {
      too_large = true;
      break;
    }
    data.append(chunk, n);
  }
  if (too_large) {
    log_event(LogLevel::Error, "VST3 state larger than 16 MiB ignored; parameters set to defaults");
    // A cut-off state is not applied in part; the plug-in gets an empty one and the host is told
    // of the failure.
    instance_->load_state(std::string_view{});
    return kResultFalse;
  }
  return instance_->load_state(data) ? kResultOk : kResultFalse;
}

TResult Vst3Plugin::get_component_state(IBStream* stream) {
  if (instance_ == nullptr) return kNotInitialized;
  if (stream == nullptr) return kInvalidArgument;
  run_main_thread_tasks();
  const std::string data = instance_->save_state();
  size_t done = 0;
  while (done < data.size()) {
    const size_t left = data.size() - done;
    // The stream takes an int32_t length, so the state goes out in pieces of at most 1 MiB. With
    // 2.5 MiB and a stream that accepts everything, that makes three writes: 1, 1 and 0.5 MiB.
    const auto want = static_cast<int32_t>(std::min<size_t>(left, 1u << 20));
    int32_t written = 0;
    const TResult r = stream->write(const_cast<char*>(data.data() + done), want, &written);
    // A write that succeeds but moves no bytes also ends the loop, which would otherwise never
    // finish.
    if (r != kResultOk || written <= 0) {
      log_event(LogLevel::Error, "VST3: the host's stream refused the saved state");
      return kResultFalse;
    }
    // Short writes continue from where they stopped. The count is capped at what was offered, so
    // done cannot pass data.size() and make the unsigned left wrap.
    done += std::min(static_cast<size_t>(written), static_cast<size_t>(want));
  }
  return kResultOk;
}

// ---------------------------------------------------------------------------------------------
// IAudioProcessor

TResult Vst3Plugin::setBusArrangements(SpeakerArrangement*, int32_t num_ins, SpeakerArrangement* outputs,
                                       int32_t num_outs) {
  // The layout is fixed: no inputs and one stereo output. After a refusal the host can ask
  // getBusArrangement for what is in force.
  if (num_ins == 0 && num_outs == 1 && outputs != nullptr && outputs[0] == kStereo) return kResultTrue;
  return kResultFalse;
}

TResult Vst3Plugin::getBusArrangement(BusDirection dir, int32_t index, SpeakerArrangement& arr) {
  if (dir == kOutput && index == 0) {
    arr = kStereo;
    return kResultOk;
  }
  return kInvalidArgument;
}

TResult Vst3Plugin::canProcessSampleSize(int32_t symbolic_sample_size) {
  return symbolic_sample_size == kSample32 ? kResultTrue : kResultFalse;
}

uint32_t Vst3Plugin::getLatencySamples() {
  return instance_ != nullptr ? instance_->latency_samples() : 0;
}

TResult Vst3Plugin::setupProcessing(ProcessSetup& setup) {
  if (setup.symbolicSampleSize != kSample32) return kResultFalse;
  // Written as a negated comparison so that NaN fails as well; isfinite then rules out infinity.
  // Nothing is stored unless every check passes.
  if (!(setup.sampleRate > 0.0) || !std::isfinite(setup.sampleRate) || setup.maxSamplesPerBlock <= 0) {
    return kInvalidArgument;
  }
  sample_rate_ = setup.sampleRate;
  max_block_ = setup.maxSamplesPerBlock;
  return kResultOk;
}

TResult Vst3Plugin::setProcessing(TBool state) {
  if (instance_ == nullptr) return kNotInitialized;
  if (state != 0) return instance_->start_processing() ? kResultOk : kResultFalse;
  instance_->stop_processing();
  return kResultOk;
}

// Queues the block's parameter points on the instance, each at its clamped offset. It runs on the
// audio thread from process, which has already checked instance_. Points go in queue by queue, so
// offsets can jump back when the next queue starts.
void Vst3Plugin::push_parameter_changes(IParameterChanges& changes, int32_t samples) {
  const ParamRegistry& registry = instance_->registry();
  const int32_t queues = changes.getParameterCount();
  for (int32_t q = 0; q < queues; ++q) {
    IParamValueQueue* queue = changes.getParameterData(q);
    if (queue == nullptr) continue;
    const ParamID id = queue->getParameterId();
    // Ids divide into hidden MIDI parameters, which become note-layer events, and registered
    // parameters, which become value changes. An id in neither group is skipped with its whole
    // queue.
    const bool midi = is_midi_param(id);
    const RegisteredParam* param = midi ? nullptr : registry.find_by_id(id);
    if (!midi && param == nullptr) continue;
    const int32_t points = queue->getPointCount();
    for (int32_t p = 0; p < points; ++p) {
      int32_t offset = 0;
      ParamValue value = 0.0;
      if (queue->getPoint(p, offset, value) != kResultOk) continue;
      const uint32_t at = clamp_offset(offset, samples);
      if (midi) {
        if (const auto e = midi_param_event(id, value, at)) {
          instance_->push_note(at, *e);
          // Remembers the clamped value for getParamNormalized on the controller side. Relaxed
          // order is enough because each value stands alone and no other data depends on it.
          midi_values_[midi_param_index(id)].store(e->value, std::memory_order_relaxed);
        }
      } else {
        instance_->push_param_value(at, param->index, value);
      }
    }
  }
}

void Vst3Plugin::push_events(IEventList& events, int32_t samples) {
  const int32_t count = events.getEventCount();
  for (int32_t i = 0; i < count; ++i) {
    Event e;
    // Cleared before each call, so a field the host leaves unset reads as zero and not as the
    // previous event's data.
    std::memset(&e, 0, sizeof e);
    if (events.getEvent(i, e) != kResultOk) continue;
    if (const auto note = note_event_from(e, samples)) instance_->push_note(note->offset, *note);
  }
}

// Queues everything that belongs to the block first, then renders, then marks silent channels. The
// order matters: whatever is pushed after instance_->process would miss this block.
TResult Vst3Plugin::process(ProcessData& data) {
  if (instance_ == nullptr) return kNotInitialized;
  if (data.symbolicSampleSize != kSample32) return kInvalidArgument;
  // A negative length counts as an empty block, so the later cast to unsigned cannot produce a
  // huge one.
  const int32_t samples = std::max(data.numSamples, 0);

  // The tempo field means something only when the host sets this bit; otherwise no tempo is
  // pushed.
  if (data.processContext != nullptr && (data.processContext->state & ProcessContext::kTempoValid) != 0) {
    instance_->push_tempo(0, data.processContext->tempo);
  }
  if (data.inputParameterChanges != nullptr) push_parameter_changes(*data.inputParameterChanges, samples);
  if (data.inputEvents != nullptr) push_events(*data.inputEvents, samples);

  Buffer buffer;
  buffer.samples = static_cast<uint32_t>(samples);
  if (data.numOutputs > 0 && data.outputs != nullptr) {
    AudioBusBuffers& out = data.outputs[0];
    // Reset in advance, so that a block rendered without channels does not carry flags left by the
    // host.
    out.silenceFlags = 0;
    if (out.channelBuffers32 != nullptr) {
      // At most two channels are rendered, whatever the host offers. The loop then stops at the
      // first null pointer: left set and right null gives a count of 1.
      uint32_t channels = static_cast<uint32_t>(std::clamp(out.numChannels, 0, 2));
      // An inactive bus may come with null channel pointers.
      for (uint32_t c = 0; c < channels; ++c) {
        if (out.channelBuffers32[c] == nullptr) {
          channels = c;
          break;
        }
      }
      buffer.channels = out.channelBuffers32;
      buffer.channel_count = channels;
    }
  }
  // Hosts send empty blocks to flush parameter changes. The instance is still called so that it
  // receives what was queued above, but with no channels to write.
  if (samples == 0) buffer.channel_count = 0;
  instance_->process(buffer);
  // A channel that is exactly silent is flagged, so the host may skip what follows on it.
  if (buffer.channel_count > 0) {
    uint64_t flags = 0;
    for (uint32_t c = 0; c < buffer.channel_count; ++c) {
      const float* x = buffer.channels[c];
      bool silent = true;
      // The scan stops at the first non-zero sample, so it costs a full pass only on silent
      // channels.
      for (uint32_t i = 0; i < buffer.samples && silent; ++i) silent = x[i] == 0.0f;
      // Bit c stands for channel c: silence on the left alone gives 1, on both channels 3.
      if (silent) flags |= uint64_t{1} << c;
    }
    data.outputs[0].silenceFlags = flags;
  }
  return kResultOk;
}

// Tells the host to keep calling process after the input has ended, since no finite tail is
// promised.
uint32_t Vst3Plugin::getTailSamples() { return kInfiniteTail; }

// Tempo is the one thing process reads from the context, so nothing else is requested. A new use
// of the context there needs its flag here.
uint32_t Vst3Plugin::getProcessContextRequirements() { return IProcessContextRequirements::kNeedTempo; }

// ---------------------------------------------------------------------------------------------
// IEditController

TResult Vst3Plugin::setComponentState(IBStream*) {
  // Component and controller are one object: the component's setState already applied it.
  run_main_thread_tasks();
  return kResultOk;
}

// The controller has no state of its own: the stream is left unread here and unwritten in
// get_controller_state, as the component state carries it all.
TResult Vst3Plugin::set_controller_state(IBStream*) {
  run_main_thread_tasks();
  return kResultOk;
}

TResult Vst3Plugin::get_controller_state(IBStream*) {
  run_main_thread_tasks();
  return kResultOk;
}

// Gives null both before initialize and for an unknown id. Hidden MIDI parameters are not in the
// registry, so callers that support them must test is_midi_param first.
const RegisteredParam* Vst3Plugin::find_param(ParamID id) const {
  return instance_ != nullptr ? instance_->registry().find_by_id(id) : nullptr;
}

int32_t Vst3Plugin::getParameterCount() {
  if (instance_ == nullptr) return 0;
  run_main_thread_tasks();
  // Registered parameters come first, then the 128 hidden ones. With 10 registered the count is
  // 138: indices 0..9 are registered, 10 is the first hidden one and 137 the last.
  return static_cast<int32_t>(instance_->registry().size() + kMidiParamCount);
}

TResult Vst3Plugin::getParameterInfo(int32_t index, ParameterInfo& info) {
  if (instance_ == nullptr) return kNotInitialized;
  run_main_thread_tasks();
  const ParamRegistry& registry = instance_->registry();
  if (index < 0) return kInvalidArgument;
  // Clearing the record also leaves units empty for the hidden parameters further down, where it
  // is not set again.
  std::memset(&info, 0, sizeof info);
  const auto i = static_cast<size_t>(index);
  if (i < registry.size()) {
    const RegisteredParam& p = registry.at(i);
    info.id = p.numeric_id;
    utf8_to_utf16(param_name(p.handle), info.title, 128);
    utf8_to_utf16(param_name(p.handle), info.shortTitle, 128);
    // The value strings carry their unit already.
    info.units[0] = 0;
    info.stepCount = param_step_count(p.handle);
    info.defaultNormalizedValue = param_default_normalized(p.handle);
    info.unitId = param_units_[i];
    info.flags = parameter_flags(param_flags(p.handle));
    return kResultOk;
  }
  if (i < registry.size() + kMidiParamCount) {
    const ParamID id = midi_param_id(static_cast<uint32_t>(i - registry.size()));
    info.id = id;
    const std::string title = midi_param_title(id);
    utf8_to_utf16(title, info.title, 128);
    utf8_to_utf16(title, info.shortTitle, 128);
    info.stepCount = 0;
    info.defaultNormalizedValue = midi_param_default(id);
    info.unitId = kRootUnitId;
    // Hidden and read-only: only the host's MIDI mapping writes them, never automation or a user.
    info.flags = ParameterInfo::kIsHidden | ParameterInfo::kIsReadOnly;
    return kResultOk;
  }
  return kInvalidArgument;
}

TResult Vst3Plugin::getParamStringByValue(ParamID id, ParamValue normalized, String128 string) {
  if (string == nullptr) return kInvalidArgument;
  run_main_thread_tasks();
  if (is_midi_param(id)) {
    utf8_to_utf16(midi_value_text(normalized), string, 128);
    return kResultOk;
  }
  const RegisteredParam* p = find_param(id);
  // Unlike the hidden parameters, whose text shows NaN as 0, a registered one refuses it.
  if (p == nullptr || std::isnan(normalized)) return kResultFalse;
  utf8_to_utf16(param_normalized_to_text(p->handle, static_cast<float>(normalized)), string, 128);
  return kResultOk;
}

TResult Vst3Plugin::getParamValueByString(ParamID id, TChar* string, ParamValue& normalized) {
  if (string == nullptr) return kInvalidArgument;
  run_main_thread_tasks();
  // Reads at most 128 units, so a string without a terminator does not run past the size of a
  // String128.
  const std::string text = utf16_to_utf8(string, 128);
  if (is_midi_param(id)) {
    double v = 0.0;
    // from_chars does not skip leading spaces itself. Text after the number is ignored, so " 0.5
    // x" gives 0.5.
    const char* first = text.data();
    while (first < text.data() + text.size() && *first == ' ') ++first;
    const auto r = std::from_chars(first, text.data() + text.size(), v);
    // from_chars also accepts "nan", so a successful parse still has to be checked before the
    // clamp turns it into 0.
    if (r.ec != std::errc() || std::isnan(v)) return kResultFalse;
    normalized = std::fmin(std::fmax(v, 0.0), 1.0);
    return kResultOk;
  }
  const RegisteredParam* p = find_param(id);
  if (p == nullptr) return kResultFalse;
  const std::optional<float> n = param_text_to_normalized(p->handle, text);
  if (!n) return kResultFalse;
  normalized = *n;
  return kResultOk;
}

// The conversions and the controller mapping are lookups that hosts also make on their audio
// thread (Ardour: automation, and every controller in the MIDI it plays), where main-thread
// tasks must not run.
ParamValue Vst3Plugin::normalizedParamToPlain(ParamID id, ParamValue normalized) {
  run_main_thread_tasks_on_main_thread();
  const RegisteredParam* p = find_param(id);
  // Ids outside the registry, the hidden MIDI ones included, have no separate plain range: the
  // value passes through unchanged here and in plainParamToNormalized.
  if (p == nullptr) return normalized;
  return param_preview_plain(p->handle, static_cast<float>(normalized));
}

ParamValue Vst3Plugin::plainParamToNormalized(ParamID id, ParamValue plain) {
  run_main_thread_tasks_on_main_thread();
  const RegisteredParam* p = find_param(id);
  if (p == nullptr) return plain;
  return param_preview_normalized(p->handle, static_cast<float>(plain));
}

ParamValue Vst3Plugin::getParamNormalized(ParamID id) {
  run_main_thread_tasks();
  if (is_midi_param(id)) return midi_values_[midi_param_index(id)].load(std::memory_order_relaxed);
  const RegisteredParam* p = find_param(id);
  // An unknown id reads as 0, because this call has no way to report an error.
  return p != nullptr ? param_unmodulated_normalized(p->handle) : 0.0;
}

TResult Vst3Plugin::setParamNormalized(ParamID id, ParamValue value) {
  run_main_thread_tasks();
  if (std::isnan(value)) return kInvalidArgument;
  if (is_midi_param(id)) {
    // Only the remembered value changes; no event reaches the instance. Events arise from the
    // parameter queues in process.
    midi_values_[midi_param_index(id)].store(static_cast<float>(std::fmin(std::fmax(value, 0.0), 1.0)),
                                              std::memory_order_relaxed);
    return kResultOk;
  }
  const RegisteredParam* p = find_param(id);
  if (p == nullptr) return kInvalidArgument;
  instance_->set_param_normalized(p->index, value);
  // A read-only parameter keeps its value.
  return param_ignores_host_writes(p->handle) ? kResultFalse : kResultOk;
}

TResult Vst3Plugin::setComponentHandler(IComponentHandler* handler) {
  // With the same handler there is nothing to exchange, and the reference already held stays as it
  // is.
  if (handler == handler_) return kResultOk;
  if (handler != nullptr) handler->addRef();
  if (handler_ != nullptr) handler_->release();
  handler_ = handler;
  // Runs after the exchange, so that callbacks raised by waiting tasks reach the new handler.
  run_main_thread_tasks();
  return kResultOk;
}

IPlugView* Vst3Plugin::createView(FIDString name) {
  run_main_thread_tasks();
  if (name == nullptr || std::strcmp(name, "editor") != 0 || instance_ == nullptr) return nullptr;
  const std::shared_ptr<Editor>& editor = instance_->editor();
  // One window per editor: a second view waits for the first to go.
  if (editor == nullptr || view_ != nullptr) return nullptr;
  // The host receives the view and controls its lifetime; view_ is a plain pointer that holds no
  // reference. It is cleared by view_released or by terminate. run_loop_ may be null here.
  view_ = new Vst3View(*this, editor, instance_->gui_context(), run_loop_);
  return view_;
}

void Vst3Plugin::view_released(Vst3View* view) {
  // The comparison matters when the caller is no longer the current view, for instance after
  // terminate has cleared view_ and another view was created: the newer pointer must stay.
  if (view_ == view) view_ = nullptr;
}

void Vst3Plugin::on_view_timer() {
  // With a run loop attached, timer_ is registered there, so the view's timer drives the tasks
  // only when there is none.
  if (run_loop_ == nullptr) run_main_thread_tasks();
}

// ---------------------------------------------------------------------------------------------
// IMidiMapping

TResult Vst3Plugin::getMidiControllerAssignment(int32_t bus, int16_t channel, CtrlNumber controller,
                                                ParamID& id) {
  run_main_thread_tasks_on_main_thread();
  const std::optional<ParamID> mapped = midi_param_for_controller(bus, channel, controller);
  // For an unmapped controller, bus or channel, id is left as the caller had it.
  if (!mapped) return kResultFalse;
  id = *mapped;
  return kResultTrue;
}

// ---------------------------------------------------------------------------------------------
// IUnitInfo

int32_t Vst3Plugin::getUnitCount() {
  run_main_thread_tasks();
  return static_cast<int32_t>(units_.size());
}

TResult Vst3Plugin::getUnitInfo(int32_t index, UnitInfo& info) {
  run_main_thread_tasks();
  if (index < 0 || static_cast<size_t>(index) >= units_.size()) return kInvalidArgument;
  const UnitEntry& u = units_.at(static_cast<size_t>(index));
  info.id = u.id;
  info.parentUnitId = u.parent;
  utf8_to_utf16(u.name, info.name, 128);
  // Units here only group parameters; none of them owns a program list.
  info.programListId = kNoProgramListId;
  return kResultOk;
}

// There are no program lists, so the queries below refuse whatever list id they are given.
int32_t Vst3Plugin::getProgramListCount() { return 0; }

TResult Vst3Plugin::getProgramListInfo(int32_t, ProgramListInfo&) { return kInvalidArgument; }

TResult Vst3Plugin::getProgramName(ProgramListID, int32_t, String128) { return kInvalidArgument; }

TResult Vst3Plugin::getProgramInfo(ProgramListID, int32_t, const char*, String128) { return kInvalidArgument; }

TResult Vst3Plugin::hasProgramPitchNames(ProgramListID, int32_t) { return kResultFalse; }

TResult Vst3Plugin::getProgramPitchName(ProgramListID, int32_t, int16_t, String128) { return kResultFalse; }

UnitID Vst3Plugin::getSelectedUnit() { return selected_unit_; }

TResult Vst3Plugin::selectUnit(UnitID unit) {
  // Unit ids are taken to be consecutive from 0, so the size of units_ serves as the upper bound.
  if (unit < 0 || static_cast<size_t>(unit) >= units_.size()) return kInvalidArgument;
  selected_unit_ = unit;
  return kResultOk;
}

TResult Vst3Plugin::getUnitByBus(MediaType, BusDirection, int32_t, int32_t, UnitID&) { return kResultFalse; }

TResult Vst3Plugin::setUnitProgramData(int32_t, int32_t, IBStream*) { return kResultFalse; }

}  // namespace host::vst3
