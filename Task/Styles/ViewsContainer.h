// What the views containers of blocks, tools and session items share: the two status texts with
// their routes to the host, and Enable Apply / Apply through the task's apply helper. A container
// keeps its task and views without counting them; the views clear those pointers at their last
// release, and a container left without them answers E_UNEXPECTED without reaching the task.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <tqcom/tqcom.h>
#include <tqcom/tqlock.h>
#include <tq/wstring.h>

#include <PluginInterface/vxwBlockViewsInterfaces.h>
#include <PluginInterface/vxwTaskInterfaces.h>

class CvxwTask;

// The two status texts of a container and their numbers.
struct CvxwViewsStatusTexts {
    tq::wstring text;
    tq::wstring text2;
    DWORD number = 0;
    DWORD number2 = 0;
};

// A reference for a holder that found the object through an uncounted pointer: false once the
// count reached 0, when the object is on its way out (a plain AddRef would revive it).
inline bool vxwTryAddRef(ULONG* refs) noexcept
{
    ULONG count = __atomic_load_n(refs, __ATOMIC_ACQUIRE);
    while (count != 0) {
        if (__atomic_compare_exchange_n(refs, &count, count + 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return true;
    }
    return false;
}

// The release of views that a list holds uncounted (a tool's, a session item's): above 1 the count
// drops without the lock; the last decrement happens under the list's lock, where `onLast` takes
// the views out of the list, so a walk under that lock sees them listed and alive or not at all.
// Views in no list (lock null) drop their count plainly. The count left.
template <class OnLast>
ULONG vxwReleaseListedViews(ULONG* refs, Bramble::CtqCS* lock, OnLast&& onLast) noexcept
{
    ULONG count = __atomic_load_n(refs, __ATOMIC_ACQUIRE);
    while (count > 1) {
        if (__atomic_compare_exchange_n(refs, &count, count - 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return count - 1;
    }
    if (!lock)
        return CTQComMultiThreadModelNoCS::Decrement(refs);
    CtqSingleLock guard(*lock);
    const ULONG left = CTQComMultiThreadModelNoCS::Decrement(refs);
    if (left == 0)
        onLast();
    return left;
}

// The texts in the host's status bar for the task's views. A host that answers the pane-aware
// status interface gets both texts with the pane record; another gets them through the task's
// status site. With skipEmpty an empty text is not passed at all.
VXW_INTERNAL void vxwPassStatusTextsToHost(CvxwTask* task, const vxwHostPaneID& pane, const CvxwViewsStatusTexts& texts,
                                           bool skipEmpty);

// The view holds edits: the task's apply helper marks it (enable 1, the caller's force), for the
// element's IvxwBase. Without a task the report "Where is my task." names `function`, and the
// answer is E_UNEXPECTED.
VXW_INTERNAL HRESULT vxwContainerEnableApply(CvxwTask* task, LPCWSTR function, IUnknown* element, IUnknown* view,
                                             DWORD force);
// The view's pending edits are applied to the element by the task as one undoable change (block
// views through the task's block apply, the others with neither apply-now nor the block mark).
// The same report and answer without a task.
VXW_INTERNAL HRESULT vxwContainerApply(CvxwTask* task, LPCWSTR function, IUnknown* element, IUnknown* view,
                                       bool blockApply);
// A status text that the active style may translate (tools' texts): the style's answer 0 makes its
// text (empty when it gave none) and number the ones stored; any other answer keeps the given
// pair. A text that the style handed back is the caller's and is freed here, whatever the answer.
VXW_INTERNAL void vxwStoreTranslatedStatusText(HRESULT answer, BSTR translated, ULONG translatedNumber,
                                               LPCWSTR given, DWORD givenNumber, tq::wstring& text,
                                               DWORD& number);
// Asks the task's active style to translate the first (or, with second, the second) status text
// of a tool of the type, and stores the outcome into texts. Without a style the given pair is
// stored.
VXW_INTERNAL void vxwTranslateToolStatusText(CvxwTask* task, IUnknown* tool, const GUID& type, bool second,
                                             LPCWSTR given, DWORD givenNumber, CvxwViewsStatusTexts& texts);

// The task's interface (counted; null without a task).
VXW_INTERNAL CtqComPtr<IvxwTask> vxwContainerTaskInterface(CvxwTask* task);
