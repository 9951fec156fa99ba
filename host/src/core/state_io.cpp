/*
 * Turns the parameters and the plug-in's extra text fields into compact JSON and back. Saving
 * writes a version, the parameters sorted by identifier as one-tag objects such as {"f32": 0.5},
 * and the fields. Loading checks size and nesting, parses, checks the outer shape, collects the
 * values by parameter index and only then applies them. A fault in the outer shape goes through
 * reject, which puts every parameter at its default; a fault in a single entry is logged through
 * Problems and costs only that entry.
 */
#include "core/state_io.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "host/logger.hpp"

namespace host {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The 64th level of nesting is still accepted and the 65th is refused.
constexpr size_t kMaxDepth = 64;
constexpr int kMaxLoggedProblems = 32;

// The text of an untrusted key or value, short and printable, for a log line.
std::string excerpt(std::string_view text) {
  constexpr size_t kMax = 64;
  std::string out;
  for (size_t i = 0; i < text.size() && i < kMax; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  }
  if (text.size() > kMax) out += "...";
  return out;
}

// JSON nesting deeper than any state needs is refused before parsing.
bool nesting_within(std::string_view data, size_t max_depth) {
  size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : data) {
    if (in_string) {
      // The character after a backslash is skipped, whatever it is. In the string "a\"[" the
      // middle quote therefore does not end the string, and the bracket is not counted as nesting.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > max_depth) return false;
    } else if ((c == '}' || c == ']') && depth > 0) {
      // The depth > 0 test keeps an unmatched closing bracket from wrapping the unsigned count;
      // such text is left for the parser to refuse.
      --depth;
    }
  }
  return true;
}

// Logs the first problems of one load and counts the rest.
class Problems {
 public:
  void add(LogLevel level, const std::string& text) {
    if (++count_ <= kMaxLoggedProblems) log_event(level, "state: " + text);
  }
  ~Problems() {
    // The summary comes when the object goes out of scope at the end of a load. With 40 problems,
    // 32 are logged as they occur and this line reports the other 8.
    if (count_ > kMaxLoggedProblems) {
      log_event(LogLevel::Warn, "state: " + std::to_string(count_ - kMaxLoggedProblems) +
                                    " further problems not shown");
    }
  }

 private:
  int count_ = 0;
};

// Returns false so that callers can write "return reject(...)". It does not touch the plug-in's
// fields, and it resets the smoothers so that no parameter glides towards its default.
bool reject(ParamRegistry& registry, const std::string& why) {
  log_event(LogLevel::Error, "state not loaded, parameters set to their defaults: " + why);
  registry.set_all_to_default();
  registry.reset_smoothers();
  return false;
}

