// The one definition of what the Tolvar library shows a host: the CLAP descriptor, the VST3 class
// and factory information, and how an instance is made.
#include <memory>

#include "host/plugin.hpp"
#include "src/lib/plugin.hpp"

namespace host {

const PluginInfo& plugin_info() {
  static const char* const kFeatures[] = {"instrument", "synthesizer", "stereo", nullptr};
  static const PluginInfo kInfo = [] {
    PluginInfo info;
    info.clap.id = "com.quillmark.tolvar";
    info.clap.name = "Tolvar";
    info.clap.vendor = "Quillmark";
    info.clap.url = "https://quillmark.example/tolvar";
    info.clap.manual_url = "https://quillmark.example/tolvar/manual";
    info.clap.support_url = nullptr;
    info.clap.version = "0.1.0";
    info.clap.description = "Tolvar \u2014 Modal resonator synthesizer";
    info.clap.features = kFeatures;
    info.vst3.class_id = {'z', 'i', 'r', 'v', 'o', 'm', 'e', 'l', 'd', '_', 't', 'o', 'l', 'v', 'a', 'r'};
    info.vst3.name = "Tolvar";
    info.vst3.category = "Audio Module Class";
    info.vst3.sub_categories = "Instrument|Synth";
    info.vst3.vendor = "Quillmark";
    info.vst3.version = "0.1.0";
    info.vst3.sdk_version = "VST 3.6.14";
    info.vst3.class_flags = 2;
    info.vst3.cardinality = 0x7FFFFFFF;
    info.vst3.factory_vendor = "Quillmark";
    info.vst3.factory_url = "https://quillmark.example";
    info.vst3.factory_email = "plugins@quillmark.example";
    info.vst3.factory_flags = 16;
    // TOLVAR_LOG: "off", "error", "warn", "info" (default), "debug", "trace"; TOLVAR_LOG_FILE: a
    // file to append to instead of stderr.
    info.log = {"tolvar", "TOLVAR_LOG", "TOLVAR_LOG_FILE"};
    info.create = []() -> std::unique_ptr<Plugin> { return std::make_unique<tolvar::TolvarPlugin>(); };
    return info;
  }();
  return kInfo;
}

}  // namespace host
