#include "src/editor/app.hpp"

#include <cstdlib>
#include <limits>
#include <numeric>
#include <vector>

#include "dravik/src/presets/preset.hpp"
#include "src/editor/page_area.hpp"
#include "src/editor/root_view.hpp"
#include "src/editor/subscriptions.hpp"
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
}

ui::Settings TolvarGui::settings(const host::WindowOptions& options) { return gui_settings(options); }

ui::Element<GuiMessage> TolvarGui::view(ui::Size available) const { return scaled_view(*this, available); }

ui::Subscription<GuiMessage> TolvarGui::subscription() const {
  return editor_subscription(editor, [this] { return refresh_wanted(*this); });
}

bool refresh_wanted(const TolvarGui& gui) {
  const bool changed = gui.watch->changed();  // always looked at, so the digest stays current
  // A status or a flash goes at the first rebuild after it expires: ticks pass until a little after.
  const ui::Instant now = ui::clock::now() - std::chrono::milliseconds(100);
  const ostrel::ModulationUiState& m = gui.modulation;
  return changed || gui.editor.requested_preset != dravik::kNoPreset || (m.status && now < m.status->until) ||
         (m.flash_until && now < *m.flash_until);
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