std::optional<double> finite_number(const json& v) {
  // Integers count as numbers too, so {"f32": 1} is read as 1.0.
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// One parameter's saved value as a plain value (float), or no value after logging why.
std::optional<float> read_value(const RegisteredParam& p, const json& entry, Problems& problems) {
  const std::string who = "\"" + p.id + "\"";
  // Exactly one member is required, which is what lets the code below take begin() as the tag and
  // its value.
  if (!entry.is_object() || entry.size() != 1) {
    problems.add(LogLevel::Warn, who + ": expected an object with one tag; default kept");
    return std::nullopt;
  }
  const std::string& tag = entry.begin().key();
  const json& v = entry.begin().value();
  const ParamHandle h = p.handle;

  auto clamp_logged = [&](double d, double lo, double hi) {
    const double c = std::clamp(d, lo, hi);
    if (c != d) problems.add(LogLevel::Info, who + ": value out of range, clamped");
    return c;
  };
  auto wrong = [&](const char* expected) -> std::optional<float> {
    problems.add(LogLevel::Warn, who + ": expected " + expected + ", found tag \"" + excerpt(tag) +
                                     "\" with a " + v.type_name() + "; default kept");
    return std::nullopt;
  };

  switch (h.kind) {
    case ParamKind::Float: {
      if (tag != "f32") return wrong("{\"f32\": number}");
      const auto d = finite_number(v);
      if (!d) return wrong("a finite number");
      const FloatParam* f = h.as_float();
      if (*d == static_cast<double>(f->default_value())) return f->default_value();
      const FloatParamRange& r = f->range();
      // A float is saved as its shortest decimal, which lies a little beside it as a double: the
      // value is tested as the float it reads back as, so a range end (0.95, 0.001) is in range.
      const float read = *d > std::numeric_limits<float>::max()    ? std::numeric_limits<float>::infinity()
                         : *d < -std::numeric_limits<float>::max() ? -std::numeric_limits<float>::infinity()
                                                                   : static_cast<float>(*d);
      // A number such as 1e39 arrives here as infinity, because casting a double beyond the range
      // of float is undefined; the clamp then turns it into r.max.
      return static_cast<float>(clamp_logged(read, r.min, r.max));
    }
    case ParamKind::Int: {
      if (tag != "i32") return wrong("{\"i32\": number}");
      const auto d = finite_number(v);
      if (!d) return wrong("a finite number");
      const IntParamRange& r = h.as_int()->range();
      // Rounded to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
      // The clamp works on the double, so a huge number is brought into range before it is
      // narrowed.
      return static_cast<float>(clamp_logged(std::round(*d), r.min, r.max));
    }
    case ParamKind::Bool: {
      if (tag != "bool" || !v.is_boolean()) return wrong("{\"bool\": true or false}");
      // All four kinds share one plain float, so the switch becomes 1 or 0.
      return v.get<bool>() ? 1.0f : 0.0f;
    }
    case ParamKind::Enum: {
      const EnumParam* e = h.as_enum();
      if (tag == "string" && v.is_string()) {
        const std::string& id = v.get_ref<const std::string&>();
        // The identifier decides, not the position, so a saved choice is still found after the
        // variants change order.
        if (const auto index = e->index_of_id(id)) return static_cast<float>(*index);
        problems.add(LogLevel::Warn, who + ": unknown variant \"" + excerpt(id) + "\"; default kept");
        return std::nullopt;
      }
      // saved_value writes the identifier, but a variant's number is accepted as well. With 4
      // variants, 9 is clamped to 3, the last index.
      if (tag == "i32") {
        const auto d = finite_number(v);
        if (!d) return wrong("a finite number");
        return static_cast<float>(clamp_logged(std::round(*d), 0.0, e->variant_count() - 1.0));
      }
      return wrong("{\"string\": variant identifier}");
    }
  }
  // Reached only when the kind is none of the four above; the parameter then gets its default
  // without a log line.
  return std::nullopt;
}

// Reads unmodulated values throughout, so a host's momentary modulation does not end up in the
// saved state.
ordered_json saved_value(const RegisteredParam& p) {
  const ParamHandle h = p.handle;
  ordered_json v = ordered_json::object();
  switch (h.kind) {
    case ParamKind::Float: {
      // The shortest text of the float, read back as a double, prints as that same short text and
      // reads back as the same float.
      const float f = h.as_float()->unmodulated_value();
      // Widening 0.1f directly would print as 0.10000000149011612; going through its shortest text
      // stores the double 0.1 instead.
      char buf[64];
      const auto res = std::to_chars(buf, buf + sizeof buf, f);
      double d = 0.0;
      std::from_chars(buf, res.ptr, d);
      v["f32"] = d;
      break;
    }
    case ParamKind::Int: v["i32"] = h.as_int()->unmodulated_value(); break;
    case ParamKind::Bool: v["bool"] = h.as_bool()->unmodulated_value(); break;
    case ParamKind::Enum: {
      const EnumParam* e = h.as_enum();
      v["string"] = std::string(e->variant_id(e->unmodulated_value()));
      break;
    }
  }
  return v;
}

}  // namespace

