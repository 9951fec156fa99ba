#pragma once
// A GUI context that keeps every gesture the editor sends to the host layer, with the parameter's
// identifier and the normalised value, and (by default) stores each Set in the parameter the way
// the host layer does, so what a widget reads next follows what it published.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "dravik/src/params/param_change.hpp"
#include "host/gui_context.hpp"
#include "host/param.hpp"
#include "host/params.hpp"

namespace editor_support {

struct GestureCall {
  enum class Kind : uint8_t { Begin, Set, End };
  Kind kind = Kind::Set;
  std::string id;      // the parameter's identifier ("?" for one outside the set)
  float value = 0.0f;  // normalised; 0 for Begin and End
  host::ParamHandle param;
  friend bool operator==(const GestureCall& a, const GestureCall& b) {
    return a.kind == b.kind && a.id == b.id && a.value == b.value;
  }
};
// "Begin hardness", "Set hardness 0.5", "End hardness": for messages and table expectations.
std::string to_string(const GestureCall& call);
void PrintTo(const GestureCall& call, std::ostream* os);

class RecordingGuiContext final : public host::GuiContext {
 public:
  // Identifiers from the parameter set's host list.
  explicit RecordingGuiContext(host::Params& params, host::PluginApi api = host::PluginApi::Clap);
  RecordingGuiContext(std::vector<host::ParamListEntry> entries, host::PluginApi api = host::PluginApi::Clap);

  host::PluginApi plugin_api() const override { return api_; }
  void gui_begin_gesture(const host::ParamHandle& param) override;
  void gui_set_normalized(const host::ParamHandle& param, float normalized) override;
  void gui_end_gesture(const host::ParamHandle& param) override;

  // Applies messages as the editor's update does (dravik::apply_param_change).
  void apply(const dravik::ParamMessage& message);
  void apply(std::span<const dravik::ParamMessage> messages);

  const std::vector<GestureCall>& calls() const { return calls_; }
  // The calls as to_string texts, for comparing with a table row.
  std::vector<std::string> call_texts() const;
  void clear() { calls_.clear(); }
  // When false, Sets are only recorded, never stored in the parameter.
  void set_store_values(bool store) { store_ = store; }

  // Every Begin has exactly one End on the same parameter, no Set falls outside a gesture of its
  // parameter, and nothing is left open.
  ::testing::AssertionResult gestures_balanced() const;

  std::string id_of(const host::ParamHandle& param) const;

 private:
  void record(GestureCall::Kind kind, const host::ParamHandle& param, float value);

  host::PluginApi api_;
  std::unordered_map<const host::ParamBase*, std::string> ids_;
  std::vector<GestureCall> calls_;
  bool store_ = true;
};

}  // namespace editor_support
