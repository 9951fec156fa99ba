/*
 * Checks how the logger picks its level, its output and its name from settings and environment
 * variables. Setup happens once per process, either through logger_init or with the first log
 * line, so each case runs in a child process of its own. The child reports through its exit code,
 * its stderr or a log file, because a failed expectation inside it would not reach the parent.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "host/logger.hpp"

using namespace host;

namespace {

// A file that cannot be opened gives an empty string, so the searches for expected lines then
// fail.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The settings a plug-in gives the logger; each child process takes them first, as the format
// entry points do.
void configure() { logger_configure({"tolvar", "TOLVAR_LOG", "TOLVAR_LOG_FILE"}); }

// The process id keeps test runs that share the temporary directory from using the same file.
std::string temp_path(const char* name) {
  return ::testing::TempDir() + name + std::to_string(::getpid());
}

// Each case runs in a child process whose logger has not been set up yet: the environment is read
// only once per process.
TEST(LoggerDeath, EnvironmentChoosesFileAndLevel) {
  const std::string path = temp_path("tolvar_log_debug");
  // Removes a leftover file, whose old lines could otherwise satisfy the checks below.
  std::remove(path.c_str());
  EXPECT_EXIT(
      {
        configure();
        setenv("TOLVAR_LOG", "debug", 1);
        setenv("TOLVAR_LOG_FILE", path.c_str(), 1);
        logger_init();
        log_event(LogLevel::Debug, "debug line");
        log_event(LogLevel::Trace, "trace line");
        log_event(LogLevel::Error, "error line");
        std::exit(log_enabled(LogLevel::Debug) && !log_enabled(LogLevel::Trace) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // EXPECT_EXIT has waited for the child to end, so the file is complete here.
  const std::string text = read_file(path);
  EXPECT_NE(text.find("tolvar [debug] debug line\n"), std::string::npos) << text;
  EXPECT_NE(text.find("tolvar [error] error line\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("trace line"), std::string::npos) << text;
  std::remove(path.c_str());
}

TEST(LoggerDeath, DefaultsToInfoOnStderr) {
  // There is no logger_init call: the first log_event has to set the logger up. The exit code
  // shows that Debug is off, and the pattern looks for the Info line on stderr.
  EXPECT_EXIT(
      {
        configure();
        unsetenv("TOLVAR_LOG");
        unsetenv("TOLVAR_LOG_FILE");
        log_event(LogLevel::Debug, "hidden debug");
        log_event(LogLevel::Info, "shown info");
        std::exit(log_enabled(LogLevel::Debug) ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "tolvar \\[info\\] shown info");
}

TEST(LoggerDeath, InitRunsOnce) {
  // If the second call read the environment again, the level would be trace, Warn would be enabled
  // and the child would exit with 1.
  EXPECT_EXIT(
      {
        configure();
        setenv("TOLVAR_LOG", "error", 1);
        logger_init();
        setenv("TOLVAR_LOG", "trace", 1);
        logger_init();  // does nothing
        std::exit(log_enabled(LogLevel::Warn) ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(LoggerDeath, OffAndBadSettings) {
  // The pattern "^$" matches only empty output, so not even a setup message may appear.
  EXPECT_EXIT(
      {
        configure();
        setenv("TOLVAR_LOG", "off", 1);
        log_event(LogLevel::Error, "must not appear");
        std::exit(log_enabled(LogLevel::Error) ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "^$");
  // Neither setting is usable, yet the line must still reach stderr at the Info level. The middle
  // of the pattern also matches line breaks, since the complaint comes on an earlier line.
  EXPECT_EXIT(
      {
        configure();
        setenv("TOLVAR_LOG", "loud", 1);
        setenv("TOLVAR_LOG_FILE", "/nonexistent-dir/x/log.txt", 1);
        log_event(LogLevel::Info, "still logged");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "cannot open TOLVAR_LOG_FILE(.|\n)*still logged");
}

// Without settings the logger reads no environment and names itself "host".
TEST(LoggerDeath, UnconfiguredReadsNoEnvironment) {
  // Had either the variable or the late configuration been used, the second line would be missing
  // or carry another name.
  EXPECT_EXIT(
      {
        setenv("TOLVAR_LOG", "off", 1);
        log_event(LogLevel::Info, "shown info");
        logger_configure({"late", "TOLVAR_LOG", nullptr});  // after the first line: ignored
        log_event(LogLevel::Info, "still shown");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "host \\[info\\] shown info\nhost \\[info\\] still shown");
}

}  // namespace
