/*
 * Builds a fresh parameter set and buffers for each fixture and ties the recording context to that
 * same set, so a stored gesture shows up in the shared record.
 */
#include "tests/editor_support/fixture.hpp"

#include "src/dsp/modal_bank.hpp"
#include "src/lib/plugin.hpp"

namespace editor_support {

namespace {
tolvar::EditorShared make_shared_record() {
  tolvar::EditorShared s;
  s.params = std::make_shared<tolvar::TolvarParams>();
  s.held_notes = std::make_shared<dravik::HeldNotes>();
  s.osc_buffer = std::make_shared<dravik::OscBuffer>();
  s.mode_levels = std::make_shared<dravik::SharedFloats>(tolvar::ModalBank::kModes);
  s.level_meters = std::make_shared<dravik::LevelMeters>();
  s.mod_source_values = std::make_shared<dravik::SharedFloats>(tolvar::kModSourceCount);
  s.mod_offsets = std::make_shared<dravik::SharedFloats>(tolvar::kModOffsetCount);
  return s;
}
}  // namespace

// shared is declared before gui, so the parameters exist when gui is built from them.
EditorFixture::EditorFixture() : shared(make_shared_record()), gui(*shared.params) {}

// The handler holds a pointer to the fixture, which must outlive whatever keeps the handler.
std::function<void(const dravik::ParamMessage&)> EditorFixture::applier() {
  return [this](const dravik::ParamMessage& m) { gui.apply(m); };
}

}  // namespace editor_support
