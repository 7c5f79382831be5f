// Fuzz target: a byte string loaded as a stream tree and read as a task's in-use package list, in
// the full and in the short form. Nothing may crash, leak or read outside the input; a bad stream
// is a stream exception. What was read must write out and read back.
#include <cstring>

#include <Task/Plugins/InUseInfoList.h>
#include <Task/Plugins/PluginManager.h>
#include <tqstream/tqstream.h>

#include "fuzzinput.h"

namespace {

void ReadList(ItqStream* stream, DWORD flags)
{
    CvxwInUseInfoList list(nullptr);
    try {
        CtqStreamBase::RewindAll(stream);
        CvxwInStream in(stream, nullptr, flags);
        list.Read(in);
    } catch (const CtqStreamException&) {
        return;
    } catch (HRESULT) {
        return;
    }
    try {
        CtqComPtr<CtqMemoryStream> copy;
        copy.Attach(tqCreateMemoryStream(false));
        {
            CvxwOutStream out(copy, nullptr, flags);
            list.Write(out);
        }
        CtqStreamBase::RewindAll(copy);
        CvxwInStream in(copy, nullptr, flags);
        CvxwInUseInfoList again(nullptr);
        again.Read(in);
    } catch (...) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (4u << 20))
        return 0;
    CtqComPtr<CtqMemoryStream> stream = StreamOverInput(data, size);
    ReadList(stream, 0);
    ReadList(stream, 8);
    // The pairs a list enters stay in the manager for the process: forgotten between inputs.
    if (CvxwPluginManager* manager = CvxwPluginManager::GetManager(false)) {
        CtqSingleLock lock(manager->m_Lock);
        manager->m_SubstitutionMap.clear();
    }
    return 0;
}
