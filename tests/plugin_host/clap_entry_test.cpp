// Scanning the CLAP binary as a host does: entry record, factory, descriptor, plug-in creation,
// ports, and unloading.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "clap_host.hpp"

namespace plugin_host {
namespace {

TEST(ClapEntry, EntryRecordAndFactoryLookup) {
  ClapModule module(clap_path());
  ASSERT_TRUE(module.library.loaded()) << module.library.error();
  ASSERT_NE(module.entry, nullptr);
  EXPECT_EQ(module.entry->clap_version.major, 1u);
  EXPECT_EQ(module.entry->clap_version.minor, 2u);
  EXPECT_EQ(module.entry->clap_version.revision, 2u);
  // init may be called again; it answers true every time.
  EXPECT_TRUE(module.entry->init(clap_path().c_str()));
  EXPECT_TRUE(module.entry->init(clap_path().c_str()));
  // The factory lookups below must still succeed after this one deinit, which follows two calls of
  // init.
  module.entry->deinit();

  EXPECT_NE(module.entry->get_factory("clap.plugin-factory"), nullptr);
  // The lookup compares the whole id and its case: a longer, a shorter, an empty and an upper-case
  // id all find nothing, and neither does the id of a factory this binary does not offer.
  for (const char* id : {"clap.plugin-factory.x", "clap.plugin-factor", "", "CLAP.PLUGIN-FACTORY",
                         "clap.preset-discovery-factory"}) {
    EXPECT_EQ(module.entry->get_factory(id), nullptr) << id;
  }
  EXPECT_EQ(module.entry->get_factory(nullptr), nullptr);
}

TEST(ClapEntry, FactoryDescribesOnePluginAndCreatesOnlyOnExactId) {
  ClapModule module(clap_path());
  ASSERT_TRUE(module.ok());
  const clap::PluginFactory* f = module.factory;
  EXPECT_EQ(f->get_plugin_count(f), 1u);
  const clap::PluginDescriptor* d = f->get_plugin_descriptor(f, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(f->get_plugin_descriptor(f, 1), nullptr);
  // Compares addresses, not contents.
  EXPECT_EQ(f->get_plugin_descriptor(f, 0), d) << "the descriptor is built once and reused";

  EXPECT_EQ(d->clap_version.major, 1u);
  EXPECT_STREQ(d->id, "org.tolvar.test-instrument");
  EXPECT_STREQ(d->name, "Tolvar Test Instrument");
  EXPECT_STREQ(d->version, "0.0.1");
  EXPECT_EQ(d->support_url, nullptr);
  std::vector<std::string> features;
  // The feature list has no count; a null pointer ends it.
  for (const char* const* p = d->features; *p != nullptr; ++p) features.emplace_back(*p);
  EXPECT_EQ(features, (std::vector<std::string>{"instrument", "synthesizer", "stereo"}));

  // The host record is passed to the plug-in at creation, so it has to outlive the plug-in, which
  // is destroyed at the end of the test.
  ClapTestHost host;
  // Any one-byte difference, a prefix or an extension of the id creates nothing.
  std::string id = d->id;
  std::vector<std::string> wrong = {id + "x", id.substr(0, id.size() - 1), ""};
  for (size_t i = 0; i < id.size(); ++i) {
    std::string w = id;
    // Flipping the lowest bit changes one character to a neighbour, such as 'o' to 'n'. Doing so
    // at each of the 26 positions shows that no part of the id is left out of the comparison.
    w[i] ^= 0x01;
    wrong.push_back(w);
  }
  for (const std::string& w : wrong) {
    EXPECT_EQ(f->create_plugin(f, host.host(), w.c_str()), nullptr) << w;
  }
  EXPECT_EQ(f->create_plugin(f, host.host(), nullptr), nullptr);
  EXPECT_EQ(f->create_plugin(f, nullptr, d->id), nullptr);

  const clap::Plugin* p = f->create_plugin(f, host.host(), d->id);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->desc, d);
  // init has to succeed before the plug-in is asked for extensions.
  ASSERT_TRUE(p->init(p));
  // An unknown name gives null, even when it begins with the name of a real extension.
  EXPECT_EQ(p->get_extension(p, "clap.gui.x"), nullptr);
  EXPECT_EQ(p->get_extension(p, "clap.params.draft"), nullptr);
  EXPECT_EQ(p->get_extension(p, nullptr), nullptr);
  p->destroy(p);
}

TEST(ClapEntry, PortsAreOneNoteInputAndOneStereoOutput) {
  ClapModule module(clap_path());
  // Declared before the instance so that it is destroyed after it.
  ClapTestHost host;
  ClapInstance inst(module, host);
  ASSERT_TRUE(inst.ok());
  ASSERT_NE(inst.audio_ports, nullptr);
  ASSERT_NE(inst.note_ports, nullptr);
  ASSERT_NE(inst.latency_ext, nullptr);
  ASSERT_NE(inst.state, nullptr);
  ASSERT_NE(inst.params, nullptr);

  EXPECT_EQ(inst.audio_ports->count(inst.plugin, true), 0u);
  EXPECT_EQ(inst.audio_ports->count(inst.plugin, false), 1u);
  clap::AudioPortInfo a{};
  // get refuses a direction that has no ports, and an index equal to the count.
  EXPECT_FALSE(inst.audio_ports->get(inst.plugin, 0, true, &a));
  EXPECT_FALSE(inst.audio_ports->get(inst.plugin, 1, false, &a));
  ASSERT_TRUE(inst.audio_ports->get(inst.plugin, 0, false, &a));
  EXPECT_EQ(a.id, 0u);
  EXPECT_EQ(a.channel_count, 2u);
  // Masked, so other flags may be set beside the main one.
  EXPECT_EQ(a.flags & clap::kAudioPortIsMain, clap::kAudioPortIsMain);
  EXPECT_STREQ(a.port_type, "stereo");
  // With no audio input there is no port to share a buffer with for in-place processing.
  EXPECT_EQ(a.in_place_pair, clap::kInvalidId);

  EXPECT_EQ(inst.note_ports->count(inst.plugin, true), 1u);
  EXPECT_EQ(inst.note_ports->count(inst.plugin, false), 0u);
  clap::NotePortInfo n{};
  EXPECT_FALSE(inst.note_ports->get(inst.plugin, 0, false, &n));
  EXPECT_FALSE(inst.note_ports->get(inst.plugin, 1, true, &n));
  ASSERT_TRUE(inst.note_ports->get(inst.plugin, 0, true, &n));
  EXPECT_STREQ(n.name, "Note Input");
  // An exact match: a further dialect would fail here, unlike an extra flag on the audio port.
  EXPECT_EQ(n.supported_dialects, clap::kNoteDialectClap | clap::kNoteDialectMidi);
  EXPECT_EQ(n.preferred_dialect, clap::kNoteDialectClap);
  EXPECT_EQ(inst.latency(), 0u);
}

// Gives an empty string when the file cannot be opened, so callers have to check for that
// themselves.
std::string file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(ClapEntry, BinaryExportsOnlyTheEntryPointsAndCarriesItsOwnRuntime) {
  // The .clap file is the same library as the one in the VST3 bundle.
  const std::string clap = file_bytes(clap_path());
  // Two unreadable files would compare as equal, so emptiness is ruled out first.
  ASSERT_FALSE(clap.empty()) << clap_path();
  EXPECT_EQ(clap, file_bytes(vst3_binary_path()));
  // <dir>/<Name>.clap beside <dir>/<Name>.vst3/Contents/x86_64-linux/<Name>.so
  const std::string path = clap_path();
  const size_t slash = path.rfind('/');
  const std::string dir = path.substr(0, slash);
  // Cuts the directory and the five characters of the suffix: for "/a/Foo.clap" the slash is at 2
  // and 11 - 2 - 1 - 5 = 3 characters remain, "Foo".
  const std::string name = path.substr(slash + 1, path.size() - slash - 1 - std::strlen(".clap"));
  // The cut above only counted characters; putting the path together again proves that the suffix
  // really was ".clap".
  EXPECT_EQ(path, dir + "/" + name + ".clap");
  EXPECT_EQ(vst3_bundle_path(), dir + "/" + name + ".vst3");
  EXPECT_EQ(vst3_binary_path(), dir + "/" + name + ".vst3/Contents/x86_64-linux/" + name + ".so");

  const ElfDynamicInfo elf = read_elf_dynamic(clap_path());
  ASSERT_TRUE(elf.ok);
  // Compares the whole list in byte order, capitals before small letters, so one extra exported
  // symbol fails the test.
  EXPECT_EQ(elf.exported, (std::vector<std::string>{"ExitDll", "GetPluginFactory", "InitDll",
                                                    "ModuleEntry", "ModuleExit", "clap_entry"}));
  // libstdc++ and libgcc are linked in, hidden: a host's own C++ runtime cannot clash with them.
  for (const std::string& lib : elf.needed) {
    // Searches for a part of the name, so a library is found whatever version suffix follows, as
    // in "libstdc++.so.6".
    EXPECT_EQ(lib.find("libstdc++"), std::string::npos) << lib;
    EXPECT_EQ(lib.find("libgcc_s"), std::string::npos) << lib;
  }
}

}  // namespace
}  // namespace plugin_host
