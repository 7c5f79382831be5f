// Fuzz target: a byte string loaded as a stream tree (over the input itself) and read as data
// references by a block of a block list of test blocks, one after another until the input ends,
// in the plain, the new-copy and the snapshot mode. Nothing may crash, leak or follow a value the
// input makes up: a snapshot address is taken only for a live data.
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


void ReadReferences(ItqStream* stream, CvxwEBlock* block, ULONG flags)
{
    CtqStreamBase::RewindAll(stream);
    ULONGLONG end = 0;
    stream->Seek(0, TQSTREAM_SEEK_END, &end);
    stream->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    // Each reference takes at least its header; the bound keeps a refused read from looping.
    for (ULONGLONG i = 0; i <= end / 13; ++i) {
        ULARGE_INTEGER before{};
        stream->Seek(0, TQSTREAM_SEEK_CUR, &before.QuadPart);
        IvxwData* data = nullptr;
        if (block->SerializeData(&data, stream, kvxwStreamReading | flags) != S_OK)
            break;
        if (data)
            data->Release();
        ULARGE_INTEGER after{};
        stream->Seek(0, TQSTREAM_SEEK_CUR, &after.QuadPart);
        if (after.QuadPart <= before.QuadPart)
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    FuzzWorkArea fuzz;
    if (!fuzz.Open(2))
        return 0;
    CvxwBlockList* list = fuzz.list;
    if (CvxwEBlock* reader = list->GetLastBlock()) {
        CtqComPtr<CtqMemoryStream> stream = StreamOverInput(data, size);
        for (ULONG flags : {ULONG{0}, ULONG{kvxwStreamNewCopy}, ULONG{kvxwStreamSnapshot}})
            ReadReferences(stream, reader, flags);
    }
    list->Clear();
    return 0;
}
