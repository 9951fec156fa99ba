#pragma once
// The editor's entry for the plug-in object (src/lib): the editor object of one instance. Names
// nothing of the toolkit, so the plug-in object is built without it.
#include <atomic>
#include <memory>

#include "host/editor.hpp"
#include "src/lib/editor_shared.hpp"

namespace tolvar {

// The editor object of one plug-in instance, built once; every window opening boots a TolvarGui.
std::shared_ptr<host::Editor> make_editor(std::shared_ptr<host::EditorWindowState> window_state,
                                          EditorShared shared, std::shared_ptr<std::atomic<bool>> refresh);

}  // namespace tolvar
