#pragma once
// The VST3 factory: one class, the plug-in described by host::plugin_info(). Every
// GetPluginFactory call makes a new, reference-counted factory.
#include <atomic>

#include "vst3/abi.hpp"

namespace host::vst3 {

class Vst3Factory final : public IPluginFactory3 {
 public:
  // Starts with one reference, owned by the caller.
  Vst3Factory() = default;
  Vst3Factory(const Vst3Factory&) = delete;
  Vst3Factory& operator=(const Vst3Factory&) = delete;

  TResult queryInterface(const char* iid, void** obj) override;
  uint32_t addRef() override;
  uint32_t release() override;

  TResult getFactoryInfo(PFactoryInfo* info) override;
  int32_t countClasses() override;
  TResult getClassInfo(int32_t index, PClassInfo* info) override;
  TResult createInstance(FIDString cid, FIDString iid, void** obj) override;
  TResult getClassInfo2(int32_t index, PClassInfo2* info) override;
  TResult getClassInfoUnicode(int32_t index, PClassInfoW* info) override;
  TResult setHostContext(FUnknown* context) override;

 private:
  ~Vst3Factory();

  std::atomic<uint32_t> refs_{1};
  FUnknown* host_context_ = nullptr;
};

}  // namespace host::vst3
