// Our own declarations of the VST3 binary interface, for x86-64 Linux (GCC/Itanium C++ ABI).
//
// Only the interfaces and records this host layer touches are declared. The binary contract is the
// vtable slot order, the struct layouts and the interface ids; the static_asserts at the end pin
// every layout. Interface methods and record fields keep the names the format publishes, so that
// they can be compared line by line with the format's documentation.
//
// Map:
//   basic types, result codes, interface ids (Tuid)
//   FUnknown, IPluginBase, IPluginFactory/2/3 and the factory and class records
//   IBStream
//   IComponent, IAudioProcessor, IProcessContextRequirements and the bus / process records
//   IEventList and Event; IParameterChanges and IParamValueQueue
//   IEditController, IComponentHandler, IMidiMapping, IUnitInfo and their records
//   IHostApplication
//   IPlugView, IPlugFrame, IPlugViewContentScaleSupport, IRunLoop, IEventHandler, ITimerHandler
//
// Interfaces have no virtual destructor (that would add vtable slots); their destructors are
// protected so nothing deletes through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace host::vst3 {

// ---------------------------------------------------------------------------------------------
// Basic types

using TResult = int32_t;
using TBool = uint8_t;
using Tuid = char[16];
using FIDString = const char*;
using TChar = char16_t;
using String128 = TChar[128];
using MediaType = int32_t;
using BusDirection = int32_t;
using BusType = int32_t;
using IoMode = int32_t;
using UnitID = int32_t;
using ParamID = uint32_t;
using ParamValue = double;
using ProgramListID = int32_t;
using CtrlNumber = int16_t;
using TQuarterNotes = double;
using TSamples = int64_t;
using Sample32 = float;
using Sample64 = double;
using SampleRate = double;
using SpeakerArrangement = uint64_t;

// Result codes of the non-COM platforms.
inline constexpr TResult kNoInterface = -1;
// Success is zero, so a bare truth test on a result is true for failure. Compare with the named
// codes instead.
inline constexpr TResult kResultOk = 0;
// Same value as kResultOk, so a switch can't have a case for both. Yes-or-no calls answer with
// this or kResultFalse, which makes "yes" the zero value.
inline constexpr TResult kResultTrue = 0;
inline constexpr TResult kResultFalse = 1;
inline constexpr TResult kInvalidArgument = 2;
inline constexpr TResult kNotImplemented = 3;
inline constexpr TResult kInternalError = 4;
inline constexpr TResult kNotInitialized = 5;
inline constexpr TResult kOutOfMemory = 6;

// An interface id: four 32-bit words, each stored big-endian, in order (non-COM byte layout).
struct Iid {
  // Raw bytes, not a string: there is no terminator, and ids such as kFUnknownIid contain zero
  // bytes, so string functions would stop early.
  char bytes[16];

  // The bytes are zeroed first because, before C++20, a constexpr constructor has to initialize
  // each member; the loops then fill them at compile time.
  constexpr Iid(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4) : bytes{} {
    const uint32_t words[4] = {l1, l2, l3, l4};
    for (int w = 0; w < 4; ++w) {
      for (int b = 0; b < 4; ++b) {
        // Shifts of 24, 16, 8 and 0 put the high byte first: 0x7A4D811C is stored as 7A 4D 81 1C.
        // Copying the word directly on x86-64 would store 1C 81 4D 7A and the id would no longer
        // match.
        bytes[w * 4 + b] = static_cast<char>((words[w] >> (24 - 8 * b)) & 0xFFu);
      }
    }
  }
  // A non-null argument must point to 16 readable bytes. Null compares as no match, so a
  // queryInterface implementation can pass its iid straight in.
  bool matches(const char* other) const {
    return other != nullptr && std::memcmp(bytes, other, 16) == 0;
  }
};

// ---------------------------------------------------------------------------------------------
// FUnknown and plug-in base

class FUnknown {
 public:
  // These three methods take vtable slots 0 to 2 of each interface below, so their order can't
  // change. The pointer written to obj must already be adjusted to the requested interface: the
  // caller reads it back from void* without any conversion, which matters for a class that
  // implements several interfaces. A successful query hands the caller a reference to release.
  virtual TResult queryInterface(const char* iid, void** obj) = 0;
  virtual uint32_t addRef() = 0;
  // Returns the count left after the decrement. Once it reaches 0 the object may be gone, so the
  // pointer must not be used again.
  virtual uint32_t release() = 0;

 protected:
  ~FUnknown() = default;
};
// The ids are part of the contract but no static_assert checks their values. A mistyped word
// compiles and shows up only as a failed queryInterface at run time.
inline constexpr Iid kFUnknownIid{0x00000000, 0x00000000, 0xC0000000, 0x00000046};

