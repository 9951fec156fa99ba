#pragma once
// Programming-error checks. A failed check is never an expected path: it reports where and why,
// then stops the program, in every build type.
#include <cstdio>
#include <cstdlib>

namespace dravik::detail {
[[noreturn]] inline void check_failed(const char* file, int line, const char* message) {
  std::fprintf(stderr, "tolvar: fatal: %s (%s:%d)\n", message, file, line);
  std::fflush(stderr);
  std::abort();
}
}  // namespace dravik::detail

#define TOLVAR_CHECK(cond, message)                                            \
  do {                                                                         \
    if (!(cond)) [[unlikely]]                                                  \
      ::dravik::detail::check_failed(__FILE__, __LINE__, (message));           \
  } while (0)
