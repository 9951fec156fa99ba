// Every factory preset played through the whole plug-in as the editor loads it (record -> parameter
// changes -> one gesture each -> reset request): middle C at velocity 0.8, held 2 s, then 0.5 s of
// release, at 48 kHz. The render must be finite and neither too quiet nor clipping, the presets of
// one type must be about equally loud, short types must die away and held types keep sounding
// while the key is down, and a pitched preset's strongest low partial must be the played note.
//
// Loudness is the loudest 400 ms of the K-weighted signal (the momentary loudness of broadcast
// metering), so a bright click and a dark swell compare as a listener would hear them. The
// measurements themselves are checked first on sines whose values are known.
//
// One test case per preset type (all of a type's presets in one process, for the loudness spread);
// each renders its presets in about 0.1 s apiece.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "dravik/src/presets/preset.hpp"
#include "dravik/src/presets/preset_apply.hpp"
#include "host/gui_context.hpp"
#include "host/param.hpp"
#include "src/lib/editor_shared.hpp"
#include "src/lib/plugin.hpp"
#include "src/params/preset_changes.hpp"

namespace {

constexpr float kRate = 48000.0f;
constexpr uint8_t kNote = 60;
constexpr float kVelocity = 0.8f;
constexpr std::size_t kBlock = 256;
constexpr std::size_t kHeld = 96000;     // 2 s with the key down
constexpr std::size_t kRelease = 24000;  // 0.5 s after the key is let go
const double kPitch = 440.0 * std::pow(2.0, (kNote - 69) / 12.0);

// Stores each value at once, as the host layer does before any audio runs, so no smoother glides
// from Init into the preset.
struct JumpContext final : host::GuiContext {
  host::PluginApi plugin_api() const override { return host::PluginApi::Clap; }
  void gui_begin_gesture(const host::ParamHandle&) override {}
  void gui_set_normalized(const host::ParamHandle& h, float v) override { host::param_set_normalized(h, v, 0.0f); }
  void gui_end_gesture(const host::ParamHandle&) override {}
};

struct Stereo {
  std::vector<float> left;
  std::vector<float> right;
};

Stereo render_preset(uint8_t index) {
  tolvar::TolvarPlugin plugin;
  plugin.initialize(host::AudioSetup{kRate, 1, static_cast<uint32_t>(kBlock)});
  JumpContext ctx;
  for (const dravik::ParamChange& c : tolvar::preset_to_changes(*plugin.param_set, dravik::load_preset(index), index))
    dravik::apply_param_change(ctx, {dravik::ParamGesture::SetOnce, c.normalized, c.handle});
  tolvar::request_reset(*plugin.param_set);

  Stereo out;
  const std::size_t total = kHeld + kRelease;
  out.left.resize(total);
  out.right.resize(total);
  tolvar::BlockCoeffs coeffs{};
  for (std::size_t i = 0; i < total; ++i) {
    if (i % kBlock == 0) coeffs = plugin.begin_block(120.0f);
    // After the first block start, whose reset would silence an earlier note.
    if (i == 0) plugin.note_on(kNote, kVelocity);
    if (i == kHeld) plugin.apply_voice_event(tolvar::VoiceEvent{tolvar::VoiceEventKind::NoteOff, kNote, 0.0f});
    const tolvar::RenderedSample s = plugin.render_sample(coeffs);
    out.left[i] = s.left;
    out.right[i] = s.right;
  }
  return out;
}

// One biquad section in direct form I, in double precision.
struct Biquad {
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double step(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// Squares of the K-weighted signal (head shelf, then the low cut), for a 48 kHz signal.
std::vector<double> k_weighted_squares(const std::vector<float>& x) {
  Biquad shelf{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585};
  Biquad low_cut{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
  std::vector<double> out(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double y = low_cut.step(shelf.step(x[i]));
    out[i] = y * y;
  }
  return out;
}

double db(double power) { return 10.0 * std::log10(std::max(power, 1e-30)); }

// Power of x[from, from + window.size()) at frequency f (Goertzel over a precomputed window).
double power_at(const std::vector<float>& x, std::size_t from, const std::vector<double>& window, double f) {
  const double c = 2.0 * std::cos(2.0 * std::numbers::pi * f / kRate);
  double s1 = 0.0, s2 = 0.0;
  for (std::size_t i = 0; i < window.size(); ++i) {
    const double s = window[i] * x[from + i] + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

struct Measured {
  std::string name;
  bool finite = true;
  double peak_db = -300.0;      // sample peak of both channels, dBFS
  double loudness_db = -300.0;  // loudest 400 ms, K-weighted, both channels summed
  double drop_db = 0.0;         // loudest 100 ms while held, over the held note's last 250 ms
  double pitch_hz = 0.0;        // strongest frequency from just over an octave below to just under a fifth above
  double cents = 0.0;           // pitch_hz from the played note
};

// The measurements of one render: kHeld samples with the key down, then the release.
Measured analyse(const Stereo& s) {
  Measured m;
  const std::size_t n = s.left.size();

  double peak = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(s.left[i]) || !std::isfinite(s.right[i])) m.finite = false;
    peak = std::max({peak, static_cast<double>(std::fabs(s.left[i])), static_cast<double>(std::fabs(s.right[i]))});
  }
  m.peak_db = 20.0 * std::log10(std::max(peak, 1e-15));
  if (!m.finite) return m;

  // Momentary loudness: 400 ms windows every 100 ms.
  const std::vector<double> kl = k_weighted_squares(s.left);
  const std::vector<double> kr = k_weighted_squares(s.right);
  constexpr std::size_t kHop = 4800, kWindow = 19200;
  std::vector<double> hop_power;  // K-weighted energy per 100 ms
  for (std::size_t b = 0; b + kHop <= n; b += kHop) {
    double e = 0.0;
    for (std::size_t i = b; i < b + kHop; ++i) e += kl[i] + kr[i];
    hop_power.push_back(e);
  }
  double loudest = 0.0;
  for (std::size_t h = 0; h + kWindow / kHop <= hop_power.size(); ++h) {
    double e = 0.0;
    for (std::size_t k = 0; k < kWindow / kHop; ++k) e += hop_power[h + k];
    loudest = std::max(loudest, e / kWindow);
  }
  m.loudness_db = -0.691 + db(loudest);

  // Plain level while held: 100 ms blocks, and the last 250 ms before the key is let go.
  auto power = [&](std::size_t from, std::size_t count) {
    double e = 0.0;
    for (std::size_t i = from; i < from + count; ++i)
      e += static_cast<double>(s.left[i]) * s.left[i] + static_cast<double>(s.right[i]) * s.right[i];
    return e / (2.0 * static_cast<double>(count));
  };
  double loudest_block = 0.0;
  std::size_t loudest_at = 0;
  for (std::size_t b = 0; b + kHop <= kHeld; b += kHop) {
    const double p = power(b, kHop);
    if (p > loudest_block) {
      loudest_block = p;
      loudest_at = b;
    }
  }
  m.drop_db = db(loudest_block) - db(power(kHeld - 12000, 12000));

  // Pitch: half a second from the loudest block on (kept within the held note), in mono.
  constexpr std::size_t kPitchWindow = 24000;
  const std::size_t from = std::min(loudest_at, kHeld - kPitchWindow);
  std::vector<float> mono(n);
  for (std::size_t i = 0; i < n; ++i) mono[i] = 0.5f * (s.left[i] + s.right[i]);
  std::vector<double> window(kPitchWindow);
  for (std::size_t i = 0; i < kPitchWindow; ++i)
    window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / kPitchWindow);
  const double lo = kPitch / 2.2, hi = kPitch * 1.45;
  double best = lo, best_power = -1.0;
  for (double f = lo; f <= hi; f += 1.0) {
    const double p = power_at(mono, from, window, f);
    if (p > best_power) {
      best_power = p;
      best = f;
    }
  }
  const double coarse = best;
  for (double f = coarse - 1.0; f <= coarse + 1.0; f += 0.05) {
    const double p = power_at(mono, from, window, f);
    if (p > best_power) {
      best_power = p;
      best = f;
    }
  }
  m.pitch_hz = best;
  m.cents = 1200.0 * std::log2(best / kPitch);
  return m;
}

Measured measure(uint8_t index) {
  Measured m = analyse(render_preset(index));
  m.name = std::string(dravik::preset_name(index));
  return m;
}

// A sine in both channels for the length of a render, its amplitude falling `fade_db_per_s`.
Stereo sines(std::vector<std::pair<double, double>> frequency_amplitude, double fade_db_per_s) {
  Stereo s;
  for (std::size_t i = 0; i < kHeld + kRelease; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double x = 0.0;
    for (const auto& [f, a] : frequency_amplitude) x += a * std::sin(2.0 * std::numbers::pi * f * t);
    x *= std::pow(10.0, -fade_db_per_s * t / 20.0);
    s.left.push_back(static_cast<float>(x));
    s.right.push_back(static_cast<float>(x));
  }
  return s;
}

struct KnownSignal {
  const char* what;
  Stereo signal;
  double peak_db, loudness_db, drop_db, pitch_hz;  // NAN: not checked
};

TEST(PresetRenderMeasures, KnownSignalsMeasureAsExpected) {
  const double c4 = kPitch;
  const std::vector<KnownSignal> cases = {
      // A 1 kHz sine passes the K-weighting at 0 dB: both channels at -20 dBFS read -20.
      {"1 kHz at -20 dBFS", sines({{1000.0, 0.1}}, 0.0), -20.0, -20.0, 0.0, NAN},
      {"steady middle C", sines({{c4, 0.5}}, 0.0), -6.02, NAN, 0.0, c4},
      // Loudest 100 ms centred near 0.05 s, the last 250 ms near 1.875 s: 20 dB/s gives about 36.5.
      {"middle C fading 20 dB/s", sines({{c4, 0.5}}, 20.0), NAN, NAN, 36.5, c4},
      {"a partial an octave below, louder", sines({{c4 / 2.0, 0.4}, {c4, 0.2}}, 0.0), NAN, NAN, NAN, c4 / 2.0},
      {"a partial an octave below, softer", sines({{c4 / 2.0, 0.1}, {c4, 0.4}}, 0.0), NAN, NAN, NAN, c4},
      {"a tritone above, alone", sines({{c4 * 1.4142, 0.3}}, 0.0), NAN, NAN, NAN, c4 * 1.4142},
      {"the lowest partial searched", sines({{c4 / 2.15, 0.3}}, 0.0), NAN, NAN, NAN, c4 / 2.15},
  };
  for (const KnownSignal& k : cases) {
    SCOPED_TRACE(k.what);
    const Measured m = analyse(k.signal);
    EXPECT_TRUE(m.finite);
    if (!std::isnan(k.peak_db)) {
      EXPECT_NEAR(m.peak_db, k.peak_db, 0.05);
    }
    if (!std::isnan(k.loudness_db)) {
      EXPECT_NEAR(m.loudness_db, k.loudness_db, 0.2);
    }
    if (!std::isnan(k.drop_db)) {
      EXPECT_NEAR(m.drop_db, k.drop_db, 1.0);
    }
    if (!std::isnan(k.pitch_hz)) {
      EXPECT_NEAR(m.cents - 1200.0 * std::log2(k.pitch_hz / kPitch), 0.0, 3.0);
    }
  }
  Stereo broken = sines({{c4, 0.5}}, 0.0);
  broken.right[1000] = NAN;
  EXPECT_FALSE(analyse(broken).finite);
}

// Thresholds of the checks.
constexpr double kPeakCeilingDb = -1.0;   // below full scale, with room for inter-sample peaks
constexpr double kPeakFloorDb = -30.0;    // clearly heard at an ordinary monitoring level
constexpr double kLoudnessSpreadDb = 6.0; // within a type, loudest to quietest
constexpr double kFadeDb = 10.0;          // a tenth of the power: short types fade at least this much
                                          // while held, held types at most this much
constexpr double kPitchCents = 50.0;      // closer to the played note than to either neighbour

struct Exception {
  const char* preset;
  const char* reason;
};

// Presets of a short type (Percussion, Pluck) that keep sounding while the key is held.
const std::vector<Exception> kShortThatSustain = {
    {"Guiro", "a scraped gourd: it rasps as long as the stick is drawn"},
    {"Tremolo Mandolin", "a tremolo: the string is picked again and again while held"},
};

// Presets of a held type (Pad, Drone, Strings, Brass) that fade while the key is held.
const std::vector<Exception> kHeldThatFade = {};

// Presets whose strongest partial from an octave below to a fifth above is not the played note.
const std::vector<Exception> kNotAtThePlayedPitch = {
    {"Siren Whistle", "a siren: the pitch swoops three semitones either way by design"},
    {"Steel Plate", "a plate: inharmonic partials, no single pitch"},
    {"Cowbell", "inharmonic partials: a clank, not a note"},
    {"Dub Tom", "the pitch dives from above the note by design"},
    {"Bowed Cymbal", "a cymbal: inharmonic, no single pitch"},
    {"Glass Pad", "a bowed glass plate: inharmonic partials, the bow sings one below the note"},
    {"Sample-Hold Rain", "random pitch steps by design"},
};

// Presets whose loudness is left out of their type's spread.
const std::vector<Exception> kLoudnessApart = {
    {"Bowed Bass", "its level trim is a fixed value of the record; the firm bow drives its string fully, about "
                   "10 dB above the other basses"},
};

bool excepted(const std::vector<Exception>& table, std::string_view name) {
  return std::any_of(table.begin(), table.end(), [&](const Exception& e) { return name == e.preset; });
}

struct TypeCase {
  const char* type;
  bool short_type;  // struck or plucked: must fade while held
  bool held_type;   // bowed, blown or looped: must keep sounding while held
};

// Names the test case after its type in ctest's list.
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.type; }

// Every type that has presets (Init and Vocal have none).
const std::vector<TypeCase> kTypes = {
    {"Bass", false, false}, {"Lead", false, false},      {"Keys", false, false},    {"Pluck", true, false},
    {"Bell", false, false}, {"Percussion", true, false}, {"Strings", false, true}, {"Brass", false, true},
    {"Pad", false, true},   {"Drone", false, true},      {"FX", false, false},
};

// An exception that names no preset, or a preset whose type the check skips, excuses nothing: it is
// left over from a rename or a change of design and would hide the next preset given that name.
TEST(PresetRenderExceptions, EachNamesAPresetItsCheckApplies) {
  struct Table {
    const char* what;
    const std::vector<Exception>* entries;
    bool TypeCase::*applies;  // the check runs for presets of this type; nullptr: for every type
  };
  const std::vector<Table> tables = {
      {"kShortThatSustain", &kShortThatSustain, &TypeCase::short_type},
      {"kHeldThatFade", &kHeldThatFade, &TypeCase::held_type},
      {"kNotAtThePlayedPitch", &kNotAtThePlayedPitch, nullptr},
      {"kLoudnessApart", &kLoudnessApart, nullptr},
  };
  for (const Table& t : tables) {
    for (const Exception& e : *t.entries) {
      SCOPED_TRACE(std::string(t.what) + ": " + e.preset);
      EXPECT_STRNE(e.reason, "");
      std::size_t found = 0;
      for (std::size_t i = 1; i < dravik::kPresetCount; ++i)
        if (dravik::preset_name(static_cast<uint8_t>(i)) == e.preset) found = i;
      ASSERT_NE(found, 0u) << "no preset has this name";
      const std::string_view type = dravik::preset_type_name(dravik::preset_type(static_cast<uint8_t>(found)));
      const auto c = std::find_if(kTypes.begin(), kTypes.end(), [&](const TypeCase& k) { return k.type == type; });
      ASSERT_NE(c, kTypes.end()) << "type " << type << " is not rendered";
      if (t.applies != nullptr) {
        EXPECT_TRUE((*c).*t.applies) << "a " << type << " preset is not under this check";
      }
    }
  }
}

class PresetRender : public ::testing::TestWithParam<TypeCase> {};

TEST_P(PresetRender, LevelLoudnessEnvelopeAndPitch) {
  const TypeCase& c = GetParam();
  std::vector<Measured> all;
  for (std::size_t i = 1; i < dravik::kPresetCount; ++i) {
    const auto index = static_cast<uint8_t>(i);
    if (dravik::preset_type_name(dravik::preset_type(index)) != c.type) continue;
    all.push_back(measure(index));
    const Measured& m = all.back();
    // The measurements, for whoever retunes a record's level trim.
    std::printf("%3zu %-22s peak %7.2f dBFS  loudness %7.2f  fade %7.2f dB  pitch %8.2f Hz (%+7.1f cents)\n", i,
                m.name.c_str(), m.peak_db, m.loudness_db, m.drop_db, m.pitch_hz, m.cents);
  }
  ASSERT_FALSE(all.empty()) << "no preset of type " << c.type;

  for (const Measured& m : all) {
    SCOPED_TRACE(m.name);
    ASSERT_TRUE(m.finite) << "a sample is not a number or infinite";
    EXPECT_LE(m.peak_db, kPeakCeilingDb) << "too loud: near clipping";
    EXPECT_GE(m.peak_db, kPeakFloorDb) << "too quiet";

    if (c.short_type) {
      const bool fades = m.drop_db >= kFadeDb;
      if (excepted(kShortThatSustain, m.name)) {
        EXPECT_FALSE(fades) << "now fades " << m.drop_db << " dB: take it out of kShortThatSustain";
      } else {
        EXPECT_TRUE(fades) << "a short type should fade while held; fades only " << m.drop_db << " dB";
      }
    }
    if (c.held_type) {
      const bool holds = m.drop_db <= kFadeDb;
      if (excepted(kHeldThatFade, m.name)) {
        EXPECT_FALSE(holds) << "now holds (fades " << m.drop_db << " dB): take it out of kHeldThatFade";
      } else {
        EXPECT_TRUE(holds) << "a held type should keep sounding; fades " << m.drop_db << " dB";
      }
    }
    const bool at_pitch = std::fabs(m.cents) <= kPitchCents;
    if (excepted(kNotAtThePlayedPitch, m.name)) {
      EXPECT_FALSE(at_pitch) << "now at the played pitch: take it out of kNotAtThePlayedPitch";
    } else {
      EXPECT_TRUE(at_pitch) << "strongest low partial " << m.pitch_hz << " Hz is " << m.cents
                            << " cents from the played " << kPitch << " Hz";
    }
  }

  std::vector<Measured> spread;
  for (const Measured& m : all)
    if (!excepted(kLoudnessApart, m.name)) spread.push_back(m);
  ASSERT_FALSE(spread.empty());
  const auto [quietest, loudest] = std::minmax_element(
      spread.begin(), spread.end(), [](const Measured& a, const Measured& b) { return a.loudness_db < b.loudness_db; });
  EXPECT_LE(loudest->loudness_db - quietest->loudness_db, kLoudnessSpreadDb)
      << c.type << ": " << loudest->name << " at " << loudest->loudness_db << ", " << quietest->name << " at "
      << quietest->loudness_db;
}

INSTANTIATE_TEST_SUITE_P(Types, PresetRender, ::testing::ValuesIn(kTypes),
                         [](const auto& info) { return std::string(info.param.type); });

}  // namespace
