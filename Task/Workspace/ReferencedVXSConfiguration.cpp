// The task manager's configurations: each configuration of the store is opened once, wrapped, and
// watched by an observer of its own; the wrapper leaves the manager's list at its last release.
#include <Task/Workspace/ReferencedVXSConfiguration.h>

#include <cstring>

#include <objbase.h>
#include <tq/hresult.h>

#include <Task/Styles/ViewsContainer.h>
#include <Task/Workspace/TaskManager.h>
#include <Task/Workspace/VXSObserver.h>
#include <Utility/VexInstall.h>
#include <Utility/vxwDiagnostics.h>

namespace {

using Wrapper = CvxwReferencedVXSConfiguration;
using ConfigurationMap = std::map<tq::wstring, CvxwTaskManager::ConfigurationEntry>;

// The configuration's own name, as the store reports it; a failed query is thrown.
tq::wstring OwnName(IvxsConfiguration* configuration)
{
    LPWSTR name = nullptr;
    const HRESULT hr = configuration->GetName(&name);
    if (FAILED(hr) || !name) {
        CoTaskMemFree(name);
        tq::ThrowHr(FAILED(hr) ? hr : E_FAIL);
    }
    tq::wstring own(name);
    CoTaskMemFree(name);
    return own;
}

// A configuration not watched yet: its observer registered through its storage interface and a
// new wrapper holding it, listed under its own name. A failing step is thrown and nothing stays
// listed or registered; an observer that goes is left in `dropped`, for a release outside the
// configuration lock.
CtqComPtr<Wrapper> Watch(ConfigurationMap& listed, IvxsConfiguration* configuration, const tq::wstring& own,
                         CtqComPtr<CvxwVXSObserver>& dropped)
{
    CtqComPtr<IvxsStorage> storage;
    if (FAILED(configuration->QueryInterface(IID_IvxsStorage, reinterpret_cast<void**>(&storage))) || !storage)
        tq::ThrowHr(E_NOINTERFACE);
    CtqComPtr<CvxwVXSObserver> observer;
    observer.Attach(tqCreateObject<CvxwVXSObserver>());
    CtqComPtr<Wrapper> wrapper;
    wrapper.Attach(tqCreateObject<Wrapper>());
    wrapper->SetConfiguration(configuration);
    GUID identifier = GUID_NULL;
    const HRESULT hr = storage->RegisterObserver(0, VXS_OBSERVER_KEY, observer->GetUnknown(), &identifier);
    if (FAILED(hr)) {
        dropped = std::move(observer);
        tq::ThrowHr(hr);
    }
    observer->SetOwnIdentifier(identifier);
    try {
        CvxwTaskManager::ConfigurationEntry entry;
        entry.observer = observer;
        entry.wrapper = wrapper.get();
        listed.emplace(own, std::move(entry));
    } catch (...) {
        configuration->RemoveObserver(observer->GetUnknown());
        dropped = std::move(observer);
        throw;
    }
    return wrapper;
}

}  // namespace

STDMETHODIMP CvxwReferencedVXSConfiguration::GetConfiguration(IvxsConfiguration** configuration)
{
    if (!configuration)
        return E_POINTER;
    VXW_ASSERT_EXPR(u"m_Config", m_Config != nullptr, u"Referenced configuration does not have configuration.");
    return m_Config.CopyTo(configuration);
}

ULONG CvxwReferencedVXSConfiguration::InternalRelease() noexcept
{
    return CvxwTaskManager::GetManager().ReleaseReferencedConfiguration(this, &m_lRefs);
}

CtqComPtr<CvxwReferencedVXSConfiguration> CvxwTaskManager::GetReferencedConfiguration(const TQIM& identity)
{
    return GetReferencedConfigurationByName(identity.Location);
}

CtqComPtr<CvxwReferencedVXSConfiguration> CvxwTaskManager::GetReferencedConfigurationByName(LPCWSTR name)
{
    if (!name || !*name)
        return GetLocalReferencedConfiguration();
    return OpenConfiguration(name, true);
}