// Takes slots 3 and 4, so interfaces derived from this one start their own methods at slot 5,
// while those derived directly from FUnknown start at slot 3. initialize comes before other use of
// the object, and terminate before the last release.
class IPluginBase : public FUnknown {
 public:
  virtual TResult initialize(FUnknown* context) = 0;
  virtual TResult terminate() = 0;

 protected:
  ~IPluginBase() = default;
};
inline constexpr Iid kIPluginBaseIid{0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625};

// Three char arrays of 64, 256 and 128 bytes put flags at 448. That is a multiple of 4, so no
// padding appears and the size is 452.
struct PFactoryInfo {
  enum : int32_t { kClassesDiscardable = 1 << 0, kComponentNonDiscardable = 1 << 3, kUnicode = 1 << 4 };
  // These sizes are array bounds in the binary layout, not just limits on text: changing one moves
  // the fields after it.
  enum { kURLSize = 256, kEmailSize = 128, kNameSize = 64 };
  char vendor[kNameSize];
  char url[kURLSize];
  char email[kEmailSize];
  int32_t flags;
};

// Holds 16 + 4 + 32 + 64 = 116 bytes with no padding. The two later class records reuse its
// category and name sizes, so a change here alters their layouts too.
struct PClassInfo {
  enum : int32_t { kManyInstances = 0x7FFFFFFF };
  enum { kCategorySize = 32, kNameSize = 64 };
  Tuid cid;
  int32_t cardinality;
  char category[kCategorySize];
  char name[kNameSize];
};

// Starts with the same fields as PClassInfo, in the same order and sizes, which is why classFlags
// sits at 116, exactly where the shorter record ends.
struct PClassInfo2 {
  enum { kVendorSize = 64, kVersionSize = 64, kSubCategoriesSize = 128 };
  Tuid cid;
  int32_t cardinality;
  char category[PClassInfo::kCategorySize];
  char name[PClassInfo::kNameSize];
  uint32_t classFlags;
  char subCategories[kSubCategoriesSize];
  char vendor[kVendorSize];
  char version[kVersionSize];
  char sdkVersion[kVersionSize];
};

// Only some text is UTF-16 here: category and subCategories stay 8-bit. The name takes 64 * 2 =
// 128 bytes from offset 52, which moves classFlags to 180 instead of 116, so this record can't be
// read as a PClassInfo2.
struct PClassInfoW {
  enum { kVendorSize = 64, kVersionSize = 64, kSubCategoriesSize = 128 };
  Tuid cid;
  int32_t cardinality;
  char category[PClassInfo::kCategorySize];
  char16_t name[PClassInfo::kNameSize];
  uint32_t classFlags;
  char subCategories[kSubCategoriesSize];
  char16_t vendor[kVendorSize];
  char16_t version[kVersionSize];
  char16_t sdkVersion[kVersionSize];
};

// Classes are found by index, from 0 up to countClasses() - 1, and created by the cid read from
// the class record.
class IPluginFactory : public FUnknown {
 public:
  virtual TResult getFactoryInfo(PFactoryInfo* info) = 0;
  virtual int32_t countClasses() = 0;
  virtual TResult getClassInfo(int32_t index, PClassInfo* info) = 0;
  // Both ids are typed as C strings but carry 16 raw bytes, as in Tuid and Iid. Compare them by
  // length, since they may contain zero bytes and have no terminator.
  virtual TResult createInstance(FIDString cid, FIDString iid, void** obj) = 0;

 protected:
  ~IPluginFactory() = default;
};
inline constexpr Iid kIPluginFactoryIid{0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F};

// Adds slot 7 to the factory's vtable. Get it through queryInterface rather than a cast: a factory
// that implements only the base interface has no such slot, and the call would jump through
// whatever follows its table.
class IPluginFactory2 : public IPluginFactory {
 public:
  virtual TResult getClassInfo2(int32_t index, PClassInfo2* info) = 0;

 protected:
  ~IPluginFactory2() = default;
};
inline constexpr Iid kIPluginFactory2Iid{0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB};

// Adds slots 8 and 9. It extends IPluginFactory2, so one pointer to it serves all three factory
// interfaces.
class IPluginFactory3 : public IPluginFactory2 {
 public:
  virtual TResult getClassInfoUnicode(int32_t index, PClassInfoW* info) = 0;
  virtual TResult setHostContext(FUnknown* context) = 0;

 protected:
  ~IPluginFactory3() = default;
};
inline constexpr Iid kIPluginFactory3Iid{0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931};

// ---------------------------------------------------------------------------------------------
// Streams

