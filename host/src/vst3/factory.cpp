/*
 * Describes the plug-in to a VST3 host and creates instances of it. The texts, flags and class id
 * come from plugin_info(), and each record is cleared before it is filled. createInstance compares
 * the host's class id with the published one and hands the stored host context to the new
 * Vst3Plugin. A context must therefore be set before an instance is created for that instance to
 * receive it. The factory lives by its reference count and holds one reference on the context.
 */
#include "vst3/factory.hpp"

#include <cstring>

#include "host/plugin.hpp"
#include "vst3/convert.hpp"
#include "vst3/plugin.hpp"

namespace host::vst3 {
namespace {

// string_view cannot be built from a null pointer, so an unset text in plugin_info() is turned
// into an empty one first.
const char* or_empty(const char* s) { return s != nullptr ? s : ""; }

}  // namespace

Vst3Factory::~Vst3Factory() {
  if (host_context_ != nullptr) host_context_->release();
}

TResult Vst3Factory::queryInterface(const char* iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return kInvalidArgument;
  // One pointer serves these four ids because the factory interfaces form a single inheritance
  // chain.
  if (kFUnknownIid.matches(iid) || kIPluginFactoryIid.matches(iid) || kIPluginFactory2Iid.matches(iid) ||
      kIPluginFactory3Iid.matches(iid)) {
    addRef();
    *obj = static_cast<IPluginFactory3*>(this);
    return kResultOk;
  }
  return kNoInterface;
}

uint32_t Vst3Factory::addRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t Vst3Factory::release() {
  // The acquire-release order makes writes by other threads that dropped their reference visible
  // before the delete.
  const uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  // The destructor is private, so this is where a factory ends; no member may be touched
  // afterwards, which is why left is a local copy.
  if (left == 0) delete this;
  return left;
}

TResult Vst3Factory::getFactoryInfo(PFactoryInfo* info) {
  if (info == nullptr) return kInvalidArgument;
  const Vst3Info& v = plugin_info().vst3;
  std::memset(info, 0, sizeof *info);
  copy_text(info->vendor, PFactoryInfo::kNameSize, or_empty(v.factory_vendor));
  copy_text(info->url, PFactoryInfo::kURLSize, or_empty(v.factory_url));
  copy_text(info->email, PFactoryInfo::kEmailSize, or_empty(v.factory_email));
  info->flags = v.factory_flags;
  return kResultOk;
}

int32_t Vst3Factory::countClasses() { return 1; }

namespace {
// The fields every class-info record starts with; the record is cleared first. The name is left
// to the caller (ASCII in two records, UTF-16 in the third).
template <typename Info>
const Vst3Info& fill_class_head(Info* info) {
  const Vst3Info& v = plugin_info().vst3;
  std::memset(info, 0, sizeof *info);
  // The class id is 16 raw bytes and may contain zeros, so it is copied by length and not as text.
  std::memcpy(info->cid, v.class_id.data(), 16);
  info->cardinality = v.cardinality;
  copy_text(info->category, PClassInfo::kCategorySize, or_empty(v.category));
  return v;
}
}  // namespace

// Index 0 is the one valid index, in step with countClasses; this holds for the two richer records
// below as well.
TResult Vst3Factory::getClassInfo(int32_t index, PClassInfo* info) {
  if (info == nullptr || index != 0) return kInvalidArgument;
  const Vst3Info& v = fill_class_head(info);
  copy_text(info->name, PClassInfo::kNameSize, or_empty(v.name));
  return kResultOk;
}

TResult Vst3Factory::getClassInfo2(int32_t index, PClassInfo2* info) {
  if (info == nullptr || index != 0) return kInvalidArgument;
  const Vst3Info& v = fill_class_head(info);
  copy_text(info->name, PClassInfo::kNameSize, or_empty(v.name));
  info->classFlags = static_cast<uint32_t>(v.class_flags);
  copy_text(info->subCategories, PClassInfo2::kSubCategoriesSize, or_empty(v.sub_categories));
  copy_text(info->vendor, PClassInfo2::kVendorSize, or_empty(v.vendor));
  copy_text(info->version, PClassInfo2::kVersionSize, or_empty(v.version));
  copy_text(info->sdkVersion, PClassInfo2::kVersionSize, or_empty(v.sdk_version));
  return kResultOk;
}

TResult Vst3Factory::getClassInfoUnicode(int32_t index, PClassInfoW* info) {
  if (info == nullptr || index != 0) return kInvalidArgument;
  const Vst3Info& v = fill_class_head(info);
  // Capacities here count char16_t units, not bytes, so the size constant is passed and never
  // sizeof.
  utf8_to_utf16(or_empty(v.name), info->name, PClassInfo::kNameSize);
  info->classFlags = static_cast<uint32_t>(v.class_flags);
  copy_text(info->subCategories, PClassInfoW::kSubCategoriesSize, or_empty(v.sub_categories));
  utf8_to_utf16(or_empty(v.vendor), info->vendor, PClassInfoW::kVendorSize);
  utf8_to_utf16(or_empty(v.version), info->version, PClassInfoW::kVersionSize);
  utf8_to_utf16(or_empty(v.sdk_version), info->sdkVersion, PClassInfoW::kVersionSize);
  return kResultOk;
}

TResult Vst3Factory::createInstance(FIDString cid, FIDString iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  // Both ids are checked up front because memcmp below reads 16 bytes from cid.
  if (cid == nullptr || iid == nullptr) return kInvalidArgument;
  if (std::memcmp(cid, plugin_info().vst3.class_id.data(), 16) != 0) return kResultFalse;
  auto* plugin = new Vst3Plugin(host_context_);
  // On an unknown iid this adds no reference and leaves *obj null, so the release below is not
  // balanced by a new reference.
  const TResult r = plugin->queryInterface(iid, obj);
  plugin->release();  // the queried reference, if any, keeps it alive
  return r;
}

TResult Vst3Factory::setHostContext(FUnknown* context) {
  // The new reference is taken before the old one is dropped; otherwise setting the same context
  // again could destroy it in between.
  if (context != nullptr) context->addRef();
  if (host_context_ != nullptr) host_context_->release();
  host_context_ = context;
  return kResultOk;
}

}  // namespace host::vst3
