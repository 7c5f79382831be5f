// Fuzz target: a byte string loaded as a stream tree (over the input itself) and read as one
// block's stream into a new block of a block list of test blocks, in the plain, the inline, the
// new-copy and the snapshot mode, followed by the first post-load pass. Nothing may crash, leak or
// read outside the input; a block that was read must write out and read back.
//
// The block types are the block-list target's, registered in-process (its source is linked in
// with its entry point renamed).
#include <objbase.h>
#include <tqstream/tqstream.h>

#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/CreateBlockJob.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

#include "fuzzinput.h"
#include "fuzzworkarea.h"


namespace {


void ReadBlock(ItqStream* stream, CvxwEBlockInfo* info, CvxwWorkArea* area, DWORD mode)
{
    CvxwBlockList* list = area->m_BlockList;
    CtqComPtr<CTQComObject<CvxwEBlock>> block = vxwRunCreateBlockJob(info, area);
    if (!block)
        return;
    list->Insert(list->GetLastBlock(), block);
    CtqStreamBase::RewindAll(stream);
    HRESULT read = E_FAIL;
    try {
        CvxwInStream in(stream, nullptr, kvxwStreamReading | mode);
        in.SetInsertionPoint(list->GetBlockFromIndex(0)->GetElementIdentity());
        read = block->Read(in);
        if (read == S_OK && !(mode & kvxwStreamNewCopy))
            block->PostLoadFromStorage2(0, stream, kvxwStreamReading | mode);
    } catch (const CtqStreamException&) {
    }
    if (read != S_OK || (mode & kvxwStreamSnapshot))
        return;
    CtqComPtr<CtqMemoryStream> copy;
    copy.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(copy, nullptr, kvxwStreamWriting | mode);
        if (block->Write(out) != S_OK)
            __builtin_trap();
    }
    CtqComPtr<CTQComObject<CvxwEBlock>> again = vxwRunCreateBlockJob(info, area);
    CtqStreamBase::RewindAll(copy);
    CvxwInStream in(copy, nullptr, kvxwStreamReading | mode);
    if (again && again->Read(in) != S_OK)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // A first block for the stored indexes and the new copy's context.
    FuzzWorkArea fuzz;
    if (!fuzz.Open(1) || !fuzz.list->GetLastBlock())
        return 0;
    CtqComPtr<CtqMemoryStream> stream = StreamOverInput(data, size);
    for (DWORD mode : {DWORD{0}, DWORD{kvxwStreamInline}, DWORD{kvxwStreamNewCopy}, DWORD{kvxwStreamSnapshot}})
        ReadBlock(stream, fuzz.info, fuzz.area, mode);
    fuzz.list->Clear();
    return 0;
}
