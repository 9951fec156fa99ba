#pragma once
// VST3 units from parameter group paths: one unit per distinct path and per path prefix, so
// "Mod matrix/Mod slot 3" becomes the unit "Mod slot 3" inside the unit "Mod matrix". The root
// unit (id 0) holds the parameters with an empty path; the others are numbered 1, 2, ... in order
// of first appearance.
#include <string>
#include <string_view>
#include <vector>

#include "vst3/abi.hpp"

namespace host::vst3 {

struct UnitEntry {
  UnitID id = kRootUnitId;
  UnitID parent = kNoParentUnitId;
  std::string name;  // the last component of the path
  std::string path;  // the whole group path
};

class UnitTable {
 public:
  UnitTable();

  // The unit of a group path, created with its ancestors when new.
  UnitID add_path(std::string_view path);

  size_t size() const { return units_.size(); }
  // Index 0 is the root unit; index i holds the unit with id i.
  const UnitEntry& at(size_t index) const { return units_.at(index); }

 private:
  std::vector<UnitEntry> units_;
};

}  // namespace host::vst3
