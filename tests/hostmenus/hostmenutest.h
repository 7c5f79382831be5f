// What the host-menu tests share: a recording menu sink standing for the host, and objects of
// the test's own that implement the style element, task, tool and block element interfaces the
// menus call, each answering what the test tells it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include <Hosts/Include/vxExplorerUI.h>
#include <Hosts/Include/vxHostMenu.h>
#include <Task/Plugins/HostMenus.h>

#include "../menus/menutest.h"
#include "../plugins/kit/stylestub.h"

namespace hostmenutest {

using namespace menutest;

constexpr GUID kToolInstance = tq::MakeGuid("7BA5890D-E314-4FC2-918E-2D84DF8D59A7");
constexpr GUID kBlockletCommand = tq::MakeGuid("F57796C1-1084-4C45-8048-21D589076B54");

// One item as the host received it, read at the call (the record is the manager's).
using Item = tqexplorer::RecordedItem;

// The host's menu: the explorer's recording sink, offering the menu sink, the block menu sink, or
// both.
class RecordingSink : public tqexplorer::RecordingSink {
public:
    // By default the sink offers the menu scope alone; (false, true) gives only the block menu
    // scope and (true, true) gives both. The scopes are fixed at construction, so a test that
    // needs another combination creates another sink.
    explicit RecordingSink(bool menu = true, bool block = false)
        : tqexplorer::RecordingSink((menu ? tqexplorer::kMenuScope : 0u) | (block ? tqexplorer::kBlockMenuScope : 0u))
    {
    }
    IUnknown* Menu() const { return Unknown(); }
};

// A style element: package and type questions through IvxwStyle11, the menu questions of its own
// chain. Everything is allowed unless the test refuses it.
class TestStyle : public tqkit::TqEStyleStub<IvxwEStyle7>, public tqkit::TqStyleStub<IvxwStyle11> {
public:
    // One object answers for two interface chains, and its single AddRef and Release override
    // serve both, so references taken through either chain land in the same count.
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        // Each chain has its own IUnknown base, so the cast has to name one. IUnknown is answered
        // through IvxwEStyle7 here and nowhere else, which keeps the pointer the same for each
        // query, as COM identity demands.
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IvxwEStyle) || IsEqualGUID(iid, IID_IvxwEStyle7))
            *out = static_cast<IvxwEStyle7*>(this);
        else if (IsEqualGUID(iid, IID_IvxwStyle4) || IsEqualGUID(iid, IID_IvxwStyle11))
            *out = static_cast<IvxwStyle11*>(this);
        // An interface outside the listed ones leaves the out pointer null and takes no reference.
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // References are counted but the object is not deleted at zero: its lifetime belongs to the
    // test, which may keep it on the stack. The count starts at 1, so it is 1 again once a menu
    // has released what it took.
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(SetContainer)(IvxwContainer*) override { return E_NOTIMPL; }
    STDMETHOD(SetTask)(IvxwTask*) override { return E_NOTIMPL; }
    STDMETHOD(QueryBlocklet)(const GUID*, const GUID* blocklet, void*) override
    {
        // S_FALSE is a success code, so a caller has to compare with S_OK; SUCCEEDED would take a
        // refusal for consent. The other queries below that look up a refusal set answer in the
        // same way.
        return refusedBlocklets.count(*blocklet) ? S_FALSE : S_OK;
    }
    STDMETHOD(QueryBlockletForBlock)(const GUID*, const GUID* blocklet, IvxwEBlock* block, void*) override
    {
        // A null block is refused even with an empty set, so a caller that forgets to pass the
        // block gets S_FALSE for each blocklet.
        return block && !refusedForBlock.count(*blocklet) ? S_OK : S_FALSE;
    }
    STDMETHOD(QueryTool)(const GUID*, const GUID* tool, BSTR* text) override
    {
        // The text is set whether or not the tool is refused: a new string if the test renamed the
        // tool, otherwise null, meaning that no other name is offered. As usual in COM, the caller
        // frees the string.
        const auto rename = renamedTools.find(*tool);
        *text = rename == renamedTools.end() ? nullptr : SysAllocString(rename->second.c_str());
        return refusedTools.count(*tool) ? S_FALSE : S_OK;
    }
    STDMETHOD(QueryCodeGenerator)(const GUID*, const GUID* generator, BSTR* text) override
    {
        *text = SysAllocString(u"ignored");
        // A text is handed out in both cases, even on refusal, so the caller has a string to free
        // each time. A test can thus tell whether a menu wrongly shows it.
        return refusedGenerators.count(*generator) ? S_FALSE : S_OK;
    }
    STDMETHOD(QueryCommand)(const GUID* command) override { return refusedCommands.count(*command) ? S_FALSE : S_OK; }
    STDMETHOD(QueryPackage)(const GUID* package, vxwVersion) override
    {
        // Only the package GUID decides; the version passed with it is not looked at.
        return refusedPackages.count(*package) ? S_FALSE : S_OK;
    }
    STDMETHOD(QueryType)(const GUID*, vxwVersion, const GUID* type, vxwVersion, void*) override
    {
        // Looks up the type alone. The GUID before it and both versions play no part, so refusing
        // a type refuses it in each combination.
        return refusedTypes.count(*type) ? S_FALSE : S_OK;
    }
    STDMETHOD(IsOwnType)(const GUID*) override { return S_FALSE; }
    STDMETHOD(Shutdown)() override { return S_OK; }
    STDMETHOD(QueryMySteps)() override { return showsMySteps ? S_OK : S_FALSE; }
    STDMETHOD(GetCodePath)(const GUID*, ULONG, BSTR* path) override { if (path) *path = nullptr; return S_FALSE; } STDMETHOD(GenerateCode)(ULONG, const GUID*, IUnknown*) override { return S_OK; }
    STDMETHOD(OrderBlocksForCodeGeneration)(IvxwEBlock**, ULONG) override { return S_OK; }
    STDMETHOD(OmitsBlockData)() override { return S_OK; }
    STDMETHOD(UsesUniqueDataNames)() override { return E_NOTIMPL; }
    STDMETHOD(GetCodeGenerationMode)(const GUID*, IUnknown*, ULONG* mode) override { if (mode) *mode = 0; return S_OK; }
    STDMETHOD(CreatesMissingData)() override { return S_FALSE; }
    STDMETHOD(BeginCodeGeneration)(IUnknown*, IUnknown*) override { return S_OK; } STDMETHOD(EndCodeGeneration)(IUnknown*, IUnknown*) override { return S_OK; }

    ULONG refs = 1;
    // Empty sets refuse nothing, so a test fills in just what it wants denied. Blocklets have two
    // sets, which lets a test allow one in general and still refuse it for a particular block.
    // Sets and maps keyed by GUID need an ordering for GUID to be in scope.
    std::set<GUID> refusedPackages, refusedTypes, refusedBlocklets, refusedForBlock, refusedTools,
        refusedGenerators, refusedCommands;
    std::map<GUID, tq::wstring> renamedTools;
    bool showsMySteps = true;
};