class IBStream : public FUnknown {
 public:
  // Numerically equal to SEEK_SET, SEEK_CUR and SEEK_END on Linux.
  enum : int32_t { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };
  // Sizes are int32_t, so a transfer over 2147483647 bytes has to be split. The count that was
  // moved comes back separately from the result code, and a short read shows up there.
  virtual TResult read(void* buffer, int32_t numBytes, int32_t* numBytesRead) = 0;
  // The buffer isn't const even though it is only a source here, so an owner of const data has to
  // cast to call it.
  virtual TResult write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) = 0;
  // The offset is signed, so it can point backwards from the current position or the end.
  virtual TResult seek(int64_t pos, int32_t mode, int64_t* result) = 0;
  virtual TResult tell(int64_t* pos) = 0;

 protected:
  ~IBStream() = default;
};
inline constexpr Iid kIBStreamIid{0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B};

// ---------------------------------------------------------------------------------------------
// Component and audio processor

enum MediaTypes : int32_t { kAudio = 0, kEvent = 1 };
// These enums are unscoped and convert to the int32_t aliases used in the method signatures.
// kAudio, kInput, kMain and kSimple are all 0, so the compiler won't notice swapped arguments in a
// call such as getBusInfo.
enum BusDirections : int32_t { kInput = 0, kOutput = 1 };
enum BusTypes : int32_t { kMain = 0, kAux = 1 };
enum IoModes : int32_t { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };
enum ComponentFlags : uint32_t { kDistributable = 1 << 0, kSimpleModeSupported = 1 << 1 };
// Used in both ProcessSetup and ProcessData; it also decides which pointer of AudioBusBuffers is
// valid.
enum SymbolicSampleSizes : int32_t { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32_t { kRealtime = 0, kPrefetch = 1, kOffline = 2 };

inline constexpr uint32_t kNoTail = 0;
// The largest uint32_t, meant to be compared and not counted with: adding even 1 wraps to 0, which
// is kNoTail. Test for it before doing arithmetic on a tail length.
inline constexpr uint32_t kInfiniteTail = 0xFFFFFFFFu;
// One bit per speaker, so the number of channels in an arrangement is its number of set bits:
// kStereo is 3, with two bits set. The constants are widened to the 64-bit SpeakerArrangement.
inline constexpr SpeakerArrangement kSpeakerL = 1u << 0;
inline constexpr SpeakerArrangement kSpeakerR = 1u << 1;
inline constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;
inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";

// Three int32_t fields put name at 12; its 128 UTF-16 units take 256 bytes, so busType follows at
// 268.
struct BusInfo {
  enum BusFlags : uint32_t { kDefaultActive = 1 << 0, kIsControlVoltage = 1 << 1 };
  MediaType mediaType;
  BusDirection direction;
  int32_t channelCount;
  String128 name;
  BusType busType;
  uint32_t flags;
};

struct RoutingInfo {
  MediaType mediaType;
  int32_t busIndex;
  int32_t channel;
};

// Its own methods fill slots 5 to 13. Audio processing isn't reached from here by a cast:
// IAudioProcessor has a separate FUnknown base and must be queried for.
class IComponent : public IPluginBase {
 public:
  virtual TResult getControllerClassId(char* classId) = 0;
  virtual TResult setIoMode(IoMode mode) = 0;
  // Counts and indices are separate for each pair of media type and direction, so index 0 exists
  // once per pair that has a bus.
  virtual int32_t getBusCount(MediaType type, BusDirection dir) = 0;
  // A reference parameter is passed as an address in this ABI. Turning it into a by-value
  // parameter would change the call, even though the slot stays the same.
  virtual TResult getBusInfo(MediaType type, BusDirection dir, int32_t index, BusInfo& bus) = 0;
  virtual TResult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
  virtual TResult activateBus(MediaType type, BusDirection dir, int32_t index, TBool state) = 0;
  // Activation encloses processing: setupProcessing comes while inactive, then setActive(1),
  // setProcessing(1) and process. Stopping runs the other way, setProcessing(0) before
  // setActive(0).
  virtual TResult setActive(TBool state) = 0;
  virtual TResult setState(IBStream* state) = 0;
  // The bytes written here are also what the edit controller takes in setComponentState, so the
  // stream has to be moved back to its start before each reader.
  virtual TResult getState(IBStream* state) = 0;

