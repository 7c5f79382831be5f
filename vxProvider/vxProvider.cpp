// The explorer provider registry, the identity records' copy and order, the item text query.
#include <vxProvider/vxProvider.h>

#include <cstring>
#include <limits>

#include <objbase.h>

#include <Task/Core/StaticTables.h>
#include <Utility/vxwDiagnostics.h>

namespace {

// The list holds plain pointers and nothing here deletes the providers. Lookups test IsBuilt
// first, so one made before vxBuildProviderList has run gives null.
CvxwStatic<std::vector<CvxProvider*>> g_Providers;

// Equal GUIDs first, then the platform's order of the fields, all unsigned.
int CompareGuids(const GUID& a, const GUID& b)
{
    if (IsEqualGUID(a, b))
        return 0;
    return a < b ? -1 : 1;
}

// Null and zero-length names count as the same. Only the first character is looked at, so a name
// that begins with a null character is empty too, whatever its BSTR length.
bool IsEmpty(BSTR text)
{
    return !text || !*text;
}

// Everything but the size word and the reserved words.
void ClearRecord(TQIM* record)
{
    // Both free functions accept null, and each pointer is nulled after its free, so clearing a
    // record twice does no harm.
    SysFreeString(record->Location);
    record->Location = nullptr;
    CoTaskMemFree(record->Path);
    record->Path = nullptr;
    record->PathCount = 0;
    record->ObjectID = GUID_NULL;
    record->ItemType = GUID_NULL;
    record->Instance = 0;
}

}  // namespace

CvxProvider* CvxProvider::s_GlobalProvider = nullptr;

CvxProvider::~CvxProvider()
{
    // The map's keys own their names and entries. Clearing them in place breaks the map's order,
    // which is tolerable only here, where no lookup can follow before the map is destroyed.
    for (auto& item : m_Items)
        ClearRecord(const_cast<TQIM*>(&item.first));
}

IvxServerSite* CvxProvider::GetServerSite()
{
    VXW_ASSERT_EXPR(u"s_GlobalProvider", s_GlobalProvider != nullptr, u"Provider not yet created.");
    if (!s_GlobalProvider)
        return nullptr;
    VXW_ASSERT_EXPR(u"s_GlobalProvider->m_pIvxServerSite", s_GlobalProvider->m_pIvxServerSite != nullptr,
                    u"Server site not yet known.");
    VXW_ASSERT_EXPR(u"s_GlobalProvider->m_Global", s_GlobalProvider->m_Global, u"Provider is not the global provider.");
    return s_GlobalProvider->m_pIvxServerSite;
}

CvxProvider* CvxProvider::GetGlobalProvider(const TQIM* record)
{
    if (!record)
        return s_GlobalProvider;
    if (!g_Providers.IsBuilt() || g_Providers->empty())
        return nullptr;
    // The search key is a copy of the record, as the map keeps its own copies.
    TQIM key{};
    key.cbSize = sizeof(TQIM);
    // After a failed copy the key may lack its name and would then match a nameless record, so the
    // search is given up.
    if (FAILED(CopyExplorerItemInfo(&key, record))) {
        ClearRecord(&key);
        return nullptr;
    }
    CvxProvider* found = nullptr;
    for (CvxProvider* provider : g_Providers.Get())
        if (provider->m_Items.count(key)) {
            found = provider;
            break;
        }
    ClearRecord(&key);
    return found;
}

void vxBuildProviderList()
{
    g_Providers.Construct();
}

void vxDestroyProviderList()
{
    // The list holds no provider of its own making; it is only emptied.
    g_Providers.Destroy();
}

