/*
 * Plays the DAW's side of the VST3 interface, so that tests can drive a plug-in and inspect what
 * it did. Module looks up the entry points of the shared object; Plugin takes a factory, creates
 * an instance and walks it through its life cycle. A test fills an EventList and a ParamChanges
 * between blocks and passes them to Plugin::process, which leaves the audio in left and right.
 * Apart from ParamQueue, the interface classes count references in a RefCounter that never deletes
 * anything, so a leak shows as a count that is not back at 0.
 */
#pragma once
// A small VST3 host for the tests: the host-side objects a DAW hands a plug-in (application
// context with a run loop, component handler, streams, event list, parameter changes) and a
// driver for one plug-in instance. Everything goes through the binary interface only.
//
// Host objects live on the stack or in a fixture; their reference counts are only counted, so a
// test can check that the plug-in gives back every reference it took.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/src/vst3/abi.hpp"
#include "tests/plugin_host/plugin_loader.hpp"
#include "tests/plugin_host/rt_counters.hpp"

namespace vst3_test {

using namespace host::vst3;

// Counts references instead of owning; queryInterface answers the listed interface ids.
class RefCounter {
 public:
  uint32_t add() { return ++refs_; }
  // One release too many makes refs() negative, so a comparison with 0 catches it as well as a
  // leak.
  uint32_t sub() { return --refs_; }
  int32_t refs() const { return refs_.load(); }

