// A small instrument for testing the host layer through the real plug-in ABI: one cosine per
// note (so a note starting at sample k shows its full amplitude at k), parameters of every kind,
// and a switch that changes the reported latency. Its outputs are chosen to be easy to check:
//
//   left  = gain * (notes + offset) + 0.5 * channel pressure
//   right = gain * (notes + offset) + probe
//
// where notes is the sum over held notes of 0.25 * velocity * wave(phase), "offset" is not
// smoothed (a change lands exactly on its sample), "gain" glides linearly over 5 ms, and probe is
// 0.5 * mod wheel, or tempo / 1000 when "probe" is set to "Tempo". A note-off or choke silences
// its note at once. Its editor (editor.hpp) drags "Gain" and switches its zoom, which is
// saved as the field "ui-zoom" once it differs from 1.

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <numbers>
#include <memory>
#include <string>

#include "host/param_builders.hpp"
#include "host/params.hpp"
#include "host/plugin.hpp"
#include "tests/test_instrument/editor.hpp"

namespace test_instrument {

using namespace host;

constexpr uint32_t kLatencyWhenOn = 64;
constexpr int kVoices = 16;

struct InstrumentParams final : Params {
  FloatParam gain{param_with_unit(
      param_with_formatter(
          param_with_smoother(float_param_new("Gain", 1.0f, FloatParamRange::linear(0.0f, 2.0f)),
                              SmoothStyle::linear(5.0f)),
          fmt_rounded(2)),
      "×")};
  FloatParam offset{param_with_formatter(
      float_param_new("Offset", 0.0f, FloatParamRange::linear(-1.0f, 1.0f)), fmt_rounded(3))};
  FloatParam tune{param_with_unit(
      param_with_formatter(float_param_new("Tune", 0.0f, FloatParamRange::linear(-12.0f, 12.0f)),
                           fmt_rounded(1)),
      " st")};
  FloatParam cutoff{param_with_parser(
      param_with_formatter(
          float_param_new("Cutoff", 1000.0f, FloatParamRange::skewed(20.0f, 20000.0f, 0.25f)),
          fmt_hz_khz(0)),
      parse_frequency)};
  IntParam octave{int_param_new("Octave", 0, IntParamRange::linear(-2, 2))};
  BoolParam latency{bool_param_new("Latency", false)};
  EnumParam wave{param_with_flags(enum_param_new("Wave", 0, {"Sine", "Square"}, {"sine", "square"}),
                                  kParamFlagNotAutomatable)};
  EnumParam probe{enum_param_new("Probe", 0, {"Mod wheel", "Tempo"}, {"mod", "tempo"})};
  IntParam slot{param_with_flags(int_param_new("Slot", 3, IntParamRange::linear(0, 15)),
                                 kParamFlagNotAutomatable | kParamFlagHidden)};

  std::string label = "\"test\"";  // a persisted field: JSON text
  std::shared_ptr<std::atomic<float>> zoom = std::make_shared<std::atomic<float>>(1.0f);

  std::vector<ParamListEntry> params_list() override {
    return {
        {"gain", gain, ""},         {"offset", offset, ""},   {"tune", tune, "Pitch"},
        {"cutoff", cutoff, "Tone"}, {"octave", octave, "Pitch"}, {"latency", latency, ""},
        {"wave", wave, "Tone"},     {"probe", probe, ""},     {"slot", slot, "Hidden/Slots"},
    };
  }
  FieldMap params_save_fields() const override {
    FieldMap out{{"label", label}};
    if (const float z = zoom->load(); z != 1.0f) out.emplace("ui-zoom", float_to_json_text(z));
    return out;
  }
  void params_load_fields(const FieldMap& fields) override {
    if (auto it = fields.find("label"); it != fields.end()) label = it->second;
    if (auto it = fields.find("ui-zoom"); it != fields.end()) {
      float z = 0.0f;
      const std::string& t = it->second;
      const auto r = std::from_chars(t.data(), t.data() + t.size(), z);
      if (r.ec == std::errc() && r.ptr == t.data() + t.size()) zoom->store(z);
    }
  }
};

struct Voice {
  bool active = false;
  uint8_t note = 0;
  float amplitude = 0.0f;
  double phase = 0.0;  // in turns
};

class TestInstrument final : public Plugin {
 public:
  TestInstrument() : params_(std::make_shared<InstrumentParams>()) {
    window_state_->width = kEditorWidth;
    window_state_->height = kEditorHeight;
  }

  std::shared_ptr<Params> params() const override { return params_; }
  std::shared_ptr<Editor> editor() override {
    // The strip holds the gain through the parameter set's own reference count.
    TestEditor::Shared shared{std::shared_ptr<FloatParam>(params_, &params_->gain), params_->zoom};
    return make_test_editor(window_state_, std::move(shared), refresh_);
  }
  std::shared_ptr<std::atomic<bool>> editor_refresh() const override { return refresh_; }

  bool initialize(const AudioSetup& setup) override {
    sample_rate_ = setup.sample_rate;
    return true;
  }
  uint32_t activation_latency() const override { return params_->latency.value() ? kLatencyWhenOn : 0; }

  void reset() override {
    for (Voice& v : voices_) v = Voice{};
  }

