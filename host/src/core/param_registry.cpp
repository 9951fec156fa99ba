/*
 * Holds a plug-in's parameters in host order and finds one by numeric id, identifier or parameter
 * pointer. The constructor fills entries_ from a single read of the list, then sorts three tables
 * that lead back into it; a lookup is a binary search in one table and a step into entries_.
 * Nothing here alters the tables after construction, so returned pointers stay good while the
 * registry lives. The bulk operations change the parameters behind the handles, not the registry,
 * and so can be const.
 */
#include "core/param_registry.hpp"

#include <algorithm>
#include <cstdlib>

#include "host/logger.hpp"

namespace host {
namespace {

[[noreturn]] void list_error(const std::string& message) {
  log_event(LogLevel::Error, "parameter list: " + message);
  std::abort();
}

}  // namespace

uint32_t param_numeric_id(std::string_view identifier) {
  uint32_t h = 2166136261u;
  for (const char c : identifier) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  h &= 0x7FFFFFFFu;
  // A masked hash of 0x7FFFF123, for example, becomes 0x7FFFE123. That may be another identifier's
  // number, as in a plain hash collision; the constructor finds both cases when it compares
  // neighbours in by_id_.
  if (h >= kReservedParamIdBase) h -= 0x1000u;
  return h;
}

ParamRegistry::ParamRegistry(std::shared_ptr<Params> params) : params_(std::move(params)) {
  if (!params_) list_error("no parameter set");
  std::vector<ParamListEntry> list = params_->params_list();
  entries_.reserve(list.size());
  for (ParamListEntry& e : list) {
    if (e.id.empty()) list_error("empty identifier");
    if (!e.handle) list_error("\"" + e.id + "\" has no parameter");
    const uint32_t index = static_cast<uint32_t>(entries_.size());
    // The index is the entry's own position, so entries_[i].index == i; load_state relies on this
    // to address its array of values.
    entries_.push_back({std::move(e.id), e.handle, std::move(e.group), 0, index});
    // Hashed from the stored entry, because e.id has been moved from by now.
    entries_.back().numeric_id = param_numeric_id(entries_.back().id);
  }

  by_id_.reserve(entries_.size());
  by_identifier_.reserve(entries_.size());
  by_handle_.reserve(entries_.size());
  for (const RegisteredParam& e : entries_) {
    by_id_.emplace_back(e.numeric_id, e.index);
    by_identifier_.push_back(e.index);
    by_handle_.emplace_back(e.handle.param, e.index);
  }
  // Pairs sort by numeric id first, so equal ids end up side by side and one pass over neighbours
  // finds a clash.
  std::sort(by_id_.begin(), by_id_.end());
  for (size_t i = 1; i < by_id_.size(); ++i) {
    if (by_id_[i].first == by_id_[i - 1].first) {
      const std::string& a = entries_[by_id_[i - 1].second].id;
      const std::string& b = entries_[by_id_[i].second].id;
      list_error(a == b ? "identifier \"" + a + "\" is listed twice"
                        : "identifiers \"" + a + "\" and \"" + b + "\" have the same numeric id");
    }
  }
  // No duplicate check follows: equal identifiers have equal numeric ids and have already stopped
  // the program above.
  std::sort(by_identifier_.begin(), by_identifier_.end(),
            [this](uint32_t a, uint32_t b) { return entries_[a].id < entries_[b].id; });
  std::sort(by_handle_.begin(), by_handle_.end());
  for (size_t i = 1; i < by_handle_.size(); ++i) {
    if (by_handle_[i].first == by_handle_[i - 1].first) {
      list_error("\"" + entries_[by_handle_[i].second].id + "\" and \"" +
                 entries_[by_handle_[i - 1].second].id + "\" are the same parameter");
    }
  }
}

const RegisteredParam* ParamRegistry::find_by_id(uint32_t numeric_id) const noexcept {
  const auto it = std::lower_bound(by_id_.begin(), by_id_.end(), numeric_id,
                                   [](const auto& e, uint32_t id) { return e.first < id; });
  // lower_bound gives the first id not less than the one sought, which may be a larger one, so
  // equality still has to be tested.
  if (it == by_id_.end() || it->first != numeric_id) return nullptr;
  return &entries_[it->second];
}

const RegisteredParam* ParamRegistry::find_by_identifier(std::string_view identifier) const noexcept {
  const auto it = std::lower_bound(
      by_identifier_.begin(), by_identifier_.end(), identifier,
      [this](uint32_t index, std::string_view id) { return entries_[index].id < id; });
  if (it == by_identifier_.end() || entries_[*it].id != identifier) return nullptr;
  return &entries_[*it];
}

const RegisteredParam* ParamRegistry::find_by_handle(ParamHandle handle) const noexcept {
  const ParamBase* p = handle.param;
  const auto it = std::lower_bound(by_handle_.begin(), by_handle_.end(), p,
                                   [](const auto& e, const ParamBase* q) { return e.first < q; });
  if (it == by_handle_.end() || it->first != p) return nullptr;
  return &entries_[it->second];
}

void ParamRegistry::set_all_to_default() const noexcept {
  for (const RegisteredParam& e : entries_) param_set_to_default(e.handle);
}

void ParamRegistry::reset_smoothers() const noexcept {
  for (const RegisteredParam& e : entries_) param_reset_smoother(e.handle);
}

void ParamRegistry::clear_modulation(float sample_rate) const noexcept {
  for (const RegisteredParam& e : entries_) {
    if (param_modulation_offset(e.handle) != 0.0f) param_set_modulation(e.handle, 0.0f, sample_rate);
  }
}

}  // namespace host
