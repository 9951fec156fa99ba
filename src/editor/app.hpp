#pragma once
// The editor application object, TolvarGui: one per open editor window, built by gui_boot from
// the plug-in's shared record and the window's context, dropped when the window closes. It is the
// toolkit program the host layer's editor glue runs (host::create_editor<TolvarGui>): its update
// is gui_update, its view scaled_view around root_view, its subscription editor_subscription.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "host/editor_glue.hpp"
#include "dravik/src/params/fx_types.hpp"
#include "ostrel/src/gestures.hpp"
#include "ostrel/src/fx_rack/rack_state.hpp"
#include "ostrel/src/modulation/routing.hpp"
#include "src/editor/messages.hpp"
#include "src/editor/refresh_watch.hpp"
#include "src/editor/make_editor.hpp"
#include "src/editor/state.hpp"
#include "src/lib/editor_shared.hpp"
#include "ui/application.hpp"

namespace tolvar {

struct TolvarGui {
  using Message = GuiMessage;
  using Shared = EditorShared;

  // gui_boot.
  explicit TolvarGui(host::EditorBoot<EditorShared> boot);
  // gui_settings.
  static ui::Settings settings(const host::WindowOptions& options);
  // The window's sizes: the layout's base size, zooms from 50 %, at most 3850 × 2450 pixels.
  static host::EditorSizing sizing();

  ui::Task<GuiMessage> update(GuiMessage message) { return gui_update(*this, std::move(message)); }
  ui::Element<GuiMessage> view(ui::Size available) const;
  ui::Subscription<GuiMessage> subscription() const;
  // The window keeps the keyboard focus while the preset browser is open, whatever was clicked
  // last, so that its keys (arrows, Enter, Escape) reach it inside a host; keys it does not use
  // go on to the host.
  bool keyboard_wanted() const { return editor.browser.open; }

  TolvarParams& params() const { return *shared.params; }

  ostrel::ModulationUiState modulation;
  ostrel::FxRackState fx_rack;
  EditorState editor;
  std::optional<float> held_pitch;  // Hz, of the lowest held note; kept while none is held
  EditorShared shared;
  std::size_t page = page::kMain;   // 0 Main, 1 Body, 2 Mod, any other FX
  bool modified = false;            // the sound differs from the current preset
  HighlightCode highlight = highlight::kNone;        // group of the gesture in progress
  HighlightCode hovered_section = highlight::kNone;  // section under the pointer
  std::shared_ptr<RefreshWatch> watch;  // what the views read from the engine and the host
};

// Whether a frame tick becomes a Tick (a rebuild). Any tick, when a status line or a flash is past
// its expiry (the Tick drops it), however late the host's timer brings the tick. A tick that found
// the refresh flag set (after an engine block or a parameter change), when the watched inputs
// changed or a preset request is held. (An animated display on screen needs no new view: the
// subscription has every such tick draw the frame again, so it moves with the engine's blocks.)
bool tick_wanted(const TolvarGui& gui, bool refresh);
// A status line or a flash is still set though its time is over.
bool expiry_due(const TolvarGui& gui, ui::Instant now);
// The effect whose panel is on screen (the FX page, the browser closed), if any.
std::optional<dravik::FxKind> fx_panel_shown(const TolvarGui& gui);
// A display that moves with time (the chorus traces, the flanger sweep) is on screen, its effect
// on, and its values make it move.
bool animation_shown(const TolvarGui& gui);

// gui_boot: a fresh application for a window that opens.
inline TolvarGui gui_boot(host::EditorBoot<EditorShared> boot) { return TolvarGui(std::move(boot)); }

// Where a widget dropped in the middle of a gesture (page rebuilt, window closed) sends its End:
// applied at once through the window's context, since no message can be published then. Views
// hand it to the widgets' end_when_gone options.
ostrel::GoneSink gone_sink(const TolvarGui& gui);

// The start page from "SYNTH_PAGE": an optional "+" and digits, of pointer width; anything else 0.
std::size_t initial_page_from_env();
// The same rule on a text (nothing: the variable is not set).
std::size_t parse_start_page(const char* text);

// The toolkit settings: the Geist faces, "Geist" regular by default at 16, antialiasing on.
ui::Settings gui_settings(const host::WindowOptions& options);

}  // namespace tolvar
