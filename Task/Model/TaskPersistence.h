// What the task's stream asks of the components that keep their own sections: the active style's
// persistence questions and contents, the tool manager's and the work-area manager's sections, the
// task manager's name of the task and the engine's end-of-load notice. One object answers for all
// tasks (CvxwTaskPersistenceParts::Default); a task may be given another one. Until the components
// carry these operations themselves, the defaults answer as a style whose plug-in lacks the
// operation, a task manager that knows no name, and the work-area manager's own section.
#pragma once

#include <cstdint>

#include <windows.h>
#include <tq/wstring.h>

class CvxwTask;
class CvxwEStyle;
class CvxwInStream;
class CvxwOutStream;
class CvxwInUseInfoList;
struct ItqStream;

// The fixed identifiers of the task stream.
constexpr GUID kvxwTaskFormatGuid = tq::MakeGuid("64A64611-43E7-4748-B621-FCCA79BB5788");
constexpr GUID kvxwTaskErrorSource = tq::MakeGuid("A679E785-F482-4EE5-B6D3-4CE609ED5B68");
constexpr GUID kvxwTaskOptionGroup = tq::MakeGuid("47C113E0-7FF0-4EE6-8E9B-9F6FDA3C5D8A");
constexpr GUID kvxwFrameworkPackage = tq::MakeGuid("8FFE33C3-EF67-4ABB-840A-794A18C1C691");

// Bits of a task stream's flags word.
constexpr DWORD kvxwTaskStreamSaved = 0x2;
constexpr DWORD kvxwTaskStreamDependencies2 = 0x8;
constexpr DWORD kvxwTaskStreamQuiet = 0x40;
constexpr DWORD kvxwTaskStreamPersistData = 0x80;
constexpr DWORD kvxwTaskStreamKeepName = 0x2000;

// A post-load participant's request for one more pass.
constexpr HRESULT VXW_S_ANOTHER_PASS = static_cast<HRESULT>(0x00040210);
// Passes after which a load that is still asked for another one fails: a participant that always
// asks again would otherwise never let the load end.
constexpr uint32_t kvxwMaxPostLoadPasses = 16;

class VXW_INTERNAL CvxwTaskPersistenceParts {
public:
    virtual ~CvxwTaskPersistenceParts();
    static CvxwTaskPersistenceParts& Default();

    // ---- the active style's questions (null style: the placeholder's answers)
    // 0: the in-use list is stored inline too and the chunk is "vxwDependencies2".
    virtual uint32_t DependencyPlacement(CvxwTask& task, CvxwEStyle* style);
    // Non-zero: no "vxwExternalInputs".
    virtual HRESULT ExternalInputsExclusion(CvxwTask& task, CvxwEStyle* style);
    // S_OK: offline data are stored.
    virtual HRESULT OfflineDataQuery(CvxwTask& task, CvxwEStyle* style);
    virtual uint32_t ToolsQuery(CvxwTask& task, CvxwEStyle* style);
    virtual HRESULT ToolPersistenceQuery(CvxwTask& task, CvxwEStyle* style);
    // ---- the active style's contents and passes
    virtual HRESULT WriteStyle(CvxwTask& task, CvxwEStyle* style, CvxwOutStream& out);
    virtual HRESULT ReadStyle(CvxwTask& task, CvxwEStyle* style, CvxwInStream& in);
    virtual HRESULT StylePostLoad(CvxwTask& task, CvxwEStyle* style, ULONG pass, ItqStream* stream, ULONG flags);
    virtual HRESULT StylePostCommit(CvxwTask& task, CvxwEStyle* style, ItqStream* stream, ULONG flags);
    // The readiness check of a style being activated: empty when it can be used, else the message.
    virtual tq::wstring StyleReadiness(CvxwTask& task, CvxwEStyle* style);
    // The new style takes over the task from the previous one.
    virtual HRESULT StyleTakeOver(CvxwTask& task, CvxwEStyle* style, CvxwEStyle* previous);
    // ---- the tool manager's section
    virtual HRESULT WriteTools(CvxwTask& task, CvxwOutStream& out);
    virtual HRESULT ReadTools(CvxwTask& task, CvxwInStream& in);
    virtual HRESULT ToolsPostLoad(CvxwTask& task, ULONG pass, ItqStream* stream, ULONG flags);
    // ---- the work-area manager's section: by default the manager's own Write and Read (what
    // Read throws is the load's failure)
    virtual HRESULT WriteWorkAreas(CvxwTask& task, CvxwOutStream& out);
    virtual HRESULT ReadWorkAreas(CvxwTask& task, CvxwInStream& in);
    virtual HRESULT WorkAreasPostLoad(CvxwTask& task, ULONG pass, ItqStream* stream, ULONG flags);
    virtual HRESULT WorkAreasPostCommit(CvxwTask& task, ItqStream* stream, ULONG flags);
    // The block types (and with them their packages) of every work area.
    virtual void WorkAreasInUse(CvxwTask& task, CvxwInUseInfoList& list);
    // ---- the task manager
    virtual tq::wstring GetTaskName(CvxwTask& task);
    virtual void SetTaskName(CvxwTask& task, const tq::wstring& name);
    // The store kind of the task's identity record (GUID_NULL while none is kept).
    virtual GUID GetStoreKind(CvxwTask& task);
    // ---- the active work area's engine after a successful load: run on load or not
    virtual void EngineLoadComplete(CvxwTask& task, bool runOnLoad);
};