 protected:
  ~IComponent() = default;
};
inline constexpr Iid kIComponentIid{0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802};

// The three int32_t fields end at 12, and the double needs 8-byte alignment, so 4 bytes of padding
// put sampleRate at 16.
struct ProcessSetup {
  int32_t processMode;
  int32_t symbolicSampleSize;
  int32_t maxSamplesPerBlock;
  SampleRate sampleRate;
};

struct AudioBusBuffers {
  int32_t numChannels;
  // One bit per channel, with bit 0 for channel 0. Four bytes of padding precede it.
  uint64_t silenceFlags;
  // Read the member that fits the sample size in use. Both are pointers to an array of numChannels
  // channel pointers, so the union is 8 bytes either way and the choice can't be detected from the
  // data.
  union {
    Sample32** channelBuffers32;
    Sample64** channelBuffers64;
  };
};

struct FrameRate {
  uint32_t framesPerSecond;
  uint32_t flags;
};

// Four bytes in total, which is what lets the int32_t after it in ProcessContext sit at 92 and
// frameRate at 96.
struct Chord {
  uint8_t keyNote;
  uint8_t rootNote;
  int16_t chordMask;
};

struct ProcessContext {
  // Bits of the state field. The names ending in Valid tell which of the other fields hold data:
  // tempo, for example, may be read only when kTempoValid is set. The positions have gaps, so they
  // can't be derived by counting.
  enum StatesAndFlags : uint32_t {
    kPlaying = 1 << 1,
    kCycleActive = 1 << 2,
    kRecording = 1 << 3,
    kSystemTimeValid = 1 << 8,
    kProjectTimeMusicValid = 1 << 9,
    kTempoValid = 1 << 10,
    kBarPositionValid = 1 << 11,
    kCycleValid = 1 << 12,
    kTimeSigValid = 1 << 13,
    kSmpteValid = 1 << 14,
    kClockValid = 1 << 15,
    kContTimeValid = 1 << 17,
    kChordValid = 1 << 18,
  };
  // Followed by 4 bytes of padding, because sampleRate needs offset 8.
  uint32_t state;
  double sampleRate;
  TSamples projectTimeSamples;
  int64_t systemTime;
  TSamples continousTimeSamples;
  TQuarterNotes projectTimeMusic;
  TQuarterNotes barPositionMusic;
  TQuarterNotes cycleStartMusic;
  TQuarterNotes cycleEndMusic;
  double tempo;
  int32_t timeSigNumerator;
  int32_t timeSigDenominator;
  Chord chord;
  int32_t smpteOffsetSubframes;
  FrameRate frameRate;
  // Ends at 108; the struct's 8-byte alignment rounds the size up to 112.
  int32_t samplesToNextClock;
};

// Declared ahead because ProcessData needs only pointers to them.
class IEventList;
class IParameterChanges;

// Five int32_t fields take 20 bytes and 4 of padding follow, so the pointers start at 24. inputs
// and outputs are arrays of numInputs and numOutputs entries. The parameter changes, event lists
// and context are optional, so check each for null before use.
struct ProcessData {
  int32_t processMode;
  int32_t symbolicSampleSize;
  int32_t numSamples;
  int32_t numInputs;
  int32_t numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  ProcessContext* processContext;
};

class IAudioProcessor : public FUnknown {
 public:
  // Each array holds one arrangement per bus, in bus order, and the counts are the only sign of
  // where it ends.
  virtual TResult setBusArrangements(SpeakerArrangement* inputs, int32_t numIns,
                                     SpeakerArrangement* outputs, int32_t numOuts) = 0;
  virtual TResult getBusArrangement(BusDirection dir, int32_t index, SpeakerArrangement& arr) = 0;
  // Answers with kResultTrue or kResultFalse, so "supported" is 0.
  virtual TResult canProcessSampleSize(int32_t symbolicSampleSize) = 0;
  virtual uint32_t getLatencySamples() = 0;
  // Sets the largest block that process may then be given; numSamples can be smaller, and can be 0
  // when only parameter changes are delivered.
  virtual TResult setupProcessing(ProcessSetup& setup) = 0;
  virtual TResult setProcessing(TBool state) = 0;
  virtual TResult process(ProcessData& data) = 0;
  virtual uint32_t getTailSamples() = 0;

 protected:
  ~IAudioProcessor() = default;
};
inline constexpr Iid kIAudioProcessorIid{0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D};

// An optional interface, reached through queryInterface.
class IProcessContextRequirements : public FUnknown {
 public:
  // These bits aren't those of ProcessContext::state: kNeedTempo is 1 << 6 while kTempoValid is 1
  // << 10. A request has to be translated flag by flag, not masked against the state.
  enum Flags : uint32_t {
    kNeedSystemTime = 1 << 0,
    kNeedContinousTimeSamples = 1 << 1,
    kNeedProjectTimeMusic = 1 << 2,
    kNeedBarPositionMusic = 1 << 3,
    kNeedCycleMusic = 1 << 4,
    kNeedSamplesToNextClock = 1 << 5,
    kNeedTempo = 1 << 6,
    kNeedTimeSignature = 1 << 7,
    kNeedChord = 1 << 8,
    kNeedFrameRate = 1 << 9,
    kNeedTransportState = 1 << 10,
  };
  virtual uint32_t getProcessContextRequirements() = 0;

