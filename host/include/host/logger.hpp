#pragma once
// Process-wide diagnostics. Never call these on the audio thread.
//
// The plug-in names the environment variables (its description's LogSettings):
//   level variable   "off", "error", "warn", "info" (default), "debug", "trace"
//   file variable    path of a file to append to; stderr when unset or when it cannot be opened
#include <cstdint>
#include <string_view>

namespace host {

enum class LogLevel : uint8_t { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// What a plug-in tells the logger: the name that starts each line and the environment variables
// it reads (none when null).
struct LogSettings {
  const char* name = "host";
  const char* level_variable = nullptr;
  const char* file_variable = nullptr;
};

// Takes the settings for the process; only before the logger is initialised, later calls do
// nothing. The format entry points call it with the plug-in's description before logger_init.
void logger_configure(const LogSettings& settings);
// Reads the environment once per process; later calls do nothing. log_event initialises on first
// use too, so early messages are not lost.
void logger_init();
bool log_enabled(LogLevel level);
// One line "<name> [level] text" to the destination, when the level is enabled.
void log_event(LogLevel level, std::string_view text);

// A host's own log: while a LogRoute lives, the lines logged on its thread go to `sink` instead of
// the logger's destination (a format wrapper installs one around its main-thread entry points when
// the host offers a log). Routes nest; the innermost wins.
using LogRouteSink = void (*)(LogLevel level, std::string_view text, void* user);
class LogRoute {
 public:
  LogRoute(LogRouteSink sink, void* user) noexcept;
  ~LogRoute();
  LogRoute(const LogRoute&) = delete;
  LogRoute& operator=(const LogRoute&) = delete;

 private:
  LogRouteSink sink_;
  void* user_;
  const LogRoute* outer_;
  friend void log_event(LogLevel level, std::string_view text);
};

// For tests: redirect the output to a callback instead (nullptr restores the destination) and
// override the level.
using LogSink = void (*)(LogLevel level, std::string_view text, void* user);
void logger_set_sink_for_tests(LogSink sink, void* user, LogLevel level);

}  // namespace host
