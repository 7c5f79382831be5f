// Fuzz target: a byte string loaded as a stream tree (over the input itself) and read as a task's
// offline data section, first as the task's load reads it (the state chunk, the section, each
// group's own chunk), then as an import reads it. The groups' data are of the data-stream
// target's test types, registered in-process (its source is linked in with its entry point
// renamed, and it uses the block-list target's block types). Nothing may crash, leak or read
// outside the input; an import, whatever it met, leaves the task unlocked and no undo
// transaction open.
#include <tqstream/tqstream.h>

#include <Task/Data/OfflineDataManager.h>
#include <Task/Data/SymbolTable.h>
#include <Task/Model/Task.h>

#include "fuzzinput.h"
#include "fuzzworkarea.h"

void RegisterFuzzDataTypes();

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

    // The task's load.
    try {
        CvxwInStream in(stream, nullptr, 0);
        manager->Read(in);
    } catch (...) {
    }
    manager->Cleanup();

    // An import of the same section.
    CtqStreamBase::RewindAll(stream);
    manager->ImportFromStream(stream, nullptr, 1, 1, 0);
    if (fuzz.task->IsLocked() || fuzz.task->IsTransactionOpen())
        __builtin_trap();
    manager->Cleanup();

    fuzz.area->m_SymbolTable->Clear();
    fuzz.list->Clear();
    return 0;
}