std::string save_state(const ParamRegistry& registry) {
  std::vector<const RegisteredParam*> sorted;
  sorted.reserve(registry.size());
  for (const RegisteredParam& p : registry.entries()) sorted.push_back(&p);
  // ordered_json keeps the order of insertion, so the sort has to happen here. It makes the text
  // independent of the order in which the plug-in lists its parameters.
  std::sort(sorted.begin(), sorted.end(),
            [](const RegisteredParam* a, const RegisteredParam* b) { return a->id < b->id; });

  ordered_json root = ordered_json::object();
  root["version"] = std::string(kStateVersion);
  ordered_json params = ordered_json::object();
  for (const RegisteredParam* p : sorted) params[p->id] = saved_value(*p);
  root["params"] = std::move(params);
  ordered_json fields = ordered_json::object();
  for (const auto& [key, text] : registry.params().params_save_fields()) fields[key] = text;
  root["fields"] = std::move(fields);
  // An indent of -1 puts everything on one line. With the replace handler, bytes that are not
  // valid UTF-8 become the replacement character; the default handler would throw.
  return root.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool load_state(ParamRegistry& registry, std::string_view data) {
  if (data.size() > kMaxStateBytes) {
    return reject(registry, "input of " + std::to_string(data.size()) + " bytes is larger than " +
                                std::to_string(kMaxStateBytes));
  }
  if (!nesting_within(data, kMaxDepth)) return reject(registry, "JSON nested too deeply");

  try {
    // The last argument turns parse exceptions off, so bad text comes back as a discarded value
    // and gets its own message. The catch below is for what else may throw, such as a failed
    // allocation.
    const json root = json::parse(data.begin(), data.end(), nullptr, false);
    if (root.is_discarded()) return reject(registry, "not valid JSON (malformed or truncated)");
    if (!root.is_object()) return reject(registry, std::string("expected a JSON object, found a ") + root.type_name());

    const auto params_it = root.find("params");
    const auto fields_it = root.find("fields");
    // A missing "params" or "fields" is allowed, but one of the wrong type refuses the whole
    // state.
    if (params_it != root.end() && !params_it->is_object()) {
      return reject(registry, std::string("\"params\" is a ") + params_it->type_name() + ", not an object");
    }
    if (fields_it != root.end() && !fields_it->is_object()) {
      return reject(registry, std::string("\"fields\" is a ") + fields_it->type_name() + ", not an object");
    }

    Problems problems;
    // The version only affects the log: a missing or different one is read in the same way.
    const auto version_it = root.find("version");
    if (version_it == root.end() || !version_it->is_string()) {
      problems.add(LogLevel::Info, "no \"version\" text; reading as " + std::string(kStateVersion));
    } else if (version_it->get_ref<const std::string&>() != kStateVersion) {
      problems.add(LogLevel::Info, "version \"" + excerpt(version_it->get_ref<const std::string&>()) +
                                       "\" read as " + std::string(kStateVersion));
    }
    if (params_it == root.end()) problems.add(LogLevel::Warn, "no \"params\"; every parameter at its default");

    // Check everything first, then apply, so a load never stops half-way.
    std::vector<std::optional<float>> values(registry.size());
    if (params_it != root.end()) {
      for (const auto& [key, entry] : params_it->items()) {
        const RegisteredParam* p = registry.find_by_identifier(key);
        if (!p) {
          problems.add(LogLevel::Info, "unknown parameter \"" + excerpt(key) + "\" ignored");
          continue;
        }
        // An entry that cannot be read leaves its slot empty, just like a parameter the state does
        // not mention, and an empty slot means the default when the values are applied.
        values[p->index] = read_value(*p, entry, problems);
      }
    }
    FieldMap fields;
    if (fields_it != root.end()) {
      for (const auto& [key, value] : fields_it->items()) {
        if (!value.is_string()) {
          problems.add(LogLevel::Warn, "field \"" + excerpt(key) + "\" is a " + value.type_name() +
                                           ", not a text; ignored");
          continue;
        }
        fields.emplace(key, value.get<std::string>());
      }
    }

    // Each parameter goes straight to its new value (never through its default on the way), so
    // the audio thread sees no intermediate values. A saved value equal to the default restores
    // the default exactly, even one that lies outside the range.
    for (const RegisteredParam& p : registry.entries()) {
      const std::optional<float>& v = values[p.index];
      if (!v || *v == param_default_plain(p.handle)) {
        param_set_to_default(p.handle);
      } else {
        // An offset left from the host's modulation would otherwise stay on top of the loaded
        // value.
        if (param_modulation_offset(p.handle) != 0.0f) param_set_modulation(p.handle, 0.0f, 0.0f);
        param_set_plain(p.handle, *v, 0.0f);
      }
    }
    // A std::exception thrown here also ends in reject, which sets the parameters applied above
    // back to their defaults.
    registry.params().params_load_fields(fields);
    // Comes after all values are set, so the smoothers rest on the new targets and nothing glides
    // from the old sound to the loaded one.
    registry.reset_smoothers();
    return true;
  } catch (const std::exception& e) {
    return reject(registry, std::string("could not be read: ") + e.what());
  }
}

}  // namespace host
