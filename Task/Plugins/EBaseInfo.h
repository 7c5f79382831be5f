// The type descriptor base: what every element type's descriptor shares.
//
// A descriptor is a copy of what a plug-in's registration object answered when it registered the
// type: Init asks the object once for every value and stores it, the descriptor then answers the
// same interfaces from those values, and the plug-in cache keeps them, so a type can be listed,
// shown and versioned while its module is not loaded. The few methods that reach the plug-in at
// call time first make sure the descriptor is bound to a live registration object
// (EnsureLoaded).
//
// Descriptors are owned by the plug-in manager and handed out without references; they register
// in the valid-object registry when they are made (OnConstructed) and leave it in their last
// release.
#pragma once

#include <tqcom/tqcom.h>
#include <tqgdi/tqgdi.h>
#include <tq/hresult.h>
#include <tq/wstring.h>

#include <atomic>
#include <vector>

#include <PluginInterface/vxwInfoInterfaces.h>
#include <Task/Plugins/Cacheable.h>

class CvxwPackageInfo;

class VXW_INTERNAL CvxwEBaseInfo : public CvxwCacheable,
                                   public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                   public IvxwBaseInfo,
                                   public IvxwBaseInfo7 {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwEBaseInfo)
        TQ_INTERFACE_ENTRY(IvxwBaseInfo)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBaseInfo2, IvxwBaseInfo7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBaseInfo3, IvxwBaseInfo7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBaseInfo4, IvxwBaseInfo7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBaseInfo5, IvxwBaseInfo7)
        TQ_INTERFACE_ENTRY_IID(IID_IvxwBaseInfo6, IvxwBaseInfo7)
        TQ_INTERFACE_ENTRY(IvxwBaseInfo7)
        TQ_INTERFACE_ENTRY_FUNC(IID_IvxwPackageInfo, 0, &CvxwEBaseInfo::PackageViewEntry)
        TQ_INTERFACE_ENTRY_FUNC(IID_IvxwPackageInfo2, 0, &CvxwEBaseInfo::PackageViewEntry)
        // What neither the descriptor nor its kind answers goes to the aggregated registration
        // object (null unless the type was registered with the End form).
        TQ_INTERFACE_ENTRY_DELEGATE_BLIND(m_Inner)
    TQ_END_INTERFACE_MAP()

    CvxwEBaseInfo();
    ~CvxwEBaseInfo() override;

    // ---- The primary table -----------------------------------------------------------------
    // Binds the descriptor to a live registration object, loading its module when needed.
    void EnsureLoaded() override;
    // Registers the descriptor in the valid-object registry.
    void OnConstructed() override;
    // The cache record's base part: the icon key, the icons (only without a key), the package,
    // type and declared ID, the three versions, the replacement, replaced and downgrade types,
    // option A, and option B in the sub-stream "vxwEBaseInfo70". Stream failures throw.
    void Write(CvxwOutStream& out) override;
    void Read(CvxwInStream& in) override;
    // Copies the registration object's answers (object as given, the aggregated flag of the End
    // form, the package current at registration). Each kind's Init runs this one first.
    virtual void Init(IUnknown* object, uint32_t aggregated, const GUID& package);

    // ---- IvxwBaseInfo ----------------------------------------------------------------------
    STDMETHOD(GetType)(GUID* type) override;
    // Lazy icons: with an icon key, both icons come from the manager's icon cache on first use.
    STDMETHOD(GetLargeIcon)(HICON* icon) override;
    STDMETHOD(GetSmallIcon)(HICON* icon) override;
    // Made by the registration object, after EnsureLoaded; E_FAIL and null when unbound.
    STDMETHOD(CreateNew)(IUnknown* outer, IUnknown** object, LPCWSTR context) override;

    // ---- IvxwBaseInfo2 to IvxwBaseInfo7: the stored answers ----------------------------------
    STDMETHOD(GetDeclaredID)(GUID* id) override;
    STDMETHOD(GetVersion)(vxwVersion* version) override;
    STDMETHOD(GetMinFullCompatibleVersion)(vxwVersion* version) override;
    STDMETHOD(GetMinCompatibleVersion)(vxwVersion* version) override;
    STDMETHOD(GetReplacedType)(GUID* type) override;
    STDMETHOD(GetDowngradeType)(GUID* type) override;
    STDMETHOD(QueryOptionA)() override;
    STDMETHOD(GetIconKey)(BSTR* key) override;
    // Passed on to the registration object at call time (without loading it); 0 when it gives no
    // IvxwBaseInfo6.
    STDMETHOD(PassThrough)(void* a, void* b, void* c) override;
    STDMETHOD(QueryOptionB)() override;

    // The object model's decrement, with the last one made under the valid-object registry's lock
    // (see Task/Core/ValidUnknowns.h).
    ULONG InternalRelease() noexcept;
    // Run by the object template before the destructors: releases the plug-in's objects.
    void FinalRelease();
    void Finalize();

    // The package descriptor of m_Package in the manager's package map, or null.
    CvxwPackageInfo* GetPackage() const;

    // ---- Fields ------------------------------------------------------------------------------
    bool m_Initialized = false;
    tq::wstring m_IconKey;
    CtqIcon m_SmallIcon;
    CtqIcon m_LargeIcon;
    GUID m_Package = GUID_NULL;
    GUID m_Type = GUID_NULL;
    GUID m_DeclaredID = GUID_NULL;
    GUID m_ReplacementID = GUID_NULL;
    vxwVersion m_Version{0, 0, 0};
    vxwVersion m_MinCompatibleVersion{0, 0, 0};
    vxwVersion m_MinFullCompatibleVersion{0, 0, 0};
    GUID m_ReplacedType = GUID_NULL;
    GUID m_DowngradeType = GUID_NULL;
    bool m_OptionA = false;
    bool m_Finalized = false;
    bool m_OptionB = false;
    uint32_t m_Aggregated = 0;
    // The registration object's IvxwBaseInfo; a reference unless aggregated.
    IvxwBaseInfo* m_BaseInfo = nullptr;
    // The registration object as inner object; a reference, only when aggregated.
    IUnknown* m_Inner = nullptr;
    // The registration object as Init was given it; no reference.
    IUnknown* m_Object = nullptr;

