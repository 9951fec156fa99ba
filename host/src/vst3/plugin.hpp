#pragma once
// Vst3Plugin: one object that is the VST3 component, audio processor and edit controller of one
// plug-in instance, over one host::Instance.
//
//   - IComponent / IAudioProcessor: buses (one event input "Note Input", one stereo output),
//     activation, processing (events and parameter points become the instance's timed events),
//     state (the instance's JSON through IBStream);
//   - IEditController / IUnitInfo: the instance's parameters with units built from group paths,
//     then the hidden MIDI controller parameters (vst3/midi_mapping.hpp);
//   - IMidiMapping: pitch bend, channel pressure and a few controllers onto those parameters;
//   - createView("editor"): the editor's view (vst3/view.hpp), one at a time;
//   - main-thread work raised by the instance (latency changes) runs from the host's run loop
//     when the host context offers one (else from an attached view's timer), and at the start of
//     the main-thread entry points (the value conversions and the controller mapping, which hosts
//     also call on the audio thread, only on the thread that initialised the plug-in).
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/instance.hpp"
#include "core/param_registry.hpp"
#include "vst3/abi.hpp"
#include "vst3/midi_mapping.hpp"
#include "vst3/units.hpp"

namespace host::vst3 {

class Vst3View;

// IComponent and IEditController declare setState and getState with the same signatures; one
// object needs a separate body for each, so these bases route them to distinct names.
class ComponentStateRoute : public IComponent {
 public:
  TResult setState(IBStream* state) final { return set_component_state(state); }
  TResult getState(IBStream* state) final { return get_component_state(state); }

 protected:
  ~ComponentStateRoute() = default;
  virtual TResult set_component_state(IBStream* state) = 0;
  virtual TResult get_component_state(IBStream* state) = 0;
};

class ControllerStateRoute : public IEditController {
 public:
  TResult setState(IBStream* state) final { return set_controller_state(state); }
  TResult getState(IBStream* state) final { return get_controller_state(state); }

