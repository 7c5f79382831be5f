// What the session manager passes on to every item: the engine's run notifications, code
// generation, the pass after loading, pop-up menu contributions, the in-use packages, and the
// explorer's commands and menus.
//
// Every walk works on a copy of the item map taken under m_Lock that holds a reference to each
// item: an item removed meanwhile on another thread (the map drops its reference) stays alive
// until the walk has passed it, and no item is called under the lock, so an item may call back
// into the manager.
#include <Task/Styles/SessionManager.h>

#include <Task/Plugins/InUseInfoList.h>
#include <Task/Styles/CodeGenerationItem.h>

namespace {

// 0x40210: the item asks for another post-load pass.
constexpr HRESULT kAnotherPass = static_cast<HRESULT>(0x00040210);

// The items' answers up to the first that ends the walk, which is the result; else 0.
template <class Stop, class Call>
HRESULT WalkUntil(const CvxwSessionManager::ItemMap& items, Stop stop, Call call)
{
    for (const auto& entry : items) {
        const HRESULT hr = call(*entry.second);
        if (stop(hr))
            return hr;
    }
    return S_OK;
}

bool Negative(HRESULT hr)
{
    return FAILED(hr);
}
bool Nonzero(HRESULT hr)
{
    return hr != S_OK;
}

}  // namespace

HRESULT CvxwSessionManager::NotifyClustersRebuilt()
{
    return WalkUntil(Snapshot(), Negative, [](CvxwESessionItem& item) { return item.NotifyClustersRebuilt(); });
}

HRESULT CvxwSessionManager::NotifyPreExecuteQuery(uint32_t reasons)
{
    return WalkUntil(Snapshot(), Nonzero, [&](CvxwESessionItem& item) { return item.NotifyPreExecuteQuery(reasons); });
}

HRESULT CvxwSessionManager::NotifyPreExecuteBlock(uint32_t reasons, IUnknown* block)
{
    return WalkUntil(Snapshot(), Nonzero,
                     [&](CvxwESessionItem& item) { return item.NotifyPreExecuteBlock(reasons, block); });
}

HRESULT CvxwSessionManager::NotifyPreExecute(uint32_t reasons)
{
    return WalkUntil(Snapshot(), Nonzero, [&](CvxwESessionItem& item) { return item.NotifyPreExecute(reasons); });
}

HRESULT CvxwSessionManager::NotifyExecutePass(uint32_t reasons)
{
    return WalkUntil(Snapshot(), Nonzero, [&](CvxwESessionItem& item) { return item.NotifyExecutePass(reasons); });
}

HRESULT CvxwSessionManager::NotifyExecuteReserved(uint32_t value)
{
    return WalkUntil(Snapshot(), Nonzero, [&](CvxwESessionItem& item) { return item.NotifyExecuteReserved(value); });
}

void CvxwSessionManager::NotifyExecutionStarting(uint32_t reasons)
{
    for (const auto& entry : Snapshot())
        entry.second->NotifyExecutionStarting(reasons);
}

void CvxwSessionManager::NotifyExecutionStopped(uint32_t reasons)
{
    for (const auto& entry : Snapshot())
        entry.second->NotifyExecutionStopped(reasons);
}

HRESULT CvxwSessionManager::ForwardCodeGeneration(IvxwEBlock** blocks, ULONG count)
{
    return WalkUntil(Snapshot(), Negative, [&](CvxwESessionItem& item) { return item.GenerateCode(blocks, count); });
}

std::vector<CtqComPtr<IvxwCodeGenerationItem>> CvxwSessionManager::GetCodeGenerationItems()
{
    std::vector<CtqComPtr<IvxwCodeGenerationItem>> out;
    for (const auto& entry : Snapshot()) {
        CtqComPtr<IvxwCodeGenerationItem> item;
        if (SUCCEEDED(entry.second->GetUnknown()->QueryInterface(tq::uuidof<IvxwCodeGenerationItem>(),
                                                                 reinterpret_cast<void**>(&item))) &&
            item)
            out.push_back(item);
    }
    return out;
}

HRESULT CvxwSessionManager::PostLoadFromStorage(ULONG pass, ItqStream* stream, ULONG flags)
{
    HRESULT result = S_OK;
    for (const auto& entry : Snapshot())
        if (entry.second->PostLoadFromStorage2(pass, stream, flags) == kAnotherPass)
            result = kAnotherPass;
    return result;
}

void CvxwSessionManager::GetPopupMenuContributors(std::vector<CtqComPtr<IUnknown>>& contributors, IUnknown* subject)
{
    for (const auto& entry : Snapshot()) {
        IUnknown* contributor = nullptr;
        const HRESULT hr = entry.second->GetPopupMenuContributor(subject, &contributor);
        if (hr >= 0 && contributor)
            contributors.emplace_back(contributor);
        if (contributor)
            contributor->Release();
    }
}

void CvxwSessionManager::GetInUseInfo(CvxwInUseInfoList& list)
{
    for (const auto& entry : Snapshot())
        if (entry.second->IsNonPersistent() == S_OK)
            list.AddInUseInfo(entry.second->m_Info);
}

// ---------------------------------------------------------------------------------------------
// The explorer's commands and menus

STDMETHODIMP CvxwSessionManager::Execute(vxwCommandKey key)
{
    // Every item is offered the command, whoever handled it before.
    bool handled = CvxCommand::Execute(key) == S_OK;
    for (const auto& entry : Snapshot()) {
        const vxwCommandKey copy = key;
        if (entry.second->Execute(copy) == S_OK)
            handled = true;
    }
    return handled ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwSessionManager::UpdateState(vxCommandState* state)
{
    bool handled = CvxCommand::UpdateState(state) == S_OK;
    for (const auto& entry : Snapshot())
        if (entry.second->UpdateState(state) == S_OK)
            handled = true;
    return handled ? S_OK : S_FALSE;
}

STDMETHODIMP CvxwSessionManager::RouteCommandRequest(void* argument)
{
    if (CvxCommand::RouteCommandRequest(argument) == S_OK)
        return S_OK;
    for (const auto& entry : Snapshot())
        if (entry.second->RouteCommandRequest(argument) == S_OK)
            return S_OK;
    return S_FALSE;
}

STDMETHODIMP CvxwSessionManager::RouteKeyState(vxwCommandKey* key)
{
    if (CvxCommand::RouteKeyState(key) == S_OK)
        return S_OK;
    for (const auto& entry : Snapshot())
        if (entry.second->RouteKeyState(key) == S_OK)
            return S_OK;
    return S_FALSE;
}

STDMETHODIMP CvxwSessionManager::MenuAddItems(uint32_t flags, IUnknown* sink)
{
    CvxItemUISimple::MenuAddItems(flags, sink);
    for (const auto& entry : Snapshot())
        entry.second->MenuAddItems(flags, sink);
    return S_OK;
}

STDMETHODIMP CvxwSessionManager::PopupMenuAddItems(uint32_t flags, IUnknown* sink)
{
    CvxItemUISimple::PopupMenuAddItems(flags, sink);
    for (const auto& entry : Snapshot())
        entry.second->PopupMenuAddItems(flags, sink);
    return S_OK;
}

STDMETHODIMP CvxwSessionManager::ToolbarAddItems(uint32_t flags, IUnknown* sink)
{
    CvxItemUISimple::ToolbarAddItems(flags, sink);
    for (const auto& entry : Snapshot())
        entry.second->ToolbarAddItems(flags, sink);
    return S_OK;
}