protected:
    // Finalisation step of the kinds: release (unless aggregated) and clear the kind's own
    // interface pointer on the registration object.
    virtual void ReleaseKindInterface() {}
    // Whether Init bound the descriptor. Init publishes m_BaseInfo before it has stored the rest,
    // so a test without the manager's lock says only that binding began.
    bool IsBound() const noexcept { return __atomic_load_n(&m_BaseInfo, __ATOMIC_ACQUIRE) != nullptr; }
    // Takes the plug-in's kind interface into a member: the reference the query added is dropped
    // when the descriptor is aggregated (the inner object is held through m_Inner).
    template <class I>
    void TakeKindInterface(I** member)
    {
        *member = nullptr;
        if (m_Object && SUCCEEDED(m_Object->QueryInterface(tq::uuidof<I>(), reinterpret_cast<void**>(member))) &&
            *member && m_Aggregated)
            (*member)->Release();
    }
    template <class I>
    void ReleaseKindPointer(I** member)
    {
        if (*member && !m_Aggregated)
            (*member)->Release();
        *member = nullptr;
    }

private:
    // The IvxwPackageInfo2 of a type descriptor: its first method gives the type GUID, the other
    // seven the values of the type's package, looked up at every call.
    class PackageView : public IvxwPackageInfo2 {
    public:
        explicit PackageView(CvxwEBaseInfo* owner) : m_Owner(owner) {}
        STDMETHOD(QueryInterface)(REFIID iid, void** object) override;
        STDMETHOD_(ULONG, AddRef)() override;
        STDMETHOD_(ULONG, Release)() override;
        STDMETHOD(GetPackageID)(GUID* id) override;
        STDMETHOD(GetName)(BSTR* name) override;
        STDMETHOD(GetDescription)(BSTR* description) override;
        STDMETHOD(GetURL)(BSTR* url) override;
        STDMETHOD(GetCompanyName)(BSTR* company) override;
        STDMETHOD(GetPackageVersion)(vxwVersion* version) override;
        STDMETHOD(GetMinFullCompatibleVersion)(vxwVersion* version) override;
        STDMETHOD(GetMinCompatibleVersion)(vxwVersion* version) override;

    private:
        CvxwEBaseInfo* m_Owner;
    };

    static HRESULT PackageViewEntry(void* pv, REFIID iid, void** object, DWORD_PTR dw);
    IUnknown* Identity();
    // The two icons, loaded from the icon key first when it names them and they are not loaded.
    void CurrentIcons(HICON* small, HICON* large);

    PackageView m_PackageView{this};
};

