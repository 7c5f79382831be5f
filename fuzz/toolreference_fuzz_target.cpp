// Fuzz target: a byte string loaded as a stream tree (over the input itself, not writable) and
// read as up to four tool references, one after the other, through a task's manager (which passes
// a reference that it does not hold on to the active work area's), plainly and as a copy, with two
// tool types registered in-process. Nothing may crash, leak, read outside the input or let
// anything but the stream's exceptions escape; a tool handed back belongs to one of the two
// managers, and each writes again as a reference of its own.
#include <vector>

#include <tqstream/tqstream.h>

#include <Task/Styles/ETool.h>

#include "fuzzinput.h"
#include "fuzztoolinfo.h"

namespace {

using fuzztools::ToolPage;

void ReadReferences(ItqStream* stream, DWORD flags)
{
    ToolPage page;
    if (!page.Ready())
        __builtin_trap();
    CvxwToolManager& shared = page.task->GetToolManager();
    CtqStreamBase::RewindAll(stream);
    std::vector<CtqComPtr<CvxwETool>> read;
    for (int i = 0; i < 4; ++i) {
        IvxwETool* ref = nullptr;
        try {
            if (shared.SerializeToolReference(&ref, stream, flags) != S_OK)
                __builtin_trap();
        } catch (const CtqStreamException&) {
            break;
        } catch (...) {
            __builtin_trap();
        }
        if (!ref)
            continue;
        const CtqComPtr<CvxwETool> tool = CvxwETool::FromUnknown(ref);
        ref->Release();
        if (!tool ||
            (tool->m_ToolManager != &shared && tool->m_ToolManager != page.first->GetToolManager()))
            __builtin_trap();
        read.push_back(tool);
    }
    for (const auto& tool : read) {
        IvxwETool* ref = static_cast<IvxwETool4*>(tool.get());
        CtqComPtr<CtqMemoryStream> copy;
        copy.Attach(tqCreateMemoryStream(false));
        try {
            if (shared.SerializeToolReference(&ref, copy, kvxwStreamWriting) != S_OK)
                __builtin_trap();
        } catch (...) {
            __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (4u << 20))
        return 0;
    CtqStreamBase::SetStreamVersion(7, 0, 30);
    fuzztools::RegisterToolTypes();
    for (const DWORD flags : {DWORD{kvxwStreamReading}, DWORD{kvxwStreamReading | kvxwStreamNewCopy}}) {
        CtqComPtr<CtqMemoryStream> stream = StreamOverInput(data, size);
        CtqComPtr<ItqStream2> tree;
        if (SUCCEEDED(stream->QueryInterface(&tree)) && tree)
            tree->LoadDirectory(0);
        ReadReferences(stream, flags);
    }
    return 0;
}
