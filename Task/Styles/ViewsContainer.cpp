/*
 * Carries a views container's requests to the task, the active style and the host. Apply and
 * EnableApply resolve the task's IvxwTask interface first and answer E_UNEXPECTED when there is
 * none. A status text takes two separate steps: vxwTranslateToolStatusText lets the active style
 * replace it, and vxwPassStatusTextsToHost shows the stored result through whichever status
 * interface the server site offers. Nothing is kept between calls; the texts belong to the caller.
 */
#include <Task/Styles/ViewsContainer.h>

#include <Hosts/Include/vxServerSite.h>
#include <PluginInterface/vxwElementInterfaces.h>
#include <PluginInterface/vxwPluginTypes.h>
#include <Task/Model/Task.h>
#include <Task/Styles/EStyle.h>
#include <Task/Workspace/TaskManager.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// The report of a container that lost its task, naming the operation that was asked.
void ReportNoTask(LPCWSTR function)
{
    if (vxwCheckAssertLevel(1) == 0)
        vxwDebugAssert(u"m_Task", VXW_WIDE_FILE, __LINE__, function, u"Where is my task.");
}

// The identity record for one call, freed after it.
struct TaskRecord {
    // The initializer of record runs before this body although it is declared further down, so
    // GetTQIM gets a record with its size set and its pointers null.
    explicit TaskRecord(CvxwTask* task) { task->GetTQIM(record); }
    ~TaskRecord() { vxwClearTQIM(&record); }
    // A copy would make two destructors clear the same record contents.
    TaskRecord(const TaskRecord&) = delete;
    TaskRecord& operator=(const TaskRecord&) = delete;
    TQIM record{sizeof(TQIM), 0, nullptr, GUID_NULL, 0, GUID_NULL, 0, nullptr, 0, 0};
};

}  // namespace

CtqComPtr<IvxwTask> vxwContainerTaskInterface(CvxwTask* task)
{
    CtqComPtr<IvxwTask> out;
    if (task)
        task->GetUnknown()->QueryInterface(tq::uuidof<IvxwTask>(), reinterpret_cast<void**>(&out));
    return out;
}

void vxwPassStatusTextsToHost(CvxwTask* task, const vxwHostPaneID& pane, const CvxwViewsStatusTexts& texts,
                              bool skipEmpty)
{
    if (!task)
        return;
    CtqComPtr<IvxHostStatus> panes;
    CtqComPtr<IvxTaskStatusSite> site;
    if (FAILED(task->QueryServerSite(tq::uuidof<IvxHostStatus>(), reinterpret_cast<void**>(&panes))))
        panes = nullptr;
    // The task's site is asked only when the pane interface is missing; its calls take no pane, so
    // pane goes unused on that path.
    if (!panes && FAILED(task->QueryServerSite(tq::uuidof<IvxTaskStatusSite>(), reinterpret_cast<void**>(&site))))
        site = nullptr;
    if (!panes && !site)
        return;
    TaskRecord identity(task);
    // With skipEmpty, texts of "Ready" and "" give first = true and second = false, so only the
    // first call is made; without it both are made.
    const bool first = !skipEmpty || !texts.text.empty();
    const bool second = !skipEmpty || !texts.text2.empty();
    if (panes) {
        if (first)
            panes->SetPaneStatusText(&identity.record, &pane, texts.text.c_str(), texts.number);
        if (second)
            panes->SetPaneStatusText2(&identity.record, &pane, texts.text2.c_str(), texts.number2);
        return;
    }
    if (first)
        site->SetStatusText(&identity.record, texts.text.c_str(), texts.number);
    if (second)
        site->SetStatusText2(&identity.record, texts.text2.c_str(), texts.number2);
}

HRESULT vxwContainerEnableApply(CvxwTask* task, LPCWSTR function, IUnknown* element, IUnknown* view, DWORD force)
{
    const CtqComPtr<IvxwTask> own = vxwContainerTaskInterface(task);
    if (!own) {
        ReportNoTask(function);
        return E_UNEXPECTED;
    }
    // An element that is null or lacks IvxwBase leaves base null, and the task is still called
    // with the view alone.
    CtqComPtr<IUnknown> base;
    if (element)
        element->QueryInterface(tq::uuidof<IvxwBase>(), reinterpret_cast<void**>(&base));
    return own->EnableApply2(base.get(), view, 1, static_cast<LONG>(force));
}

HRESULT vxwContainerApply(CvxwTask* task, LPCWSTR function, IUnknown* element, IUnknown* view, bool blockApply)
{
    const CtqComPtr<IvxwTask> own = vxwContainerTaskInterface(task);
    if (!own) {
        ReportNoTask(function);
        return E_UNEXPECTED;
    }
    // This path hands the element over as it came; the other one passes its IvxwBase interface
    // instead.
    if (blockApply)
        return own->ApplyChanges(element, view);
    CtqComPtr<IUnknown> base;
    if (element)
        element->QueryInterface(tq::uuidof<IvxwBase>(), reinterpret_cast<void**>(&base));
    return own->ApplyChanges4(base.get(), view, 0, 0);
}

void vxwStoreTranslatedStatusText(HRESULT answer, BSTR translated, ULONG translatedNumber, LPCWSTR given,
                                  DWORD givenNumber, tq::wstring& text, DWORD& number)
{
    // Only S_OK itself takes the translation; S_FALSE, though a success code, keeps the given text
    // like a failure does. For example, S_FALSE with "Ready" and 7 stores "Ready" and 7, while
    // S_OK with a null string and 3 stores an empty text and 3.
    if (answer == S_OK) {
        text = translated ? tq::wstring(translated, SysStringLen(translated)) : tq::wstring();
        number = translatedNumber;
    } else {
        text = given ? tq::wstring(given) : tq::wstring();
        number = givenNumber;
    }
    // The translated string is owned here and freed whatever the answer was; SysFreeString accepts
    // null.
    SysFreeString(translated);
}

void vxwTranslateToolStatusText(CvxwTask* task, IUnknown* tool, const GUID& type, bool second, LPCWSTR given,
                                DWORD givenNumber, CvxwViewsStatusTexts& texts)
{
    // The references pick the one pair to be written; the other pair in texts stays as the caller
    // passed it.
    tq::wstring& text = second ? texts.text2 : texts.text;
    DWORD& number = second ? texts.number2 : texts.number;
    const CtqComPtr<CvxwEStyle> style = task ? task->GetActiveStyle() : CtqComPtr<CvxwEStyle>();
    if (!style) {
        // Without an active style the text goes through the same function as an untranslated one,
        // so it is stored as given.
        vxwStoreTranslatedStatusText(S_FALSE, nullptr, 0, given, givenNumber, text, number);
        return;
    }
    BSTR asked = given ? SysAllocString(given) : nullptr;
    BSTR translated = nullptr;
    ULONG translatedNumber = 0;
    const HRESULT answer =
        second ? style->TranslateToolStatusText2(tool, type, asked, givenNumber, &translated, &translatedNumber)
               : style->TranslateToolStatusText(tool, type, asked, givenNumber, &translated, &translatedNumber);
    SysFreeString(asked);
    vxwStoreTranslatedStatusText(answer, translated, translatedNumber, given, givenNumber, text, number);
}