 protected:
  ~IProcessContextRequirements() = default;
};
inline constexpr Iid kIProcessContextRequirementsIid{0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0};

// ---------------------------------------------------------------------------------------------
// Events

struct NoteOnEvent {
  int16_t channel;
  // Two int16_t fields share the first 4 bytes, so tuning is at 4 and velocity at 8. NoteOffEvent
  // has velocity at 4 and tuning last, so neither record can be read through the other.
  int16_t pitch;
  float tuning;
  float velocity;
  int32_t length;
  int32_t noteId;
};

struct NoteOffEvent {
  int16_t channel;
  int16_t pitch;
  float velocity;
  int32_t noteId;
  float tuning;
};

// Takes 12 bytes, less than the note records, so its bytes in the union stop before the end of the
// slot.
struct PolyPressureEvent {
  int16_t channel;
  int16_t pitch;
  float pressure;
  int32_t noteId;
};

struct Event {
  enum EventFlags : uint16_t { kIsLive = 1 << 0 };
  // Kinds without a union member below are listed so that a reader can recognize and skip them.
  // The last value is the largest a uint16_t holds, so the type field can't be narrowed or made
  // signed.
  enum EventTypes : uint16_t {
    kNoteOnEvent = 0,
    kNoteOffEvent = 1,
    kDataEvent = 2,
    kPolyPressureEvent = 3,
    kNoteExpressionValueEvent = 4,
    kNoteExpressionTextEvent = 5,
    kChordEvent = 6,
    kScaleEvent = 7,
    kLegacyMIDICCOutEvent = 65535,
  };
  int32_t busIndex;
  // Counted in samples from the start of the current block, not from the start of the song.
  int32_t sampleOffset;
  TQuarterNotes ppqPosition;
  uint16_t flags;
  uint16_t type;
  // type tells which member is valid. The fields before it end at 20, and the union's 8-byte
  // alignment moves it to 24; with its 24 bytes the event is 48.
  union {
    NoteOnEvent noteOn;
    NoteOffEvent noteOff;
    PolyPressureEvent polyPressure;
    // The largest published member (the note-expression text event) is 24 bytes with pointer
    // alignment; this keeps the union's size and alignment without declaring kinds we ignore.
    uint64_t reserved[3];
  };
};

class IEventList : public FUnknown {
 public:
  virtual int32_t getEventCount() = 0;
  // Fills the caller's record for an index from 0 to getEventCount() - 1. Check the result before
  // reading e, since a refused index need not write it.
  virtual TResult getEvent(int32_t index, Event& e) = 0;
  virtual TResult addEvent(Event& e) = 0;

 protected:
  ~IEventList() = default;
};
inline constexpr Iid kIEventListIid{0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44};

// ---------------------------------------------------------------------------------------------
// Parameter changes

class IParamValueQueue : public FUnknown {
 public:
  // One queue carries the changes of a single parameter within one block, each point being a
  // sample offset and a normalized value.
  virtual ParamID getParameterId() = 0;
  virtual int32_t getPointCount() = 0;
  virtual TResult getPoint(int32_t index, int32_t& sampleOffset, ParamValue& value) = 0;
  // index is an output: it receives the position of the new point.
  virtual TResult addPoint(int32_t sampleOffset, ParamValue value, int32_t& index) = 0;

 protected:
  ~IParamValueQueue() = default;
};
inline constexpr Iid kIParamValueQueueIid{0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA};

class IParameterChanges : public FUnknown {
 public:
  virtual int32_t getParameterCount() = 0;
  // The queue stays owned by the list, so the caller borrows the pointer and doesn't release it.
  virtual IParamValueQueue* getParameterData(int32_t index) = 0;
  // The id goes by const reference, which means its address is passed. Taking it by value would
  // look the same at the call but break the binary interface.
  virtual IParamValueQueue* addParameterData(const ParamID& id, int32_t& index) = 0;

