// Fuzz target: a byte string loaded as a stream tree (over the input itself, not writable) and
// read as a My Steps file, the step list with each step's data beside its record as an export
// file holds it (the step list file is the same without the data), into a plug-in manager of its
// own, which is then destroyed with whatever was read. Nothing may crash, leak or read outside
// the input; a bad input ends the reading with the steps read before it.
#include <tqstream/tqstream.h>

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
            CvxwInStream in(root, nullptr, 1);
            manager->ReadMyStepList(in, true);
        }
    } catch (const CtqStreamException&) {
    } catch (HRESULT) {
    }
    static_cast<IvxwHelper7*>(manager)->Release();
    return 0;
}