 private:
  std::atomic<int32_t> refs_{0};
};

// Stops at the NUL, or after max units when there is none. The default is the length of a
// String128, so a full, unterminated field is not read past its end.
inline std::u16string u16(const char16_t* s, size_t max = 128) {
  std::u16string out;
  for (size_t i = 0; i < max && s[i] != 0; ++i) out.push_back(s[i]);
  return out;
}

// As u16, but each unit of 128 or above becomes '?', so a surrogate pair yields two of them.
inline std::string ascii(const char16_t* s, size_t max = 128) {
  std::string out;
  for (size_t i = 0; i < max && s[i] != 0; ++i) out.push_back(s[i] < 128 ? static_cast<char>(s[i]) : '?');
  return out;
}

// UTF-16 (up to NUL) to UTF-8, for comparing texts with the CLAP side.
inline std::string utf8(const char16_t* s, size_t max = 128) {
  std::string out;
  for (size_t i = 0; i < max && s[i] != 0; ++i) {
    char32_t cp = s[i];
    // A high surrogate followed by a low one is one code point: D83D DE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600. The increment inside the sum skips the second unit, and i + 1 < max
    // keeps the lookahead within the array. A lone surrogate takes the three-byte branch below.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < max && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      // The first byte tells the length and each later one carries six bits: for U+00D7, 0xD7 >> 6
      // is 3 and 0xD7 & 0x3F is 0x17, which gives C3 97.
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// Widens each byte to one UTF-16 unit without decoding UTF-8, so the text should be ASCII. The
// step through unsigned char keeps 0xE9 at 0x00E9 where char is signed, instead of 0xFFE9. Longer
// text is cut at 127 units to leave room for the NUL.
inline void to_string128(std::string_view text, String128 out) {
  size_t n = 0;
  for (; n < text.size() && n < 127; ++n) out[n] = static_cast<char16_t>(static_cast<unsigned char>(text[n]));
  out[n] = 0;
}

// ---------------------------------------------------------------------------------------------

// A run loop that keeps timers and file descriptor handlers, as a Linux host's does.
class RunLoop final : public IRunLoop {
 public:
  TResult queryInterface(const char* iid, void** obj) override {
    *obj = nullptr;
    if (kFUnknownIid.matches(iid) || kIRunLoopIid.matches(iid)) {
      addRef();
      *obj = static_cast<IRunLoop*>(this);
      return kResultOk;
    }
    return kNoInterface;
  }
  uint32_t addRef() override { return counter.add(); }
  uint32_t release() override { return counter.sub(); }
  // The loop holds one reference per entry, and registering a handler twice makes two entries.
  TResult registerEventHandler(IEventHandler* handler, FileDescriptor fd) override {
    if (handler == nullptr) return kInvalidArgument;
    handler->addRef();
    handlers.push_back({handler, fd});
    return kResultOk;
  }
  TResult unregisterEventHandler(IEventHandler* handler) override {
    // Removes the first match only, so a handler registered twice needs two calls. The reference
    // goes back before the erase, while the iterator is still valid.
    for (auto it = handlers.begin(); it != handlers.end(); ++it) {
      if (it->handler == handler) {
        it->handler->release();
        handlers.erase(it);
        return kResultOk;
      }
    }
    return kInvalidArgument;
  }
  // The interval is only recorded: tick and run fire the timer once per pass whatever its value.
  TResult registerTimer(ITimerHandler* handler, TimerInterval ms) override {
    if (handler == nullptr) return kInvalidArgument;
    handler->addRef();
    timers.push_back({handler, ms});
    return kResultOk;
  }
  TResult unregisterTimer(ITimerHandler* handler) override {
    for (auto it = timers.begin(); it != timers.end(); ++it) {
      if (it->handler == handler) {
        it->handler->release();
        timers.erase(it);
        return kResultOk;
      }
    }
    return kInvalidArgument;
  }
  // One pass of the host's event loop: every registered timer fires once.
  void tick() {
    // A callback may register or unregister timers, which would invalidate iterators into the live
    // vector, so the loop walks a copy.
    const auto copy = timers;
    for (const Timer& t : copy) t.handler->onTimer();
  }
  // Passes of the loop with the X connection: fd handlers first, then timers.
  void run(int passes = 1) {
    for (int i = 0; i < passes; ++i) {
      // Handlers are called whether or not their descriptor has data, so they must cope with
      // nothing to read. The timers are copied after this loop, so a timer registered by a
      // descriptor handler fires in the same pass.
      for (const Handler& h : std::vector<Handler>(handlers)) h.handler->onFDIsSet(h.fd);
      for (const Timer& t : std::vector<Timer>(timers)) t.handler->onTimer();
    }
  }

  struct Handler {
    IEventHandler* handler;
    FileDescriptor fd;
  };
  struct Timer {
    ITimerHandler* handler;
    TimerInterval ms;
  };
  std::vector<Handler> handlers;
  std::vector<Timer> timers;
  RefCounter counter;
};

// The context handed to initialize: IHostApplication, and IRunLoop when run_loop is set.
class HostApp final : public IHostApplication {
 public:
  explicit HostApp(RunLoop* loop = nullptr) : run_loop(loop) {}
  TResult queryInterface(const char* iid, void** obj) override {
    *obj = nullptr;
    if (kFUnknownIid.matches(iid) || kIHostApplicationIid.matches(iid)) {
      addRef();
      *obj = static_cast<IHostApplication*>(this);
      return kResultOk;
    }
    // The reference lands on the loop's counter, not on this object's, and is released there too.
    // A test that looks for leaks therefore has to check both counters.
    if (run_loop != nullptr && kIRunLoopIid.matches(iid)) return run_loop->queryInterface(iid, obj);
    return kNoInterface;
  }
  uint32_t addRef() override { return counter.add(); }
  uint32_t release() override { return counter.sub(); }
  TResult getName(String128 name) override {
    to_string128("Tolvar test host", name);
    return kResultOk;
  }
  // Refuses every request, so the plug-in cannot obtain host-made objects from this context.
  TResult createInstance(char*, char*, void** obj) override {
    *obj = nullptr;
    return kResultFalse;
  }

  // Not owned; when null, a query for IRunLoop ends in kNoInterface.
  RunLoop* run_loop;
  RefCounter counter;
};

// Logs the edit and restart calls instead of acting on them. One log for all four kinds keeps
// their order, so a test can check that a begin comes before its perform and end.
class ComponentHandler final : public IComponentHandler {
 public:
  struct Call {
    char what;  // 'b' begin, 'p' perform, 'e' end, 'r' restart
    uint32_t id_or_flags;
    double value;
  };
  TResult queryInterface(const char* iid, void** obj) override {
    *obj = nullptr;
    if (kFUnknownIid.matches(iid) || kIComponentHandlerIid.matches(iid)) {
      addRef();
      *obj = static_cast<IComponentHandler*>(this);
      return kResultOk;
    }
    return kNoInterface;
  }
  uint32_t addRef() override { return counter.add(); }
  uint32_t release() override { return counter.sub(); }
  TResult beginEdit(ParamID id) override { return record('b', id, 0.0); }
  TResult performEdit(ParamID id, ParamValue v) override { return record('p', id, v); }
  TResult endEdit(ParamID id) override { return record('e', id, 0.0); }
  TResult restartComponent(int32_t flags) override { return record('r', static_cast<uint32_t>(flags), 0.0); }

  // Counts the restart calls that contain the flag; a call combining several flags counts for
  // each. The check for 'r' is needed because the other kinds store a parameter id in the same
  // field, whose bits could match by chance.
  int restarts(int32_t flag) const {
    int n = 0;
    for (const Call& c : calls) n += c.what == 'r' && (c.id_or_flags & static_cast<uint32_t>(flag)) != 0;
    return n;
  }

  std::vector<Call> calls;
  RefCounter counter;

 private:
  TResult record(char what, uint32_t id, double v) {
    calls.push_back({what, id, v});
    return kResultOk;
  }
};

// A memory stream. max_chunk limits what one read or write moves (1 = byte by byte); a
// fail_writes_after of n refuses writes once n bytes are in.
class MemoryStream final : public IBStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::string bytes) : data(std::move(bytes)) {}
  TResult queryInterface(const char* iid, void** obj) override {
    *obj = nullptr;
    if (kFUnknownIid.matches(iid) || kIBStreamIid.matches(iid)) {
      addRef();
      *obj = static_cast<IBStream*>(this);
      return kResultOk;
    }
    return kNoInterface;
  }
  uint32_t addRef() override { return counter.add(); }
  uint32_t release() override { return counter.sub(); }
  // At the end of the data this still returns kResultOk with a count of 0, so a reader has to look
  // at the count and not only at the result.
  TResult read(void* buffer, int32_t n, int32_t* got) override {
    if (n < 0) return kInvalidArgument;
    // The inner min stops the subtraction from wrapping around when a seek has put pos behind the
    // end. With 10 bytes and n = 5, pos 8 gives 2 bytes and pos 12 gives none.
    size_t count = std::min<size_t>(static_cast<size_t>(n), data.size() - std::min(pos, data.size()));
    count = std::min(count, max_chunk);
    std::memcpy(buffer, data.data() + pos, count);
    pos += count;
    if (got != nullptr) *got = static_cast<int32_t>(count);
    return kResultOk;
  }
  // A shortened write is still kResultOk, so the writer must look at the count and go on with the
  // rest.
  TResult write(void* buffer, int32_t n, int32_t* written) override {
    if (n < 0) return kInvalidArgument;
    size_t count = std::min(static_cast<size_t>(n), max_chunk);
    // The limit is a position in the stream, and a write that crosses it is cut to what fits. With
    // a limit of 10, pos 8 and n = 4, two bytes go in; the next write is left with 0 and is
    // refused.
    if (pos + count > fail_writes_after) count = fail_writes_after > pos ? fail_writes_after - pos : 0;
    if (count == 0 && n > 0) {
      if (written != nullptr) *written = 0;
      return kResultFalse;
    }
    // After a seek past the end the gap fills with zero bytes; a write inside the data keeps the
    // bytes behind it.
    if (data.size() < pos + count) data.resize(pos + count);
    std::memcpy(data.data() + pos, buffer, count);
    pos += count;
    if (written != nullptr) *written = static_cast<int32_t>(count);
    return kResultOk;
  }
  TResult seek(int64_t p, int32_t mode, int64_t* result) override {
    // Any mode other than set and current counts from the end: with 10 bytes, p = -4 gives
    // position 6. A target below 0 is refused before pos changes, while one past the end is
    // accepted.
    int64_t base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? static_cast<int64_t>(pos) : static_cast<int64_t>(data.size());
    const int64_t target = base + p;
    if (target < 0) return kInvalidArgument;
    pos = static_cast<size_t>(target);
    if (result != nullptr) *result = target;
    return kResultOk;
  }
  TResult tell(int64_t* p) override {
    if (p != nullptr) *p = static_cast<int64_t>(pos);
    return kResultOk;
  }

  std::string data;
  size_t pos = 0;
  size_t max_chunk = SIZE_MAX;
  size_t fail_writes_after = SIZE_MAX;
  RefCounter counter;
};

// Fixed capacity, so filling it between blocks and reading it inside process allocates nothing.
class EventList final : public IEventList {
 public:
  static constexpr int32_t kCapacity = 1024;
  TResult queryInterface(const char* iid, void** obj) override {
    *obj = nullptr;
    if (kFUnknownIid.matches(iid) || kIEventListIid.matches(iid)) {
      addRef();
      *obj = static_cast<IEventList*>(this);
      return kResultOk;
    }
    return kNoInterface;
  }
  uint32_t addRef() override { return counter.add(); }
  uint32_t release() override { return counter.sub(); }
  int32_t getEventCount() override { return count; }
  TResult getEvent(int32_t index, Event& e) override {
    if (index < 0 || index >= count) return kInvalidArgument;
    e = events[static_cast<size_t>(index)];
    return kResultOk;
  }
  // Keeps the order in which events are added and does not sort by sampleOffset, so a test has to
  // add them in time order if the plug-in is to see them that way.
  TResult addEvent(Event& e) override {
    if (count >= kCapacity) return kResultFalse;
    events[static_cast<size_t>(count++)] = e;
    return kResultOk;
  }