// A tool instance.
class TestTool : public IvxwETool {
public:
    // The name is copied into the tool, so the caller's string need not outlive the constructor
    // call.
    TestTool(const GUID& instance, const tq::wstring& name) : instance(instance), name(name) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        // Only the identity and the tool interface are offered; a query for anything else fails
        // with a null out pointer and leaves the count alone.
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IvxwETool))
            return E_NOINTERFACE;
        *out = static_cast<IvxwETool*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    // Each call allocates a new string, which the caller frees, so changing the name between calls
    // affects later answers only.
    STDMETHOD(GetName)(BSTR* out) override
    {
        *out = SysAllocString(name.c_str());
        return S_OK;
    }
    STDMETHOD(GetInstanceGuid)(GUID* out) override
    {
        *out = instance;
        return S_OK;
    }
    // The rest of the tool element's interface is not asked of it.
    STDMETHOD(SetContainer)(IvxwContainer*) override { return E_NOTIMPL; }
    // E_NOTIMPL is a failure code, and the out parameters of these methods are not written, so a
    // caller must check the result before using them.
    STDMETHOD(Serialize)(ItqStream*, ULONG) override { return E_NOTIMPL; }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return E_NOTIMPL; }
    STDMETHOD(PostCommitToStorage)(void*) override { return E_NOTIMPL; }
    STDMETHOD(InitTool)() override { return E_NOTIMPL; }
    STDMETHOD(Shutdown)() override { return E_NOTIMPL; }
    STDMETHOD(CreateDefaultViews)(IUnknown*, IUnknown*, IUnknown**) override { return E_NOTIMPL; }
    STDMETHOD(GetDefaultView)(IUnknown**) override { return E_NOTIMPL; }
    STDMETHOD(Reserved11)() override { return E_NOTIMPL; }
    // The tool does not know its type; a test states it through the key under which the tool is
    // listed in TestTask.
    STDMETHOD(GetTypeID)(GUID*) override { return E_NOTIMPL; }
    STDMETHOD(GetPackageID)(GUID*) override { return E_NOTIMPL; }
    STDMETHOD(GetLargeIcon)(HICON*) override { return E_NOTIMPL; }
    STDMETHOD(GetSmallIcon)(HICON*) override { return E_NOTIMPL; }
    STDMETHOD(GetTask)(IvxwTask**) override { return E_NOTIMPL; }
    STDMETHOD(GetPackageInfo)(IvxwPackageInfo**) override { return E_NOTIMPL; }
    STDMETHOD(Show)(ULONG) override { return E_NOTIMPL; }
    STDMETHOD(IsActive)() override { return E_NOTIMPL; }
    STDMETHOD(Activate)() override { return E_NOTIMPL; }
    STDMETHOD(GetCustomView)(const GUID*, IUnknown**) override { return E_NOTIMPL; }
    STDMETHOD(GetWorkAreaInterface)(IvxwWorkArea**) override { return E_NOTIMPL; }

    GUID instance;
    tq::wstring name;
    ULONG refs = 1;
};

