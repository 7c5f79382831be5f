// Fuzz target: a byte string loaded as a stream tree (over the input itself, not writable) and
// read as the plug-in cache's tables (module records, packages, descriptors, code-generator
// entries, subclass relations) into a plug-in manager of its own, which is then destroyed with
// whatever was read. Nothing may crash, leak or read outside the input; a bad input ends in a
// stream exception or a failure code. The cache's header and trust checks come before the
// tables and are not fuzzed: a framework folder no input can guess would stop every run there.
#include <tqstream/tqstream.h>

#include <Task/Plugins/PluginCache.h>
#include <Task/Plugins/PluginManager.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (4u << 20))
        return 0;
    CTQComObject<CvxwPluginManager>* manager = nullptr;
    if (FAILED(CTQComObject<CvxwPluginManager>::CreateInstance(&manager)) || !manager)
        return 0;
    static_cast<IvxwHelper7*>(manager)->AddRef();
    try {
        CtqComPtr<CtqMemoryStream> root;
        root.Attach(tqCreateMemoryStream(false));
        if (SUCCEEDED(root->Attach(const_cast<uint8_t*>(data), static_cast<ULONG>(size), true))) {
            CvxwInStream in(root, nullptr, kVxwCacheStreamFlags);
            manager->ReadCacheTables(in);
        }
    } catch (const CtqStreamException&) {
    } catch (HRESULT) {
    }
    static_cast<IvxwHelper7*>(manager)->Release();
    return 0;
}