  // A noteId of -1 means that the host gives the note no id, which leaves channel and pitch to
  // identify it. The result of addEvent is not passed on, so a test must keep to kCapacity events
  // between two clears.
  void note_on(int32_t offset, int16_t pitch, float velocity, int16_t channel = 0) {
    Event e{};
    e.sampleOffset = offset;
    e.type = Event::kNoteOnEvent;
    e.noteOn.channel = channel;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = velocity;
    e.noteOn.noteId = -1;
    addEvent(e);
  }
  // The channel stays 0 from the zeroed event, so this addresses notes on channel 0 only.
  void note_off(int32_t offset, int16_t pitch, float velocity = 0.0f) {
    Event e{};
    e.sampleOffset = offset;
    e.type = Event::kNoteOffEvent;
    e.noteOff.pitch = pitch;
    e.noteOff.velocity = velocity;
    e.noteOff.noteId = -1;
    addEvent(e);
  }
  // The old events stay in the array but cannot be reached, since getEvent checks the index
  // against count.
  void clear() { count = 0; }

  std::array<Event, kCapacity> events{};
  int32_t count = 0;
  RefCounter counter;
};

// The points of one parameter, held in two parallel arrays that share an index.
class ParamQueue final : public IParamValueQueue {
 public:
  static constexpr int32_t kCapacity = 64;
  TResult queryInterface(const char* iid, void** obj) override {
    *obj = nullptr;
    if (kFUnknownIid.matches(iid) || kIParamValueQueueIid.matches(iid)) {
      addRef();
      *obj = static_cast<IParamValueQueue*>(this);
      return kResultOk;
    }
    return kNoInterface;
  }
  // Not counted, because the queues are elements of a ParamChanges and live exactly as long as it
  // does.
  uint32_t addRef() override { return 1; }
  uint32_t release() override { return 1; }
  ParamID getParameterId() override { return id; }
  int32_t getPointCount() override { return count; }
  TResult getPoint(int32_t index, int32_t& offset, ParamValue& value) override {
    if (index < 0 || index >= count) return kInvalidArgument;
    offset = offsets[static_cast<size_t>(index)];
    value = values[static_cast<size_t>(index)];
    return kResultOk;
  }
  TResult addPoint(int32_t offset, ParamValue value, int32_t& index) override {
    if (count >= kCapacity) return kResultFalse;
    offsets[static_cast<size_t>(count)] = offset;
    values[static_cast<size_t>(count)] = value;
    index = count++;
    return kResultOk;
  }