// A task: its state flags and its tools by type.
class TestTask : public CvxwTaskChainBase {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IvxwTask))
            return E_NOINTERFACE;
        *out = static_cast<IvxwTask*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    // Follows the COM rule for returned arrays: the array comes from CoTaskMemAlloc and each
    // element carries a reference, so the caller releases the elements and then frees the array.
    // Two tools of a type give a count of 2 and an array of two pointers.
    STDMETHOD(GetTools)(const GUID* type, IUnknown*** out, ULONG* count) override
    {
        // The subscript adds an empty list for a type not seen before, so an unknown type yields a
        // count of 0, a null array and S_OK, not an error.
        std::vector<TestTool*>& list = tools[*type];
        *count = static_cast<ULONG>(list.size());
        *out = list.empty() ? nullptr : static_cast<IUnknown**>(CoTaskMemAlloc(list.size() * sizeof(IUnknown*)));
        for (size_t i = 0; i < list.size(); ++i) {
            // The reference belongs to the caller. Without it, a caller that releases each tool
            // correctly would bring the tool's count below the 1 it started with.
            list[i]->AddRef();
            (*out)[i] = list[i];
        }
        return S_OK;
    }
    STDMETHOD(GetStateFlags)(ULONG* flags) override
    {
        *flags = stateFlags;
        return S_OK;
    }

    ULONG refs = 1;
    // Returned unchanged by GetStateFlags, so a test can set another state at any time, also
    // between two calls of the same menu.
    ULONG stateFlags = 1;
    // Plain pointers that the task neither owns nor releases, so the tools must outlive their use
    // through the task. The order within a list is the order in which GetTools returns them.
    std::map<GUID, std::vector<TestTool*>> tools;
};

