/*
 * Wraps dlopen and dlclose in an owning handle, and inspects plug-in binaries and the current
 * process without the plug-in's help. Exports and dependencies are read from the ELF file's own
 * section tables, so that part never loads the library. Mappings and threads come from /proc/self,
 * so they describe the moment of the call; comparing calls made before a load and after a close
 * shows what stayed behind.
 */
#include "plugin_loader.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace plugin_host {

std::string clap_path() { return TOLVAR_TEST_CLAP; }
std::string vst3_bundle_path() { return TOLVAR_TEST_VST3_BUNDLE; }
std::string vst3_binary_path() { return TOLVAR_TEST_VST3_SO; }

Library::Library(const std::string& path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    // dlerror may return null and its buffer can be overwritten by later dl calls, so the text is
    // copied at once.
    const char* e = dlerror();
    error_ = e != nullptr ? e : "dlopen failed";
  }
}

Library::~Library() { close(); }

void* Library::symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

// Clearing the handle makes a second call, or the destructor after an explicit close, return 0
// without another dlclose. Pointers obtained from symbol() must not be used afterwards.
int Library::close() {
  if (handle_ == nullptr) return 0;
  const int r = dlclose(handle_);
  handle_ = nullptr;
  return r;
}

ElfDynamicInfo read_elf_dynamic(const std::string& path) {
  ElfDynamicInfo info;
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < sizeof(Elf64_Ehdr)) return info;
  const char* base = bytes.data();
  Elf64_Ehdr eh;
  std::memcpy(&eh, base, sizeof(eh));
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_type != ET_DYN || eh.e_shoff + uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr) > bytes.size()) {
    return info;
  }
  auto section = [&](unsigned i) {
    Elf64_Shdr sh;
    std::memcpy(&sh, base + eh.e_shoff + i * sizeof(Elf64_Shdr), sizeof(sh));
    return sh;
  };
  auto text_at = [&](const Elf64_Shdr& strtab, uint64_t offset) {
    const uint64_t at = strtab.sh_offset + offset;
    // The std::string buffer ends in a null, so a name lacking its own terminator stops at the end
    // of the file.
    return at < bytes.size() ? std::string(base + at) : std::string();
  };
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    const Elf64_Shdr sh = section(i);
    if (sh.sh_link >= eh.e_shnum) continue;
    const Elf64_Shdr strtab = section(sh.sh_link);
    if (sh.sh_type == SHT_DYNSYM) {
      // Entry 0 of an ELF symbol table is reserved, so counting starts at 1.
      for (uint64_t k = 1; k < sh.sh_size / sizeof(Elf64_Sym); ++k) {
        Elf64_Sym sym;
        std::memcpy(&sym, base + sh.sh_offset + k * sizeof(Elf64_Sym), sizeof(sym));
        const unsigned bind = ELF64_ST_BIND(sym.st_info);
        if (sym.st_shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK || bind == STB_GNU_UNIQUE)) {
          info.exported.push_back(text_at(strtab, sym.st_name));
        }
      }
    } else if (sh.sh_type == SHT_DYNAMIC) {
      for (uint64_t k = 0; k < sh.sh_size / sizeof(Elf64_Dyn); ++k) {
        Elf64_Dyn dyn;
        std::memcpy(&dyn, base + sh.sh_offset + k * sizeof(Elf64_Dyn), sizeof(dyn));
        if (dyn.d_tag == DT_NEEDED) info.needed.push_back(text_at(strtab, dyn.d_un.d_val));
      }
    }
  }
  std::sort(info.exported.begin(), info.exported.end());
  info.ok = true;
  return info;
}

bool is_mapped(const std::string& path) {
  char real[PATH_MAX];
  const std::string wanted = realpath(path.c_str(), real) != nullptr ? real : path;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    // The path is the last field of a maps line, hence the comparison of line endings.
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
      // Skips "." and ".."; the remaining entries are one per thread.
      if (e->d_name[0] != '.') ++n;
    }
    closedir(d);
  }
  return n;
}

}  // namespace plugin_host
