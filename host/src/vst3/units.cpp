/*
 * Turns slash-separated group paths into a tree of units, reusing the id of a known path and
 * creating missing parents first.
 */
#include "vst3/units.hpp"

namespace host::vst3 {

UnitTable::UnitTable() { units_.push_back(UnitEntry{kRootUnitId, kNoParentUnitId, "Root", ""}); }

UnitID UnitTable::add_path(std::string_view path) {
  if (path.empty()) return kRootUnitId;
  for (const UnitEntry& u : units_) {
    if (u.id != kRootUnitId && u.path == path) return u.id;
  }
  const size_t slash = path.rfind('/');
  const UnitID parent = slash == std::string_view::npos ? kRootUnitId : add_path(path.substr(0, slash));
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Read only after the recursion, which may grow units_: on a fresh table "A/B" gives A id 1 and
  // B id 2.
  const auto id = static_cast<UnitID>(units_.size());
  units_.push_back(UnitEntry{id, parent, std::string(name), std::string(path)});
  return id;
}

}  // namespace host::vst3
