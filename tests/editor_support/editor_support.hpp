#pragma once
// The editor test harness, used by every editor test.
//
// Map:
//   fixture.hpp                EditorFixture: a real TolvarParams, the EditorShared buffers and a
//                              recording GUI context
//   recording_gui_context.hpp  RecordingGuiContext (every Begin/Set/End with identifier and value,
//                              gestures_balanced) and GestureCall
//   view_harness.hpp           ViewHarness<M>: an element offscreen at a logical size, device scale
//                              and UI scale; input, clock, pixels, element bounds by test name
//   reference.hpp              Rgba8 pixels, reference PNG comparison (TOLVAR_REFERENCES)
//   uncaptured_probe.hpp       UncapturedProbe<M>: reports the input a widget before it let through
//
// A test target: tolvar_editor_gtest(<target> SOURCES ... [LINK ...]) (cmake/helpers.cmake), with
// its reference PNGs in reference/ beside the test source.
#include "tests/editor_support/fixture.hpp"
#include "tests/editor_support/recording_gui_context.hpp"
#include "tests/editor_support/reference.hpp"
#include "tests/editor_support/uncaptured_probe.hpp"
#include "tests/editor_support/view_harness.hpp"
