/*
 * Gives the wrapper and a CLAP host one binary view of the tables and records they exchange; there
 * is no logic here, only layouts, numbers and identifiers. The host starts at PluginEntry, asks it
 * for the factory, and the factory creates a Plugin bound to a Host. From then on each side calls
 * the other through function pointers, passing the table itself as first argument, and finds
 * optional tables through get_extension by string identifier. Each audio block travels in a
 * Process, with events read from InputEvents and written to OutputEvents. Member order, widths and
 * enum values are the contract, so none can be rearranged.
 */
#pragma once
// Our declarations of the subset of the CLAP 1.2 C ABI that the wrapper uses, written from the
// published interface definitions. Layouts are pinned with static_asserts below (x86-64).

#include <cstddef>
#include <cstdint>

namespace host::clap {

extern "C" {

using ClapId = uint32_t;
// All bits set, so it can't serve as a real identifier; it marks "none", for example in
// in_place_pair.
constexpr ClapId kInvalidId = UINT32_MAX;

// Both sizes count the terminating zero, so a name holds at most 255 bytes of text. They also fix
// later offsets: in ParamInfo, module starts at 16 + 256 = 272 and min_value at 272 + 1024 = 1296.
constexpr uint32_t kNameSize = 256;
constexpr uint32_t kPathSize = 1024;

struct Version {
  uint32_t major;
  uint32_t minor;
  uint32_t revision;
};

// Declared early because the factory refers to both before their definitions. Inside this
// namespace Plugin means the C table, not the abstract class host::Plugin.
struct Host;
struct Plugin;

// The strings and the feature list are borrowed pointers, so what they point to must stay alive as
// long as the host may read the descriptor. features ends with a null pointer, as it carries no
// count.
struct PluginDescriptor {
  Version clap_version;
  const char* id;
  const char* name;
  const char* vendor;
  const char* url;
  const char* manual_url;
  const char* support_url;
  const char* version;
  const char* description;
  const char* const* features;
};

struct PluginEntry {
  Version clap_version;
  bool (*init)(const char* plugin_path);
  void (*deinit)();
  // The result is untyped: the caller casts it according to the identifier it passed, so an
  // unknown identifier has to give null rather than some other table.
  const void* (*get_factory)(const char* factory_id);
};

struct PluginFactory {
  uint32_t (*get_plugin_count)(const PluginFactory* factory);
  // index runs from 0 to get_plugin_count() - 1.
  const PluginDescriptor* (*get_plugin_descriptor)(const PluginFactory* factory, uint32_t index);
  const Plugin* (*create_plugin)(const PluginFactory* factory, const Host* host,
                                 const char* plugin_id);
};

// ---- events ----

struct EventHeader {
  // Size of the whole event in bytes, header included, which lets a reader step over or copy a
  // type it doesn't know.
  uint32_t size;
  // Sample offset within the current block.
  uint32_t time;
  // type has a meaning only within its space, so test space_id against kCoreEventSpace before
  // type, and only then cast the header to the full event struct. The cast works because the
  // header is the first member of each event.
  uint16_t space_id;
  uint16_t type;
  uint32_t flags;
};

constexpr uint16_t kCoreEventSpace = 0;
constexpr uint32_t kEventIsLive = 1u << 0;
constexpr uint32_t kEventDontRecord = 1u << 1;

// Fixed wire numbers. The four kinds from note on to note end share the EventNote layout.
enum : uint16_t {
  kEventNoteOn = 0,
  kEventNoteOff = 1,
  kEventNoteChoke = 2,
  kEventNoteEnd = 3,
  kEventNoteExpression = 4,
  kEventParamValue = 5,
  kEventParamMod = 6,
  kEventParamGestureBegin = 7,
  kEventParamGestureEnd = 8,
  kEventTransport = 9,
  kEventMidi = 10,
  kEventMidiSysex = 11,
};

// The address fields are signed because -1 is a wildcard: a note off with key -1 matches every
// key. Check for it before narrowing a key to an unsigned type.
struct EventNote {
  EventHeader header;
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double velocity;
};

struct EventParamValue {
  EventHeader header;
  ClapId param_id;
  // The pointer the plug-in gave in ParamInfo, handed back to save a lookup. It may be null, and
  // then param_id has to be used.
  void* cookie;
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double value;
};

// Same layout as EventParamValue, but amount is an offset applied on top of the parameter's value,
// not a new value to store.
struct EventParamMod {
  EventHeader header;
  ClapId param_id;
  void* cookie;
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double amount;
};

// Begin and end events bracket the value changes of one user gesture, so a host can treat them as
// a single edit.
struct EventParamGesture {
  EventHeader header;
  ClapId param_id;
};

// Test this bit before reading tempo; without it the field carries no usable value.
constexpr uint32_t kTransportHasTempo = 1u << 0;

// Beat and second positions are fixed-point integers scaled by 2^31, so one beat is 2147483648.
// They are not sample counts.
struct EventTransport {
  EventHeader header;
  uint32_t flags;
  int64_t song_pos_beats;
  int64_t song_pos_seconds;
  double tempo;
  double tempo_inc;
  int64_t loop_start_beats;
  int64_t loop_end_beats;
  int64_t loop_start_seconds;
  int64_t loop_end_seconds;
  int64_t bar_start;
  int32_t bar_number;
  uint16_t tsig_num;
  uint16_t tsig_denom;
};

struct EventMidi {
  EventHeader header;
  uint16_t port_index;
  // Raw status and data bytes. They end at offset 21 and the struct is padded to 24, which is the
  // value header.size takes for this event.
  uint8_t data[3];
};

// ctx belongs to whoever implements the list; callers pass the list back and leave ctx alone.
// Events returned by get stay owned by the list.
struct InputEvents {
  void* ctx;
  uint32_t (*size)(const InputEvents* list);
  const EventHeader* (*get)(const InputEvents* list, uint32_t index);
};

struct OutputEvents {
  void* ctx;
  // False means the event was not accepted, so the caller must not assume the host has seen it.
  bool (*try_push)(const OutputEvents* list, const EventHeader* event);
};

// ---- process ----

struct AudioBuffer {
  // One pointer per channel. A buffer carries either 32-bit or 64-bit samples, so check which
  // pointer is set before using it.
  float** data32;
  double** data64;
  uint32_t channel_count;
  uint32_t latency;
  // One bit per channel, bit 0 for channel 0: a set bit says that all samples of that channel in
  // the block are equal. It is a hint, and the samples must still be written.
  uint64_t constant_mask;
};

// Zero is the error value here, unlike the usual C convention of zero for success.
enum : int32_t {
  kProcessError = 0,
  kProcessContinue = 1,
  kProcessContinueIfNotQuiet = 2,
  kProcessTail = 3,
  kProcessSleep = 4,
};

struct Process {
  int64_t steady_time;
  uint32_t frames_count;
  // May be null when the host has no transport, so test the pointer before its flags.
  const EventTransport* transport;
  const AudioBuffer* audio_inputs;
  AudioBuffer* audio_outputs;
  uint32_t audio_inputs_count;
  uint32_t audio_outputs_count;
  const InputEvents* in_events;
  const OutputEvents* out_events;
};

// ---- plugin and host ----

struct Plugin {
  // The wrapper keeps its own object in plugin_data and recovers it from there in each callback.
  // Calls nest: init, activate, start_processing, process, then stop_processing, deactivate and
  // destroy.
  const PluginDescriptor* desc;
  void* plugin_data;
  bool (*init)(const Plugin* plugin);
  void (*destroy)(const Plugin* plugin);
  bool (*activate)(const Plugin* plugin, double sample_rate, uint32_t min_frames,
                   uint32_t max_frames);
  void (*deactivate)(const Plugin* plugin);
  bool (*start_processing)(const Plugin* plugin);
  void (*stop_processing)(const Plugin* plugin);
  void (*reset)(const Plugin* plugin);
  int32_t (*process)(const Plugin* plugin, const Process* process);
  const void* (*get_extension)(const Plugin* plugin, const char* id);
  void (*on_main_thread)(const Plugin* plugin);
};

struct Host {
  Version clap_version;
  void* host_data;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  const void* (*get_extension)(const Host* host, const char* extension_id);
  void (*request_restart)(const Host* host);
  void (*request_process)(const Host* host);
  // May be called from any thread and leads to a later on_main_thread call, which makes it the way
  // for audio-thread work to reach the main thread.
  void (*request_callback)(const Host* host);
};

// ---- streams ----

struct IStream {
  void* ctx;
  // Returns the bytes read, 0 at the end and a negative value on error. It may deliver fewer than
  // size, so a reader has to loop.
  int64_t (*read)(const IStream* stream, void* buffer, uint64_t size);
};

struct OStream {
  void* ctx;
  // May also take fewer bytes than offered; continue from the count returned, and treat a negative
  // value as failure.
  int64_t (*write)(const OStream* stream, const void* buffer, uint64_t size);
};

// ---- extensions ----

enum : uint32_t {
  // The bit positions have gaps (5, then 10, then 16) and must not be renumbered.
  kParamIsStepped = 1u << 0,
  kParamIsPeriodic = 1u << 1,
  kParamIsHidden = 1u << 2,
  kParamIsReadonly = 1u << 3,
  kParamIsBypass = 1u << 4,
  kParamIsAutomatable = 1u << 5,
  kParamIsModulatable = 1u << 10,
  kParamIsEnum = 1u << 16,
};

struct ParamInfo {
  ClapId id;
  uint32_t flags;
  void* cookie;
  char name[kNameSize];
  char module[kPathSize];
  double min_value;
  double max_value;
  double default_value;
};

struct PluginParams {
  uint32_t (*count)(const Plugin* plugin);
  // Takes a position from 0 to count() - 1, while the calls below take the stable identifier
  // reported in ParamInfo. The two are not interchangeable.
  bool (*get_info)(const Plugin* plugin, uint32_t param_index, ParamInfo* info);
  bool (*get_value)(const Plugin* plugin, ClapId param_id, double* out_value);
  bool (*value_to_text)(const Plugin* plugin, ClapId param_id, double value, char* out_buffer,
                        uint32_t out_buffer_capacity);
  bool (*text_to_value)(const Plugin* plugin, ClapId param_id, const char* text,
                        double* out_value);
  // Carries parameter events when process isn't running, using the same event lists as a block
  // does.
  void (*flush)(const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};

enum : uint32_t {
  kParamRescanValues = 1u << 0,
  kParamRescanText = 1u << 1,
  kParamRescanInfo = 1u << 2,
  kParamRescanAll = 1u << 3,
};

struct HostParams {
  void (*rescan)(const Host* host, uint32_t flags);
  void (*clear)(const Host* host, ClapId param_id, uint32_t flags);
  void (*request_flush)(const Host* host);
};

struct PluginState {
  bool (*save)(const Plugin* plugin, const OStream* stream);
  bool (*load)(const Plugin* plugin, const IStream* stream);
};

struct HostState {
  void (*mark_dirty)(const Host* host);
};

enum : uint32_t {
  kNoteDialectClap = 1u << 0,
  kNoteDialectMidi = 1u << 1,
};

struct NotePortInfo {
  ClapId id;
  // A mask of dialect bits, whereas preferred_dialect holds a single one of them.
  uint32_t supported_dialects;
  uint32_t preferred_dialect;
  char name[kNameSize];
};

struct PluginNotePorts {
  uint32_t (*count)(const Plugin* plugin, bool is_input);
  bool (*get)(const Plugin* plugin, uint32_t index, bool is_input, NotePortInfo* info);
};

constexpr uint32_t kAudioPortIsMain = 1u << 0;

struct AudioPortInfo {
  ClapId id;
  char name[kNameSize];
  uint32_t flags;
  uint32_t channel_count;
  const char* port_type;
  // The port of the opposite direction that may share this port's buffer, or kInvalidId for none.
  ClapId in_place_pair;
};

struct PluginAudioPorts {
  uint32_t (*count)(const Plugin* plugin, bool is_input);
  bool (*get)(const Plugin* plugin, uint32_t index, bool is_input, AudioPortInfo* info);
};

struct PluginLatency {
  uint32_t (*get)(const Plugin* plugin);
};

struct HostLatency {
  void (*changed)(const Host* host);
};

// Samples of output after the input stops; INT32_MAX or more means an endless tail.
struct PluginTail {
  uint32_t (*get)(const Plugin* plugin);
};

struct HostTail {
  void (*changed)(const Host* host);  // audio thread
};

// The last two values name the side that broke the contract, so the numbers are not purely a
// rising scale of severity.
enum : int32_t {
  kLogDebug = 0,
  kLogInfo = 1,
  kLogWarning = 2,
  kLogError = 3,
  kLogFatal = 4,
  kLogHostMisbehaving = 5,
  kLogPluginMisbehaving = 6,
};

struct HostLog {
  void (*log)(const Host* host, int32_t severity, const char* message);
};

struct HostThreadCheck {
  bool (*is_main_thread)(const Host* host);
  bool (*is_audio_thread)(const Host* host);
};

// ---- editor: gui, timers, file descriptors ----

struct Window {
  const char* api;
  // api tells which member is valid: with "x11", read x11. The pointers keep the union at 8 bytes
  // even where unsigned long has 4.
  union {
    void* cocoa;
    unsigned long x11;
    void* win32;
    void* ptr;
  };
};

struct GuiResizeHints {
  bool can_resize_horizontally;
  bool can_resize_vertically;
  bool preserve_aspect_ratio;
  uint32_t aspect_ratio_width;
  uint32_t aspect_ratio_height;
};

struct PluginGui {
  bool (*is_api_supported)(const Plugin* plugin, const char* api, bool is_floating);
  bool (*get_preferred_api)(const Plugin* plugin, const char** api, bool* is_floating);
  bool (*create)(const Plugin* plugin, const char* api, bool is_floating);
  void (*destroy)(const Plugin* plugin);
  bool (*set_scale)(const Plugin* plugin, double scale);
  bool (*get_size)(const Plugin* plugin, uint32_t* width, uint32_t* height);
  bool (*can_resize)(const Plugin* plugin);
  bool (*get_resize_hints)(const Plugin* plugin, GuiResizeHints* hints);
  // Both arguments are in and out: the host proposes a size, and the plug-in rewrites it to the
  // nearest one it can show before set_size.
  bool (*adjust_size)(const Plugin* plugin, uint32_t* width, uint32_t* height);
  bool (*set_size)(const Plugin* plugin, uint32_t width, uint32_t height);
  bool (*set_parent)(const Plugin* plugin, const Window* window);
  bool (*set_transient)(const Plugin* plugin, const Window* window);
  void (*suggest_title)(const Plugin* plugin, const char* title);
  bool (*show)(const Plugin* plugin);
  bool (*hide)(const Plugin* plugin);
};

struct HostGui {
  void (*resize_hints_changed)(const Host* host);
  bool (*request_resize)(const Host* host, uint32_t width, uint32_t height);
  bool (*request_show)(const Host* host);
  bool (*request_hide)(const Host* host);
  // When was_destroyed is true, the host still calls destroy to acknowledge it.
  void (*closed)(const Host* host, bool was_destroyed);
};

struct PluginTimerSupport {
  void (*on_timer)(const Plugin* plugin, ClapId timer_id);
};

struct HostTimerSupport {
  // The host writes the new identifier to timer_id; on_timer receives the same one, and
  // unregister_timer needs it.
  bool (*register_timer)(const Host* host, uint32_t period_ms, ClapId* timer_id);
  bool (*unregister_timer)(const Host* host, ClapId timer_id);
};

enum : uint32_t {
  kPosixFdRead = 1u << 0,
  kPosixFdWrite = 1u << 1,
  kPosixFdError = 1u << 2,
};

struct PluginPosixFdSupport {
  void (*on_fd)(const Plugin* plugin, int fd, uint32_t flags);
};

struct HostPosixFdSupport {
  // Registrations are keyed by the descriptor itself, so unregister it before closing it, or the
  // number could be reused while still registered.
  bool (*register_fd)(const Host* host, int fd, uint32_t flags);
  bool (*modify_fd)(const Host* host, int fd, uint32_t flags);
  bool (*unregister_fd)(const Host* host, int fd);
};

}  // extern "C"

// Identifiers; sizeof includes the terminating zero.
inline constexpr char kPluginFactoryId[] = "clap.plugin-factory";
// Compare these by content, not by address, since the host passes its own copies of the strings.
inline constexpr char kExtParams[] = "clap.params";
inline constexpr char kExtState[] = "clap.state";
inline constexpr char kExtNotePorts[] = "clap.note-ports";
inline constexpr char kExtAudioPorts[] = "clap.audio-ports";
inline constexpr char kExtLatency[] = "clap.latency";
inline constexpr char kExtLog[] = "clap.log";
inline constexpr char kExtTail[] = "clap.tail";
inline constexpr char kExtThreadCheck[] = "clap.thread-check";
inline constexpr char kExtGui[] = "clap.gui";
inline constexpr char kExtTimerSupport[] = "clap.timer-support";
inline constexpr char kExtPosixFdSupport[] = "clap.posix-fd-support";
inline constexpr char kWindowApiX11[] = "x11";
inline constexpr char kPortStereo[] = "stereo";

inline constexpr Version kClapVersion{1, 2, 2};

// Layout checks against the published ABI (x86-64).
static_assert(sizeof(Version) == 12);
static_assert(sizeof(PluginEntry) == 40 && offsetof(PluginEntry, get_factory) == 32);
static_assert(sizeof(PluginDescriptor) == 88 && offsetof(PluginDescriptor, features) == 80);
static_assert(sizeof(PluginFactory) == 24);
static_assert(sizeof(Plugin) == 96 && offsetof(Plugin, on_main_thread) == 88);
static_assert(sizeof(Host) == 88 && offsetof(Host, request_callback) == 80);
static_assert(sizeof(EventHeader) == 16);
// key ends at 26 and the double needs 8-byte alignment, hence velocity at 32.
static_assert(sizeof(EventNote) == 40 && offsetof(EventNote, key) == 24 &&
              offsetof(EventNote, velocity) == 32);
static_assert(sizeof(EventParamValue) == 56 && offsetof(EventParamValue, cookie) == 24 &&
              offsetof(EventParamValue, value) == 48);
static_assert(sizeof(EventParamMod) == 56 && offsetof(EventParamMod, amount) == 48);
static_assert(sizeof(EventParamGesture) == 20);
static_assert(sizeof(EventTransport) == 104 && offsetof(EventTransport, tempo) == 40 &&
              offsetof(EventTransport, tsig_denom) == 102);
static_assert(sizeof(EventMidi) == 24 && offsetof(EventMidi, data) == 18);
static_assert(sizeof(InputEvents) == 24 && sizeof(OutputEvents) == 16);
static_assert(sizeof(AudioBuffer) == 32 && offsetof(AudioBuffer, constant_mask) == 24);
static_assert(sizeof(Process) == 64 && offsetof(Process, audio_outputs) == 32 &&
              offsetof(Process, out_events) == 56);
static_assert(sizeof(IStream) == 16 && sizeof(OStream) == 16);
static_assert(sizeof(ParamInfo) == 1320 && offsetof(ParamInfo, module) == 272 &&
              offsetof(ParamInfo, min_value) == 1296);
static_assert(sizeof(PluginParams) == 48 && sizeof(HostParams) == 24);
static_assert(sizeof(NotePortInfo) == 268);
// name ends at 4 + 256 = 260, two 32-bit fields reach 268, and alignment moves the pointer to 272.
static_assert(sizeof(AudioPortInfo) == 288 && offsetof(AudioPortInfo, port_type) == 272);
static_assert(sizeof(kPluginFactoryId) == 20);
static_assert(sizeof(Window) == 16 && offsetof(Window, x11) == 8);
static_assert(sizeof(GuiResizeHints) == 12 && offsetof(GuiResizeHints, aspect_ratio_width) == 4);
static_assert(sizeof(PluginGui) == 120 && offsetof(PluginGui, set_parent) == 80 &&
              offsetof(PluginGui, hide) == 112);
static_assert(sizeof(HostGui) == 40);
static_assert(sizeof(PluginTimerSupport) == 8 && sizeof(HostTimerSupport) == 16);
static_assert(sizeof(PluginPosixFdSupport) == 8 && sizeof(HostPosixFdSupport) == 24);
static_assert(sizeof(PluginTail) == 8 && sizeof(HostTail) == 8);

}  // namespace host::clap
