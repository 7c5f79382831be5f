/*
 * Keeps one record per thread id of the task shown there and how it is shown, and answers
 * questions about it. RegisterContext and RemoveContext change the map and the queries read it,
 * under m_Lock in both cases. Queries about a particular task go through FindContext, which copies
 * the entry out so that its flags are read after the lock is left. The static queries pass the
 * question to the installed application and answer S_FALSE without one.
 */
#include <Task/Hosting/StandaloneApp.h>

namespace {
// The object's canonical IUnknown: two interfaces of one task compare equal.
CtqComPtr<IUnknown> IdentityOf(IUnknown* object)
{
    CtqComPtr<IUnknown> identity;
    if (object)
        object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    return identity;
}
}  // namespace

std::atomic<CvxwStandaloneApp*> CvxwStandaloneApp::s_Installed{nullptr};

void CvxwStandaloneApp::RegisterContext(uint32_t threadID, IUnknown* task, bool actAsDialog, bool openAsChild)
{
    Context context;
    // The identity is fetched before the lock is taken, so the task's QueryInterface never runs
    // under it.
    context.task = IdentityOf(task);
    context.actAsDialog = actAsDialog;
    context.openAsChild = openAsChild;
    CtqSingleLock lock(m_Lock);
    m_Contexts[threadID] = std::move(context);
}

void CvxwStandaloneApp::RemoveContext(uint32_t threadID)
{
    Context removed;
    CtqSingleLock lock(m_Lock);
    const auto found = m_Contexts.find(threadID);
    if (found == m_Contexts.end())
        return;
    // The task's reference goes after the lock is left.
    removed = std::move(found->second);
    m_Contexts.erase(found);
    lock.Unlock();
}

bool CvxwStandaloneApp::FindContext(IUnknown* task, uint32_t threadID, Context& found)
{
    const CtqComPtr<IUnknown> identity = IdentityOf(task);
    // Without this check a null task would match a context that was registered with a null task.
    if (!identity)
        return false;
    CtqSingleLock lock(m_Lock);
    const auto at = m_Contexts.find(threadID);
    if (at == m_Contexts.end() || at->second.task.get() != identity.get())
        return false;
    // The copy holds its own reference, so it stays usable if the entry is replaced or removed
    // after the unlock.
    found = at->second;
    lock.Unlock();
    return true;
}

HRESULT CvxwStandaloneApp::IsPlainWindowContext(IUnknown* task, uint32_t threadID)
{
    Context context;
    if (!FindContext(task, threadID, context))
        return S_FALSE;
    return !context.actAsDialog && !context.openAsChild ? S_OK : S_FALSE;
}

HRESULT CvxwStandaloneApp::IsDialogContext(IUnknown* task, uint32_t threadID)
{
    Context context;
    if (!FindContext(task, threadID, context))
        return S_FALSE;
    // The child flag is not looked at: a context with both flags set is a dialog here and not a
    // plain window above.
    return context.actAsDialog ? S_OK : S_FALSE;
}

HRESULT CvxwStandaloneApp::HoldsTask(IUnknown* task, uint32_t threadID)
{
    Context context;
    return FindContext(task, threadID, context) ? S_OK : S_FALSE;
}

HRESULT CvxwStandaloneApp::IsContext(uint32_t threadID)
{
    CtqSingleLock lock(m_Lock);
    return m_Contexts.count(threadID) ? S_OK : S_FALSE;
}

HRESULT CvxwStandaloneApp::IsDialogModeOnThread(IUnknown* task, uint32_t threadID)
{
    // The pointer is read once, so an Install(null) between the test and the call cannot turn it
    // null.
    CvxwStandaloneApp* app = Get();
    return app ? app->IsDialogContext(task, threadID) : S_FALSE;
}

HRESULT CvxwStandaloneApp::IsOwnThread(uint32_t threadID)
{
    CvxwStandaloneApp* app = Get();
    return app ? app->IsContext(threadID) : S_FALSE;
}

HRESULT CvxwStandaloneApp::HoldsTaskOnThread(IUnknown* task, uint32_t threadID)
{
    CvxwStandaloneApp* app = Get();
    return app ? app->HoldsTask(task, threadID) : S_FALSE;
}

HRESULT CvxwStandaloneApp::IsPlainWindowOnThread(IUnknown* task, uint32_t threadID)
{
    CvxwStandaloneApp* app = Get();
    return app ? app->IsPlainWindowContext(task, threadID) : S_FALSE;
}
