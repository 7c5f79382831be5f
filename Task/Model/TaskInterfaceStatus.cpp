// The task interface's operations that carry their own rules: the host's modify wizard, tools,
// the application personality, user-defined steps, the work-area check of an insertion, the
// state text and the status text, and the query for the first error.
#include <Task/Model/TaskInterface.h>

#include <algorithm>
#include <utility>
#include <vector>

#include <objbase.h>
#include <oleauto.h>
#include <tq/hresult.h>
#include <tqstream/tqstreamobj.h>

#include <Hosts/Include/vxServerSite.h>
#include <PluginInterface/vxwEDataInterfaces.h>
#include <PluginInterface/vxwModifyWizard.h>
#include <PluginInterface/vxwPersonality.h>
#include <PluginInterface/vxwUserDefinedInfo.h>
#include <Task/Core/Language.h>
#include <Task/Elements/BlockList.h>
#include <Task/Elements/EBlock.h>
#include <Task/Execution/BlockEngine.h>
#include <Task/Model/ApplyHelper.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskDetail.h>
#include <Task/Model/TaskInterfaceFrame.h>
#include <Task/Model/TaskPersistence.h>
#include <Task/Model/UpdateHint.h>
#include <Task/Plugins/Container.h>
#include <Task/Plugins/EAppPersonality.h>
#include <Task/Styles/EStyle.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Plugins/UserDefinedBlockInfo.h>
#include <Task/Styles/ToolManager.h>
#include <Task/Workspace/TaskManager.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>

using vxwTaskDetail::BstrText;
using namespace vxwTaskFrame;