HRESULT CopyExplorerItemInfo(TQIM* destination, const TQIM* source)
{
    if (!destination || !source)
        return E_POINTER;
    if (destination == source)
        return S_OK;
    const ULONG count = source->PathCount;
    // The division keeps the byte size within 32 bits: with 16-byte GUIDs the limit is 268435455
    // entries, and one more would wrap to 0 in 32-bit arithmetic.
    if ((count && !source->Path) || count > std::numeric_limits<ULONG>::max() / sizeof(GUID)) {
        ClearRecord(destination);
        return E_INVALIDARG;
    }
    // The source may share the destination's name or entries: copy them before freeing those.
    HRESULT result = S_OK;
    BSTR name = nullptr;
    if (!IsEmpty(source->Location)) {
        name = SysAllocStringLen(source->Location, SysStringLen(source->Location));
        if (!name)
            result = E_OUTOFMEMORY;
    }
    GUID* entries = nullptr;
    // Stays 0 until the array is filled. If the allocation for 3 entries fails, the destination
    // gets a null Path and a PathCount of 0.
    ULONG copied = 0;
    if (count) {
        entries = static_cast<GUID*>(CoTaskMemAlloc(count * sizeof(GUID)));
        if (entries) {
            std::memcpy(entries, source->Path, count * sizeof(GUID));
            copied = count;
        } else {
            result = E_OUTOFMEMORY;
        }
    }
    const GUID object = source->ObjectID;
    const GUID kind = source->ItemType;
    const LONG number = source->Instance;
    // Nothing below can fail, so the destination never mixes old and new contents.
    ClearRecord(destination);
    destination->Location = name;
    destination->ObjectID = object;
    destination->Instance = number;
    destination->ItemType = kind;
    destination->Path = entries;
    destination->PathCount = copied;
    return result;
}

int CompareExplorerItemInfo(const TQIM& a, const TQIM& b)
{
    if (const int kind = CompareGuids(a.ItemType, b.ItemType))
        return kind;
    if (const int object = CompareGuids(a.ObjectID, b.ObjectID))
        return object;
    // Null against "A" gives -1, "A" against null gives 1, and null against "" falls through to
    // the number.
    if (!a.Location || !b.Location) {
        if (!IsEmpty(b.Location))
            return -1;
        if (!IsEmpty(a.Location))
            return 1;
    } else {
        const OLECHAR* x = a.Location;
        const OLECHAR* y = b.Location;
        // Testing x alone is enough, as a shorter y ends the loop by differing. "ab" against "abc"
        // stops at 0 and 'c', giving -99.
        while (*x && *x == *y) {
            ++x;
            ++y;
        }
        if (*x != *y)
            return static_cast<int>(static_cast<char16_t>(*x)) - static_cast<int>(static_cast<char16_t>(*y));
    }
    // Compared rather than subtracted, because the difference of two LONGs can overflow.
    if (a.Instance != b.Instance)
        return a.Instance < b.Instance ? -1 : 1;
    return 0;
}

tq::wstring QueryExplorerItemText(IvxsObject* object, HRESULT* result)
{
    HRESULT dummy = S_OK;
    HRESULT& hr = result ? *result : dummy;
    if (!object) {
        hr = E_POINTER;
        return {};
    }
    IUnknown* host = nullptr;
    hr = object->GetHostObject(&host);
    if (SUCCEEDED(hr) && !host)
        hr = E_FAIL;
    if (FAILED(hr)) {
        // A host pointer set by a failing call is still released.
        if (host)
            host->Release();
        return {};
    }
    IvxItemText* item = nullptr;
    hr = host->QueryInterface(IID_IvxItemText, reinterpret_cast<void**>(&item));
    // The queried interface holds its own reference, so the host can go now.
    host->Release();
    if (SUCCEEDED(hr) && !item)
        hr = E_NOINTERFACE;
    if (FAILED(hr))
        return {};
    LPWSTR text = nullptr;
    hr = item->GetText(&text);
    item->Release();
    tq::wstring copy;
    if (SUCCEEDED(hr) && text)
        copy = reinterpret_cast<const char16_t*>(text);
    // Freed even when GetText failed, and only after the copy is made.
    CoTaskMemFree(text);
    if (FAILED(hr))
        return {};
    // Turns other success codes, such as S_FALSE, into S_OK. A null text thus gives an empty
    // string with S_OK.
    hr = S_OK;
    return copy;
}
