// Fuzz target: a byte string loaded as a stream tree (over the input itself) and read as a data
// list four ways: as a block's output list (types in the list's stream, records in numbered
// sub-streams), the same with the records inline, as the task's external-input list (types that
// are not registered are skipped) and in place into a list of existing data with a null entry.
// The data are of the data-stream target's test types, registered in-process (its source is
// linked in with its entry point renamed, and it uses the block-list target's block types).
// Nothing may crash, leak or read outside the input; a list that was read whole and written again
// must read back as many items as it wrote.
#include <tqstream/tqstream.h>

#include <Task/Data/DataList.h>
#include <Task/Data/DataObject.h>
#include <Task/Data/EData.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Plugins/EDataInfo.h>

#include "fuzzinput.h"
#include "fuzzworkarea.h"

void RegisterFuzzDataTypes();

namespace {

// The data-stream target's first test type.
constexpr GUID kFuzzDataType = {0xF0222001, 0x5EED, 0x4D10, {0x9A, 0x22, 0, 0, 0, 0, 0, 1}};

HRESULT ReadList(vxwDataList& list, ItqStream* stream, DWORD flags, CvxwTask* task, CvxwSymbolTable* table,
                 CvxwEBlock* owner)
{
    CtqStreamBase::RewindAll(stream);
    try {
        CvxwInStream in(stream, nullptr, kvxwStreamReading | flags);
        return ReadDataList(list, in, task, table, owner, nullptr, nullptr);
    } catch (HRESULT hr) {
        return hr;
    } catch (...) {
        return E_FAIL;
    }
}

void Drop(vxwDataList& list)
{
    for (const auto& data : list) {
        if (!data)
            continue;
        data->Cleanup();
        if (data->m_SymbolTable)
            data->m_SymbolTable->RemoveData(data);
    }
    list.clear();
}

// A list read whole writes a stream that reads back to as many items.
void WriteAndReadBack(const vxwDataList& list, DWORD flags, FuzzWorkArea& fuzz, CvxwEBlock* owner)
{
    CtqComPtr<CtqMemoryStream> copy;
    copy.Attach(tqCreateMemoryStream(false));
    HRESULT written = E_FAIL;
    try {
        CvxwOutStream out(copy, nullptr, kvxwStreamWriting | flags);
        written = WriteDataList(list, out, false);
    } catch (...) {
        written = E_FAIL;
    }
    if (written != S_OK)
        return;
    vxwDataList again;
    if (ReadList(again, copy, flags, fuzz.task, fuzz.area->m_SymbolTable, owner) != S_OK || again.size() != list.size())
        __builtin_trap();
    Drop(again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    FuzzWorkArea fuzz;
    if (!fuzz.Open(1) || !fuzz.list->GetLastBlock())
        return 0;
    RegisterFuzzDataTypes();
    CvxwEBlock* owner = fuzz.list->GetLastBlock();
    CvxwSymbolTable* table = fuzz.area->m_SymbolTable;
    CtqComPtr<CtqMemoryStream> stream = StreamOverInput(data, size);

    for (DWORD flags : {DWORD{0}, DWORD{kvxwStreamInline}}) {
        vxwDataList list;
        if (ReadList(list, stream, flags, fuzz.task, table, owner) == S_OK && !list.empty())
            WriteAndReadBack(list, flags, fuzz, owner);
        Drop(list);
    }
    {
        vxwDataList list;
        ReadList(list, stream, 0, fuzz.task, fuzz.task->GetSymbolTable2(), nullptr);
        Drop(list);
    }
    {
        CvxwEDataInfo* info = vxwFindDataInfo(kFuzzDataType);
        vxwDataList list;
        try {
            for (int i = 0; i < 2 && info; ++i) {
                CtqComPtr<CvxwEData> made;
                made.Attach(vxwCreateDataObject(info, table, u"Fuzz", owner, nullptr, nullptr, true));
                list.push_back(made);
            }
        } catch (...) {
        }
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(list.size() / 2), nullptr);
        ReadList(list, stream, kvxwStreamSnapshot, fuzz.task, table, owner);
        Drop(list);
    }
    table->Clear();
    if (CvxwSymbolTable* inputs = fuzz.task->GetSymbolTable2())
        inputs->Clear();
    fuzz.list->Clear();
    return 0;
}
