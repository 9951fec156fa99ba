#include "plugin_loader.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <fstream>

namespace plugin_host {

std::string clap_path() { return TOLVAR_TEST_CLAP; }
std::string vst3_bundle_path() { return TOLVAR_TEST_VST3_BUNDLE; }
std::string vst3_binary_path() { return TOLVAR_TEST_VST3_SO; }

Library::Library(const std::string& path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* e = dlerror();
    error_ = e != nullptr ? e : "dlopen failed";
  }
}

Library::~Library() { close(); }

void* Library::symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

int Library::close() {
  if (handle_ == nullptr) return 0;
  const int r = dlclose(handle_);
  handle_ = nullptr;
  return r;
}

bool is_mapped(const std::string& path) {
  char real[PATH_MAX];
  const std::string wanted = realpath(path.c_str(), real) != nullptr ? real : path;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.size() >= wanted.size() &&
        line.compare(line.size() - wanted.size(), wanted.size(), wanted) == 0) {
      return true;
    }
  }
  return false;
}

int thread_count() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') ++n;
    }
    closedir(d);
  }
  return n;
}

}  // namespace plugin_host
