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

// A copy of text from the COM task allocator, which the caller frees.
HRESULT TaskMemoryCopy(const tq::wstring& text, LPWSTR* out)
{
    if (!out)
        return E_POINTER;
    const size_t bytes = (text.size() + 1) * sizeof(WCHAR);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*out)
        return E_OUTOFMEMORY;
    std::memcpy(*out, text.c_str(), bytes);
    return S_OK;
}

// The reference count of the stand-in's objects, which answer IUnknown and interface I alone
// (answersInterface false: IUnknown only).
template <class I>
class Counted : public I {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || (m_AnswersInterface && iid == tq::uuidof<I>())) {
            *out = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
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

protected:
    explicit Counted(bool answersInterface = true) : m_AnswersInterface(answersInterface) {}
    virtual ~Counted() = default;

private:
    std::atomic<ULONG> m_Refs{1};
    bool m_AnswersInterface;
};

class Configuration : public Counted<IvxsConfiguration> {
public:
    explicit Configuration(tq::wstring name) : m_Name(std::move(name)) {}
    STDMETHOD(GetName)(LPWSTR* name) override { return TaskMemoryCopy(m_Name, name); }

private:
    tq::wstring m_Name;
};

// A host object of the explorer; it answers the item text interface when it has a text.
class HostObject : public Counted<IvxItemText> {
public:
    HostObject(tq::wstring text, bool answersText) : Counted(answersText), m_Text(std::move(text)) {}
    STDMETHOD(GetText)(LPWSTR* text) override { return TaskMemoryCopy(m_Text, text); }

private:
    tq::wstring m_Text;
};

// A store object: only its host object is served; the store's other operations fail.
class StoreObject : public Counted<IvxsObject> {
public:
    explicit StoreObject(IUnknown* host) : m_Host(host) {}

#define VXS_NOT_SERVED(n) \
    STDMETHOD(Reserved##n)() override { return E_NOTIMPL; }
    VXS_NOT_SERVED(3) VXS_NOT_SERVED(4) VXS_NOT_SERVED(5) VXS_NOT_SERVED(6) VXS_NOT_SERVED(7)
    VXS_NOT_SERVED(8) VXS_NOT_SERVED(9) VXS_NOT_SERVED(10) VXS_NOT_SERVED(11) VXS_NOT_SERVED(12)
    VXS_NOT_SERVED(13) VXS_NOT_SERVED(14) VXS_NOT_SERVED(15) VXS_NOT_SERVED(16) VXS_NOT_SERVED(17)
    VXS_NOT_SERVED(18) VXS_NOT_SERVED(19) VXS_NOT_SERVED(20) VXS_NOT_SERVED(21) VXS_NOT_SERVED(22)
    VXS_NOT_SERVED(23) VXS_NOT_SERVED(24) VXS_NOT_SERVED(25) VXS_NOT_SERVED(26) VXS_NOT_SERVED(27)
    VXS_NOT_SERVED(28) VXS_NOT_SERVED(29) VXS_NOT_SERVED(30) VXS_NOT_SERVED(31) VXS_NOT_SERVED(32)
    VXS_NOT_SERVED(33) VXS_NOT_SERVED(34) VXS_NOT_SERVED(35) VXS_NOT_SERVED(36) VXS_NOT_SERVED(37)
    VXS_NOT_SERVED(38) VXS_NOT_SERVED(39) VXS_NOT_SERVED(40) VXS_NOT_SERVED(41)
#undef VXS_NOT_SERVED

    STDMETHOD(GetHostObject)(IUnknown** object) override
    {
        if (!object)
            return E_POINTER;
        *object = m_Host;
        if (m_Host)
            m_Host->AddRef();
        return S_OK;
    }

private:
    ~StoreObject() override
    {
        if (m_Host)
            m_Host->Release();
    }
    IUnknown* m_Host;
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

VXS_API HRESULT vxsSimNewObject(LPCWSTR text, DWORD form, IUnknown** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (form > 2)
        return E_INVALIDARG;
    IUnknown* host = form == 2 ? nullptr : new HostObject(text ? text : u"", form == 0);
    *object = static_cast<IvxsObject*>(new StoreObject(host));
    return S_OK;
}
