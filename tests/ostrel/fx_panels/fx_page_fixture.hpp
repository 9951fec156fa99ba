#pragma once
// The FX page on its own in the harness: a parameter set with free modulation slots, the rack's
// state, and an update that does what the editor's does with the page's messages (parameter
// gestures applied, rack messages through the rack's update, a left release anywhere a Drop).
#include <memory>
#include <variant>

#include "dravik/src/params/param_change.hpp"
#include "ostrel/src/fx_rack/rack_view.hpp"
#include "src/editor/messages.hpp"
#include "src/editor/subscriptions.hpp"
#include "tests/editor_support/editor_support.hpp"
#include "tests/ostrel/modulation_views/mod_fixture.hpp"

namespace fx_page_test {

using tolvar::GuiMessage;

// The page's size at UI scale 1 (a 1100 × 700 window) and 1.75 (1925 × 1225).
inline constexpr ui::Size kPageSize1{1094, 397};
inline constexpr ui::Size kPageSize175{1919, 916};

inline dravik::FxParams& fx_params(mod_test::ModFixture& m) { return m.params().fx_params; }

struct FxPage {
  explicit FxPage(float scale = 1.0f, ui::Color back = ui::Color::rgb8(14, 15, 17))
      : FxPage(scale == 1.0f ? kPageSize1 : kPageSize175, scale, back) {}
  FxPage(ui::Size size, float scale, ui::Color back) {
    h = std::make_unique<editor_support::ViewHarness<GuiMessage>>(
        [this] { return view(); }, editor_support::ViewOptions(size, 1.0f, scale, back),
        [this](const GuiMessage& m) { update(m); },
        [] {
          return ui::Subscription<GuiMessage>::events_with(
              [](const ui::Event& e, ui::EventStatus s) -> std::optional<GuiMessage> {
                if (auto drop = tolvar::fx_rack_event_filter(e, s)) return tolvar::fx_rack_message(*drop);
                return std::nullopt;
              });
        });
  }

  ui::Element<GuiMessage> view() {
    dravik::FxParams& fx = fx_params(m);
    return ostrel::fx_rack_view<GuiMessage>(
        rack, fx, tolvar::fx_rack_message,
        ostrel::make_fx_mod_control<GuiMessage>(m.state, m.slots(), fx, tolvar::fx_modulation_message),
        ostrel::make_modulated_fx_control(m.state, m.slots(), fx), tolvar::fx_param_message,
        [this](const dravik::ParamMessage& msg) { m.fx.gui.apply(msg); });
  }

  void update(const GuiMessage& g) {
    if (const auto* p = std::get_if<GuiMessage::Param>(&g.v)) m.fx.gui.apply(p->message);
    // A ring knob's own gestures come as modulation messages; the editor applies them the same way.
    if (const auto* mod = std::get_if<GuiMessage::Modulation>(&g.v))
      if (const auto* p = std::get_if<ostrel::ModulationMessage::Param>(&mod->message.v)) m.fx.gui.apply(p->message);
    if (const auto* r = std::get_if<GuiMessage::FxRack>(&g.v)) {
      const ostrel::FxRackOutcome out = ostrel::fx_rack_update(rack, r->message, fx_params(m));
      if (const auto* gst = std::get_if<ostrel::FxRackOutcome::Gesture>(&out.v)) m.fx.gui.apply(gst->message);
      if (const auto* c = std::get_if<ostrel::FxRackOutcome::Changes>(&out.v))
        dravik::apply_param_changes(m.fx.gui, c->changes);
    }
  }

  // Shows another effect, as a chip press would.
  void select(dravik::FxKind kind) {
    rack.selected_effect = static_cast<uint8_t>(kind);
    h->rebuild();
  }

  editor_support::RecordingGuiContext& gui() { return m.fx.gui; }
  dravik::FxParams& fx() { return fx_params(m); }

  mod_test::ModFixture m;
  ostrel::FxRackState rack;
  std::unique_ptr<editor_support::ViewHarness<GuiMessage>> h;
};

}  // namespace fx_page_test
