#include <Task/Plugins/UpdateHint.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include <oleauto.h>

namespace {

struct Receivers {
    std::mutex lock;
    std::vector<std::pair<vxwUpdateHintReceiver, void*>> list;
};

// Built on first use: the framework has no namespace-scope dynamic initialisers.
Receivers& TheReceivers()
{
    static Receivers receivers;
    return receivers;
}

}  // namespace

HRESULT CvxwUpdateHint::GetRegistryNotice(BSTR* name, GUID* id) const
{
    if (name) {
        *name = SysAllocStringLen(m_RegistryNoticeName.data(), static_cast<UINT>(m_RegistryNoticeName.size()));
        if (!*name)
            return E_OUTOFMEMORY;
    }
    if (id)
        *id = m_RegistryNoticeId;
    return IsEqualGUID(m_RegistryNoticeId, GUID_NULL) ? S_FALSE : S_OK;
}

void vxwBroadcastUpdateHint(CvxwUpdateHint* hint)
{
    if (!hint || !hint->m_Changed)
        return;
    std::vector<std::pair<vxwUpdateHintReceiver, void*>> receivers;
    {
        Receivers& all = TheReceivers();
        std::lock_guard<std::mutex> guard(all.lock);
        receivers = all.list;
    }
    // The record stays alive for the whole delivery, whatever a receiver does with it.
    CtqComPtr<IUnknown> keep(static_cast<IUnknown*>(hint));
    for (const auto& receiver : receivers)
        receiver.first(hint, receiver.second);
}

void vxwAddUpdateHintReceiver(vxwUpdateHintReceiver receiver, void* context)
{
    if (!receiver)
        return;
    Receivers& all = TheReceivers();
    std::lock_guard<std::mutex> guard(all.lock);
    all.list.emplace_back(receiver, context);
}

void vxwRemoveUpdateHintReceiver(vxwUpdateHintReceiver receiver, void* context)
{
    Receivers& all = TheReceivers();
    std::lock_guard<std::mutex> guard(all.lock);
    const auto at = std::find(all.list.begin(), all.list.end(), std::make_pair(receiver, context));
    if (at != all.list.end())
        all.list.erase(at);
}
