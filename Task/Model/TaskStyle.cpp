// The task's active style: activation of a style of a given type, with or without taking over the
// task's contents. Not undoable.
#include <Task/Model/Task.h>

#include <tq/hresult.h>

#include <Task/Core/Language.h>
#include <Task/Model/TaskPersistence.h>
#include <Task/Styles/EStyle.h>
#include <Task/Plugins/PluginManager.h>
#include <Utility/vxwHelpers.h>

namespace {

constexpr UINT kStyleCaptionText = 190;
constexpr HRESULT kStyleNotCreated = static_cast<HRESULT>(0x80040102);
constexpr HRESULT kStyleFailed = static_cast<HRESULT>(0x80040103);

// A style that stops being active hears of its end before it goes, also when another reference
// keeps the object alive; the shutdown acts once per style.
void ShutDownAndRelease(CvxwEStyle* style)
{
    if (!style)
        return;
    style->ShutdownStyle();
    style->GetUnknown()->Release();
}

}  // namespace

HRESULT CvxwTask::DoSetActiveStyle(const GUID& type, bool keepContents)
{
    // The host's identification text, which a style type may refuse (texts 187, 188), comes with
    // the host binding; a task without one skips that check.
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(false);
    CvxwEStyle* created = manager ? manager->CreateStyle(this, type, true) : nullptr;
    if (!created)
        return kStyleNotCreated;

    const tq::wstring refusal = GetPersistenceParts().StyleReadiness(*this, created);
    if (!refusal.empty()) {
        tq::wstring message = refusal;
        tq::wstring caption = vxwLoadResourceString(kStyleCaptionText);
        ReportError(&kvxwTaskErrorSource, kStyleFailed, 5, message, 0, caption, 1, true);
        ShutDownAndRelease(created);
        return kStyleFailed;
    }

    // The previous style stays referenced here until it is given up or made active again.
    CtqComPtr<CvxwEStyle> previous = GetActiveStyle();
    const GUID previousType = previous ? previous->GetTypeGuid() : GUID_NULL;
    SetActiveStyle(created);
    // SetActiveStyle took its own reference.
    created->GetUnknown()->Release();

    if (keepContents) {
        if (!IsEqualGUID(previousType, GUID_NULL)) {
            const HRESULT hr = GetPersistenceParts().StyleTakeOver(*this, created, previous.get());
            if (FAILED(hr)) {
                // The refused style is given up; the previous one is active again.
                CtqComPtr<CvxwEStyle> refused(created);
                SetActiveStyle(previous.get());
                refused->ShutdownStyle();
                return kStyleFailed;
            }
            if (previous && previous.get() != created)
                previous->ShutdownStyle();
            SetModified();
        } else {
            if (previous && previous.get() != created)
                previous->ShutdownStyle();
            previous.Release();
            Cleanup(false, false);
            return Init(true);
        }
    } else if (previous && previous.get() != created) {
        previous->ShutdownStyle();
    }
    return S_OK;
}