  ParamID id = 0;
  int32_t count = 0;
  std::array<int32_t, kCapacity> offsets{};
  std::array<double, kCapacity> values{};
};

// Keeps one queue per parameter id in a fixed array, so the queue pointers it hands out stay valid
// while the object lives.
class ParamChanges final : public IParameterChanges {
 public:
  static constexpr int32_t kCapacity = 64;
  TResult queryInterface(const char* iid, void** obj) override {
    *obj = nullptr;
    if (kFUnknownIid.matches(iid) || kIParameterChangesIid.matches(iid)) {
      addRef();
      *obj = static_cast<IParameterChanges*>(this);
      return kResultOk;
    }
    return kNoInterface;
  }
  uint32_t addRef() override { return counter.add(); }
  uint32_t release() override { return counter.sub(); }
  int32_t getParameterCount() override { return count; }
  IParamValueQueue* getParameterData(int32_t index) override {
    if (index < 0 || index >= count) return nullptr;
    return &queues[static_cast<size_t>(index)];
  }
  // Returns the queue that already has this id, or opens the next one. Adding offsets 0 and 32 for
  // the same id therefore gives one queue with two points.
  IParamValueQueue* addParameterData(const ParamID& id, int32_t& index) override {
    for (int32_t i = 0; i < count; ++i) {
      if (queues[static_cast<size_t>(i)].id == id) {
        index = i;
        return &queues[static_cast<size_t>(i)];
      }
    }
    if (count >= kCapacity) return nullptr;
    ParamQueue& q = queues[static_cast<size_t>(count)];
    q.id = id;
    // clear() resets only the number of queues, so a reused slot would otherwise still show its
    // old points.
    q.count = 0;
    index = count++;
    return &q;
  }

