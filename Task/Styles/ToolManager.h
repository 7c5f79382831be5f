// The tools of a task or of a work area. A work area's manager holds that work area's tools; the
// task's manager holds the shared tools and passes what it does not find on to the manager of the
// task's active work area, so callers need not know which work area is active. The task's manager
// may hold its lock while a work area's manager takes its own, never the reverse.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include <windows.h>
#include <guiddef.h>
#include <oleauto.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqexport.h>
#include <tqcom/tqlock.h>
#include <tq/wstring.h>

class CvxwTask;
class CvxwWorkArea;
class CvxwETool;
class CvxwApplyHelper;
class CvxwInUseInfoList;
struct IvxwETool;
struct IvxwLoopCompleteListener;
struct ItqStream;

// What a tool is created with: shared (the task's own) or the active work area's, show it once
// made, let it announce itself to the host once shown, and the caller's reserved word, value and
// object.
struct VXW_INTERNAL vxwToolCreateOptions {
    bool shared = true;
    ULONG reserved = 0;
    bool show = false;
    bool announce = false;
    ULONG_PTR value = 0;
    IUnknown* object = nullptr;
};

// One shown tool as the task interface lists it; the caller frees Name and the array.
struct ActiveToolInfo {
    uint32_t Size = 64;
    uint32_t ActivationNumber = 0;
    BSTR Name = nullptr;
    HICON Icon = nullptr;
    GUID TypeID = GUID_NULL;
    uint32_t RegisteredValue = 0;
    GUID RegisteredID = GUID_NULL;
    uint32_t Reserved = 0;
};
static_assert(sizeof(ActiveToolInfo) == 64, "the record handed to the task interface is 64 bytes");
static_assert(offsetof(ActiveToolInfo, ActivationNumber) == 4 && offsetof(ActiveToolInfo, Name) == 8 &&
                  offsetof(ActiveToolInfo, Icon) == 16 && offsetof(ActiveToolInfo, TypeID) == 24 &&
                  offsetof(ActiveToolInfo, RegisteredValue) == 40 &&
                  offsetof(ActiveToolInfo, RegisteredID) == 44 && offsetof(ActiveToolInfo, Reserved) == 60,
              "the fields of the record lie where the task interface's callers read them");

// The process-wide counter of activation numbers, shared by every manager. Unsigned arithmetic:
// the number after 0x7FFFFFFF is 0x80000000 (and after 0xFFFFFFFF, 0).
VXW_INTERNAL uint32_t vxwNextToolActivationNumber();
// A number read back from a stream: when it is not less than the counter (compared as signed
// 32-bit values), the counter moves past it.
VXW_INTERNAL void vxwRaiseToolActivationNumber(uint32_t number);
// The counter's value, without drawing a number.
VXW_INTERNAL uint32_t vxwPeekToolActivationNumber();
VXW_INTERNAL void vxwSetToolActivationNumber(uint32_t value);

class VXW_INTERNAL CvxwToolManager {
public:
    struct ToolRecord {
        // The held object: one reference. A framework tool's controlling unknown.
        CtqComPtr<IUnknown> Tool;
        tq::wstring CreateReason;
        // The framework tool behind Tool, not counted; null for an object that is none (such an
        // object is told of runs and destroyed, but no lookup finds it).
        CvxwETool* Element = nullptr;
    };
    // Ordered by type GUID; tools of one type in order of creation.
    using ToolMap = std::multimap<GUID, ToolRecord>;
    struct ActiveToolEntry {
        ToolMap::iterator Position;
        uint32_t ActivationNumber = 0;
        uint8_t Active = 1;
    };

    // The task's manager has no work area; a work area's names itself.
    explicit CvxwToolManager(CvxwTask* task, CvxwWorkArea* workArea = nullptr);
    // The form the work areas' callers name: the scope given outright.
    CvxwToolManager(CvxwTask* task, CvxwWorkArea* workArea, bool workAreaLevel);
    ~CvxwToolManager();
    CvxwToolManager(const CvxwToolManager&) = delete;
    CvxwToolManager& operator=(const CvxwToolManager&) = delete;

