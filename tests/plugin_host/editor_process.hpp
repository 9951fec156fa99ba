#pragma once
// The test's side of editor_process/main.cpp: starts it, reads the windows it opened, and lets it go
// (closes its standard input, then waits for it; killed if it does not end within 10 s).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace plugin_host {

class EditorProcess {
 public:
  // `path`: the built tolvar_editor_process; its editor opens in a top-level window at (x, y).
  EditorProcess(const std::string& path, int x, int y) {
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string xs = std::to_string(x), ys = std::to_string(y);
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(xs.c_str()), const_cast<char*>(ys.c_str()),
                    nullptr};
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_child_ = in[1];
    if (pid_ > 0) read_windows(out[0]);
    ::close(out[0]);
  }
  ~EditorProcess() {
    if (to_child_ >= 0) ::close(to_child_);
    if (pid_ <= 0) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  EditorProcess(const EditorProcess&) = delete;
  EditorProcess& operator=(const EditorProcess&) = delete;

  bool ok() const { return editor_ != 0; }
  unsigned long window() const { return window_; }
  unsigned long editor() const { return editor_; }

 private:
  // One line, within 30 s (loading the plug-in and opening its editor on a loaded machine).
  void read_windows(int fd) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[128];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<size_t>(n));
    }
    std::istringstream(line) >> window_ >> editor_;
  }

  pid_t pid_ = -1;
  int to_child_ = -1;
  unsigned long window_ = 0, editor_ = 0;
};

}  // namespace plugin_host