  // Stores nothing once 64 parameters are in use or the parameter already has 64 points.
  void add(ParamID id, int32_t offset, double value) {
    int32_t index = 0;
    int32_t point = 0;
    if (IParamValueQueue* q = addParameterData(id, index)) q->addPoint(offset, value, point);
  }
  void clear() { count = 0; }

  std::array<ParamQueue, kCapacity> queues{};
  int32_t count = 0;
  RefCounter counter;
};

// ---------------------------------------------------------------------------------------------

using GetFactoryProc = IPluginFactory* (*)();
using BoolProc = bool (*)();
using ModuleEntryProc = bool (*)(void*);

// The shared object inside a .vst3 bundle and its entry points.
class Module {
 public:
  // Only looks the symbols up and calls none of them, so running the module's entry function is
  // left to the caller. ModuleEntry and ModuleExit belong to Linux, InitDll and ExitDll to
  // Windows.
  explicit Module(const std::string& so_path = plugin_host::vst3_binary_path()) : library(so_path) {
    get_factory = library.get<IPluginFactory*()>("GetPluginFactory");
    module_entry = library.get<bool(void*)>("ModuleEntry");
    module_exit = library.get<bool()>("ModuleExit");
    init_dll = library.get<bool()>("InitDll");
    exit_dll = library.get<bool()>("ExitDll");
  }

  // Asks only for the factory function, because the other symbols depend on the platform.
  bool ok() const { return library.loaded() && get_factory != nullptr; }
  const std::string& error() const { return library.error(); }

