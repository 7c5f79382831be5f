// The configuration store stand-in: configurations known by name (compared without regard to
// case) with the canonical name the store reports, and a local configuration.
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include <windows.h>
#include <objbase.h>
#include <tq/wcs.h>
#include <tq/wstring.h>

#include <Hosts/Include/StandInScripts.h>
#include <Hosts/Include/vxs.h>

#define VXS_API TQ_EXTERN_C __attribute__((visibility("default")))

namespace {

std::mutex g_Lock;
std::map<tq::wstring, tq::wstring, tq::LessNoCase> g_Configurations;
tq::wstring g_Local;
bool g_HasLocal = false;
std::atomic<uint32_t> g_Calls{0};

class Configuration : public IvxsConfiguration {
public:
    explicit Configuration(tq::wstring name) : m_Name(std::move(name)) {}

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IvxsConfiguration) {
            *out = static_cast<IvxsConfiguration*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG count = --m_Refs;
        if (count == 0)
            delete this;
        return count;
    }
    STDMETHOD(GetName)(LPWSTR* name) override
    {
        if (!name)
            return E_POINTER;
        const size_t bytes = (m_Name.size() + 1) * sizeof(WCHAR);
        *name = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        if (!*name)
            return E_OUTOFMEMORY;
        std::memcpy(*name, m_Name.c_str(), bytes);
        return S_OK;
    }

private:
    virtual ~Configuration() = default;
    std::atomic<ULONG> m_Refs{1};
    tq::wstring m_Name;
};

}  // namespace

VXS_API HRESULT vxsGetConfiguration(UINT_PTR, DWORD, IvxsConfiguration** configuration)
{
    ++g_Calls;
    if (!configuration)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(g_Lock);
    *configuration = g_HasLocal ? new Configuration(g_Local) : nullptr;
    return S_OK;
}

VXS_API HRESULT vxsGetConfigurationEx(const vxsConfigurationRequest* request, IvxsConfiguration** configuration)
{
    ++g_Calls;
    if (!configuration)
        return E_POINTER;
    *configuration = nullptr;
    if (!request || request->cbSize < sizeof(vxsConfigurationRequest) || request->kind != 3 || !request->name)
        return E_INVALIDARG;
    size_t length = 0;
    while (length < request->nameCapacity && request->name[length])
        ++length;
    std::lock_guard<std::mutex> lock(g_Lock);
    const auto found = g_Configurations.find(tq::wstring(request->name, length));
    if (found != g_Configurations.end())
        *configuration = new Configuration(found->second);
    return S_OK;
}

VXS_API void vxsSimAddConfiguration(LPCWSTR name, LPCWSTR canonical)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    g_Configurations[name] = canonical;
}

VXS_API void vxsSimSetLocal(LPCWSTR canonical)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    g_HasLocal = canonical != nullptr;
    g_Local = canonical ? canonical : u"";
}

VXS_API uint32_t vxsSimGetCalls()
{
    return g_Calls.load();
}
