#include "src/editor/app.hpp"

#include <cstdlib>
#include <limits>
#include <numeric>
#include <vector>

#include "dravik/src/presets/preset.hpp"
#include "ostrel/src/fx_rack/panel_layouts.hpp"
#include "ostrel/src/modulation/ring_controls.hpp"
#include "src/editor/page_area.hpp"
#include "src/editor/root_view.hpp"
#include "src/editor/subscriptions.hpp"
#include "ostrel/src/ui_scale.hpp"
#include "ui/fonts.hpp"

namespace tolvar {
namespace {

std::vector<uint8_t> all_presets() {
  std::vector<uint8_t> ids(dravik::kPresetCount);
  std::iota(ids.begin(), ids.end(), uint8_t{0});
  return ids;
}

}  // namespace

TolvarGui::TolvarGui(host::EditorBoot<EditorShared> boot)
    : editor(editor_state_new(boot.context, boot.shared.held_notes, boot.shared.params->ui_zoom, all_presets())),
      shared(std::move(boot.shared)),
      page(initial_page_from_env()),
      watch(std::make_shared<RefreshWatch>(shared)) {
  modulation.source_values = shared.mod_source_values;
  modulation.mod_offsets = shared.mod_offsets;
  // A window that opens shows the held notes and the edit mark as they stand, whether or not the
  // engine runs to send a refresh.
  gui_update(*this, editor_message(EditorMessage::Tick{}));
}

ui::Settings TolvarGui::settings(const host::WindowOptions& options) { return gui_settings(options); }

host::EditorSizing TolvarGui::sizing() {
  // The layout needs its base size (smaller, its parts would overlap): a smaller window shows it
  // scaled down. The smallest window is the base at the smallest zoom. The largest is the base at
  // the largest UI scale (past it the layout only spreads its margins) times the largest zoom a
  // saved state may hold: 3850 × 2450 pixels, where a whole frame draws in milliseconds, not the
  // seconds and gigabytes of the sizes hosts may ask for.
  constexpr float kLargest = ostrel::kMaxUiScale * kMaxUiZoom;
  return host::EditorSizing{ostrel::kBaseWidth, ostrel::kBaseHeight, kMinUiZoom,
                            {static_cast<uint32_t>(ostrel::kBaseWidth * kLargest),
                             static_cast<uint32_t>(ostrel::kBaseHeight * kLargest)}};
}

ui::Element<GuiMessage> TolvarGui::view(ui::Size available) const { return scaled_view(*this, available); }

ui::Subscription<GuiMessage> TolvarGui::subscription() const {
  return editor_subscription(
      editor, [this](bool refresh) { return tick_wanted(*this, refresh); },
      [this](bool refresh) { return refresh && animation_shown(*this); });
}

bool expiry_due(const TolvarGui& gui, ui::Instant now) {
  const ostrel::ModulationUiState& m = gui.modulation;
  return (m.status && now >= m.status->until) || (m.flash_until && now >= *m.flash_until);
}

std::optional<dravik::FxKind> fx_panel_shown(const TolvarGui& gui) {
  if (gui.editor.browser.open || gui.page == page::kMain || gui.page == page::kBody || gui.page == page::kMod)
    return std::nullopt;
  return static_cast<dravik::FxKind>(gui.fx_rack.selected_effect);
}

bool animation_shown(const TolvarGui& gui) {
  const std::optional<dravik::FxKind> kind = fx_panel_shown(gui);
  if (kind != dravik::FxKind::Chorus && kind != dravik::FxKind::Flanger) return false;
  dravik::FxParams& fx = gui.params().fx_params;
  return fx.on(*kind).value() &&
         ostrel::fx_display_moves(*kind, fx, ostrel::make_modulated_fx_control(gui.modulation, gui.params().mod_slots, fx));
}

bool tick_wanted(const TolvarGui& gui, bool refresh) {
  if (expiry_due(gui, ui::clock::now())) return true;
  if (!refresh) return false;
  // Looked at on every refresh, so that the digest stays current.
  const bool changed = gui.watch->changed(fx_panel_shown(gui) == dravik::FxKind::Rotary);
  return changed || gui.editor.requested_preset != dravik::kNoPreset;
}

ostrel::GoneSink gone_sink(const TolvarGui& gui) {
  return [context = gui.editor.gui](const dravik::ParamMessage& m) { dravik::apply_param_change(context->gui(), m); };
}

ui::Settings gui_settings(const host::WindowOptions&) {
  ui::Settings s;
  s.fonts = {ui::fonts::geist_regular(), ui::fonts::geist_medium(), ui::fonts::geist_semibold(),
             ui::fonts::geist_mono_regular(), ui::fonts::geist_mono_medium()};
  s.default_font = ui::Font::with_family("Geist");
  s.default_text_size = 16;
  s.antialiasing = true;
  s.background = kWindowBackground;
  return s;
}

std::size_t parse_start_page(const char* text) {
  if (text == nullptr) return page::kMain;
  const char* p = text;
  if (*p == '+') ++p;
  if (*p == '\0') return page::kMain;
  std::size_t value = 0;
  for (; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return page::kMain;
    const std::size_t digit = static_cast<std::size_t>(*p - '0');
    if (value > (std::numeric_limits<std::size_t>::max() - digit) / 10) return page::kMain;  // overflow
    value = value * 10 + digit;
  }
  return value;
}

std::size_t initial_page_from_env() { return parse_start_page(std::getenv("SYNTH_PAGE")); }

std::shared_ptr<host::Editor> make_editor(std::shared_ptr<host::EditorWindowState> window_state,
                                          EditorShared shared, std::shared_ptr<std::atomic<bool>> refresh) {
  std::shared_ptr<std::atomic<float>> zoom = shared.params->ui_zoom;
  const float initial = zoom->load(std::memory_order_relaxed);
  return host::create_editor<TolvarGui>(std::move(window_state), std::move(shared), initial, std::move(refresh),
                                        std::move(zoom));
}

}  // namespace tolvar
