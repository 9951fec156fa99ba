#include "dravik/src/effects/reverb.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>

#include "dravik/src/check.hpp"
#include "dravik/src/effects/block_runs.hpp"
#include "dravik/src/effects/reverb_stretch.hpp"
#include "dravik/src/numeric.hpp"

namespace dravik {

using reverb_stretch::ring_copy;
using reverb_stretch::ring_write;

namespace {

// Squared magnitude of the loop filter b + (1 - b)(1 - r) / (1 - r e^{-jw}).
double loop_filter_power(double b, double r, double w) {
  const std::complex<double> lp = (1.0 - r) / (1.0 - r * std::polar(1.0, -w));
  return std::norm(b + (1.0 - b) * lp);
}

}  // namespace

Reverb::Reverb(float rate)
    : room(rate),
      hall(rate),
      plate(rate),
      pre_l(std::max<std::size_t>(saturating_cast<std::size_t>(0.25f * rate) + 8, 2)),
      pre_r(pre_l.size()),
      sample_rate(rate),
      smooth_coef(static_cast<float>(-std::expm1(-1.0 / (0.05 * static_cast<double>(rate))))),
      fade_step(1.0f / (0.02f * rate)),
      pre_xfade_step(1.0f / (0.02f * rate)),
      idle_limit(saturating_cast<uint32_t>(0.1f * rate)) {}

void Reverb::set_pre_delay(float seconds) {
  if (!std::isfinite(seconds)) return;
  const float samples = std::round(std::clamp(seconds, 0.0f, 0.25f) * sample_rate);
  pre_target = std::min(saturating_cast<std::size_t>(samples), pre_l.size() - 4);
}

double Reverb::decay_seconds(std::size_t k, float size) {
  const double s = size;
  switch (k) {
    // The decay the published comb feedback 0.28 * size + 0.7 gives over the left combs' mean
    // length of 1378 samples at 44100 Hz.
    case 0: return -4134.0 / (44100.0 * std::log10(0.28 * s + 0.7));
    case 1: return std::pow(12.0, s);
    default: return 0.8 * std::pow(10.0, s);
  }
}

void Reverb::update_network(std::size_t k) {
  TOLVAR_CHECK(k < kNetworks, "reverb network index out of range");
  const double rate = sample_rate;
  const double t60 = decay_seconds(k, size);
  const double fc = 20000.0 * std::pow(20.0, -static_cast<double>(damp));
  const double r = std::exp(-kTwoPi * fc / rate);

  if (k == 2) {
    const double g = std::pow(10.0, -0.60390586 / t60);
    const double g2 = g * g;
    const double g4 = g2 * g2;
    plate.decay = static_cast<float>(g);
    plate.bright = static_cast<float>(g4 * g4);
    plate.pole = static_cast<float>(r);
    plate.cross_gain = static_cast<float>(g);
    const float ap = static_cast<float>(std::clamp(g + 0.15, 0.25, 0.5));
    plate.tank[0].decay_ap_coef = ap;
    plate.tank[1].decay_ap_coef = ap;
    plate.out_gain = static_cast<float>(1.0 / std::sqrt(0.354 * t60 + 0.82));
    return;
  }

  auto loop = [&](std::size_t length) {
    const double g = std::pow(10.0, -3.0 * static_cast<double>(length) / (t60 * rate));
    const double g2 = g * g;
    return LoopCoeffs{static_cast<float>(g), static_cast<float>(g2 * g2), static_cast<float>(r)};
  };
  // Means over the lines of the output-gain estimate: the 8 left combs, or all 8 hall lines.
  double mg = 0.0, mb = 0.0, mr = 0.0;
  if (k == 0) {
    for (std::size_t i = 0; i < 8; ++i) {
      room.coeffs[i] = loop(room.combs_l[i].delay);
      room.coeffs[i + 8] = loop(room.combs_r[i].delay);
    }
    room.sync_coeffs();
    for (std::size_t i = 0; i < 8; ++i) {
      mg += room.coeffs[i].gain;
      mb += room.coeffs[i].bright;
      mr += room.coeffs[i].pole;
    }
  } else {
    for (std::size_t i = 0; i < 8; ++i) {
      hall.coeffs[i] = loop(hall.line_len[i]);
      mg += hall.coeffs[i].gain;
      mb += hall.coeffs[i].bright;
      mr += hall.coeffs[i].pole;
    }
  }
  mg /= 8.0;
  mb /= 8.0;
  mr /= 8.0;

  // Energy of the loop response averaged over octave points from 31.25 Hz up to 8 kHz.
  double energy = 0.0;
  int points = 0;
  for (double f = 31.25; f <= 8000.0 && f < 0.45 * rate; f *= 2.0) {
    const double m = loop_filter_power(mb, mr, kTwoPi * f / rate) * mg * mg;
    energy += (k == 0) ? 1.0 / (1.0 - m) : m / (1.0 - m);
    ++points;
  }
  energy /= std::max(points, 1);
  if (k == 0)
    room.out_gain = static_cast<float>(0.0637 / std::sqrt(energy));
  else
    hall.out_gain = static_cast<float>(1.95 / std::sqrt(energy));
}

void Reverb::clear_network(std::size_t k) {
  switch (k) {
    case 0: room.clear(); break;
    case 1: hall.clear(); break;
    default: plate.clear(); break;
  }
}

StereoOut Reverb::process_network(std::size_t k, float l, float r) {
  switch (k) {
    case 0: return room.process(l, r);
    case 1: return hall.process(l, r);
    default: return plate.process(l, r);
  }
}

void Reverb::reset() {
  quiet_ = false;
  room.clear();
  hall.clear();
  plate.clear();
  pre_l.clear();
  pre_r.clear();
  first_run = true;
}

Reverb::Controls Reverb::controls(float size_in, float damp_in, float width_in, uint8_t type) {
  Controls c;
  // Size and damp are checked against the smoothed values sample by sample (a value that is not
  // finite holds them where they are).
  c.size = size_in;
  c.damp = damp_in;
  c.width = std::isfinite(width_in) ? std::clamp(width_in, 0.0f, 1.0f) : 1.0f;
  // Selector bytes past the last type arrive as the first one.
  c.k = type < kNetworks ? type : 0;
  return c;
}

inline std::pair<float, float> Reverb::smoothing_targets(const Controls& c) const {
  return {std::isfinite(c.size) ? std::clamp(c.size, 0.0f, 1.0f) : size,
          std::isfinite(c.damp) ? std::clamp(c.damp, 0.0f, 1.0f) : damp};
}

inline bool Reverb::count_check() {
  if (++check_count > 31) {
    check_count = 0;
    return std::fabs(size - last_size) > 1e-4f || std::fabs(damp - last_damp) > 1e-4f;
  }
  return false;
}

inline bool Reverb::step_controls(const Controls& c) {
  const auto [target_size, target_damp] = smoothing_targets(c);
  const std::size_t k = c.k;

  if (first_run) {
    first_run = false;
    size = target_size;
    damp = target_damp;
    fade.fill(0.0f);
    fade[k] = 1.0f;
    active.fill(false);
    active[k] = true;
    idle.fill(0);
    pre_xfade = 1.0f;
    pre_old = pre_new = pre_target;
    for (std::size_t i = 0; i < kNetworks; ++i) update_network(i);
    last_size = size;
    last_damp = damp;
    check_count = 0;
  } else {
    size += smooth_coef * (target_size - size);
    damp += smooth_coef * (target_damp - damp);
  }

  for (std::size_t i = 0; i < kNetworks; ++i)
    fade[i] = (i == k) ? std::min(fade[i] + fade_step, 1.0f) : std::max(fade[i] - fade_step, 0.0f);

  if (!active[k]) {
    // A network still ringing out is not cleared when chosen again: its fade just turns around.
    clear_network(k);
    active[k] = true;
    idle[k] = 0;
    update_network(k);
  }
  return count_check();
}

inline bool Reverb::step_smoothing(const Controls& c) {
  const auto [target_size, target_damp] = smoothing_targets(c);
  size += smooth_coef * (target_size - size);
  damp += smooth_coef * (target_damp - damp);
  return count_check();
}

bool Reverb::smoothing_at_rest(const Controls& c) const {
  // One step of the smoothing that leaves both values with the same bits leaves them so for good
  // (the targets stay fixed over a block).
  const auto [target_size, target_damp] = smoothing_targets(c);
  const float next_size = size + smooth_coef * (target_size - size);
  const float next_damp = damp + smooth_coef * (target_damp - damp);
  return std::bit_cast<uint32_t>(next_size) == std::bit_cast<uint32_t>(size) &&
         std::bit_cast<uint32_t>(next_damp) == std::bit_cast<uint32_t>(damp);
}

void Reverb::update_active() {
  last_size = size;
  last_damp = damp;
  for (std::size_t i = 0; i < kNetworks; ++i)
    if (active[i]) update_network(i);
}

inline StereoOut Reverb::step_pre_delay(LineView& line_l, LineView& line_r, float sl, float sr) {
  // Reads follow the push, so 0 samples passes the input straight through.
  line_l.push(sl);
  line_r.push(sr);
  if (pre_xfade >= 1.0f && pre_target != pre_new) {
    pre_old = pre_new;
    pre_new = pre_target;
    pre_xfade = 0.0f;
  }
  if (pre_xfade < 1.0f) {
    pre_xfade = std::min(pre_xfade + pre_xfade_step, 1.0f);
    return {(1.0f - pre_xfade) * line_l.read(pre_old) + pre_xfade * line_l.read(pre_new),
            (1.0f - pre_xfade) * line_r.read(pre_old) + pre_xfade * line_r.read(pre_new)};
  }
  return {line_l.read(pre_new), line_r.read(pre_new)};
}

namespace {

// The stereo image: mid and side, the side scaled by the width, narrower images lifted a little.
inline StereoOut widen(float wet_l, float wet_r, float width) {
  const float mid = (wet_l + wet_r) * 0.5f;
  const float side = (wet_l - wet_r) * 0.5f * width;
  const float gain = 1.0f + 0.2f * (1.0f - width);
  return {(mid + side) * gain, (mid - side) * gain};
}

}  // namespace

StereoOut Reverb::process(float xl, float xr, float size_in, float damp_in, float width_in, uint8_t type) {
  const float sl = std::isfinite(xl) ? xl : 0.0f;
  const float sr = std::isfinite(xr) ? xr : 0.0f;
  const Controls c = controls(size_in, damp_in, width_in, type);
  const std::size_t k = c.k;
  ran(1);
  if (step_controls(c)) update_active();

  LineView line_l = pre_l.view();
  LineView line_r = pre_r.view();
  const auto [pl, pr] = step_pre_delay(line_l, line_r, sl, sr);
  pre_l.sync(line_l);
  pre_r.sync(line_r);

  float wet_l = 0.0f;
  float wet_r = 0.0f;
  for (std::size_t i = 0; i < kNetworks; ++i) {
    if (!active[i]) continue;
    // The fade scales the input only, so a network faded out still rings out its tail.
    const auto [ol, orr] = process_network(i, pl * fade[i], pr * fade[i]);
    if (i != k && fade[i] == 0.0f && std::fabs(ol) + std::fabs(orr) < 1e-5f) {
      if (++idle[i] >= idle_limit) active[i] = false;
    } else {
      idle[i] = 0;
    }
    wet_l += ol;
    wet_r += orr;
  }
  return widen(wet_l, wet_r, c.width);
}

void Reverb::process_block(float* left, float* right, uint32_t n, const FxValues& v) {
  const Controls c = controls(v.reverb_size, v.reverb_damp, v.reverb_width, v.reverb_type);
  ran(n);
  alignas(64) float pl[kRun], pr[kRun], wet_l[kRun], wet_r[kRun];
  alignas(64) float fades[kNetworks][kRun];
  in_runs(n, kRun, [&](const uint32_t m) {
    // The controls and pre-delay sample by sample; the networks catch up before any coefficient
    // update, so every sample runs with the coefficients it would have had alone.
    uint32_t from = 0;
    bool settled = !first_run && active[c.k];
    for (std::size_t i = 0; i < kNetworks; ++i) settled = settled && fade[i] == (i == c.k ? 1.0f : 0.0f);
    if (settled) {
      // The fade steps and the activation change nothing: the fades hold, and only the smoothing
      // and the checks run (the pre-delay does not depend on them, so it goes first).
      for (std::size_t i = 0; i < kNetworks; ++i) std::fill(fades[i], fades[i] + m, fade[i]);
      pre_delay_run(left, right, pl, pr, m);
      if (smoothing_at_rest(c)) {
        // Size and damp stay as they are: only the checks count on.
        for (uint32_t j = 0; j < m; ++j) {
          if (count_check()) {
            run_networks(from, j, pl, pr, fades, c.k, wet_l, wet_r);
            from = j;
            update_active();
          }
        }
      } else {
        for (uint32_t j = 0; j < m; ++j) {
          if (step_smoothing(c)) {
            run_networks(from, j, pl, pr, fades, c.k, wet_l, wet_r);
            from = j;
            update_active();
          }
        }
      }
    } else {
      LineView line_l = pre_l.view();
      LineView line_r = pre_r.view();
      for (uint32_t j = 0; j < m; ++j) {
        if (step_controls(c)) {
          run_networks(from, j, pl, pr, fades, c.k, wet_l, wet_r);
          from = j;
          update_active();
        }
        const float sl = std::isfinite(left[j]) ? left[j] : 0.0f;
        const float sr = std::isfinite(right[j]) ? right[j] : 0.0f;
        const auto [ql, qr] = step_pre_delay(line_l, line_r, sl, sr);
        pl[j] = ql;
        pr[j] = qr;
        for (std::size_t i = 0; i < kNetworks; ++i) fades[i][j] = fade[i];
      }
      pre_l.sync(line_l);
      pre_r.sync(line_r);
    }
    run_networks(from, m, pl, pr, fades, c.k, wet_l, wet_r);
    for (uint32_t j = 0; j < m; ++j) std::tie(left[j], right[j]) = widen(wet_l[j], wet_r[j], c.width);
  }, left, right);
}

namespace {
bool zero_ring(const LoopRing& ring) { return zero_values(ring.buf.data(), ring.buf.size()); }
}  // namespace

bool Reverb::silent(std::size_t k) const {
  if (!zero_ring(pre_l) || !zero_ring(pre_r)) return false;
  switch (k) {
    case 0: {
      if (!zero_values(room.damp.data(), room.damp.size())) return false;
      for (const auto* combs : {&room.combs_l, &room.combs_r})
        for (const RoomComb& comb : *combs)
          if (!zero_ring(comb.line)) return false;
      for (const auto* allpasses : {&room.allpass_l, &room.allpass_r})
        for (const RoomAllpass& allpass : *allpasses)
          if (!zero_ring(allpass.line)) return false;
      return true;
    }
    case 1: {
      if (!zero_values(hall.damp_state.data(), hall.damp_state.size())) return false;
      for (const LoopRing& line : hall.lines)
        if (!zero_ring(line)) return false;
      for (const auto* diffusers : {&hall.diffusers_l, &hall.diffusers_r})
        for (const Diffuser& d : *diffusers)
          if (!zero_ring(d.line)) return false;
      return true;
    }
    default: {
      for (const Diffuser& d : plate.diffusers)
        if (!zero_ring(d.line)) return false;
      for (const TankStage& t : plate.tank) {
        const float states[] = {t.damp_state, t.out};
        if (!zero_values(states, 2) || !zero_ring(t.mod_ap) || !zero_ring(t.delay_a) || !zero_ring(t.decay_ap) ||
            !zero_ring(t.delay_b))
          return false;
      }
      return true;
    }
  }
}

bool Reverb::rests(const FxValues& v) {
  const Controls c = controls(v.reverb_size, v.reverb_damp, v.reverb_width, v.reverb_type);
  const std::size_t k = c.k;
  // The control steps of a sample then change nothing but the check's count.
  if (first_run || !active[k] || pre_xfade < 1.0f || pre_target != pre_new || !smoothing_at_rest(c) ||
      std::fabs(size - last_size) > 1e-4f || std::fabs(damp - last_damp) > 1e-4f)
    return false;
  for (std::size_t i = 0; i < kNetworks; ++i)
    if (i == k ? fade[i] != 1.0f : (active[i] || fade[i] != 0.0f)) return false;
  // Zero lines and states fed zero give zero out and stay zero, at any coefficients and any
  // modulation of the reads.
  if (!quiet_ && probe_wait_ == 0) {
    quiet_ = silent(k);
    if (!quiet_) probe_wait_ = kProbeInterval;
  }
  return quiet_;
}

void Reverb::rest(uint32_t n, const FxValues& v) {
  const std::size_t k = controls(v.reverb_size, v.reverb_damp, v.reverb_width, v.reverb_type).k;
  check_count = (check_count + n) % 32;  // count_check's count, which finds nothing to update
  if (k == 1) {
    for (uint32_t j = 0; j < n; ++j)
      for (QuadOsc& o : hall.osc) o.tick();
  } else if (k == 2) {
    for (uint32_t j = 0; j < n; ++j) plate.osc.tick();
  }
}

void Reverb::pre_delay_run(const float* left, const float* right, float* pl, float* pr, uint32_t m) {
  const std::size_t len = pre_l.size();
  if (pre_xfade < 1.0f || pre_target != pre_new || pre_new + m > len) {
    LineView line_l = pre_l.view();
    LineView line_r = pre_r.view();
    for (uint32_t j = 0; j < m; ++j) {
      const float sl = std::isfinite(left[j]) ? left[j] : 0.0f;
      const float sr = std::isfinite(right[j]) ? right[j] : 0.0f;
      std::tie(pl[j], pr[j]) = step_pre_delay(line_l, line_r, sl, sr);
    }
    pre_l.sync(line_l);
    pre_r.sync(line_r);
    return;
  }
  // Steady at age pre_new: sample j reads the ring pre_new places behind its own push. With
  // pre_new + m within the ring, no push of the run overwrites a sample a later read wants, so the
  // run is pushed first and then read as one stretch.
  alignas(64) float sl[kRun], sr[kRun];
  for (uint32_t j = 0; j < m; ++j) {
    sl[j] = std::fabs(left[j]) <= std::numeric_limits<float>::max() ? left[j] : 0.0f;
    sr[j] = std::fabs(right[j]) <= std::numeric_limits<float>::max() ? right[j] : 0.0f;
  }
  const std::size_t start = pre_l.pos + len - pre_new;  // the read of sample 0, before the wrap
  ring_write(pre_l, sl, m);
  ring_write(pre_r, sr, m);
  ring_copy(pre_l, start >= len ? start - len : start, pl, m);
  ring_copy(pre_r, start >= len ? start - len : start, pr, m);
}

void Reverb::run_networks(uint32_t a, uint32_t b, const float* pl, const float* pr, const float (*fades)[kRun],
                          std::size_t k, float* wet_l, float* wet_r) {
  for (uint32_t t = a; t < b; ++t) wet_l[t] = wet_r[t] = 0.0f;
  alignas(64) float xl[kRun], xr[kRun], ol[kRun], orr[kRun];
  for (std::size_t i = 0; i < kNetworks; ++i) {
    uint32_t j = a;
    while (j < b && active[i]) {
      uint32_t len = b - j;
      // A network that is not the chosen one may go idle; its stretches end where the idle count
      // could first reach the limit, so it drops out at a stretch's end, as it would alone.
      if (i != k) {
        const uint32_t left_before_limit = idle_limit > idle[i] ? idle_limit - idle[i] : 1u;
        len = std::min(len, left_before_limit);
      }
      const float* f = fades[i] + j;
      for (uint32_t t = 0; t < len; ++t) {
        xl[t] = pl[j + t] * f[t];
        xr[t] = pr[j + t] * f[t];
      }
      process_network_block(i, xl, xr, ol, orr, len);
      for (uint32_t t = 0; t < len; ++t) {
        if (i != k && f[t] == 0.0f && std::fabs(ol[t]) + std::fabs(orr[t]) < 1e-5f) {
          if (++idle[i] >= idle_limit) active[i] = false;
        } else {
          idle[i] = 0;
        }
        wet_l[j + t] += ol[t];
        wet_r[j + t] += orr[t];
      }
      j += len;
    }
  }
}

void Reverb::process_network_block(std::size_t i, const float* xl, const float* xr, float* out_l, float* out_r,
                                   uint32_t n) {
  switch (i) {
    case 0: room.process_block(xl, xr, out_l, out_r, n); return;
    case 1: hall.process_block(xl, xr, out_l, out_r, n); return;
    default: plate.process_block(xl, xr, out_l, out_r, n); return;
  }
}

ReverbEchoResponse render_reverb_echo(float size, float damp, float width, float pre_delay_s, uint8_t type) {
  Reverb reverb(kReverbEchoRate);
  reverb.set_pre_delay(pre_delay_s);
  FxValues v;
  v.reverb_size = size;
  v.reverb_damp = damp;
  v.reverb_width = width;
  v.reverb_type = type;
  ReverbEchoResponse bins{};
  // One bin per block: process_block gives the samples process would.
  std::array<float, kReverbEchoBinSamples> l{}, r{};
  for (std::size_t b = 0; b < kReverbEchoBins; ++b) {
    l.fill(0.0f);
    r.fill(0.0f);
    if (b == 0) l[0] = r[0] = 1.0f;
    reverb.process_block(l.data(), r.data(), static_cast<uint32_t>(kReverbEchoBinSamples), v);
    auto& bin = bins[b];
    for (std::size_t j = 0; j < kReverbEchoBinSamples; ++j) {
      // A value that is not a number leaves the bin as it is.
      if (std::fabs(l[j]) > bin.first) bin.first = std::fabs(l[j]);
      if (std::fabs(r[j]) > bin.second) bin.second = std::fabs(r[j]);
    }
  }
  return bins;
}

}  // namespace dravik
