#pragma once
// The editor's only way to change a parameter: one gesture of begin, set (normalised) and end,
// which the host layer stores, smooths and reports to the host. Main thread only.

#include "host/plugin.hpp"

namespace host {

struct ParamHandle;  // host/param.hpp

class GuiContext {
 public:
  virtual ~GuiContext() = default;

  // 0 CLAP, 1 standalone, 2 VST3.
  virtual PluginApi plugin_api() const = 0;

  virtual void gui_begin_gesture(const ParamHandle& param) = 0;
  // Stores the unmodulated normalised value (0..1), retargets the smoother and tells the host.
  virtual void gui_set_normalized(const ParamHandle& param, float normalized) = 0;
  virtual void gui_end_gesture(const ParamHandle& param) = 0;
};

}  // namespace host
