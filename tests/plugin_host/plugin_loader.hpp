#pragma once
// Loading plug-in binaries the way a DAW does, and looking at the process from outside.

#include <string>
#include <vector>

namespace plugin_host {

// The built binaries of the plug-in under test.
std::string clap_path();         // <Name>.clap
std::string vst3_bundle_path();  // <Name>.vst3
std::string vst3_binary_path();  // <Name>.vst3/Contents/x86_64-linux/<Name>.so

// dlopen(RTLD_NOW | RTLD_LOCAL) / dlclose.
class Library {
 public:
  explicit Library(const std::string& path);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }
  void* symbol(const char* name) const;
  template <typename T>
  T* get(const char* name) const {
    return reinterpret_cast<T*>(symbol(name));
  }
  // dlclose now; returns dlclose's result (0 on success).
  int close();

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// What the dynamic linker sees of a shared library: its defined global (exported) symbols and the
// libraries it needs. ok is false when the file is not a 64-bit ELF shared object.
struct ElfDynamicInfo {
  bool ok = false;
  std::vector<std::string> exported;
  std::vector<std::string> needed;
};
ElfDynamicInfo read_elf_dynamic(const std::string& path);

// Whether a file is mapped into this process (/proc/self/maps), by its real path.
bool is_mapped(const std::string& path);
// Threads of this process (/proc/self/task).
int thread_count();

}  // namespace plugin_host
