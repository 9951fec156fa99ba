// The GUI toolkit in one include. Its parts:
//   geometry.hpp     points, sizes, rectangles, paddings, radii, colours
//   layout.hpp       lengths (Fill, FillPortion, Shrink, Fixed), limits, layout nodes, flex
//   event.hpp        input events, modifiers, key codes, the pointer as widgets see it, cursors
//   click.hpp        click counting (300 ms, 6 px)
//   clock.hpp        the monotonic clock (injectable)
//   renderer.hpp     quads, gradients, shadows, text, clip layers, paths, frames, caches
//   text.hpp         the font system (FreeType faces from memory, fallback) and text layout
//   fonts.hpp        the embedded Geist, Geist Mono and DejaVu Sans faces
//   widget.hpp       the widget method table, the state tree, shells, elements, overlays, map,
//                    operations (focus)
//   style.hpp        style records of the stock widgets
//   widgets.hpp      every stock element, each in its own header under widgets/:
//     text.hpp, space.hpp, container.hpp, flex.hpp (row, column), stack.hpp, pin.hpp,
//     button.hpp, mouse_area.hpp, tooltip.hpp, pick_list.hpp, text_input.hpp,
//     scrollable.hpp (vertical scrollable), test_id.hpp (elements named for tests),
//     support.hpp (drawing and layout helpers the elements share)
//   application.hpp  settings, tasks, subscriptions and the runtime of one program
//   window.hpp       the X11 child window and the offscreen window
//   pointer.hpp      pointer services for endless drags
//   clipboard.hpp    the clipboard service (the X11 CLIPBOARD selection, or memory offscreen)
#pragma once
#include "ui/application.hpp"
#include "ui/clipboard.hpp"
#include "ui/pointer.hpp"
#include "ui/window.hpp"
