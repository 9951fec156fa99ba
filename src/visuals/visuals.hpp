#pragma once
// The editor's resonator visuals (namespace tolvar): displays computed with the engine's own code
// at a fixed reference rate, drawn in logical pixels on a display well.
//
// Map of the parts (each its own module in this folder):
//   visual_data    resonator visual data and captions (ModesPlot, ModePoint, RingPoint)
//   modes_plot     the modes plot
//   strike_pickup  the strike and pickup graph
//   ring_graph     the ring-down graph and the excitation preview
//   body_response  the body response curve
//   oscilloscope   the oscilloscope and its path helpers
