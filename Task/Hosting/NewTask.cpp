// A new task for a style, made directly: the task manager makes and registers an empty task with
// a fresh identity, and the style is activated on it.
#include <Task/Hosting/StandaloneApp.h>

#include <string>

#include <objbase.h>
#include <oleauto.h>

#include <PluginInterface/ErrorInfo.h>
#include <PluginInterface/vxwTaskInterfaces.h>
#include <Task/Core/Language.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskPersistence.h>
#include <Task/Plugins/EStyleInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Workspace/TaskManager.h>
#include <Utility/VexInstall.h>
#include <Utility/vxwDiagnostics.h>

namespace {

constexpr HRESULT kStyleNotInstalled = static_cast<HRESULT>(0x80040102);
constexpr HRESULT kTaskNotMade = static_cast<HRESULT>(0x80040103);
constexpr HRESULT kCodeThrown = static_cast<HRESULT>(0x8004010A);
constexpr UINT kDefaultTaskNameText = 118;
constexpr UINT kNameRefusedText = 187;
constexpr UINT kCreationFailedText = 188;
constexpr UINT kNewTaskCaptionText = 190;

// A GUID in braces takes 38 characters and a terminator, 39 in all, so the 40-element buffer
// always holds it.
tq::wstring GuidText(const GUID& id)
{
    WCHAR text[40] = {};
    StringFromGUID2(id, text, 40);
    return text;
}

}  // namespace

// The style lookup, the name check and the wizard decision all come before GetTask, so a request
// refused by any of them makes no task. The output pointer is cleared before the first of them,
// which leaves it null on those early returns.
HRESULT CvxwStandaloneApp::CreateNewTask(const TQIM* identity, const GUID& style, HWND /*parent*/, uint32_t mode,
                                         IvxwTask** task, vxwMsgInfo* message, CvxwEditTaskContextInfo* /*target*/)
{
    if (!task)
        return E_POINTER;
    *task = nullptr;
    try {
        CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
        // The null style is the one of a task that a blob or a stream is read into next: its read
        // sets the style. Without a plug-in registered for it, the task keeps the style it was
        // made with.
        const bool readInto = IsEqualGUID(style, GUID_NULL) && manager && !manager->GetInfoByType(GUID_NULL, true, true);
        // Without a manager both readInto and info come out empty and the call ends just below.
        // Past that point the manager is non-null, which the later GetStyle call relies on.
        CvxwEStyleInfo* info = manager && !readInto ? manager->GetStyle(style, false) : nullptr;
        if (!info && !readInto) {
            VXW_FAILURE(vxwFormatTraceText(u"Style is not installed: %s", GuidText(style).c_str()));
            return kStyleNotInstalled;
        }
        // A null or zero-length location counts as no name. When reading into a task there is no
        // style to check the name, but it is still put into the record.
        const bool named = identity && identity->Location && SysStringLen(identity->Location) != 0;
        if (named && info) {
            const HRESULT checked = info->CheckTaskText(identity->Location);
            if (FAILED(checked)) {
                if (message) {
                    const tq::wstring text =
                        vxwLoadResourceString(checked == kCodeThrown ? kCreationFailedText : kNameRefusedText);
                    SetErrorInfo(message, text.c_str(), 5, kNewTaskCaptionText, 1);
                }
                return checked;
            }
        }
        // Mode 2 always means the wizard and mode 1 never does. Any other mode depends on the
        // style: mode 0 goes on directly only when QueryStyleFlagA answers S_OK, and without a
        // style it ends here.
        const bool wizard = mode == 2 || (mode != 1 && (!info || info->QueryStyleFlagA() != S_OK));
        if (wizard)
            return E_NOTIMPL;  // the host's create-new wizard runs in an edit context of its own

        // The changes go into this record because the caller's identity is const and may be null.
        CvxwTQIMHolder record(identity);
        record.record.cbSize = sizeof(TQIM);
        if (named) {
            const tq::wstring location = vxwParseTaskLocation(identity->Location);
            SysFreeString(record.record.Location);
            record.record.Location = SysAllocStringLen(location.data(), static_cast<UINT>(location.size()));
        }
        record.record.ItemType = kvxwUnstoredTaskKind;
        // An ObjectID given by the caller is kept; only a null one is replaced. A failing
        // CoCreateGuid leaves through the handlers at the end instead of returning its code here.
        if (IsEqualGUID(record.record.ObjectID, GUID_NULL)) {
            const HRESULT made = CoCreateGuid(&record.record.ObjectID);
            if (FAILED(made))
                tq::ThrowHr(made);
        }
        const CtqComPtr<CvxwTask> created = CvxwTaskManager::GetManager().GetTask(&record.record);
        if (!created)
            return kTaskNotMade;
        // Points into the task without a reference of its own, so it is valid only while created
        // holds the task.
        IvxwTask* api = &created->m_TaskInterface;
        if (readInto)
            return created->GetUnknown()->QueryInterface(tq::uuidof<IvxwTask>(), reinterpret_cast<void**>(task));
        // The task is asked why the activation failed, and its code is passed on only when the
        // source is kvxwTaskErrorSource. An error from another source, or a failed query, becomes
        // kTaskNotMade.
        if (FAILED(api->SetActiveStyle(&style))) {
            ULONG phase = 0;
            GUID source = GUID_NULL;
            HRESULT code = S_OK;
            if (SUCCEEDED(api->GetCurrentErrorState(&phase, &source, &code, message)) &&
                IsEqualGUID(source, kvxwTaskErrorSource))
                return code;
            return kTaskNotMade;
        }
        // The style asks for numbered default names.
        GUID active = GUID_NULL;
        created->GetActiveStyleID(&active);
        // The active style is read back from the task, and the entry found earlier is reused only
        // if the two match.
        CvxwEStyleInfo* activeInfo = IsEqualGUID(active, style) ? info : manager->GetStyle(active, false);
        if (activeInfo && activeInfo->QueryStyleFlagC() == S_OK) {
            // The name is the resource text, a space and the next number: with 3 as the number it
            // ends in " 3". A number is drawn only when the style answers S_OK.
            tq::wstring name = vxwLoadResourceString(kDefaultTaskNameText);
            name += u' ';
            name += tq::FromUtf8(std::to_string(vxwNextNewTaskNumber()));
            BSTR text = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
            api->SetName(text);
            SysFreeString(text);
        }
        // The caller gets a reference of its own here, since the one in created ends with this
        // function.
        return created->GetUnknown()->QueryInterface(tq::uuidof<IvxwTask>(), reinterpret_cast<void**>(task));
    } catch (HRESULT) {
        // The thrown value is not passed on: the caller sees kCodeThrown whatever it was, with the
        // reason given only as general text in the message.
        SetErrorInfoFromResources(message, kCreationFailedText, 5, kNewTaskCaptionText, 1);
        *task = nullptr;
        return kCodeThrown;
    } catch (...) {
        // Unlike the handler above, this one leaves the message record untouched and only reports
        // the failure to diagnostics.
        VXW_FAILURE(u"Failure creating task.");
        *task = nullptr;
        return E_FAIL;
    }
}
