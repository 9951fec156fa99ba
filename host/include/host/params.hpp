#pragma once
// The method table a plug-in's parameter set implements for the host layer: its parameter list
// and its persisted fields.
#include <map>
#include <string>
#include <vector>

#include "host/param.hpp"

namespace host {

// One entry of the parameter list: identifier, handle, and group path ("" at the top, else group
// names joined with "/").
struct ParamListEntry {
  std::string id;
  ParamHandle handle;
  std::string group;
};

// Persisted fields: key -> JSON text, in ascending byte order of the keys.
using FieldMap = std::map<std::string, std::string>;

class Params {
 public:
  virtual ~Params() = default;
  // Every parameter in host order. Called on the main thread when an instance is created.
  virtual std::vector<ParamListEntry> params_list() = 0;
  // Non-parameter state to save with the parameters.
  virtual FieldMap params_save_fields() const { return {}; }
  // The "fields" of a loaded state (each value the JSON text stored there).
  virtual void params_load_fields(const FieldMap& fields) { (void)fields; }
};

}  // namespace host
