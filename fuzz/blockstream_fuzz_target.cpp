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

void RegisterFuzzBlockTypes();

namespace {

constexpr GUID kStreamBlockType = {0xF0221001, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 1}};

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
    CtqStreamBase::SetStreamVersion(7, 0, 30);
    RegisterFuzzBlockTypes();
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    auto* info = manager ? dynamic_cast<CvxwEBlockInfo*>(manager->GetInfoByType(kStreamBlockType, false, true)) : nullptr;
    if (!info)
        return 0;
    CtqComPtr<CTQComObject<CvxwTask>> task = tqCreateObject<CvxwTask>();
    task->Release();
    CtqComPtr<CTQComObject<CvxwWorkArea>> area = task->GetWorkAreaManager()->AddWorkArea(u"Fuzz", u"", false);
    CvxwBlockList* list = area->m_BlockList;
    // A first block for the stored indexes and the new copy's context.
    CtqComPtr<CTQComObject<CvxwEBlock>> first = vxwRunCreateBlockJob(info, area);
    if (!first)
        return 0;
    list->Insert(nullptr, first);
    CtqComPtr<CtqMemoryStream> stream = StreamOverInput(data, size);
    for (DWORD mode : {DWORD{0}, DWORD{kvxwStreamInline}, DWORD{kvxwStreamNewCopy}, DWORD{kvxwStreamSnapshot}})
        ReadBlock(stream, info, area, mode);
    list->Clear();
    return 0;
}
