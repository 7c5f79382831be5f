// Fuzz target: a byte string loaded as a stream tree (over the input itself, not writable) and
// read as the tools chunk of a task's manager and of a work area's, plainly and as a copy, with
// two tool types registered in-process. Nothing may crash, leak, read outside the input or let
// anything but the stream's exceptions escape; the manager is left without a tool index or a
// shown entry that names no tool of its own, and what was read writes out and reads back as as
// many tools and shown tools.
#include <optional>
#include <set>

#include <tqstream/tqstream.h>

#include "fuzzinput.h"
#include "fuzztoolinfo.h"

namespace {

using fuzztools::ToolPage;

CvxwToolManager* ManagerOf(ToolPage& page, bool taskLevel)
{
    return taskLevel ? &page.task->GetToolManager() : page.first->GetToolManager();
}

void CheckShape(CvxwToolManager& manager)
{
    if (manager.m_StreamIndex != -1)
        __builtin_trap();
    CtqSingleLock lock(manager.m_Lock);
    std::set<CvxwETool*> seen;
    for (const auto& entry : manager.m_ActiveTools) {
        bool found = false;
        for (auto it = manager.m_Tools.begin(); it != manager.m_Tools.end() && !found; ++it)
            found = it == entry.Position;
        if (!found || !seen.insert(entry.Position->second.Element).second)
            __builtin_trap();
    }
}

// False when the stream has no header for a reader.
bool ReadInto(CvxwToolManager& manager, ItqStream* stream, DWORD flags, HRESULT* result)
{
    CtqStreamBase::RewindAll(stream);
    std::optional<CvxwInStream> in;
    try {
        in.emplace(stream, nullptr, flags);
    } catch (const CtqStreamException&) {
        return false;
    }
    try {
        *result = manager.Read(*in);
    } catch (const CtqStreamException&) {
        *result = E_FAIL;
    } catch (...) {
        __builtin_trap();
    }
    return true;
}

void ReadScope(ItqStream* stream, bool taskLevel, DWORD flags)
{
    ToolPage page;
    if (!page.Ready())
        __builtin_trap();
    CvxwToolManager& manager = *ManagerOf(page, taskLevel);
    HRESULT result = S_OK;
    if (!ReadInto(manager, stream, flags, &result))
        return;
    CheckShape(manager);
    const size_t tools = manager.GetToolCount();
    size_t shown = 0;
    {
        CtqSingleLock lock(manager.m_Lock);
        for (const auto& entry : manager.m_ActiveTools)
            shown += entry.Active == 1 ? 1 : 0;
    }

    CtqComPtr<CtqMemoryStream> copy;
    copy.Attach(tqCreateMemoryStream(false));
    try {
        CvxwOutStream out(copy, nullptr, kvxwStreamWriting);
        if (manager.Write(out) != S_OK)
            __builtin_trap();
    } catch (...) {
        __builtin_trap();
    }
    ToolPage again;
    CvxwToolManager& reread = *ManagerOf(again, taskLevel);
    HRESULT back = E_FAIL;
    if (!again.Ready() || !ReadInto(reread, copy, kvxwStreamReading, &back) || back != S_OK ||
        reread.GetToolCount() != tools || reread.m_ActiveTools.size() != shown)
        __builtin_trap();
    CheckShape(reread);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (4u << 20))
        return 0;
    CtqStreamBase::SetStreamVersion(7, 0, 30);
    fuzztools::RegisterToolTypes();
    for (const DWORD flags : {DWORD{kvxwStreamReading}, DWORD{kvxwStreamReading | kvxwStreamNewCopy}})
        for (const bool taskLevel : {true, false}) {
            CtqComPtr<CtqMemoryStream> stream = StreamOverInput(data, size);
            CtqComPtr<ItqStream2> tree;
            if (SUCCEEDED(stream->QueryInterface(&tree)) && tree)
                tree->LoadDirectory(0);
            ReadScope(stream, taskLevel, flags);
        }
    return 0;
}