 protected:
  ~IParameterChanges() = default;
};
inline constexpr Iid kIParameterChangesIid{0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D};

// ---------------------------------------------------------------------------------------------
// Edit controller

struct ParameterInfo {
  // Bits 5 to 14 have no name here; kIsProgramChange starts again at bit 15. Test single bits
  // instead of comparing the whole field.
  enum ParameterFlags : int32_t {
    kNoFlags = 0,
    kCanAutomate = 1 << 0,
    kIsReadOnly = 1 << 1,
    kIsWrapAround = 1 << 2,
    kIsList = 1 << 3,
    kIsHidden = 1 << 4,
    kIsProgramChange = 1 << 15,
    kIsBypass = 1 << 16,
  };
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  // The number of steps, one less than the number of values: 0 is continuous, 1 is a switch, and 3
  // gives four values at 0, 1/3, 2/3 and 1.
  int32_t stepCount;
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  int32_t flags;
};

// Combined into one mask for restartComponent, so one call can report several changes and the
// receiver has to test each bit.
enum RestartFlags : int32_t {
  kReloadComponent = 1 << 0,
  kIoChanged = 1 << 1,
  kParamValuesChanged = 1 << 2,
  kLatencyChanged = 1 << 3,
  kParamTitlesChanged = 1 << 4,
  kMidiCCAssignmentChanged = 1 << 5,
};

// performEdit calls for a parameter go between its beginEdit and endEdit, which lets the host
// treat one gesture as one change. Values are normalized, from 0 to 1.
class IComponentHandler : public FUnknown {
 public:
  virtual TResult beginEdit(ParamID id) = 0;
  virtual TResult performEdit(ParamID id, ParamValue valueNormalized) = 0;
  virtual TResult endEdit(ParamID id) = 0;
  virtual TResult restartComponent(int32_t flags) = 0;

 protected:
  ~IComponentHandler() = default;
};
inline constexpr Iid kIComponentHandlerIid{0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6};

// Declared ahead because createView returns a pointer to it.
class IPlugView;

class IEditController : public IPluginBase {
 public:
  // Takes the component's state, so that the controller's values follow it. setState and getState
  // below handle the controller's own data, a separate stream.
  virtual TResult setComponentState(IBStream* state) = 0;
  virtual TResult setState(IBStream* state) = 0;
  virtual TResult getState(IBStream* state) = 0;
  virtual int32_t getParameterCount() = 0;
  // paramIndex runs from 0 to getParameterCount() - 1, while the methods below take the ParamID
  // found in info. The two are not interchangeable, even if they happen to match for some
  // plug-ins.
  virtual TResult getParameterInfo(int32_t paramIndex, ParameterInfo& info) = 0;
  // An array parameter decays to a pointer, so the 128 isn't enforced: the implementation must
  // keep its text and terminator within 128 units.
  virtual TResult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
  virtual TResult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
  // A pure conversion, as is the next method; the parameter's current value changes only through
  // setParamNormalized.
  virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
  virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
  virtual ParamValue getParamNormalized(ParamID id) = 0;
  virtual TResult setParamNormalized(ParamID id, ParamValue value) = 0;
  virtual TResult setComponentHandler(IComponentHandler* handler) = 0;
  // The returned view carries a reference that the caller has to release.
  virtual IPlugView* createView(FIDString name) = 0;

 protected:
  ~IEditController() = default;
};
inline constexpr Iid kIEditControllerIid{0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E};

// MIDI controller numbers a plug-in may map onto parameters.
enum ControllerNumbers : int16_t {
  kCtrlModWheel = 1,
  kCtrlBreath = 2,
  kCtrlExpression = 11,
  kCtrlSustainOnOff = 64,
  kCtrlAllSoundsOff = 120,
  kCtrlAllNotesOff = 123,
  // MIDI controller numbers end at 127. This value and the next stand for messages that aren't
  // controllers, so they must not be sent as controller numbers.
  kAfterTouch = 128,
  kPitchBend = 129,
  // One past the last number, fit for sizing a table indexed by controller: 130 entries cover 0 to
  // 129.
  kCountCtrlNumber = 130,
};

class IMidiMapping : public FUnknown {
 public:
  // id is meaningful only when the result is kResultTrue; otherwise the controller has no
  // parameter assigned.
  virtual TResult getMidiControllerAssignment(int32_t busIndex, int16_t channel,
                                              CtrlNumber midiControllerNumber, ParamID& id) = 0;

 protected:
  ~IMidiMapping() = default;
};
inline constexpr Iid kIMidiMappingIid{0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5};

inline constexpr UnitID kRootUnitId = 0;
// Distinct from kRootUnitId, which is 0 and therefore a real unit: test ids against -1, not for
// being nonzero.
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;

// Units form a tree through parentUnitId, with kNoParentUnitId at the top.
struct UnitInfo {
  UnitID id;
  UnitID parentUnitId;
  String128 name;
  ProgramListID programListId;
};

struct ProgramListInfo {
  ProgramListID id;
  String128 name;
  int32_t programCount;
};

// Units and program lists are enumerated by index but referred to by id afterwards. For instance,
// getProgramListInfo takes a listIndex, and the id it returns is what getProgramName needs.
class IUnitInfo : public FUnknown {
 public:
  virtual int32_t getUnitCount() = 0;
  virtual TResult getUnitInfo(int32_t unitIndex, UnitInfo& info) = 0;
  virtual int32_t getProgramListCount() = 0;
  virtual TResult getProgramListInfo(int32_t listIndex, ProgramListInfo& info) = 0;
  virtual TResult getProgramName(ProgramListID listId, int32_t programIndex, String128 name) = 0;
  virtual TResult getProgramInfo(ProgramListID listId, int32_t programIndex, const char* attributeId,
                                 String128 attributeValue) = 0;
  virtual TResult hasProgramPitchNames(ProgramListID listId, int32_t programIndex) = 0;
  virtual TResult getProgramPitchName(ProgramListID listId, int32_t programIndex, int16_t midiPitch,
                                      String128 name) = 0;
  virtual UnitID getSelectedUnit() = 0;
  virtual TResult selectUnit(UnitID unitId) = 0;
  virtual TResult getUnitByBus(MediaType type, BusDirection dir, int32_t busIndex, int32_t channel,
                               UnitID& unitId) = 0;
  // The first argument can be either kind of id, which is why it is a plain int32_t and not a
  // UnitID or ProgramListID.
  virtual TResult setUnitProgramData(int32_t listOrUnitId, int32_t programIndex, IBStream* data) = 0;

