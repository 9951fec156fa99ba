#pragma once
// The editor application booted on the harness's fixture, with a window context that records
// what the application asks of its window (stored window states, zooms) and answers a chosen
// plug-in interface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/editor/app.hpp"
#include "tests/editor_support/editor_support.hpp"

namespace editor_test {

class FakeWindowContext final : public host::EditorContext {
 public:
  FakeWindowContext(host::GuiContext& gui, host::PluginApi api) : gui_(gui), api_(api) {}
  host::PluginApi plugin_api() const override { return api_; }
  host::GuiContext& gui() override { return gui_; }
  const host::EditorWindowState& window_state() const override { return state; }
  float scale() const override { return state.scale; }
  void store_window_state() override { ++stores; }
  void set_zoom(float z) override {
    zooms.push_back(z);
    state.scale = z;
  }

  host::EditorWindowState state;
  int stores = 0;
  std::vector<float> zooms;

 private:
  host::GuiContext& gui_;
  host::PluginApi api_;
};

// Sets or clears an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

struct App {
  explicit App(host::PluginApi api = host::PluginApi::Clap)
      : context(std::make_shared<FakeWindowContext>(fx.gui, api)), gui(tolvar::gui_boot({fx.shared, context})) {}

  tolvar::TolvarParams& params() { return fx.params(); }
  ui::Task<tolvar::GuiMessage> send(tolvar::GuiMessage m) { return tolvar::gui_update(gui, std::move(m)); }
  ui::Task<tolvar::GuiMessage> send_editor(tolvar::EditorMessage m) { return send(tolvar::editor_message(std::move(m))); }
  void send_mod(ostrel::ModulationMessage m) { send(tolvar::modulation_message(std::move(m))); }
  void tick() { send_editor(tolvar::EditorMessage::Tick{}); }
  // The notes the application queued for the engine, oldest first; the queue is emptied.
  std::vector<dravik::GuiNote> drain_notes() {
    std::vector<dravik::GuiNote> out;
    fx.shared.held_notes->drain([&](dravik::GuiNote n) { out.push_back(n); });
    return out;
  }

  editor_support::EditorFixture fx;
  std::shared_ptr<FakeWindowContext> context;
  tolvar::TolvarGui gui;
};

}  // namespace editor_test
