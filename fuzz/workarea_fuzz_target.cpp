// Fuzz target: a byte string loaded as a stream tree (over the input itself, not writable) and
// read as a work area's stream into a page of a task of its own, in the form with parts, the
// inline form and as a copy, then bound as a task's load binds its pages. The block-list target's
// block types, the tool manager targets' tool types and the session manager target's session item
// types are registered in-process; the task holds a log and a snapshot of fixed identities for
// the page to bind to. Nothing may crash, leak, read outside the input or let anything but the
// stream's exceptions escape; the page is left with an active block of its own list (or none) and
// an active log of the task's (or none); and what was read in full writes out and reads back with
// as many blocks, session items and tools.
#include <optional>

#include <objbase.h>
#include <oleauto.h>
#include <tqstream/tqstream.h>

#include <Task/Data/OfflineDataGroup.h>
#include <Task/Data/OfflineDataManager.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskPersistence.h>
#include <Task/Plugins/EBaseInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/ETool.h>
#include <Task/Styles/SessionManager.h>
#include <Task/Styles/ToolManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/tqUtilities.h>

#include "fuzzinput.h"
#include "fuzztoolinfo.h"

void RegisterFuzzBlockTypes();
extern "C" int SessionManagerFuzzTestOneInput(const uint8_t* data, size_t size);

namespace {

// The session manager target's first session item type, and the identities of the task's log
// and snapshot that a page's stream may name.
constexpr GUID kSessionItemType = {0xF0221007, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 1}};
constexpr GUID kLogID = {0xF02211A0, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 1}};
constexpr GUID kSnapshotID = {0xF02211A0, 0x5EED, 0x4B10, {0x9A, 0x11, 0, 0, 0, 0, 0, 2}};

constexpr DWORD kCopy = 0x10;
// A task's load asks for this many passes at most before it gives up on its elements.
constexpr ULONG kMaxPasses = 8;

void RegisterTypes()
{
    RegisterFuzzBlockTypes();
    fuzztools::RegisterToolTypes();
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    if (!manager)
        return;
    // The session manager target registers its types on every input; an empty one reads nothing.
    CvxwEBaseInfo* known = manager->GetInfoByType(kSessionItemType, false, false);
    if (!known || !known->m_BaseInfo) {
        const uint8_t none = 0;
        SessionManagerFuzzTestOneInput(&none, 0);
    }
}

// Gives the group the identity.
void Identify(IUnknown* group, const GUID& id)
{
    if (const CtqComPtr<CvxwOfflineDataGroup> own = CvxwOfflineDataGroup::FromUnknown(group))
        own->m_Id = id;
}

// A task with a log and a snapshot of the fixed identities, and a named page that is not the
// active one.
struct Page {
    Page()
    {
        task = tqCreateObject<CvxwTask>();
        task->Release();  // tqCreateObject's reference now belongs to the holder
        if (CvxwOfflineDataManager* logs = task->GetOfflineDataManager()) {
            CtqBstrHolder name(u"Fuzz");
            CtqComPtr<IvxwLoggedDataGroup> log;
            if (SUCCEEDED(logs->CreateLoggedGroup(name.m_str, name.m_str, 0, &log)))
                Identify(log.get(), kLogID);
            CtqComPtr<IvxwSnapshotDataGroup> snapshot;
            if (SUCCEEDED(logs->CreateSnapshotGroup(name.m_str, name.m_str, 0, &snapshot)))
                Identify(snapshot.get(), kSnapshotID);
        }
        if (CvxwWorkAreaManager* areas = task->GetWorkAreaManager())
            area = areas->CreateWorkArea(u"Fuzz", u"", false);
    }
    ~Page()
    {
        if (!task)
            return;
        task->GetToolManager().RemoveAllTools();
        if (area && area->GetToolManager())
            area->GetToolManager()->RemoveAllTools();
    }
    bool Ready() const
    {
        return area && area->m_BlockList && area->GetSessionManager() && area->GetToolManager();
    }

    CtqComPtr<CTQComObject<CvxwTask>> task;
    CtqComPtr<CTQComObject<CvxwWorkArea>> area;
};

struct Counts {
    size_t blocks = 0;
    size_t items = 0;
    size_t tools = 0;
    bool operator==(const Counts& other) const
    {
        return blocks == other.blocks && items == other.items && tools == other.tools;
    }
};

// The page's load over the stream and its binding; false when the stream has no header for a
// reader.
bool ReadInto(Page& page, ItqStream* stream, DWORD flags, HRESULT* result)
{
    CtqStreamBase::RewindAll(stream);
    std::optional<CvxwInStream> in;
    try {
        in.emplace(stream, nullptr, kvxwStreamReading | flags);
    } catch (const CtqStreamException&) {
        return false;
    }
    try {
        *result = page.area->Load(*in);
    } catch (const CtqStreamException&) {
        *result = E_FAIL;
    } catch (...) {
        __builtin_trap();
    }
    try {
        for (ULONG pass = 0; pass < kMaxPasses; ++pass)
            if (page.area->PostLoadFromStorage(pass, stream, kvxwStreamReading | flags) != VXW_S_ANOTHER_PASS)
                break;
    } catch (...) {
        __builtin_trap();
    }
    return true;
}

// The page holds nothing that is not its own or its task's.
Counts CheckShape(Page& page)
{
    CvxwWorkArea& area = *page.area;
    if (area.m_ActiveBlock && !area.m_BlockList->ContainsBlock(area.m_ActiveBlock))
        __builtin_trap();
    if (const CtqComPtr<IvxwOfflineDataGroup> log = area.GetActiveLog()) {
        CtqComPtr<IvxwOfflineDataGroup> found;
        GUID id = GUID_NULL;
        if (FAILED(log->GetID(&id)) || FAILED(page.task->GetOfflineDataManager()->FindOfflineGroupById(&id, &found)) ||
            !found)
            __builtin_trap();
    }
    return Counts{area.m_BlockList->GetCount(), area.GetSessionManager()->GetItemCount(),
                  area.GetToolManager()->GetToolCount()};
}

void ReadForm(ItqStream* stream, DWORD flags)
{
    Page page;
    if (!page.Ready())
        __builtin_trap();
    HRESULT result = S_OK;
    if (!ReadInto(page, stream, flags, &result))
        return;
    const Counts counts = CheckShape(page);
    if (result != S_OK)
        return;

    // What was read in full writes out and reads back with as many parts.
    const DWORD form = flags & kvxwStreamInline;
    CtqComPtr<CtqMemoryStream> copy;
    copy.Attach(tqCreateMemoryStream(false));
    try {
        CvxwOutStream out(copy, nullptr, kvxwStreamWriting | form);
        if (page.area->Save(out) != S_OK)
            __builtin_trap();
    } catch (...) {
        __builtin_trap();
    }
    Page again;
    HRESULT back = E_FAIL;
    if (!again.Ready() || !ReadInto(again, copy, form, &back) || back != S_OK || !(CheckShape(again) == counts))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (4u << 20))
        return 0;
    CtqStreamBase::SetStreamVersion(7, 0, 30);
    RegisterTypes();
    for (const DWORD flags : {DWORD{0}, DWORD{kvxwStreamInline}, DWORD{kCopy}}) {
        CtqComPtr<CtqMemoryStream> stream = StreamOverInput(data, size);
        CtqComPtr<ItqStream2> tree;
        if (SUCCEEDED(stream->QueryInterface(&tree)) && tree)
            tree->LoadDirectory(0);
        ReadForm(stream, flags);
    }
    return 0;
}