// What leaves the manager's hold in these operations (the former last wrapper, an observer that
// could not be kept) is released after the configuration lock is left: a wrapper's last release
// ends its observer, whose thread may be waiting for that lock.
CtqComPtr<CvxwReferencedVXSConfiguration> CvxwTaskManager::OpenConfiguration(const tq::wstring& name,
                                                                              bool followMapping)
{
    CtqComPtr<Wrapper> formerLast;
    CtqComPtr<CvxwVXSObserver> dropped;
    CtqSingleLock guard(m_ConfigurationLock);
    const auto handOut = [&](const CtqComPtr<Wrapper>& wrapper) {
        if (m_LastConfiguration.get() != wrapper.get()) {
            formerLast = std::move(m_LastConfiguration);
            m_LastConfiguration = wrapper.get();
        }
        return wrapper;
    };

    // The listed wrapper is referenced under the lock, where its count cannot be at 0.
    auto listed = m_ReferencedConfigurations.find(name);
    if (listed == m_ReferencedConfigurations.end() && followMapping) {
        const auto mapped = m_ConfigurationNames.find(name);
        if (mapped != m_ConfigurationNames.end())
            listed = m_ReferencedConfigurations.find(mapped->second);
    }
    if (listed != m_ReferencedConfigurations.end())
        return handOut(CtqComPtr<Wrapper>(listed->second.wrapper));

    // Not open, or no longer: the store is asked again, by the name the caller gave.
    vxsConfigurationRequest request;
    std::memset(&request, 0, sizeof request);
    request.cbSize = sizeof request;
    request.kind = 3;
    request.name = name.c_str();
    request.nameCapacity = 2048;
    HRESULT status = S_OK;
    CtqComPtr<IvxsConfiguration> configuration;
    configuration.Attach(vxwVxsGetConfigurationEx(&request, &status));
    if (FAILED(status))
        tq::ThrowHr(status);
    if (!configuration)
        tq::ThrowHr(E_FAIL);
    const tq::wstring own = OwnName(configuration);
    CtqComPtr<Wrapper> wrapper;
    const auto same = m_ReferencedConfigurations.find(own);
    if (same != m_ReferencedConfigurations.end())
        wrapper = same->second.wrapper;  // the same configuration under another name: the new client goes
    else
        wrapper = Watch(m_ReferencedConfigurations, configuration, own, dropped);
    if (own != name)
        m_ConfigurationNames[name] = own;
    return handOut(wrapper);
}

CtqComPtr<CvxwReferencedVXSConfiguration> CvxwTaskManager::GetLocalReferencedConfiguration()
{
    CtqComPtr<CvxwVXSObserver> dropped;
    CtqSingleLock guard(m_ConfigurationLock);
    if (m_LocalConfiguration)
        return m_LocalConfiguration;
    HRESULT status = S_OK;
    CtqComPtr<IvxsConfiguration> configuration;
    configuration.Attach(vxwVxsGetConfigurationStatus(0, 0, &status));
    if (FAILED(status))
        tq::ThrowHr(status);
    if (!configuration)
        tq::ThrowHr(E_FAIL);
    const tq::wstring own = OwnName(configuration);
    // Opened earlier by its own name: that wrapper (and its observer) becomes the local one.
    CtqComPtr<Wrapper> wrapper;
    const auto listed = m_ReferencedConfigurations.find(own);
    if (listed != m_ReferencedConfigurations.end())
        wrapper = listed->second.wrapper;
    else
        wrapper = Watch(m_ReferencedConfigurations, configuration, own, dropped);
    m_ConfigurationNames[tq::wstring()] = own;
    m_LocalConfiguration = wrapper.get();
    return wrapper;
}

ULONG CvxwTaskManager::ReleaseReferencedConfiguration(CvxwReferencedVXSConfiguration* wrapper, ULONG* refs)
{
    // The drop to 0 and the removal from the list are one step under the configuration lock, so
    // a lookup there never revives a wrapper at 0 and only the release that reached 0 removes it.
    CtqComPtr<CvxwVXSObserver> observer;
    const ULONG left = vxwReleaseListedViews(refs, &m_ConfigurationLock, [&] {
        for (auto it = m_ReferencedConfigurations.begin(); it != m_ReferencedConfigurations.end(); ++it) {
            if (it->second.wrapper != wrapper)
                continue;
            // The store's removal never waits for a delivery, so it may be made under the lock.
            if (wrapper->m_Config && it->second.observer)
                wrapper->m_Config->RemoveObserver(it->second.observer->GetUnknown());
            observer = std::move(it->second.observer);
            m_ReferencedConfigurations.erase(it);
            break;
        }
    });
    // The observer's end waits for its thread: only now, without the lock.
    observer = nullptr;
    return left;
}

HRESULT vxwGetVXSConfiguration(LPCWSTR name, IvxwReferencedVXSConfiguration** configuration)
{
    if (!configuration)
        return E_POINTER;
    *configuration = nullptr;
    try {
        CtqComPtr<Wrapper> wrapper = CvxwTaskManager::GetManager().GetReferencedConfigurationByName(name);
        if (!wrapper)
            return E_FAIL;
        *configuration = wrapper.Detach();
        return S_OK;
    } catch (...) {
        VXW_FAILURE(u"Failed to get VXS Configuration.");
        return E_FAIL;
    }
}
