/*
 * Builds the four host parameters of one envelope from a group name and four defaults, and lists
 * them under short fixed ids.
 */
#include "dravik/src/params/env.hpp"

#include "dravik/src/params/param_util.hpp"

namespace dravik {

namespace {
constexpr float kSkew2_15 = 0.35355339f;  // 2^-1.5
}

EnvParams::EnvParams(std::string_view name, float atk_default, float dec_default, float sus_default,
                     float rel_default)
    : atk(float_def(fill_template("{} Attack", name), atk_default, host::FloatParamRange::skewed(0.0001f, 5.0f, 0.25f),
                    host::SmoothStyle::linear(20), " s", host::fmt_rounded(3))),
      dec(float_def(fill_template("{} Decay", name), dec_default, host::FloatParamRange::skewed(0.001f, 8.0f, kSkew2_15),
                    host::SmoothStyle::linear(20), " s", host::fmt_rounded(3))),
      sus(float_def(fill_template("{} Sustain", name), sus_default, host::FloatParamRange::linear(0.0f, 1.0f),
                    host::SmoothStyle::linear(20), "", host::fmt_rounded(2))),
      rel(float_def(fill_template("{} Release", name), rel_default, host::FloatParamRange::skewed(0.001f, 8.0f, kSkew2_15),
                    host::SmoothStyle::linear(20), " s", host::fmt_rounded(3))) {}

std::vector<host::ParamListEntry> env_param_list(EnvParams& env) {
  // The ids carry no envelope name, so a caller listing two envelopes must tell them apart itself.
  return {{"atk", env.atk, ""}, {"dec", env.dec, ""}, {"sus", env.sus, ""}, {"rel", env.rel, ""}};
}

}  // namespace dravik