  ProcessStatus process(Buffer& buffer, ProcessContext& context) override {
    const InstrumentParams& p = *params_;
    context.set_latency_samples(p.latency.value() ? kLatencyWhenOn : 0);
    const std::optional<double> tempo = context.transport_tempo();
    const float offset = p.offset.value();
    const bool square = p.wave.index() == 1;
    const float pitch_shift = p.tune.value() + 12.0f * static_cast<float>(p.octave.value());

    std::optional<NoteEvent> next = context.next_note_event();
    for (uint32_t i = 0; i < buffer.samples; ++i) {
      while (next && next->offset <= i) {
        apply(*next);
        next = context.next_note_event();
      }
      const float shift = pitch_shift + 2.0f * bend_;
      float notes = 0.0f;
      for (Voice& v : voices_) {
        if (!v.active) continue;
        const double wave = square ? (v.phase < 0.5 ? 1.0 : -1.0) : std::cos(2.0 * std::numbers::pi * v.phase);
        notes += v.amplitude * static_cast<float>(wave);
        const double freq = 440.0 * std::exp2((v.note - 69 + shift) / 12.0);
        v.phase += freq / sample_rate_;
        v.phase -= std::floor(v.phase);
      }
      const float gain = params_->gain.smoother.next();
      const float mix = gain * (notes + offset);
      const float probe = p.probe.index() == 1 ? static_cast<float>(tempo.value_or(0.0) / 1000.0)
                                               : 0.5f * mod_wheel_;
      if (buffer.channel_count > 0) buffer.channels[0][i] = mix + 0.5f * pressure_;
      if (buffer.channel_count > 1) buffer.channels[1][i] = mix + probe;
    }
    // Events at or past the end of the slice (there are none from the host layer) still count.
    while (next) {
      apply(*next);
      next = context.next_note_event();
    }
    // Asleep once nothing is held and the outputs rest at exactly 0 (a gain still gliding, an
    // offset, pressure or a probe value keeps it awake).
    const bool quiet = std::none_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.active; }) &&
                       !params_->gain.smoother.is_smoothing() && p.offset.value() == 0.0f && pressure_ == 0.0f &&
                       (p.probe.index() == 1 ? !tempo || *tempo == 0.0 : mod_wheel_ == 0.0f);
    return quiet ? ProcessStatus::Sleep : ProcessStatus::KeepAlive;
  }

 private:
  void apply(const NoteEvent& e) {
    switch (e.kind) {
      case NoteEventKind::NoteOn: {
        if (e.note == kNoNote) return;
        Voice* target = nullptr;
        for (Voice& v : voices_) {
          if (v.active && v.note == e.note) target = &v;
        }
        for (Voice& v : voices_) {
          if (target == nullptr && !v.active) target = &v;
        }
        if (target == nullptr) target = &voices_[0];
        *target = Voice{true, e.note, 0.25f * e.value, 0.0};
        return;
      }
      case NoteEventKind::NoteOff:
      case NoteEventKind::Choke:
        for (Voice& v : voices_) {
          if (e.note == kNoNote || v.note == e.note) v.active = false;
        }
        return;
      case NoteEventKind::ChannelPressure:
        pressure_ = e.value;
        return;
      case NoteEventKind::PitchBend:
        bend_ = 2.0f * e.value - 1.0f;
        return;
      case NoteEventKind::Controller:
        if (e.controller == 1) mod_wheel_ = e.value;
        if (e.controller == 120 || e.controller == 123) {
          for (Voice& v : voices_) v.active = false;
        }
        return;
    }
  }

  std::shared_ptr<InstrumentParams> params_;
  std::shared_ptr<EditorWindowState> window_state_ = std::make_shared<EditorWindowState>(EditorWindowState{1100.0f, 700.0f});
  std::shared_ptr<std::atomic<bool>> refresh_ = std::make_shared<std::atomic<bool>>(true);
  std::array<Voice, kVoices> voices_{};
  double sample_rate_ = 44100.0;
  float pressure_ = 0.0f;
  float bend_ = 0.0f;
  float mod_wheel_ = 0.0f;
};

}  // namespace test_instrument

namespace host {

const PluginInfo& plugin_info() {
  static const char* const kFeatures[] = {"instrument", "synthesizer", "stereo", nullptr};
  static const PluginInfo kInfo = [] {
    PluginInfo info;
    info.clap.id = "org.tolvar.test-instrument";
    info.clap.name = "Tolvar Test Instrument";
    info.clap.vendor = "Tolvar developers";
    info.clap.url = "https://example.invalid/test-instrument";
    info.clap.manual_url = "https://example.invalid/test-instrument/manual";
    info.clap.support_url = nullptr;
    info.clap.version = "0.0.1";
    info.clap.description = "Cosine per note, for host-layer tests";
    info.clap.features = kFeatures;
    info.vst3.class_id = {'t', 'o', 'l', 'v', 'a', 'r', '_', 't', 'e', 's', 't', '_', 'i', 'n', 's', 't'};
    info.vst3.name = "Tolvar Test Instrument";
    info.vst3.category = "Audio Module Class";
    info.vst3.sub_categories = "Instrument|Synth";
    info.vst3.vendor = "Tolvar developers";
    info.vst3.version = "0.0.1";
    info.vst3.sdk_version = "VST 3.6.14";
    info.vst3.class_flags = 2;
    info.vst3.cardinality = 0x7FFFFFFF;
    info.vst3.factory_vendor = "Tolvar developers";
    info.vst3.factory_url = "https://example.invalid/test-instrument";
    info.vst3.factory_email = "test@example.invalid";
    info.vst3.factory_flags = 16;
    info.log = {"tolvar", "TOLVAR_LOG", "TOLVAR_LOG_FILE"};
    info.create = []() -> std::unique_ptr<Plugin> {
      return std::make_unique<test_instrument::TestInstrument>();
    };
    return info;
  }();
  return kInfo;
}

}  // namespace host