    bool IsTaskLevel() const noexcept { return !m_WorkAreaLevel; }
    // The manager of the task's active work area, with a reference on that work area; null for
    // a work area's manager and while the task has no active work area.
    struct Delegate {
        CtqComPtr<IUnknown> Area;
        CvxwToolManager* Manager = nullptr;
        explicit operator bool() const noexcept { return Manager != nullptr; }
        CvxwToolManager* operator->() const noexcept { return Manager; }
    };
    Delegate GetDelegate();

    // ---- creating, showing and removing
    // Finds the first tool of the type (unless alwaysNew) or creates one; a non-shared request
    // to the task's manager is the active work area's (none without one). Null when nothing was
    // found or made; the result carries a reference for the caller.
    CtqComPtr<CvxwETool> CreateTool(const GUID* typeID, bool shared, bool alwaysNew, bool activate,
                                    const char16_t* createReason);
    bool ShowTool(CvxwETool* tool, bool show);
    // Shows the tool and returns its activation number; 0xFFFFFFFF when it has none (hidden).
    uint32_t ActivateTool(CvxwETool* tool);
    bool ShowToolOfType(const GUID* typeID, bool show);
    // Hides the tool by dropping its shown entry; its activation number, or 0xFFFFFFFF when it
    // had none. The task's manager passes a tool it does not hold to the active work area's.
    uint32_t DeactivateTool(CvxwETool* tool);
    void DestroyTool(CvxwETool* tool);
    void RemoveTool(CvxwETool* tool);
    // Removes every tool whose type is no longer a registered tool type. S_OK.
    HRESULT RefreshTools();
    // Every tool leaves the map and the active list; each is shut down and released outside the
    // lock (a tool's last release runs plug-in code).
    void RemoveAllTools();
    CtqComPtr<IUnknown> GetWorkArea();
    // The per-user show setting of a tool type under the active style's application.
    void StoreShowToolSetting(const GUID& typeID, uint32_t value);

    // ---- lookups and listings; an out argument is left as it is when nothing is found
    void FindTool(const GUID* instanceID, CvxwETool** tool);
    void FindToolByType(const GUID* typeID, CvxwETool** tool);
    bool HasToolOfType(const GUID* typeID);
    bool IsToolActive(CvxwETool* tool);
    void GetActiveTool(uint32_t activationNumber, CvxwETool** tool);
    bool HasActiveTools();
    HRESULT GetTools(const GUID* filterType, IvxwETool*** tools, ULONG* count);
    HRESULT GetActiveToolInfos(IvxwETool* parentTool, ActiveToolInfo** infos, ULONG* count);

    // ---- persistence and export
    // The tools chunk ("vxwSharedTools" for the task's manager, "vxwTools" for a work area's) in
    // the parent's stream, with each tool's own data and the list of shown tools. S_OK, or E_FAIL
    // when a chunk cannot be made; a failing value write throws the stream exception.
    HRESULT Write(class CvxwOutStream& parent);
    // Replaces the tools with those of the chunk: S_OK, S_FALSE (nothing changed) when there is
    // no chunk, E_FAIL when a tool's own chunk is missing (the tools read so far stay). Running
    // out of data throws CtqEndOfStreamException.
    HRESULT Read(class CvxwInStream& parent);
    // One reference to a tool, in the caller's stream: written when flags has 0x2 (*toolRef is the
    // tool), else read (*toolRef receives the tool, referenced, or null). The task's manager
    // writes and reads a byte 0 for a tool it does not hold and passes the call on to the active
    // work area's. S_OK; E_FAIL for a reference that the stream cannot keep apart from one that
    // it already holds (nothing is written then); E_POINTER for null arguments.
    HRESULT SerializeToolReference(IvxwETool** toolRef, struct ItqStream* stream, uint32_t flags);
    // "<ProjectTools>", each tool's XML in key order, "</ProjectTools>\n"; nothing without tools.
    void WriteXml(tq::wstring& out);
    // Read of a stream that holds the tools chunk: S_FALSE when it holds none.
    HRESULT ReadToolTree(struct ItqStream* stream);

