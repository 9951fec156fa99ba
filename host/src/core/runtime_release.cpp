// A plug-in binary carries its own libstdc++, linked statically. That copy allocates an
// emergency exception-handling pool when the library is loaded and never releases it, so each
// load and unload of the plug-in (a host's scan, a project reopened) would leak the pool.
// Release it when the library is unloaded; nothing of ours runs after this.

namespace __gnu_cxx {
void __freeres();
}

namespace {

__attribute__((destructor)) void release_runtime_pool() { __gnu_cxx::__freeres(); }

}  // namespace