// The four IvxwBaseInfo methods again, for a kind's interface chain, which begins with them: they
// answer as the descriptor's own IvxwBaseInfo.
#define VXW_FORWARD_BASE_INFO_METHODS()                                                         \
    STDMETHOD(GetType)(GUID* type) override { return CvxwEBaseInfo::GetType(type); }            \
    STDMETHOD(GetLargeIcon)(HICON* icon) override { return CvxwEBaseInfo::GetLargeIcon(icon); } \
    STDMETHOD(GetSmallIcon)(HICON* icon) override { return CvxwEBaseInfo::GetSmallIcon(icon); } \
    STDMETHOD(CreateNew)(IUnknown* outer, IUnknown** object, LPCWSTR context) override          \
    {                                                                                           \
        return CvxwEBaseInfo::CreateNew(outer, object, context);                                \
    }

// Shared helpers of the descriptors.
namespace vxwinfo {

// Copies a text into a new BSTR; E_POINTER for a null out pointer.
VXW_INTERNAL HRESULT CopyText(const tq::wstring& text, BSTR* out);
// A plug-in's out string: its text (null as empty), freed.
VXW_INTERNAL tq::wstring TakeText(BSTR text);
// Calls a string getter: throws its failing code; the text otherwise.
template <class F>
tq::wstring AskText(F&& call)
{
    BSTR text = nullptr;
    const HRESULT hr = call(&text);
    if (FAILED(hr)) {
        SysFreeString(text);
        tq::ThrowHr(hr);
    }
    return TakeText(text);
}
// A plug-in's string array: its texts appended (null as empty), the strings and the array freed.
VXW_INTERNAL void TakeTexts(BSTR* texts, ULONG count, std::vector<tq::wstring>& out);
// "yes" (S_OK) or "no" (S_FALSE).
inline HRESULT Answer(bool yes)
{
    return yes ? S_OK : S_FALSE;
}
VXW_INTERNAL void WriteVersion(CvxwOutStream& out, const vxwVersion& version);
VXW_INTERNAL void ReadVersion(CvxwInStream& in, vxwVersion& version);
VXW_INTERNAL void WriteFlag(CvxwOutStream& out, bool flag);
VXW_INTERNAL bool ReadFlag(CvxwInStream& in);
// A list's u32 count, then its strings; reading takes the count as signed (0 or less: none) and
// appends.
VXW_INTERNAL void WriteTexts(CvxwOutStream& out, const std::vector<tq::wstring>& texts);
VXW_INTERNAL void ReadTexts(CvxwInStream& in, std::vector<tq::wstring>& texts);
// A count read from a record: signed, at most what the remaining bytes can hold at unitSize
// bytes per entry.
VXW_INTERNAL int32_t ReadCount(CvxwInStream& in, size_t unitSize);
// A new array from the task allocator holding the GUIDs; null for none.
VXW_INTERNAL HRESULT CopyGuids(const GUID* begin, size_t count, GUID** out, ULONG* outCount);

}  // namespace vxwinfo