// A block element: its own blocklet question.
class TestBlock : public IvxwEBlock {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IvxwEBlock))
            return E_NOINTERFACE;
        *out = static_cast<IvxwEBlock*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    // Asks the block's own set, separate from the two in TestStyle, so a test can have the style
    // agree and the block refuse, or the other way round. The first GUID is ignored.
    STDMETHOD(QueryBlocklet)(const GUID*, const GUID* blocklet) override
    {
        return refused.count(*blocklet) ? S_FALSE : S_OK;
    }
    // The rest of the chain (IvxwBase, IvxwBlock and IvxwEBlock) is not asked by the menus.
    STDMETHOD(SetContainer)(IvxwContainer*) override { return E_NOTIMPL; }
    STDMETHOD(Serialize)(ItqStream*, ULONG) override { return E_NOTIMPL; }
    STDMETHOD(PostLoadFromStorage)(ItqStream*) override { return E_NOTIMPL; }
    STDMETHOD(PostCommitToStorage)(void*) override { return E_NOTIMPL; }
    STDMETHOD(CreateView)(IUnknown*, IUnknown*, IUnknown**) override { return E_NOTIMPL; }
    STDMETHOD(CreateViewOfType)(const GUID*, IUnknown*, IUnknown*, IUnknown**) override { return E_NOTIMPL; }
    STDMETHOD(UpdateInUseData)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved10)() override { return E_NOTIMPL; }
    STDMETHOD(PluginSlot11)(ULONG_PTR, ULONG_PTR) override { return E_NOTIMPL; }
    STDMETHOD(ForwardPluginBlock)() override { return E_NOTIMPL; }
    STDMETHOD(PreExecute)(ULONG, ULONG*, ULONG*) override { return E_NOTIMPL; }
    STDMETHOD(Execute)(ULONG, ULONG, ULONG) override { return E_NOTIMPL; }
    STDMETHOD(PostExecute)(ULONG) override { return E_NOTIMPL; }
    STDMETHOD(Cleanup)() override { return E_NOTIMPL; }
    STDMETHOD(PluginSlot17)(ULONG_PTR, ULONG_PTR) override { return E_NOTIMPL; }
    STDMETHOD(PluginSlot18)(ULONG_PTR, ULONG_PTR) override { return E_NOTIMPL; }
    STDMETHOD(CallPluginSlot19)(IUnknown*, ULONG_PTR) override { return E_NOTIMPL; }
    STDMETHOD(PluginSlot20)(ULONG_PTR, ULONG_PTR) override { return E_NOTIMPL; }
    STDMETHOD(BlockletsPreExecuted)(ULONG) override { return E_NOTIMPL; }
    STDMETHOD(BlockletsPostExecuted)(ULONG) override { return E_NOTIMPL; }
    STDMETHOD(BlockletsExecutionComplete)(IUnknown*, ULONG_PTR) override { return E_NOTIMPL; }
    STDMETHOD(PluginSlot25)(ULONG_PTR, ULONG_PTR) override { return E_NOTIMPL; }
    STDMETHOD(AddBlocklet)(IUnknown*) override { return E_NOTIMPL; }
    STDMETHOD(RemoveBlocklet)(IUnknown*) override { return E_NOTIMPL; }
    STDMETHOD(NotifyBlockChanged)(ULONG) override { return E_NOTIMPL; }
    STDMETHOD(CreateViews)(const GUID*, BOOL, IUnknown**) override { return E_NOTIMPL; }
    STDMETHOD(SetCurrentViews)(IUnknown*) override { return E_NOTIMPL; }
    STDMETHOD(GetInputs)(IvxwEData***, ULONG*) override { return E_NOTIMPL; }
    STDMETHOD(GetOutputs)(IvxwEData***, ULONG*) override { return E_NOTIMPL; }
    // Type and package are not available from the block, so code under test has to get them from
    // elsewhere or cope with the failure.
    STDMETHOD(GetTypeID)(GUID*) override { return E_NOTIMPL; }
    STDMETHOD(GetPackageID)(GUID*) override { return E_NOTIMPL; }
    STDMETHOD(GetName)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(SetName)(BSTR) override { return E_NOTIMPL; }
    STDMETHOD(GetLargeIcon)(HICON*) override { return E_NOTIMPL; }
    STDMETHOD(GetSmallIcon)(HICON*) override { return E_NOTIMPL; }
    STDMETHOD(GetTaskInterface)(IvxwTask**) override { return E_NOTIMPL; }
    STDMETHOD(HasBlocklets)() override { return E_NOTIMPL; }
    STDMETHOD(GetBlockletCount)(ULONG*) override { return E_NOTIMPL; }
    STDMETHOD(GetBlocklets)(ULONG, ULONG, IvxwEBlocklet***, ULONG*) override { return E_NOTIMPL; }
    STDMETHOD(GetCurrentBlocklet)(IvxwEBlocklet**) override { return E_NOTIMPL; }
    STDMETHOD(SetCurrentBlocklet)(IvxwEBlocklet*, int) override { return E_NOTIMPL; }
    STDMETHOD(EnumAllRelatedBlockInfos)(IUnknown*) override { return E_NOTIMPL; }
    STDMETHOD(GetReservedPointer)(ULONG, void**) override { return E_NOTIMPL; }
    // A failure code, neither S_OK nor S_FALSE, so the block says nothing about being disabled.
    STDMETHOD(GetDisabled)() override { return E_NOTIMPL; }
    STDMETHOD(SetDisabled)(int) override { return E_NOTIMPL; }
    STDMETHOD(GetContainer)(IvxwBlockContainer**) override { return E_NOTIMPL; }
    STDMETHOD(Reserved50)() override { return E_NOTIMPL; }
    STDMETHOD(GetPackageInfo)(IvxwPackageInfo**) override { return E_NOTIMPL; }

    ULONG refs = 1;
    std::set<GUID> refused;
};


// A snapshot of the stored entries' fields that a menu must never change.
struct StoredEntry {
    // Points at the live record and does not own it, so the record must stay at this address until
    // Unchanged has run.
    vxwMenuEntryRecord* entry;
    vxwMenuEntryRecord copy;
};
// Take this before the menu runs and pass the result to Unchanged afterwards. The records are
// copied by value and the pointers must not be null; what a pointer field refers to is not copied
// with it.
inline std::vector<StoredEntry> Snapshot(const std::vector<vxwMenuEntryRecord*>& entries)
{
    std::vector<StoredEntry> out;
    for (vxwMenuEntryRecord* entry : entries)
        out.push_back({entry, *entry});
    return out;
}
inline bool Unchanged(const std::vector<StoredEntry>& before)
{
    // Compares each live record with its copy byte by byte, so a change to a field is found
    // without naming the field, while a change behind a pointer field is not. An empty snapshot
    // counts as unchanged.
    for (const StoredEntry& stored : before)
        if (memcmp(stored.entry, &stored.copy, sizeof(vxwMenuEntryRecord)) != 0)
            return false;
    return true;
}

}  // namespace hostmenutest