 protected:
  ~IUnitInfo() = default;
};
inline constexpr Iid kIUnitInfoIid{0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1};

// ---------------------------------------------------------------------------------------------
// Host application

class IHostApplication : public FUnknown {
 public:
  virtual TResult getName(String128 name) = 0;
  // As in the factory, cid and iid are 16 raw bytes, though here they aren't const. The object
  // comes back with a reference that the caller owns.
  virtual TResult createInstance(char* cid, char* iid, void** obj) = 0;

 protected:
  ~IHostApplication() = default;
};
inline constexpr Iid kIHostApplicationIid{0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5};

// ---------------------------------------------------------------------------------------------
// Editor view and the Linux run loop

inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

// Stores edges, not a size: left 10 and right 650 make a width of 640. Passing a width as right
// works only while left is 0.
struct ViewRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// The virtual key codes (keyCode) and modifier flags of onKeyDown and onKeyUp that the view reads.
enum VirtualKeyCode : int16_t {
  // The numbering has gaps, so codes can't be computed from a neighbour. Keys that produce text
  // arrive in the separate key argument.
  kKeyBack = 1, kKeyTab = 2, kKeyReturn = 4, kKeyEscape = 6, kKeySpace = 7, kKeyEnd = 9, kKeyHome = 10,
  kKeyLeft = 11, kKeyUp = 12, kKeyRight = 13, kKeyDown = 14, kKeyPageUp = 15, kKeyPageDown = 16,
  kKeyEnter = 19, kKeyInsert = 21, kKeyDelete = 22, kKeyShift = 66, kKeyControl = 67, kKeyAlt = 68,
};
// Bits that can be combined: Shift with Control is 1 + 8 = 9, so test them with a mask.
enum KeyModifier : int16_t { kShiftKey = 1 << 0, kAlternateKey = 1 << 1, kCommandKey = 1 << 2, kControlKey = 1 << 3 };

// Declared ahead because the view and its frame refer to each other.
class IPlugFrame;

class IPlugView : public FUnknown {
 public:
  virtual TResult isPlatformTypeSupported(FIDString type) = 0;
  // For the X11 type, parent is the window id itself converted to a pointer-sized value. It must
  // be converted back, not dereferenced.
  virtual TResult attached(void* parent, FIDString type) = 0;
  // Undoes attached, and comes before the parent window is destroyed.
  virtual TResult removed() = 0;
  virtual TResult onWheel(float distance) = 0;
  virtual TResult onKeyDown(char16_t key, int16_t keyCode, int16_t modifiers) = 0;
  virtual TResult onKeyUp(char16_t key, int16_t keyCode, int16_t modifiers) = 0;
  virtual TResult getSize(ViewRect* size) = 0;
  virtual TResult onSize(ViewRect* newSize) = 0;
  virtual TResult onFocus(TBool state) = 0;
  virtual TResult setFrame(IPlugFrame* frame) = 0;
  // The answer is a result code, so a resizable view returns 0. Using it as a boolean inverts the
  // meaning.
  virtual TResult canResize() = 0;
  // rect is both input and output: it arrives with the proposed size and may come back adjusted.
  virtual TResult checkSizeConstraint(ViewRect* rect) = 0;

 protected:
  ~IPlugView() = default;
};
inline constexpr Iid kIPlugViewIid{0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29};

class IPlugFrame : public FUnknown {
 public:
  // The request goes from plug-in to host; the host resizes its window and then tells the view
  // through onSize, which may happen before this call returns.
  virtual TResult resizeView(IPlugView* view, ViewRect* newSize) = 0;

