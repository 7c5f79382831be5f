// Fuzz target: a byte string loaded as a stream tree (over the input itself) and read as one
// offline group's record, into a snapshot group and into a logged group (whose record carries the
// log parameters beside it). The groups' data are of the data-stream target's test types,
// registered in-process (its source is linked in with its entry point renamed, and it uses the
// block-list target's block types). Nothing may crash, leak or read outside the input; a record
// that was read whole and written again must read back with the same identity, names and number
// of data.
#include <tqstream/tqstream.h>

#include <Task/Data/OfflineDataGroup.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Model/Task.h>

#include "fuzzinput.h"
#include "fuzzworkarea.h"

void RegisterFuzzDataTypes();

namespace {

CtqComPtr<CvxwOfflineDataGroup> MakeGroup(bool logged, CvxwOfflineDataManager* manager)
{
    CtqComPtr<CvxwOfflineDataGroup> group;
    if (logged)
        group.Attach(tqCreateObject<CvxwLoggedDataGroup>());
    else
        group.Attach(tqCreateObject<CvxwSnapshotDataGroup>());
    if (group)
        group->Init(manager, tq::wstring(), tq::wstring());
    return group;
}

HRESULT ReadGroup(CvxwOfflineDataGroup& group, ItqStream* stream)
{
    CtqStreamBase::RewindAll(stream);
    try {
        CvxwInStream in(stream, nullptr, kvxwStreamReading);
        return group.Read(in);
    } catch (HRESULT hr) {
        return hr;
    } catch (...) {
        return E_FAIL;
    }
}

void WriteAndReadBack(CvxwOfflineDataGroup& group, bool logged, CvxwOfflineDataManager* manager)
{
    CtqComPtr<CtqMemoryStream> copy;
    copy.Attach(tqCreateMemoryStream(false));
    HRESULT written = E_FAIL;
    try {
        CvxwOutStream out(copy, nullptr, kvxwStreamWriting);
        written = group.Write(out);
    } catch (...) {
        written = E_FAIL;
    }
    if (written != S_OK)
        return;
    const CtqComPtr<CvxwOfflineDataGroup> again = MakeGroup(logged, manager);
    if (!again)
        return;
    if (ReadGroup(*again, copy) != S_OK || again->GetId() != group.GetId() || again->GetName() != group.GetName() ||
        again->m_InitialName != group.m_InitialName || again->CopyDataList().size() != group.CopyDataList().size())
        __builtin_trap();
    again->Cleanup();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    FuzzWorkArea fuzz;
    if (!fuzz.Open(1))
        return 0;
    RegisterFuzzDataTypes();
    CvxwOfflineDataManager* manager = fuzz.task->GetOfflineDataManager();
    if (!manager)
        return 0;
    CtqComPtr<CtqMemoryStream> stream = StreamOverInput(data, size);
    for (bool logged : {false, true}) {
        const CtqComPtr<CvxwOfflineDataGroup> group = MakeGroup(logged, manager);
        if (!group)
            continue;
        if (ReadGroup(*group, stream) == S_OK)
            WriteAndReadBack(*group, logged, manager);
        group->Cleanup();
    }
    fuzz.area->m_SymbolTable->Clear();
    fuzz.list->Clear();
    return 0;
}
