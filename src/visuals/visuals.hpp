#pragma once
// The editor's resonator visuals (namespace tolvar): displays computed with the engine's own code
// at a fixed reference rate, drawn in logical pixels on a display well.
//
// Map of this folder (each entry its own module):
//   visual_data    resonator visual data and captions (ModesPlotData, ModePoint, RingPoint, the
//                  display pitch and code, resonator_visual_data)
//   modes_plot     the modes plot (ModesPlot)
//   strike_pickup  the strike and pickup graph (StrikePickupGraph)
//   ring_graph     the ring-down graph and the excitation preview (RingGraph, ExciteGraph)
//   body_response  the body response curve
//   oscilloscope   the oscilloscope (Scope) and the path, text and layout helpers of the displays
//   raster_layer   what the displays keep between frames: rasters redrawn when their inputs change
#include "src/visuals/body_response.hpp"
#include "src/visuals/modes_plot.hpp"
#include "src/visuals/oscilloscope.hpp"
#include "src/visuals/raster_layer.hpp"
#include "src/visuals/ring_graph.hpp"
#include "src/visuals/strike_pickup.hpp"
#include "src/visuals/visual_data.hpp"