 protected:
  ~ControllerStateRoute() = default;
  virtual TResult set_controller_state(IBStream* state) = 0;
  virtual TResult get_controller_state(IBStream* state) = 0;
};

class Vst3Plugin final : public ComponentStateRoute,
                         public IAudioProcessor,
                         public IProcessContextRequirements,
                         public ControllerStateRoute,
                         public IMidiMapping,
                         public IUnitInfo,
                         private HostCallbacks {
 public:
  // The largest saved state read from a host stream.
  static constexpr size_t kMaxStateBytes = 16u << 20;
  static constexpr TimerInterval kRunLoopIntervalMs = 15;

  // Starts with one reference, owned by the caller. factory_context is the host context the
  // factory was given (may be null); it is asked for a run loop when initialize's context offers
  // none.
  explicit Vst3Plugin(FUnknown* factory_context);
  Vst3Plugin(const Vst3Plugin&) = delete;
  Vst3Plugin& operator=(const Vst3Plugin&) = delete;

  // FUnknown
  TResult queryInterface(const char* iid, void** obj) override;
  uint32_t addRef() override;
  uint32_t release() override;

  // IPluginBase (shared by the component and the controller)
  TResult initialize(FUnknown* context) override;
  TResult terminate() override;

  // IComponent
  TResult getControllerClassId(char* class_id) override;
  TResult setIoMode(IoMode mode) override;
  int32_t getBusCount(MediaType type, BusDirection dir) override;
  TResult getBusInfo(MediaType type, BusDirection dir, int32_t index, BusInfo& bus) override;
  TResult getRoutingInfo(RoutingInfo& in_info, RoutingInfo& out_info) override;
  TResult activateBus(MediaType type, BusDirection dir, int32_t index, TBool state) override;
  TResult setActive(TBool state) override;
  // IComponent::setState / getState: the instance's saved state.
  TResult set_component_state(IBStream* state) override;
  TResult get_component_state(IBStream* state) override;

  // IAudioProcessor
  TResult setBusArrangements(SpeakerArrangement* inputs, int32_t num_ins, SpeakerArrangement* outputs,
                             int32_t num_outs) override;
  TResult getBusArrangement(BusDirection dir, int32_t index, SpeakerArrangement& arr) override;
  TResult canProcessSampleSize(int32_t symbolic_sample_size) override;
  uint32_t getLatencySamples() override;
  TResult setupProcessing(ProcessSetup& setup) override;
  TResult setProcessing(TBool state) override;
  TResult process(ProcessData& data) override;
  uint32_t getTailSamples() override;

  // IProcessContextRequirements
  uint32_t getProcessContextRequirements() override;

  // IEditController
  TResult setComponentState(IBStream* state) override;
  // IEditController::setState / getState: the controller keeps nothing of its own.
  TResult set_controller_state(IBStream* state) override;
  TResult get_controller_state(IBStream* state) override;
  int32_t getParameterCount() override;
  TResult getParameterInfo(int32_t index, ParameterInfo& info) override;
  TResult getParamStringByValue(ParamID id, ParamValue normalized, String128 string) override;
  TResult getParamValueByString(ParamID id, TChar* string, ParamValue& normalized) override;
  ParamValue normalizedParamToPlain(ParamID id, ParamValue normalized) override;
  ParamValue plainParamToNormalized(ParamID id, ParamValue plain) override;
  ParamValue getParamNormalized(ParamID id) override;
  TResult setParamNormalized(ParamID id, ParamValue value) override;
  TResult setComponentHandler(IComponentHandler* handler) override;
  IPlugView* createView(FIDString name) override;
  // The view's last reference is gone.
  void view_released(Vst3View* view);
  // A tick of an attached view's timer: runs the main-thread tasks when no run loop of the host
  // context does.
  void on_view_timer();

  // IMidiMapping
  TResult getMidiControllerAssignment(int32_t bus, int16_t channel, CtrlNumber controller,
                                      ParamID& id) override;

  // IUnitInfo
  int32_t getUnitCount() override;
  TResult getUnitInfo(int32_t index, UnitInfo& info) override;
  int32_t getProgramListCount() override;
  TResult getProgramListInfo(int32_t index, ProgramListInfo& info) override;
  TResult getProgramName(ProgramListID list, int32_t program, String128 name) override;
  TResult getProgramInfo(ProgramListID list, int32_t program, const char* attribute,
                         String128 value) override;
  TResult hasProgramPitchNames(ProgramListID list, int32_t program) override;
  TResult getProgramPitchName(ProgramListID list, int32_t program, int16_t pitch, String128 name) override;
  UnitID getSelectedUnit() override;
  TResult selectUnit(UnitID unit) override;
  TResult getUnitByBus(MediaType type, BusDirection dir, int32_t bus, int32_t channel, UnitID& unit) override;
  TResult setUnitProgramData(int32_t list_or_unit, int32_t program, IBStream* data) override;

 private:
  // Runs the instance's main-thread tasks from the host's run loop. Shares the plug-in's count.
  class RunLoopTimer final : public ITimerHandler {
   public:
    explicit RunLoopTimer(Vst3Plugin& owner) : owner_(owner) {}
    TResult queryInterface(const char* iid, void** obj) override;
    uint32_t addRef() override { return owner_.addRef(); }
    uint32_t release() override { return owner_.release(); }
    void onTimer() override { owner_.run_main_thread_tasks(); }

   private:
    Vst3Plugin& owner_;
  };

  ~Vst3Plugin();

  // HostCallbacks
  PluginApi plugin_api() const override { return PluginApi::Vst3; }
  void gesture_begin(uint32_t param_id) override;
  void gesture_value(uint32_t param_id, double normalized) override;
  void gesture_end(uint32_t param_id) override;
  void plugin_set_value(uint32_t param_id, double normalized) override;
  void request_flush() override {}
  void latency_changed(uint32_t samples) override;
  void request_main_thread() override {}

  void run_main_thread_tasks();
  // run_main_thread_tasks, when called on the thread that initialised the plug-in.
  void run_main_thread_tasks_on_main_thread();
  void attach_run_loop(FUnknown* context);
  void detach_run_loop();
  void release_host_objects();
  const RegisteredParam* find_param(ParamID id) const;
  void push_parameter_changes(IParameterChanges& changes, int32_t samples);
  void push_events(IEventList& events, int32_t samples);

  std::atomic<uint32_t> refs_{1};
  FUnknown* factory_context_ = nullptr;
  std::unique_ptr<Instance> instance_;
  UnitTable units_;
  std::vector<UnitID> param_units_;  // per registry index
  UnitID selected_unit_ = kRootUnitId;  // the host's choice, only remembered

  IComponentHandler* handler_ = nullptr;
  IRunLoop* run_loop_ = nullptr;
  RunLoopTimer timer_{*this};
  bool in_main_thread_tasks_ = false;
  std::thread::id main_thread_;  // the thread that initialised the plug-in
  Vst3View* view_ = nullptr;  // the current view (it holds a reference on us)

  double sample_rate_ = 44100.0;
  int32_t max_block_ = 4096;
  bool output_bus_active_ = true;
  bool event_bus_active_ = true;

  // Last values of the hidden MIDI parameters, written by process and setParamNormalized.
  std::array<std::atomic<float>, kMidiParamCount> midi_values_{};
};

}  // namespace host::vst3
