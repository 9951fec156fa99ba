#pragma once
// The parameter list of one plug-in instance with stable numeric ids, shared by the CLAP and VST3
// wrappers (clap_id and ParamID are the same number).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/params.hpp"

namespace host {

// FNV-1a 32 of the identifier's bytes, masked to 31 bits. Values from 0x7FFFF000 up are moved down
// by 0x1000, keeping that block free for ids the wrappers make themselves. Ids do not depend on the
// list's order, so saved automation survives added parameters.
uint32_t param_numeric_id(std::string_view identifier);
inline constexpr uint32_t kReservedParamIdBase = 0x7FFFF000u;

struct RegisteredParam {
  std::string id;       // identifier
  ParamHandle handle;
  std::string group;    // group path
  uint32_t numeric_id = 0;
  uint32_t index = 0;   // place in host order
};

class ParamRegistry {
 public:
  // Reads params->params_list() once. Two identifiers with the same numeric id (a duplicate
  // identifier included), an empty identifier or a null handle is a programming error: logged,
  // then the program stops.
  explicit ParamRegistry(std::shared_ptr<Params> params);

  size_t size() const noexcept { return entries_.size(); }
  const RegisteredParam& at(size_t index) const { return entries_.at(index); }
  std::span<const RegisteredParam> entries() const noexcept { return entries_; }

  // Lookups allocate nothing (binary search), so the audio thread may use them.
  const RegisteredParam* find_by_id(uint32_t numeric_id) const noexcept;
  const RegisteredParam* find_by_identifier(std::string_view identifier) const noexcept;
  const RegisteredParam* find_by_handle(ParamHandle handle) const noexcept;

  Params& params() const noexcept { return *params_; }
  const std::shared_ptr<Params>& params_ptr() const noexcept { return params_; }

  // Every parameter to its default (no modulation, smoothers at rest).
  void set_all_to_default() const noexcept;
  // current = target and no glide, for every smoothed parameter (activation, state load).
  void reset_smoothers() const noexcept;
  // Clears every host modulation offset (e.g. when the host stops modulating on deactivation).
  void clear_modulation(float sample_rate) const noexcept;

 private:
  std::shared_ptr<Params> params_;
  std::vector<RegisteredParam> entries_;
  std::vector<std::pair<uint32_t, uint32_t>> by_id_;  // (numeric id, index), sorted
  std::vector<uint32_t> by_identifier_;               // indices sorted by identifier
  std::vector<std::pair<const ParamBase*, uint32_t>> by_handle_;
};

}  // namespace host
