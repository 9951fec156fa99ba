#pragma once
// The editor application (namespace tolvar): four pages (Main, Body, Mod, FX) with a header,
// footer, preset browser and on-screen keyboard, in one X11 child window of the host, drawn by
// the toolkit and built fresh from the parameters and the engine's shared buffers on every pass.
// Only its update applies parameter gestures (dravik::apply_param_change, apply_param_changes).
//
// Map of this folder (each entry its own module):
//   app            the editor object and its start-up: settings, fonts, TolvarGui
//   messages       GuiMessage, EditorMessage and gui_update, the dispatch of every message
//   state          EditorState, note input and the computer keyboard
//   subscriptions  the event filters, refresh and resize signals
//   refresh_watch  whether a frame tick has anything new to show (a silent editor draws nothing)
//   root_view      scaled_view around root_view: the page chosen, the top card, the footer of
//                  sources and status, the drag chip
//   header         title block, preset bar, tabs, oscilloscope and zoom
//   page_area      header, page or browser, footer and keyboard strip, on the window background
//   main_page      the Main page: Excite, the Modes card, Out, Resonator, Loud hits and Ring
//   modes_section  the Modes header and the Pitch and Pan target chips
//   voice_strip    the footer's source chips and the clip chips
//   body_page      the body filter and the feedback loop with its frequency shifter
//   mod_page       the source tiles (envelope and LFO panels), the routing list and "Play"
//   preset_browser_view  the browser page: type chips, search, character chips, preset list
//   preset_bar     the preset's name, place in the list, arrows and the browser's opener
// The resonator visuals and the oscilloscope are in src/visuals (visuals.hpp); the widgets in
// ostrel (ostrel/src/ostrel.hpp).
