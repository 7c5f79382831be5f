// Fuzz target: a byte string read as the references a plug-in keeps in its stream, through a tool
// container of a task whose work area lists two test blocks: data references (in the plain and
// the snapshot mode), tool, session-item and offline-group references, each reader from the start
// of the input and one reference after another until the input ends. Nothing may crash, leak or
// follow a value the input makes up.
//
// The block types are the block-list target's, registered in-process (its source is linked in
// with its entry point renamed).
#include <objbase.h>
#include <tqstream/tqstream.h>
#include <tqstream/tqtypedstream.h>

#include <PluginInterface/vxwContainerInterfaces.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Elements/ItemContainers.h>
#include <Task/Execution/CreateBlockJob.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

#include "fuzzinput.h"
#include "fuzzworkarea.h"


namespace {


template <class Read>
void ReadAll(ItqStream* stream, Read&& read)
{
    CtqStreamBase::RewindAll(stream);
    ULONGLONG end = 0;
    stream->Seek(0, TQSTREAM_SEEK_END, &end);
    stream->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    // Each reference takes at least its header; the bound keeps a refused read from looping.
    for (ULONGLONG i = 0; i <= end / 13; ++i) {
        ULONGLONG before = 0;
        stream->Seek(0, TQSTREAM_SEEK_CUR, &before);
        try {
            if (read(stream) != S_OK)
                break;
        } catch (const CtqStreamException&) {
            // A cut or bad reference: the element's Read catches this in the framework.
            break;
        }
        ULONGLONG after = 0;
        stream->Seek(0, TQSTREAM_SEEK_CUR, &after);
        if (after <= before)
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
    CtqComPtr<CTQComObject<CvxwToolContainer>> tool;
    tool.Attach(tqCreateObject<CvxwToolContainer>());
    CtqComPtr<IvxwContainer> container;
    CtqComPtr<IvxwContainer5> container5;
    if (tool) {
        tool->Bind(nullptr, fuzz.task.get());
        tool->QueryInterface(IID_IvxwContainer, reinterpret_cast<void**>(&container));
        tool->QueryInterface(tq::uuidof<IvxwContainer5>(), reinterpret_cast<void**>(&container5));
    }
    if (container && container5) {
        CtqComPtr<CtqMemoryStream> stream = StreamOverInput(data, size);
        for (ULONG flags : {ULONG{kvxwStreamReading}, ULONG{kvxwStreamReading | kvxwStreamSnapshot}})
            ReadAll(stream.get(), [&](ItqStream* s) {
                IvxwData* found = nullptr;
                const HRESULT hr = container->SerializeData(&found, s, flags);
                if (found)
                    found->Release();
                return hr;
            });
        using Reader = HRESULT (STDMETHODCALLTYPE IvxwContainer5::*)(IUnknown**, ItqStream*, ULONG);
        for (Reader read : {static_cast<Reader>(&IvxwContainer5::SerializeTool),
                            static_cast<Reader>(&IvxwContainer5::SerializeSessionItem),
                            static_cast<Reader>(&IvxwContainer5::SerializeOfflineDataGroup)})
            ReadAll(stream.get(), [&](ItqStream* s) {
                IUnknown* found = nullptr;
                const HRESULT hr = (container5.get()->*read)(&found, s, kvxwStreamReading);
                if (found)
                    found->Release();
                return hr;
            });
    }
    container = nullptr;
    container5 = nullptr;
    tool = nullptr;
    list->Clear();
    return 0;
}