 protected:
  ~IPlugFrame() = default;
};
inline constexpr Iid kIPlugFrameIid{0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3};

// Optional, so it is queried for on the view. A factor of 1.0 means unscaled and 2.0 twice the
// size.
class IPlugViewContentScaleSupport : public FUnknown {
 public:
  virtual TResult setContentScaleFactor(float factor) = 0;

 protected:
  ~IPlugViewContentScaleSupport() = default;
};
inline constexpr Iid kIPlugViewContentScaleSupportIid{0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F};

using FileDescriptor = int;
using TimerInterval = uint64_t;

// Implemented by the plug-in and called by the run loop, with the descriptor passed along so that
// one handler can serve several.
class IEventHandler : public FUnknown {
 public:
  virtual void onFDIsSet(FileDescriptor fd) = 0;

 protected:
  ~IEventHandler() = default;
};
inline constexpr Iid kIEventHandlerIid{0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983};

class ITimerHandler : public FUnknown {
 public:
  virtual void onTimer() = 0;

 protected:
  ~ITimerHandler() = default;
};
inline constexpr Iid kITimerHandlerIid{0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9};

// On Linux the plug-in has no event loop of its own in the host's process, so it asks the host to
// watch descriptors and run timers.
class IRunLoop : public FUnknown {
 public:
  virtual TResult registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
  // Identifies the registration by handler alone, so the same pointer that was registered has to
  // be passed. Unregister before the handler or its descriptor goes away.
  virtual TResult unregisterEventHandler(IEventHandler* handler) = 0;
  virtual TResult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
  virtual TResult unregisterTimer(ITimerHandler* handler) = 0;

 protected:
  ~IRunLoop() = default;
};
inline constexpr Iid kIRunLoopIid{0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389};

// ---------------------------------------------------------------------------------------------
// Layout checks (x86-64 Linux)

static_assert(sizeof(Iid) == 16);
// Checked at compile time, so a changed field or array size stops the build instead of shifting
// data at run time.
static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, flags) == 448);
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, cardinality) == 16 &&
              offsetof(PClassInfo, category) == 20 && offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
              offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
              offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376);
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, name) == 52 &&
              offsetof(PClassInfoW, classFlags) == 180 && offsetof(PClassInfoW, subCategories) == 184 &&
              offsetof(PClassInfoW, vendor) == 312 && offsetof(PClassInfoW, version) == 440 &&
              offsetof(PClassInfoW, sdkVersion) == 568);
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268 &&
              offsetof(BusInfo, flags) == 272);
static_assert(sizeof(RoutingInfo) == 12);
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16);
// The size matters as well as the offsets, since ProcessData::inputs and outputs are arrays walked
// in steps of 24 bytes.
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(AudioBusBuffers, channelBuffers32) == 16);
// Checking a few fields is enough to catch a shift: a size change in any field before tempo that
// moves it off 72 fails here.
static_assert(sizeof(ProcessContext) == 112 && offsetof(ProcessContext, sampleRate) == 8 &&
              offsetof(ProcessContext, tempo) == 72 && offsetof(ProcessContext, chord) == 88 &&
              offsetof(ProcessContext, frameRate) == 96 && offsetof(ProcessContext, samplesToNextClock) == 104);
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, numSamples) == 8 &&
              offsetof(ProcessData, numOutputs) == 16 && offsetof(ProcessData, inputs) == 24 &&
              offsetof(ProcessData, outputs) == 32 && offsetof(ProcessData, inputParameterChanges) == 40 &&
              offsetof(ProcessData, outputParameterChanges) == 48 && offsetof(ProcessData, inputEvents) == 56 &&
              offsetof(ProcessData, outputEvents) == 64 && offsetof(ProcessData, processContext) == 72);
static_assert(sizeof(NoteOnEvent) == 20 && offsetof(NoteOnEvent, velocity) == 8);
static_assert(sizeof(NoteOffEvent) == 16 && offsetof(NoteOffEvent, velocity) == 4);
static_assert(sizeof(Event) == 48 && offsetof(Event, sampleOffset) == 4 && offsetof(Event, ppqPosition) == 8 &&
              offsetof(Event, flags) == 16 && offsetof(Event, type) == 18 && offsetof(Event, noteOn) == 24);
// The title starts at 4 and each string takes 256 bytes, giving 260, 516 and then stepCount at
// 772. It ends at 776, already a multiple of 8, so the double follows without padding.
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, title) == 4 &&
              offsetof(ParameterInfo, shortTitle) == 260 && offsetof(ParameterInfo, units) == 516 &&
              offsetof(ParameterInfo, stepCount) == 772 && offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
              offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788);
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, name) == 8 && offsetof(UnitInfo, programListId) == 264);
static_assert(sizeof(ProgramListInfo) == 264);
static_assert(sizeof(ViewRect) == 16);

}  // namespace host::vst3