namespace {

constexpr UINT kIdleText = 244;
constexpr UINT kRunningText = 246;
constexpr UINT kContinuousText = 248;
constexpr UINT kStopRequestedText = 251;
constexpr UINT kStoppingText = 254;
constexpr UINT kSwitchWorkAreaQuestion = 363;
constexpr UINT kLoggedWorkAreaName = 364;
constexpr UINT kWorkAreaBusyText = 432;

constexpr DWORD kStructureChanged = 1024;
// Message-box styles: Yes and No with the question icon; the stop icon.
constexpr UINT kQuestionStyle = 0x4 | 0x20;
constexpr UINT kStopStyle = 0x10;
constexpr uint32_t kOpenForChanges = 1;
constexpr uint32_t kTextState = 0x104;
// Capability flags of blocks that cannot become user-defined steps: loop controllers.
constexpr uint32_t kNotAStep = 0x10000 | 0x20000;
constexpr uint32_t kErrorPhaseOutsideStreaming = 3;

constexpr GUID kModifyWizardId = tq::MakeGuid("D49D14A8-8D7B-41EE-9CFD-84511BD4AD29");
constexpr GUID kModifyWizardPage = tq::MakeGuid("C643C1FC-4863-4D10-9626-5C0D4D9795C0");

BSTR NewBstr(const tq::wstring& text)
{
    return text.empty() ? nullptr : SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// The explorer part of the task's server site; null without a site or when it lacks it.
CtqComPtr<IvxServerSite> ExplorerSite(CvxwTask* task)
{
    CtqComPtr<IvxServerSite> site;
    if (FAILED(task->QueryServerSite(tq::uuidof<IvxServerSite>(), reinterpret_cast<void**>(&site))))
        site = nullptr;
    return site;
}

tq::wstring StyleCaption(CvxwTask* task)
{
    BSTR caption = nullptr;
    task->GetActiveStyleCaption(&caption);
    const tq::wstring text = BstrText(caption);
    SysFreeString(caption);
    return text;
}

// The button the person pressed (1 when the site reports none).
int Ask(IvxServerSite* site, const tq::wstring& text, const tq::wstring& caption, UINT style)
{
    int button = 1;
    site->ShowMessageBox(text.c_str(), caption.c_str(), style, &button);
    return button;
}

// The task enters or leaves its text state (under the state-text lock): the new state flags.
uint32_t SetTextState(CvxwTask* task, bool enter)
{
    task->m_InTextState.store(enter, std::memory_order_release);
    return task->GetStateFlags();
}

// After the change, outside the lock: the hint carries the new state flags, the task is modified
// and the host hears of it.
void AnnounceTextState(CvxwTask* task, uint32_t flags)
{
    const CtqComPtr<CvxwUpdateHint> hint = vxwCreateUpdateHint().get();
    hint->m_Changed = true;
    hint->m_StateFlags = flags;
    task->SendUpdateHint(hint.get());
    task->SetModified();
    task->NotifyHostChanged(kStructureChanged);
}

// The personality changed: a hint with its flag and the host's notice.
void AnnouncePersonalityChange(CvxwTask* task)
{
    const CtqComPtr<CvxwUpdateHint> hint = vxwCreateUpdateHint().get();
    hint->m_Changed = true;
    hint->m_AppPersonalityChanged = true;
    task->DispatchUpdateHint(hint.get());
    task->NotifyHostChanged(kStructureChanged);
}

// Activating another work area is a change of the task: it enters the task lock without
// re-entry, so it is refused (0x80040101) while the task is held outside a command.
HRESULT ActivateWorkArea(CvxwTask* task, CvxwWorkArea* area)
{
    if (!task->DoModifyEnter(false, false, 0, false, false, false, 0, false))
        return kLockNotObtained;
    HRESULT result = S_OK;
    try {
        task->GetWorkAreaManager()->SetActiveWorkArea(area);
    } catch (HRESULT code) {
        result = FAILED(code) ? code : E_FAIL;
    }
    task->DoModifyExit(0, 0, false);
    return result;
}

// Whether the style accepts the personality: the style's plug-in operation for it comes with the
// style's own behaviour; until then every style accepts every personality.
bool StyleAcceptsPersonality(CvxwEStyle*, const GUID&)
{
    return true;
}

// A tool of the type (for the object, when given) made through the task's tool creation, once
// the plug-in manager is loaded; E_FAIL when none is made.
HRESULT MakeTool(CvxwTask* task, const GUID& type, ULONG reserved, LONG show, LONG activate, ULONG_PTR value,
                 IUnknown* object, IUnknown** tool)
{
    return Guarded([&]() -> HRESULT {
        if (!CvxwPluginManager::GetManager(true))
            return E_FAIL;
        CvxwTask::ToolOptions options;
        options.reserved = reserved;
        options.show = show != 0;
        options.announce = activate != 0;
        options.value = value;
        options.object = object;
        return task->CreateTool(nullptr, &type, options, tool) ? S_OK : E_FAIL;
    });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The modify wizard

STDMETHODIMP CvxwTaskInterface::RunModifyTaskWizard(IvxwModifyWizard* wizard, BSTR name)
{
    if (!wizard)
        return E_POINTER;
    CvxwTask* task = Task();
    // A record of its own, neither a command nor a batching transaction: the lock is left at once.
    const HRESULT opened = StartTransaction2(INFINITE, name, 0, 0);
    if (opened != S_OK)
        return opened;
    HRESULT result = S_OK;
    const HRESULT failure = Guarded([&]() -> HRESULT {
        CtqComPtr<IUnknown> replaced;
        {
            CtqSingleLock lock(task->m_StateTextLock);
            replaced = std::move(task->m_ActiveModifyWizard);
            task->m_ActiveModifyWizard = static_cast<IUnknown*>(wizard);
        }
        if (replaced)
            VXW_ASSERT_EXPR(u"!m_ActiveModifyWizard", false, u"Already running a modify wizard.");
        CtqComPtr<CTQComObject<CvxwModifyWizardContainer>> container;
        container.Attach(tqCreateObject<CvxwModifyWizardContainer>());
        if (!container)
            tq::ThrowHr(E_OUTOFMEMORY);
        container->Bind(nullptr, task);
        // The container is taken away and the wizard cleared on every way out.
        struct WizardRun {
            CvxwTask* task;
            IvxwModifyWizard* wizard;
            ~WizardRun()
            {
                wizard->SetContainer(nullptr);
                CtqComPtr<IUnknown> ended;
                CtqSingleLock lock(task->m_StateTextLock);
                if (task->m_ActiveModifyWizard.get() == static_cast<IUnknown*>(wizard))
                    ended = std::move(task->m_ActiveModifyWizard);
            }
        } run{task, wizard};
        wizard->SetContainer(static_cast<IvxwContainer*>(container.get()));
        CtqComPtr<IvxTaskServerSite> site;
        if (FAILED(task->QueryServerSite(tq::uuidof<IvxTaskServerSite>(), reinterpret_cast<void**>(&site))) || !site)
            return S_OK;
        struct ModelessOff {
            IvxTaskServerSite* site;
            TQIM identity{sizeof(TQIM), 0, nullptr, GUID_NULL, 0, GUID_NULL, 0, nullptr, 0, 0};
            TQIM made{sizeof(TQIM), 0, nullptr, GUID_NULL, 0, GUID_NULL, 0, nullptr, 0, 0};
            ~ModelessOff()
            {
                site->DisableModeless(0);
                vxwClearTQIM(&made);
                vxwClearTQIM(&identity);
            }
        };
        site->DisableModeless(1);
        ModelessOff modeless{site.get()};
        task->GetTQIM(modeless.identity);
        result = site->RunModifyWizard(&modeless.identity, &kModifyWizardId, &kModifyWizardPage, &modeless.made);
        return S_OK;
    });
    // What the wizard changed stays only when the host's run answered 0.
    const HRESULT ended = (result != S_OK || FAILED(failure)) ? CancelTransaction() : EndTransaction(1);
    if (FAILED(failure))
        return failure;
    return result != S_OK ? result : ended;
}

STDMETHODIMP CvxwTaskInterface::GetActiveModifyWizard(IUnknown** wizard)
{
    if (!wizard)
        return E_POINTER;
    CvxwTask* task = Task();
    CtqSingleLock lock(task->m_StateTextLock);
    *wizard = task->m_ActiveModifyWizard.get();
    if (!*wizard)
        return S_FALSE;
    (*wizard)->AddRef();
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Tools

STDMETHODIMP CvxwTaskInterface::GetToolInfos(IUnknown*** infos, ULONG* count)
{
    return Guarded([&] { return Task()->GetToolManager().GetToolInfos(nullptr, infos, count); });
}

STDMETHODIMP CvxwTaskInterface::GetToolInfos2(const GUID* type, IUnknown*** infos, ULONG* count)
{
    return Guarded([&] { return Task()->GetToolManager().GetToolInfos(type ? type : &GUID_NULL, infos, count); });
}

STDMETHODIMP CvxwTaskInterface::CreateTool(const GUID* type, IUnknown** tool)
{
    return CreateTool2(type, 0, 1, 0, tool);
}

STDMETHODIMP CvxwTaskInterface::CreateTool2(const GUID* type, ULONG flags, LONG show, LONG activate, IUnknown** tool)
{
    return CreateTool3(type, 0, flags, show, activate, 0, 0, tool);
}

STDMETHODIMP CvxwTaskInterface::CreateTool3(const GUID* type, ULONG reserved, ULONG /*flags*/, LONG show,
                                            LONG activate, LONG /*option*/, ULONG_PTR value, IUnknown** tool)
{
    if (tool)
        *tool = nullptr;
    if (!type)
        return E_POINTER;
    return MakeTool(Task(), *type, reserved, show, activate, value, nullptr, tool);
}

STDMETHODIMP CvxwTaskInterface::CreateToolForObject(const GUID* type, IUnknown* object, IUnknown** tool)
{
    return CreateToolForObject2(type, 0, 1, 0, object, tool);
}

STDMETHODIMP CvxwTaskInterface::CreateToolForObject2(const GUID* type, ULONG flags, LONG show, LONG activate,
                                                     IUnknown* object, IUnknown** tool)
{
    return CreateToolForObject3(type, 0, flags, show, activate, 0, object, tool);
}

STDMETHODIMP CvxwTaskInterface::CreateToolForObject3(const GUID* type, ULONG reserved, ULONG /*flags*/, LONG show,
                                                     LONG activate, ULONG_PTR value, IUnknown* object,
                                                     IUnknown** tool)
{
    if (tool)
        *tool = nullptr;
    return MakeTool(Task(), type ? *type : GUID_NULL, reserved, show, activate, value, object, tool);
}

STDMETHODIMP CvxwTaskInterface::GetActiveTool(ULONG reason, IUnknown** tool)
{
    if (!tool)
        return E_POINTER;
    *tool = nullptr;
    return Guarded([&] {
        const CtqComPtr<IUnknown> active = Task()->GetToolManager().GetActiveTool(reason);
        if (active)
            active->QueryInterface(kvxwToolElementIid, reinterpret_cast<void**>(tool));
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::GetTools(const GUID* type, IUnknown*** tools, ULONG* count)
{
    return Guarded([&] { return Task()->GetToolManager().GetTools(type, tools, count); });
}

STDMETHODIMP CvxwTaskInterface::DestroyTool(IUnknown* tool)
{
    if (!tool)
        return E_POINTER;
    CvxwTask* task = Task();
    const HRESULT result = InLockFrame(task, LockFrame(INFINITE, "NK", 0, 0), [&](LockFrame&) -> HRESULT {
        return task->GetToolManager().DestroyTool(tool) ? S_OK : S_FALSE;
    });
    if (result == kLockNotObtained) {
        VXW_FAILURE(u"Failed to destroy tool");
        return E_FAIL;
    }
    return result;
}

STDMETHODIMP CvxwTaskInterface::FindTool(const GUID* id, IUnknown** tool)
{
    if (!tool)
        return E_POINTER;
    *tool = nullptr;
    if (!id)
        return E_POINTER;
    return Guarded([&]() -> HRESULT {
        // The task's own tools first; work areas keep no tools of their own in this build.
        const CtqComPtr<IUnknown> found = Task()->GetToolManager().FindTool(*id);
        if (!found)
            return S_FALSE;
        found->QueryInterface(kvxwToolElementIid, reinterpret_cast<void**>(tool));
        return *tool ? S_OK : S_FALSE;
    });
}

STDMETHODIMP CvxwTaskInterface::ReadToolTree(ItqStream* stream)
{
    if (!stream)
        return E_POINTER;
    CvxwTask* task = Task();
    // The tool tree is the task's tools chunk; S_FALSE when the stream holds none.
    return Guarded([&]() -> HRESULT { return task->GetToolManager().ReadToolTree(stream); });
}

// ---------------------------------------------------------------------------------------------
// The application personality

STDMETHODIMP CvxwTaskInterface::SetAppPersonality(IUnknown* object)
{
    CvxwTask* task = Task();
    return Guarded([&]() -> HRESULT {
        if (!object) {
            if (!task->GetAppPersonality())
                return S_OK;
            task->SetAppPersonality(nullptr);
            AnnouncePersonalityChange(task);
            return S_OK;
        }
        CtqComPtr<IvxwAppPersonality> given;
        GUID id = GUID_NULL;
        if (FAILED(object->QueryInterface(IID_IvxwAppPersonality, reinterpret_cast<void**>(&given))) || !given ||
            FAILED(given->GetID(&id)))
            return E_INVALIDARG;
        if (!StyleAcceptsPersonality(task->GetActiveStyle().get(), id))
            return S_FALSE;
        // The task keeps the registered personality of that GUID; an object that is none is refused.
        CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
        CvxwEAppPersonality* registered = manager ? manager->FindAppPersonality(&id) : nullptr;
        CtqComPtr<IvxwEAppPersonality> personality;
        if (!registered ||
            FAILED(static_cast<IvxwAppPersonality*>(registered)
                       ->QueryInterface(IID_IvxwEAppPersonality, reinterpret_cast<void**>(&personality))) ||
            !personality)
            return E_INVALIDARG;
        // Another object takes the place of the present one; the same one changes nothing.
        if (task->GetAppPersonality() == registered)
            return S_OK;
        task->SetAppPersonality(registered);
        AnnouncePersonalityChange(task);
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::SetAppPersonalityById(const GUID* id)
{
    return Guarded([&]() -> HRESULT {
        CvxwEAppPersonality* found = nullptr;
        if (id && !IsEqualGUID(*id, GUID_NULL)) {
            CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
            found = manager ? manager->FindAppPersonality(id) : nullptr;
        }
        // Unknown GUIDs clear the personality, as the null GUID does.
        return SetAppPersonality(found ? static_cast<IvxwAppPersonality*>(found) : nullptr);
    });
}

STDMETHODIMP CvxwTaskInterface::GetAppPersonality(IUnknown** personality)
{
    if (!personality)
        return E_POINTER;
    *personality = nullptr;
    CvxwTask* task = Task();
    return Guarded([&]() -> HRESULT {
        CtqComPtr<IUnknown> held;
        {
            CtqSingleLock lock(task->m_StyleLock);
            held = task->m_AppPersonality;
        }
        if (!held)
            return S_FALSE;
        held->QueryInterface(IID_IvxwAppPersonality, reinterpret_cast<void**>(personality));
        return *personality ? S_OK : S_FALSE;
    });
}

// ---------------------------------------------------------------------------------------------
// User-defined steps

STDMETHODIMP CvxwTaskInterface::AddBlockAsUserStep(IvxwEBlock* block, IUnknown** step)
{
    if (step)
        *step = nullptr;
    if (!block)
        return E_POINTER;
    CvxwTask* task = Task();
    return Guarded([&]() -> HRESULT {
        const CtqComPtr<CvxwEBlock> stored = CvxwEBlock::FromUnknown(block);
        if (!stored || !stored->m_Info)
            return E_INVALIDARG;
        if (stored->LoopControllerFlags() & kNotAStep)
            return S_FALSE;
        CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
        if (!manager)
            return E_FAIL;
        CtqComPtr<CtqMemoryStream> stream;
        {
            // Written as a step; the block in the task keeps what it was marked before, so that
            // its own saves keep its loop.
            struct StepMark {
                CvxwEBlock* block;
                bool before;
                ~StepMark() { block->m_SavedAsUserStep = before; }
            } mark{stored.get(), stored->m_SavedAsUserStep};
            stored->m_SavedAsUserStep = true;
            task->WriteBlockClipboardStream(stream, stored.get());
        }
        CtqComPtr<IvxwUserDefinedInfo> made;
        const HRESULT added = manager->AddMyStep(stored->m_Info->m_Type, stream.get(), &made);
        if (FAILED(added))
            return added;
        task->NotifyHostChanged(kStructureChanged);
        if (step && made)
            *step = made.Detach();
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::DeleteUserStep(const GUID* id)
{
    if (!id)
        return E_POINTER;
    return Guarded([&]() -> HRESULT {
        CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
        if (!manager)
            return S_OK;
        auto* step = dynamic_cast<CvxwUserDefinedBlockInfo*>(manager->GetInfoByType(*id, false, false));
        if (step)
            manager->DeleteMyStep(static_cast<IvxwUserDefinedInfo*>(step));
        return S_OK;
    });
}

// ---------------------------------------------------------------------------------------------
// The work-area check of an insertion

bool CvxwTaskInterface::CheckWorkAreaForItems(IvxwEData** items, ULONG count, bool ask)
{
    CvxwTask* task = Task();
    task->m_WorkAreaCheckItems.clear();
    bool logged = false;
    for (ULONG i = 0; i < count; ++i) {
        if (!items[i])
            continue;
        task->m_WorkAreaCheckItems.emplace_back(items[i]);
        // Asked through the item, which answers for the data group it belongs to.
        CtqComPtr<IvxwEData3> item;
        if (SUCCEEDED(items[i]->QueryInterface(IID_IvxwEData3, reinterpret_cast<void**>(&item))) && item &&
            item->GetOfflineSource(nullptr, nullptr) == S_OK)
            logged = true;
    }
    if (!logged)
        return true;
    CvxwWorkAreaManager* manager = task->GetWorkAreaManager();
    const CtqComPtr<CTQComObject<CvxwWorkArea>> active = manager ? manager->GetActiveWorkArea() : nullptr;
    if (!active || active->ProcessesLoggedData() == S_OK)
        return true;
    if (!ask)
        return false;
    const CtqComPtr<IvxServerSite> site = ExplorerSite(task);
    if (!site)
        return false;
    // The work area the manager offers: the first one that processes logged data.
    CtqComPtr<CTQComObject<CvxwWorkArea>> other;
    for (size_t i = 0, n = manager->GetWorkAreaCount(); i < n && !other; ++i) {
        CtqComPtr<CTQComObject<CvxwWorkArea>> area = manager->GetWorkArea(i);
        if (area && area.get() != active.get() && area->ProcessesLoggedData() == S_OK)
            other = std::move(area);
    }
    const tq::wstring otherName = other ? other->GetName() : vxwLoadResourceString(kLoggedWorkAreaName);
    const tq::wstring question = tqFormatResourceString(g_ResourceModule.load(), kSwitchWorkAreaQuestion,
                                                        active->GetName().c_str(), otherName.c_str());
    const tq::wstring caption = StyleCaption(task);
    if (Ask(site.get(), question, caption, kQuestionStyle) != IDYES)
        return false;
    if (!other) {
        manager->CreateWorkArea(vxwLoadResourceString(kLoggedWorkAreaName), tq::wstring(), true, false, true);
        return true;
    }
    const HRESULT activated = ActivateWorkArea(task, other.get());
    if (activated == kLockNotObtained) {
        Ask(site.get(), vxwLoadResourceString(kWorkAreaBusyText), caption, kStopStyle);
        return false;
    }
    return SUCCEEDED(activated);
}

// ---------------------------------------------------------------------------------------------
// The state text

STDMETHODIMP CvxwTaskInterface::HasStateText()
{
    CvxwTask* task = Task();
    CtqSingleLock lock(task->m_StateTextLock);
    return task->m_StateText.empty() ? S_FALSE : S_OK;
}

namespace {

// Runs change under the state-text lock: false refuses (E_FAIL). A text state it entered or left
// (*flags set to the new state flags) is announced after the lock is left.
template <class Change>
HRESULT ChangeStateText(CvxwTask* task, Change&& change)
{
    return Guarded([&]() -> HRESULT {
        uint32_t flags = 0;
        {
            CtqSingleLock lock(task->m_StateTextLock);
            if (!change(flags))
                return E_FAIL;
        }
        if (flags)
            AnnounceTextState(task, flags);
        return S_OK;
    });
}

}  // namespace

STDMETHODIMP CvxwTaskInterface::SetStateText(BSTR text, LONG enterTextState)
{
    CvxwTask* task = Task();
    return ChangeStateText(task, [&](uint32_t& flags) {
        if (!(task->GetStateFlags() & kOpenForChanges))
            return false;
        task->m_StateText = BstrText(text);
        if (enterTextState)
            flags = SetTextState(task, true);
        return true;
    });
}

STDMETHODIMP CvxwTaskInterface::ClearStateText(BSTR text)
{
    CvxwTask* task = Task();
    return ChangeStateText(task, [&](uint32_t& flags) {
        if (task->GetStateFlags() != kTextState || BstrText(text) != task->m_StateText)
            return false;
        // The text stays stored.
        flags = SetTextState(task, false);
        return true;
    });
}

STDMETHODIMP CvxwTaskInterface::EnterTextState()
{
    CvxwTask* task = Task();
    return ChangeStateText(task, [&](uint32_t& flags) {
        if (!(task->GetStateFlags() & kOpenForChanges))
            return false;
        flags = SetTextState(task, true);
        return true;
    });
}

// ---------------------------------------------------------------------------------------------
// Pending texts and the status text

STDMETHODIMP CvxwTaskInterface::AddRemovePendingText(BSTR text, LONG keep)
{
    const tq::wstring given = BstrText(text);
    if (given.empty())
        return E_FAIL;
    CvxwTask* task = Task();
    return Guarded([&]() -> HRESULT {
        CtqSingleLock lock(task->m_PendingTextLock);
        auto& texts = task->m_PendingTexts;
        const auto found = std::find(texts.begin(), texts.end(), given);
        if (found != texts.end())
            texts.erase(found);
        else if (keep == 0)
            texts.push_back(given);
        return S_OK;
    });
}

STDMETHODIMP CvxwTaskInterface::GetStatusText(BSTR* text)
{
    if (!text)
        return E_FAIL;
    *text = nullptr;
    CvxwTask* task = Task();
    return Guarded([&]() -> HRESULT {
        tq::wstring pending;
        {
            CtqSingleLock lock(task->m_PendingTextLock);
            if (!task->m_PendingTexts.empty())
                pending = task->m_PendingTexts.back();
        }
        // The engine's flags are read without locks, and not under the pending-text lock.
        IvxwBlockEngine* engine = task->GetActiveExecutionEngine();
        tq::wstring status;
        if (!engine || !engine->IsExecuting())
            status = vxwLoadResourceString(kIdleText);
        else if (engine->IsStopping())
            status = vxwLoadResourceString(kStoppingText);
        else if (engine->IsStopRequested())
            status = vxwLoadResourceString(kStopRequestedText);
        else if (!pending.empty())
            status = pending;
        else
            status = vxwLoadResourceString(engine->IsContinuousRun() ? kContinuousText : kRunningText);
        *text = NewBstr(status);
        return S_OK;
    });
}

// ---------------------------------------------------------------------------------------------
// The first error

STDMETHODIMP CvxwTaskInterface::GetFirstErrorInfo(GUID* errorId, ULONG* code)
{
    if (errorId)
        *errorId = GUID_NULL;
    if (code)
        *code = 0;
    CvxwTask* task = Task();
    return Guarded([&]() -> HRESULT {
        ULONG phase = 0;
        GUID id = GUID_NULL;
        HRESULT stateCode = S_OK;
        task->GetCurrentErrorState(&phase, &id, &stateCode, nullptr);
        if (phase == kErrorPhaseOutsideStreaming) {
            if (errorId)
                *errorId = id;
            if (code)
                *code = static_cast<ULONG>(stateCode);
            return S_OK;
        }
        std::vector<CtqComPtr<CvxwEBlock>> blocks;
        if (CvxwBlockList* list = task->GetCurrentBlockList()) {
            CtqSingleLock lock(*list);
            blocks.assign(list->m_Blocks.begin(), list->m_Blocks.end());
        }
        for (const auto& block : blocks) {
            CvxwBlockExecutionStatus& status = block->m_ExecutionStatus;
            if (!status.HasErrorStatus())
                continue;
            CtqSingleLock lock(status.m_Lock);
            if (errorId)
                *errorId = status.m_StatusKey;
            if (code)
                *code = status.m_Status.code;
            return S_OK;
        }
        return S_FALSE;
    });
}