  plugin_host::Library library;
  IPluginFactory* (*get_factory)() = nullptr;
  bool (*module_entry)(void*) = nullptr;
  bool (*module_exit)() = nullptr;
  bool (*init_dll)() = nullptr;
  bool (*exit_dll)() = nullptr;
};

template <class I>
I* query(FUnknown* obj, const Iid& iid) {
  void* out = nullptr;
  if (obj == nullptr || obj->queryInterface(iid.bytes, &out) != kResultOk) return nullptr;
  return static_cast<I*>(out);
}

// One plug-in instance driven as a DAW would: create, initialize, set up, activate, process,
// deactivate, terminate, release. Buffers are allocated up front, so process() allocates nothing.
class Plugin {
 public:
  // The factory's reference and one from each query are held until the destructor. init_result is
  // stored but not acted on, and ok() does not look at it, so a test that relies on initialisation
  // must check it.
  Plugin(IPluginFactory* factory, const char* cid, FUnknown* context) {
    void* obj = nullptr;
    create_result = factory->createInstance(cid, kIComponentIid.bytes, &obj);
    component = static_cast<IComponent*>(obj);
    if (component == nullptr) return;
    init_result = component->initialize(context);
    processor = query<IAudioProcessor>(component, kIAudioProcessorIid);
    controller = query<IEditController>(component, kIEditControllerIid);
  }
  ~Plugin() {
    if (component == nullptr) return;
    if (processing) processor->setProcessing(0);
    if (active) component->setActive(0);
    if (controller != nullptr) {
      // Lets the plug-in give back its reference to the handler while the controller can still be
      // called.
      controller->setComponentHandler(nullptr);
      controller->release();
    }
    if (processor != nullptr) processor->release();
    component->terminate();
    component->release();
  }
  // A copy would release the same references a second time.
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  bool ok() const { return component != nullptr && processor != nullptr && controller != nullptr; }

  // setupProcessing, activate and start processing.
  bool start(double sample_rate, int32_t max_block) {
    // Setup and bus arrangement come before activation, since VST3 allows them only while the
    // component is inactive. The arrangement asks for no input and one stereo output.
    ProcessSetup setup{kRealtime, kSample32, max_block, sample_rate};
    if (processor->setupProcessing(setup) != kResultOk) return false;
    SpeakerArrangement stereo = kStereo;
    if (processor->setBusArrangements(nullptr, 0, &stereo, 1) != kResultTrue) return false;
    if (component->setActive(1) != kResultOk) return false;
    // Each flag is set right after its call succeeds, so stop() and the destructor undo only what
    // was done: if setProcessing fails, just setActive(0) follows.
    active = true;
    if (processor->setProcessing(1) != kResultOk) return false;
    processing = true;
    // max_block samples per channel, which is also the upper limit for n in process().
    left.assign(static_cast<size_t>(max_block), 0.0f);
    right.assign(static_cast<size_t>(max_block), 0.0f);
    return true;
  }
  // Clears the flags as it goes, so neither a second call nor the destructor repeats the steps.
  void stop() {
    if (processing) processor->setProcessing(0);
    processing = false;
    if (active) component->setActive(0);
    active = false;
  }

  // One block of n samples into left/right (channels = 0, 1 or 2).
  TResult process(int32_t n, uint32_t channels = 2, IEventList* events = nullptr,
                  IParameterChanges* changes = nullptr, ProcessContext* context = nullptr) {
    std::fill(left.begin(), left.end(), 7.0f);  // anything the plug-in leaves shows up
    std::fill(right.begin(), right.end(), 7.0f);
    channel_ptrs[0] = left.data();
    channel_ptrs[1] = right.data();
    AudioBusBuffers out{};
    // channel_ptrs has two entries, so channels must not exceed 2. A buffer beyond the given
    // number should still hold 7.0 after the call.
    out.numChannels = static_cast<int32_t>(channels);
    out.channelBuffers32 = channel_ptrs.data();
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = n;
    data.numOutputs = 1;
    data.outputs = &out;
    data.inputEvents = events;
    data.inputParameterChanges = changes;
    data.processContext = context;
    // Declared after the fills and the setup, so the scope spans the plug-in's call but not the
    // host's own preparation.
    rt::ProcessScope scope;
    const TResult r = processor->process(data);
    // The bus structure is local, so its flags are copied out before it goes.
    silence_flags = out.silenceFlags;
    return r;
  }

  // Both results start as a failure, so a step that was never reached does not read as a success.
  TResult create_result = kResultFalse;
  TResult init_result = kResultFalse;
  IComponent* component = nullptr;
  IAudioProcessor* processor = nullptr;
  IEditController* controller = nullptr;
  bool active = false;
  bool processing = false;
  std::vector<float> left;
  std::vector<float> right;
  std::array<float*, 2> channel_ptrs{};
  uint64_t silence_flags = 0;  // the output bus's flags after the last process
};

}  // namespace vst3_test