    // ---- what the task interface and the task call by a tool's unknown
    // The task interface's creation: a tool of the task when the options ask for a shared one, else
    // of the active work area; shown when asked.
    bool CreateTool(const GUID& type, const vxwToolCreateOptions& options, CtqComPtr<IUnknown>& tool);
    bool ShowTool(IUnknown* tool, bool activate, bool flag);
    // The tool makes itself the active tool, which the host's tool pane follows.
    void AnnounceTool(IUnknown* tool);
    size_t GetToolCount();
    // The plug-in manager's tool descriptors (IvxwToolInfo), all of them or the one of a type, in
    // a COM task allocator array (null and 0 when none). S_OK, E_POINTER for a null out pointer.
    HRESULT GetToolInfos(const GUID* type, IUnknown*** infos, ULONG* count);
    // The tool behind an activation number, referenced; null when none.
    CtqComPtr<IUnknown> GetActiveTool(ULONG activationNumber);
    // The visible tools of this manager and of the active work area's, each as IvxwETool; with
    // a type other than GUID_NULL those whose type matches.
    HRESULT GetTools(const GUID* type, IUnknown*** tools, ULONG* count);
    // The tool with that instance GUID (or that had it before it was read as a copy), referenced.
    CtqComPtr<IUnknown> FindTool(const GUID& id);
    // Removes the object from the manager that holds it; false when none does.
    bool DestroyTool(IUnknown* tool);

    // ---- passes over all tools. Each calls the tools of a snapshot taken under the lock, in key
    // order, without holding it: a tool may call back into its manager, and a tool removed
    // meanwhile is still called once and lives until the pass ends. The task's manager also
    // reaches the active work area's tools.
    // The first refusal (a negative answer) of a task-level tool; a work area's tool cannot refuse.
    HRESULT NotifyPreExecuteQuery(uint32_t reasons);
    HRESULT NotifyPreExecute(uint32_t reasons);
    HRESULT NotifyExecutePass(uint32_t reasons);
    // An iteration of the cluster completed.
    HRESULT NotifyLoopComplete(uint32_t cluster);
    // The work area's tools hear of the start and the end of execution before the task's.
    void NotifyExecutionStarting(uint32_t reasons);
    void NotifyExecutionStopped(uint32_t reasons);
    // The last nonzero answer of the tools' post-load call, 0 when all answered 0. This manager's
    // tools only.
    HRESULT PostLoadFromStorage(uint32_t pass, ItqStream* stream, uint32_t flags);
    // The tools whose type is recorded in the task's in-use list. This manager's tools only.
    void GetInUseInfo(CvxwInUseInfoList& list);
    // What the tools add to the pop-up menu of the element, each with a reference.
    void GetPopupMenuContributors(std::vector<CtqComPtr<IUnknown>>& contributors, IUnknown* element);
    // A modification that is to be applied begins: every shown tool's views hand in their pending
    // edits through the apply helper, the active work area's tools first.
    void NotifyModifyEnter(CvxwApplyHelper& helper);
    // What a work area's loops call when an iteration completes: this manager's pass, referenced.
    CtqComPtr<IvxwLoopCompleteListener> CreateLoopCompleteListener();

    // Re-entrant for its holder; guards both containers.
    Bramble::CtqCS m_Lock;
    std::vector<ActiveToolEntry> m_ActiveTools;
    ToolMap m_Tools;
    CvxwTask* m_Task;
    CvxwWorkArea* m_WorkArea;
    int32_t m_StreamIndex = -1;
    bool m_WorkAreaLevel;

private:
    // A pass's copy of the map: each tool referenced, in key order.
    struct PassEntry {
        CtqComPtr<IUnknown> Tool;
        CvxwETool* Element = nullptr;
    };
    std::vector<PassEntry> Snapshot();
    template <class Call>
    void ForEachRunTool(const std::vector<PassEntry>& tools, Call&& call);
    // Called with m_Lock held.
    ToolMap::iterator FindEntry(CvxwETool* tool);
    std::vector<ActiveToolEntry>::iterator FindActive(ToolMap::iterator position);
    void AddActiveTool(ToolMap::iterator position, bool notify, uint32_t number);
    void CollectTools(const GUID* filterType, ToolMap& into);
    void CollectActiveTools(CvxwETool* parent, uint32_t modeBits, std::vector<std::pair<CtqComPtr<CvxwETool>, uint32_t>>& into);
    CtqComPtr<CvxwETool> MakeTool(const GUID& typeID, const char16_t* createReason);
    void SendToolHint(CvxwETool* tool, bool created);
};
