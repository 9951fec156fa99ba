/*
 * Filters messages by level and sends each to one destination, using a single process-wide state
 * that is set up on first use from environment variables. A test sink comes first, then the
 * calling thread's innermost LogRoute, then a file or stderr. logger_configure has to run before
 * the first message or level query, because that first use fixes the settings.
 */
#include "host/logger.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "host/formatters.hpp"

namespace host {
namespace {

struct LoggerState {
  std::once_flag once;
  // Tells logger_configure that the setup has run, which a once_flag cannot be asked.
  std::atomic<bool> initialised{false};
  LogSettings settings;
  // Held while a line is written and while the sink is read or replaced.
  std::mutex mutex;
  std::FILE* out = stderr;
  std::atomic<int> level{static_cast<int>(LogLevel::Info)};  // 0 = off
  LogSink sink = nullptr;
  void* sink_user = nullptr;
};

// Head of this thread's chain of routes; each route remembers the one it replaced.
thread_local const LogRoute* current_route = nullptr;

LoggerState& state() {
  static LoggerState s;
  return s;
}

const char* level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Error: return "error";
    case LogLevel::Warn: return "warn";
    case LogLevel::Info: return "info";
    case LogLevel::Debug: return "debug";
    case LogLevel::Trace: return "trace";
  }
  return "?";
}

int parse_level(std::string_view text, bool& ok) {
  // The numbers returned are compared with LogLevel values in log_enabled, so they must follow
  // that enumeration.
  ok = true;
  text = trim(text);
  if (iequals_ascii(text, "off") || iequals_ascii(text, "none")) return 0;
  if (iequals_ascii(text, "error")) return 1;
  if (iequals_ascii(text, "warn") || iequals_ascii(text, "warning")) return 2;
  if (iequals_ascii(text, "info")) return 3;
  if (iequals_ascii(text, "debug")) return 4;
  if (iequals_ascii(text, "trace")) return 5;
  ok = false;
  return static_cast<int>(LogLevel::Info);
}

// The caller holds the mutex. A sink gets the bare text, without name, level or newline.
void write_line(LoggerState& s, LogLevel level, std::string_view text) {
  if (s.sink) {
    s.sink(level, text, s.sink_user);
    return;
  }
  std::string line = s.settings.name;
  line += " [";
  line += level_name(level);
  line += "] ";
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), s.out);
  std::fflush(s.out);
}

void init_once(LoggerState& s) {
  std::call_once(s.once, [&s] {
    // Kept until the output is chosen, then written directly: log_event would enter call_once
    // again from inside it.
    std::string warning;
    const LogSettings& names = s.settings;
    if (const char* lvl = names.level_variable ? std::getenv(names.level_variable) : nullptr) {
      bool ok = false;
      s.level.store(parse_level(lvl, ok), std::memory_order_relaxed);
      if (!ok) warning = std::string("unknown ") + names.level_variable + " level \"" + lvl + "\", using info";
    }
    if (const char* path = names.file_variable ? std::getenv(names.file_variable) : nullptr; path && *path) {
      if (std::FILE* f = std::fopen(path, "a")) {
        s.out = f;
      } else {
        warning = std::string("cannot open ") + names.file_variable + " \"" + path + "\", logging to stderr";
      }
    }
    s.initialised.store(true, std::memory_order_release);
    // With logging off or at error, the warning is dropped as well.
    if (!warning.empty() && s.level.load(std::memory_order_relaxed) >= static_cast<int>(LogLevel::Warn)) {
      std::lock_guard lock(s.mutex);
      write_line(s, LogLevel::Warn, warning);
    }
  });
}

}  // namespace

void logger_configure(const LogSettings& settings) {
  LoggerState& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.initialised.load(std::memory_order_acquire)) s.settings = settings;
}

void logger_init() { init_once(state()); }

bool log_enabled(LogLevel level) {
  LoggerState& s = state();
  init_once(s);
  return static_cast<int>(level) <= s.level.load(std::memory_order_relaxed);
}

// Routes nest like a stack, so they must be destroyed in reverse order on the thread that made
// them.
LogRoute::LogRoute(LogRouteSink sink, void* user) noexcept : sink_(sink), user_(user), outer_(current_route) {
  current_route = this;
}

LogRoute::~LogRoute() { current_route = outer_; }

void log_event(LogLevel level, std::string_view text) {
  if (!log_enabled(level)) return;
  LoggerState& s = state();
  // A test's sink takes everything; otherwise this thread's host log, when one is installed.
  if (const LogRoute* route = current_route; route != nullptr && route->sink_ != nullptr) {
    bool test_sink = false;
    {
      // Held just for this look, so the route's sink runs without the lock.
      std::lock_guard lock(s.mutex);
      test_sink = s.sink != nullptr;
    }
    if (!test_sink) {
      route->sink_(level, text, route->user_);
      return;
    }
  }
  std::lock_guard lock(s.mutex);
  write_line(s, level, text);
}

void logger_set_sink_for_tests(LogSink sink, void* user, LogLevel level) {
  LoggerState& s = state();
  // Runs first so that a later first use cannot overwrite the level set here. A null sink sends
  // lines back to the stream.
  init_once(s);
  std::lock_guard lock(s.mutex);
  s.sink = sink;
  s.sink_user = user;
  s.level.store(static_cast<int>(level), std::memory_order_relaxed);
}

}  // namespace host
