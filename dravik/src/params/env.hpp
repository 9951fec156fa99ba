#pragma once
// The envelope parameter group (attack, decay, sustain, release), used as "Env 1" and "Env 2".
#include <string_view>
#include <vector>

#include "host/param.hpp"
#include "host/params.hpp"

namespace dravik {

struct EnvParams {
  // The group name fills the "{} Attack" style display names.
  EnvParams(std::string_view name, float atk_default, float dec_default, float sus_default, float rel_default);

  host::FloatParam atk;  // seconds
  host::FloatParam dec;  // seconds
  host::FloatParam sus;  // level 0..1
  host::FloatParam rel;  // seconds
};

// "atk", "dec", "sus", "rel" with empty group paths.
std::vector<host::ParamListEntry> env_param_list(EnvParams& env);

}  // namespace dravik
