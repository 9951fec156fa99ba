// VST3 side of the plug-in test host: the bundle on disk, the exported symbols, the entry points,
// the factory and the class information, and load/unload cycles.
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/plugin_host/vst3_host.hpp"
#include "editor_fixture.hpp"

namespace vst3_test {
namespace {

// Sixteen characters and the terminating NUL. A class id is 16 raw bytes, so the comparisons below
// take exactly 16 and leave the NUL out.
constexpr char kClassId[17] = "tolvar_test_inst";

// The names of the dynamic symbols a shared object defines and exports.
std::set<std::string> exported_symbols(const std::string& path) {
  // Reads the section headers of a 64-bit ELF file mapped into memory. A file that cannot be
  // opened or mapped gives an empty set, which then fails the caller's comparison.
  std::set<std::string> out;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return out;
  struct stat st {};
  fstat(fd, &st);
  void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  // The mapping outlives the descriptor, so it can be closed here for both outcomes.
  close(fd);
  if (map == MAP_FAILED) return out;
  const auto* base = static_cast<const char*>(map);
  const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(base);
  const auto* sh = reinterpret_cast<const Elf64_Shdr*>(base + eh->e_shoff);
  for (int i = 0; i < eh->e_shnum; ++i) {
    if (sh[i].sh_type != SHT_DYNSYM) continue;
    const auto* syms = reinterpret_cast<const Elf64_Sym*>(base + sh[i].sh_offset);
    // For a dynamic symbol table, sh_link is the index of the section holding its strings, and
    // each st_name is an offset into that.
    const char* names = base + sh[sh[i].sh_link].sh_offset;
    const size_t count = sh[i].sh_size / sizeof(Elf64_Sym);
    for (size_t s = 0; s < count; ++s) {
      const unsigned bind = ELF64_ST_BIND(syms[s].st_info);
      // Undefined entries are imports from other libraries, and local ones cannot be linked
      // against; neither is an export.
      if (syms[s].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
      if (ELF64_ST_VISIBILITY(syms[s].st_other) != STV_DEFAULT) continue;
      out.insert(names + syms[s].st_name);
    }
  }
  // The set holds its own copies of the names, so none of them points into the mapping.
  munmap(map, static_cast<size_t>(st.st_size));
  return out;
}

TEST(Vst3Entry, BundleLayoutAndExportedSymbols) {
  namespace fs = std::filesystem;
  const fs::path bundle = plugin_host::vst3_bundle_path();
  // The library is named after its bundle: Name.vst3 holds Contents/x86_64-linux/Name.so.
  const fs::path so = bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so");
  EXPECT_EQ(bundle.extension(), ".vst3");
  ASSERT_TRUE(fs::is_regular_file(so)) << so;
  // Compares the files themselves, so a link or another spelling of the path still matches.
  EXPECT_TRUE(fs::equivalent(so, fs::path(plugin_host::vst3_binary_path())));

  std::set<std::string> exported = exported_symbols(so.string());
  // The version script may add its own version-node symbols; they are not code.
  std::erase_if(exported, [](const std::string& s) { return s.empty() || s.find('@') != std::string::npos; });
  // Compared as whole sets, so a leaked extra symbol fails as surely as a missing entry point. The
  // CLAP entry is here because one binary serves both formats.
  const std::set<std::string> expected = {"clap_entry", "GetPluginFactory", "InitDll",
                                          "ExitDll",    "ModuleEntry",      "ModuleExit"};
  EXPECT_EQ(exported, expected);
}

TEST(Vst3Entry, EntryPointsAndFactoryInformation) {
  Module module;
  ASSERT_TRUE(module.ok()) << module.error();
  ASSERT_NE(module.module_entry, nullptr);
  ASSERT_NE(module.module_exit, nullptr);
  ASSERT_NE(module.init_dll, nullptr);
  ASSERT_NE(module.exit_dll, nullptr);
  // Twice, as hosts that scan and then load do; the second call must be harmless.
  EXPECT_TRUE(module.module_entry(nullptr));
  EXPECT_TRUE(module.module_entry(nullptr));
  EXPECT_TRUE(module.init_dll());

  IPluginFactory* f1 = module.get_factory();
  IPluginFactory* f2 = module.get_factory();
  ASSERT_NE(f1, nullptr);
  ASSERT_NE(f2, nullptr);
  EXPECT_NE(f1, f2) << "every call makes a new factory";

  PFactoryInfo fi{};
  ASSERT_EQ(f1->getFactoryInfo(&fi), kResultOk);
  EXPECT_STREQ(fi.vendor, "Tolvar developers");
  EXPECT_STREQ(fi.url, "https://example.invalid/test-instrument");
  EXPECT_STREQ(fi.email, "test@example.invalid");
  EXPECT_EQ(fi.flags, PFactoryInfo::kUnicode);
  EXPECT_EQ(f1->countClasses(), 1);

  PClassInfo ci{};
  ASSERT_EQ(f1->getClassInfo(0, &ci), kResultOk);
  // The id fills its 16 bytes with no NUL after them, so the string is built with an explicit
  // length.
  EXPECT_EQ(std::string(ci.cid, 16), std::string(kClassId, 16));
  EXPECT_EQ(ci.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(ci.category, "Audio Module Class");
  EXPECT_STREQ(ci.name, "Tolvar Test Instrument");
  // With one class, index 0 is the only valid one; the first index past the end and a negative one
  // must both be refused.
  EXPECT_NE(f1->getClassInfo(1, &ci), kResultOk);
  EXPECT_NE(f1->getClassInfo(-1, &ci), kResultOk);

  auto* f3 = query<IPluginFactory3>(f1, kIPluginFactory3Iid);
  ASSERT_NE(f3, nullptr);
  auto* f2q = query<IPluginFactory2>(f1, kIPluginFactory2Iid);
  ASSERT_NE(f2q, nullptr);
  PClassInfo2 c2{};
  ASSERT_EQ(f3->getClassInfo2(0, &c2), kResultOk);
  EXPECT_EQ(std::string(c2.cid, 16), std::string(kClassId, 16));
  EXPECT_EQ(c2.classFlags, 2u);
  EXPECT_STREQ(c2.category, "Audio Module Class");
  EXPECT_STREQ(c2.subCategories, "Instrument|Synth");
  EXPECT_STREQ(c2.vendor, "Tolvar developers");
  EXPECT_STREQ(c2.version, "0.0.1");
  EXPECT_STREQ(c2.sdkVersion, "VST 3.6.14");
  EXPECT_NE(f3->getClassInfo2(1, &c2), kResultOk);

  PClassInfoW cw{};
  ASSERT_EQ(f3->getClassInfoUnicode(0, &cw), kResultOk);
  EXPECT_EQ(std::string(cw.cid, 16), std::string(kClassId, 16));
  EXPECT_EQ(cw.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(cw.category, "Audio Module Class");
  EXPECT_EQ(u16(cw.name, 64), u"Tolvar Test Instrument");
  EXPECT_EQ(cw.classFlags, 2u);
  EXPECT_STREQ(cw.subCategories, "Instrument|Synth");
  EXPECT_EQ(u16(cw.vendor, 64), u"Tolvar developers");
  EXPECT_EQ(u16(cw.version, 64), u"0.0.1");
  EXPECT_EQ(u16(cw.sdkVersion, 64), u"VST 3.6.14");

  // The host context given to the factory is released with it.
  HostApp app;
  EXPECT_EQ(f3->setHostContext(&app), kResultOk);
  EXPECT_GT(app.counter.refs(), 0);

  // The two queried interfaces hold references on the object behind f1, so they go first; only
  // then can f1's own release return 0 and the host context's count be back at zero.
  f3->release();
  f2q->release();
  EXPECT_EQ(f1->release(), 0u);
  EXPECT_EQ(f2->release(), 0u);
  EXPECT_EQ(app.counter.refs(), 0);
  EXPECT_TRUE(module.exit_dll());
  EXPECT_TRUE(module.module_exit());
}

TEST(Vst3Entry, CreateInstanceChecksClassAndInterface) {
  Module module;
  ASSERT_TRUE(module.ok()) << module.error();
  ASSERT_TRUE(module.module_entry(nullptr));
  IPluginFactory* factory = module.get_factory();

  // Starts as a non-null dummy, so the null check after the first refusal proves that
  // createInstance cleared it.
  void* obj = reinterpret_cast<void*>(1);
  char other[16];
  std::memcpy(other, kClassId, 16);
  // Flips the lowest bit of the last byte ('t' becomes 'u'), so a comparison that stopped before
  // the sixteenth byte would wrongly accept this id.
  other[15] ^= 1;
  EXPECT_NE(factory->createInstance(other, kIComponentIid.bytes, &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
  // A class we have, an interface it does not offer.
  EXPECT_EQ(factory->createInstance(kClassId, kIPlugViewIid.bytes, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);

  // Every interface of the one object is reachable from every other, with one identity.
  ASSERT_EQ(factory->createInstance(kClassId, kIEditControllerIid.bytes, &obj), kResultOk);
  // The void pointer is the interface that was asked for, so it may be cast to that type only; the
  // others are reached through query.
  auto* controller = static_cast<IEditController*>(obj);
  auto* component = query<IComponent>(controller, kIComponentIid);
  auto* processor = query<IAudioProcessor>(controller, kIAudioProcessorIid);
  auto* requirements = query<IProcessContextRequirements>(component, kIProcessContextRequirementsIid);
  auto* mapping = query<IMidiMapping>(processor, kIMidiMappingIid);
  auto* units = query<IUnitInfo>(component, kIUnitInfoIid);
  auto* unknown1 = query<FUnknown>(controller, kFUnknownIid);
  auto* unknown2 = query<FUnknown>(processor, kFUnknownIid);
  ASSERT_TRUE(component && processor && requirements && mapping && units && unknown1);
  EXPECT_EQ(unknown1, unknown2);
  // A view is an object of its own, made by createView, and not another face of the component.
  EXPECT_EQ(query<IPlugView>(component, kIPlugViewIid), nullptr);
  // Masked, so further requirement bits may be set without failing the test.
  EXPECT_EQ(requirements->getProcessContextRequirements() & IProcessContextRequirements::kNeedTempo,
            IProcessContextRequirements::kNeedTempo);
  char cid[16];
  EXPECT_NE(component->getControllerClassId(cid), kResultOk) << "the controller is the component itself";
  // This test has not initialized the instance, and the controller gives no view; the load test
  // below gets one through ViewHost.
  EXPECT_EQ(controller->createView("editor"), nullptr);

  // Each successful query added a reference. Once these seven are gone, only the one from
  // createInstance is left, so the controller's release must return 0.
  for (FUnknown* u : {static_cast<FUnknown*>(component), static_cast<FUnknown*>(processor),
                      static_cast<FUnknown*>(requirements), static_cast<FUnknown*>(mapping),
                      static_cast<FUnknown*>(units), unknown1, unknown2}) {
    u->release();
  }
  EXPECT_EQ(controller->release(), 0u);
  factory->release();
}

TEST(Vst3Entry, LoadUseUnloadThreeTimes) {
  // Taken before the library is first loaded, so a thread left behind by any round shows up in the
  // comparison at its end.
  const int threads_before = plugin_host::thread_count();
  for (int round = 0; round < 3; ++round) {
    // On the heap, so that reset() can unload the library inside the round, before the checks that
    // it is gone.
    auto module = std::make_unique<Module>();
    Module& m = *module;
    ASSERT_TRUE(m.ok()) << m.error();
    ASSERT_TRUE(m.module_entry(nullptr));
    // Shows that the check finds the library while it is loaded; without this, the "not mapped"
    // result at the end could pass for a wrong path.
    ASSERT_TRUE(plugin_host::is_mapped(plugin_host::vst3_binary_path()));
    IPluginFactory* factory = m.get_factory();
    {
      // This block destroys the view host, the plug-in, the host application and the loop, in that
      // order, before the factory is released and the module exits. The loop comes first because
      // the application keeps a pointer to it.
      RunLoop loop;
      HostApp app(&loop);
      Plugin plugin(factory, kClassId, &app);
      ASSERT_TRUE(plugin.ok());
      ASSERT_TRUE(plugin.start(48000.0, 256));
      EventList events;
      events.note_on(0, 60, 1.0f);
      EXPECT_EQ(plugin.process(256, 2, &events), kResultOk);
      // The note starts at offset 0, so the very first sample must already carry sound.
      EXPECT_GT(std::abs(plugin.left[0]), 0.1f);
      // The editor too, where there is a display: what it leaves behind must not pin the library.
      ViewHost view_host;
      if (view_host.window.ok()) {
        IPlugView* v = view_host.create_view(plugin.controller);
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->attached(reinterpret_cast<void*>(view_host.window.parent()), kPlatformTypeX11EmbedWindowID),
                  kResultOk);
        // The editor needs passes of the host's loop before its drawing can be checked.
        view_host.frame.loop.run(3);
        EXPECT_GE(view_host.window.drawn(view_host.window.child()), 1u) << "the editor drew nothing";
        // Detached from the host's window first, then released; a result of 0 shows that nothing
        // else still holds the view.
        EXPECT_EQ(v->removed(), kResultOk);
        EXPECT_EQ(v->release(), 0u);
      }
      plugin.stop();
    }
    // The plug-in is gone by now, so this is the last reference to the factory. Exit comes next,
    // while the code is still loaded, and reset() unloads it.
    EXPECT_EQ(factory->release(), 0u);
    ASSERT_TRUE(m.module_exit());
    module.reset();
    // Nothing pins the library (no unique symbols, no static destructors left to run) and no
    // thread of it survives.
    EXPECT_FALSE(plugin_host::is_mapped(plugin_host::vst3_binary_path())) << "still mapped after dlclose";
    EXPECT_EQ(plugin_host::thread_count(), threads_before);
  }
}

}  // namespace
}  // namespace vst3_test
