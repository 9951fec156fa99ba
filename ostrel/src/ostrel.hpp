#pragma once
// ostrel: the editor's widget library (namespace ostrel). Widgets know their parameter handles and
// publish dravik::ParamMessage gestures; they never call the host. Runs on the editor's thread.
//
// Map (one line per part; a part's own header says more):
//   gestures.hpp       Set publishers, resets, the one-shot division and the picker messages
//   ui_scale.hpp       the thread-local UI scale, ui_scale_for_window, ui_px_16 ... ui_px_4,
//                      scaled_view
//   pointer_lock.hpp   DragLock: endless drags with the pointer hidden and put back
//   palette.hpp        the fixed palette, the display colours and the style functions of
//                      containers, buttons, pick lists and menus
//   draw.hpp           drawing helpers on the toolkit's renderer: hairlines, rectangles, circles,
//                      arcs, polylines, the display well, ring ticks, halos, shape icons, text
//   builders.hpp       texts, rules, separators, dots, labels with a rule, cards and titled
//                      cards: the frames of every page
//   widgets/           one module per widget (knob, pill_toggle, ...)
//     segmented.hpp    Segmented: options bound to an enumerated, on/off or integer parameter
//     param_slider.hpp ParamSlider: a horizontal slider with fine drag, reset and a label row
//     text_chip.hpp    TextChip: a level dot with an optional text
//     keyboard.hpp     Keyboard<M>: the on-screen piano strip, KeyboardLayout (key geometry)
//     lfo_preview.hpp  LfoPreview: an LFO's waveform and the drag control of its rate or division
//     distortion_view.hpp  DistortionView: transfer, in and out, harmonics and filter curves
//     eq_curve.hpp     EqCurve: the EQ's response with a handle per band
//     delay_taps.hpp   DelayTaps: the echo train, the feedback-loop filter, echo and loop handles
//     reverb_echo.hpp  ReverbEcho: the reverb's impulse response, rendered offline and kept until
//                      a setting moves, with the pre-delay handle
//     rotary_pad.hpp   RotaryPad: the Rotary panel's top view, rotor rings and two microphone handles
//     fx_pad.hpp       FxPad: the effects' XY pad on two pad targets, fine mode, the wheel on the mix
//     adsr_editor.hpp  AdsrEditor: an envelope's shape with its attack, decay/sustain and release
//                      handles
//   modulation/routing.hpp   the routing model: route changes, assign_route, highlights, swing
//                      intervals, source colours; ModulationUiState and ModulationMessage
//   modulation/source_views.hpp   amount bars, tooltip text, source chips, the Mod page's
//                      source tiles, destination names
//   modulation/ring_controls.hpp  knobs of modulation destinations: rings, arm actions, route
//                      tooltips (mod_control, fx_mod_control, mod_knob), format_mod_amount
//   modulation/routing_list.hpp   the Mod page's routing rows and their two columns
//   fx_rack/rack_state.hpp   the effect rack's state and messages, the reorder rule, fx_rack_update
//   fx_rack/chain_chip.hpp   one chip of the effect chain (handle, On, name, Mix knob, value)
//   panels/source_panels.hpp  the Mod page's envelope and LFO panels, the "Sync" toggle of
//                      tempo-syncable rates, the shape icons and their waveforms
//   fx_rack/rack_view.hpp    fx_rack_view: the FX page (the chain card and the selected effect's card)
//   fx_rack/effect_panel.hpp fx_panel: an effect's display, XY pad column and row of controls
//   fx_rack/panel_layouts.hpp  each effect's controls, display values and display, the pad column
//   fx_rack/panel_controls.hpp rate_control, shape_switch, model_picker, pad_target_picker
#include "ostrel/src/builders.hpp"
#include "ostrel/src/draw.hpp"
#include "ostrel/src/gestures.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/pointer_lock.hpp"
#include "ostrel/src/ui_scale.hpp"
#include "ostrel/src/widgets/delay_taps.hpp"
#include "ostrel/src/widgets/distortion_view.hpp"
#include "ostrel/src/widgets/eq_curve.hpp"
#include "ostrel/src/widgets/param_slider.hpp"
#include "ostrel/src/widgets/segmented.hpp"
#include "ostrel/src/widgets/text_chip.hpp"
