// The registration interface: what a plug-in module's vxwRegister calls to declare its packages
// and to register its types, code generators, subclass relations and cache dependencies.
//
// Every slot is also the boundary to the plug-in: a failure inside it (a thrown code, memory that
// cannot be had) comes back as a result code and never as an exception through the module.
#include <Task/Plugins/PluginManager.h>

#include <new>

#include <objbase.h>
#include <tq/hresult.h>

#include <Task/Data/DataObject.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/EBaseInfo.h>
#include <Task/Plugins/EBlockInfo.h>
#include <Task/Plugins/EBlockletInfo.h>
#include <Task/Plugins/ECodeGenerator.h>
#include <Task/Plugins/EDataInfo.h>
#include <Task/Plugins/ESessionItemInfo.h>
#include <Task/Plugins/EStyleInfo.h>
#include <Task/Plugins/ESubclassInfo.h>
#include <Task/Plugins/EToolInfo.h>
#include <Task/Plugins/PluginModule.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwDiagnostics.h>

namespace {

constexpr uint32_t kFirstCodeGeneratorID = 0x8000;

TQ_DEFINE_GUID(kCompatibilityDataType, "55D37308-22E9-4FB7-815E-3A2F25751D24");
TQ_DEFINE_GUID(kCompatibilityPackage, "0E084A67-9B2A-4E39-AA02-5749238DCA16");

constexpr const char16_t* kDataDefaultPackageTrace = u"Registering data with default package, Please declare your package.";
constexpr const char16_t* kCodeGeneratorDefaultPackageTrace =
    u"Registering code generator with default package, Please declare your package.";

void AddRefInfo(CvxwEBaseInfo* info)
{
    static_cast<IvxwBaseInfo*>(info)->AddRef();
}

void ReleaseInfo(CvxwEBaseInfo* info)
{
    static_cast<IvxwBaseInfo*>(info)->Release();
}

// One reference on a descriptor, dropped at the end of the scope unless handed on.
class HeldInfo {
public:
    HeldInfo() = default;
    explicit HeldInfo(CvxwEBaseInfo* info) : m_Info(info) {}
    ~HeldInfo()
    {
        if (m_Info)
            ReleaseInfo(m_Info);
    }
    HeldInfo(const HeldInfo&) = delete;
    HeldInfo& operator=(const HeldInfo&) = delete;
    void Reset(CvxwEBaseInfo* info)
    {
        if (m_Info)
            ReleaseInfo(m_Info);
        m_Info = info;
    }
    CvxwEBaseInfo* Get() const { return m_Info; }
    CvxwEBaseInfo* Release()
    {
        CvxwEBaseInfo* info = m_Info;
        m_Info = nullptr;
        return info;
    }

private:
    CvxwEBaseInfo* m_Info = nullptr;
};

// A new descriptor of class T with one reference (the tables'), in the valid-object registry.
template <class T>
CvxwEBaseInfo* NewInfo()
{
    CTQComObject<T>* made = nullptr;
    const HRESULT hr = CTQComObject<T>::CreateInstance(&made);
    if (FAILED(hr))
        tq::ThrowHr(hr);
    if (!made)
        tq::ThrowHr(E_OUTOFMEMORY);
    CvxwEBaseInfo* info = made;
    AddRefInfo(info);
    return info;
}

tq::wstring TextOf(LPCWSTR text)
{
    return text ? tq::wstring(text) : tq::wstring();
}

vxwVersion MajorMinorOf(const vxwVersion& version)
{
    return vxwVersion{version.Major, version.Minor, 0};
}

// The codes of the slots that catch everything: what was thrown, as a result.
HRESULT CodeOfCurrentException()
{
    try {
        throw;
    } catch (HRESULT hr) {
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared steps

void CvxwPluginManager::ApplyDefaultPackage(const char16_t* trace)
{
    if (m_CurrentPackage != GUID_NULL)
        return;
    VXW_TRACE(u"%s", trace);
    m_CurrentPackage = GUID_vxwDefaultPackage;
}

void CvxwPluginManager::SetPendingInfo(CvxwEBaseInfo* info)
{
    if (info)
        AddRefInfo(info);
    CvxwEBaseInfo* old = m_PendingInfo;
    m_PendingInfo = info;
    if (old)
        ReleaseInfo(old);
}

CvxwEBaseInfo* CvxwPluginManager::TakePendingInfo()
{
    CvxwEBaseInfo* info = m_PendingInfo;
    m_PendingInfo = nullptr;
    return info;
}

CvxwEBaseInfo* CvxwPluginManager::RegisteredInfo(const GUID& type)
{
    CtqSingleLock lock(m_Lock);
    const auto it = m_TypeIDMap.find(type);
    if (it == m_TypeIDMap.end() || it->second >= m_InfoList.size())
        return nullptr;
    return m_InfoList[it->second];
}

void CvxwPluginManager::AppendInfo(CvxwEBaseInfo* info, const GUID& type)
{
    // The ID is the position at the end of the list (what NextID hands out).
    const uint32_t id = static_cast<uint32_t>(m_InfoList.size());
    m_InfoList.push_back(info);
    try {
        m_TypeIDMap[type] = id;
    } catch (...) {
        m_InfoList.pop_back();
        throw;
    }
    m_NextID = id + 1;
}

// ---------------------------------------------------------------------------------------------
// The registration family

template <class T>
HRESULT CvxwPluginManager::CommonRegisterFunc2(IUnknown* object, uint32_t aggregated)
{
    CtqSingleLock lock(m_Lock);
    try {
        ApplyDefaultPackage(kDataDefaultPackageTrace);
        if (!object)
            tq::ThrowHr(E_FAIL);
        CtqComPtr<IvxwBaseInfo> baseInfo;
        const HRESULT hr = object->QueryInterface(IID_IvxwBaseInfo, reinterpret_cast<void**>(&baseInfo));
        if (FAILED(hr))
            tq::ThrowHr(hr);
        if (!baseInfo)
            tq::ThrowHr(E_NOINTERFACE);
        GUID type = GUID_NULL;
        if (FAILED(baseInfo->GetType(&type)))
            type = GUID_NULL;

        // The descriptor of a Begin is bound to whatever comes next, whatever its kind and type.
        HeldInfo pending(TakePendingInfo());
        CvxwEBaseInfo* target = pending.Get();
        if (!target) {
            target = RegisteredInfo(type);
            if (target && target->m_ReplacementID != GUID_NULL)
                return S_FALSE;  // a type with replacements is registered through Begin only
        }
        if (target) {
            VXW_ASSERT_EXPR(u"baseInfo->m_BaseInfo == NULL || baseInfo->m_ReplacementID == GUID_NULL",
                            target->m_BaseInfo == nullptr || target->m_ReplacementID == GUID_NULL,
                            u"Trying to initialize an already initialized info in RegisterData2."
                            u"Make sure all of the type GUID's for the things you are registering are unique.");
        } else {
            HeldInfo made(NewInfo<T>());
            made.Get()->OnConstructed();
            made.Get()->m_Module = m_CurrentModule;
            AppendInfo(made.Get(), type);
            target = made.Release();
        }

        // A type is bound to the first object that registers it. The module binding it owns it
        // from now on: a type that moved to another module is then loaded from that one.
        if (!target->m_BaseInfo) {
            if (m_CurrentModule)
                target->m_Module = m_CurrentModule;
            target->Init(object, aggregated, m_CurrentPackage);
        }
        return S_OK;
    } catch (HRESULT hr) {
        VXW_TRACE(u"Interface call to CommonRegisterFunc2 failed, code: 0x%08X", static_cast<unsigned>(hr));
        return E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

template <class T>
HRESULT CvxwPluginManager::CommonRegisterFunc2Begin(const GUID* type, const GUID* replacementID,
                                                    const vxwVersion& version, IUnknown** outer)
{
    if (!outer) {
        VXW_ASSERT_EXPR(u"_outer", false, u"Non-NULL _outer parameter required, please check inputs.");
        return E_POINTER;
    }
    if (!type || !replacementID)
        return E_POINTER;
    *outer = nullptr;

    CtqSingleLock lock(m_Lock);
    try {
        ApplyDefaultPackage(kDataDefaultPackageTrace);
        CvxwEBaseInfo* existing = RegisteredInfo(*type);
        CvxwEBaseInfo* target = nullptr;
        // The tables' reference on a descriptor that lost to a newer one: the plug-in's (and the
        // pending one) are then all it has.
        HeldInfo notEntered;
        if (existing && existing->m_ReplacementID == *replacementID) {
            VXW_ASSERT_EXPR_FMT(u"baseInfo->m_BaseInfo == NULL", existing->m_BaseInfo == nullptr,
                                u"Trying to initialize an already initialized info:\n%s."
                                u"Make sure all of the type GUID's for the things you are registering are unique.",
                                tqStringFromGuid(*type).c_str());
            target = existing;
        } else {
            HeldInfo made(NewInfo<T>());
            made.Get()->OnConstructed();
            made.Get()->m_Module = m_CurrentModule;
            made.Get()->m_ReplacementID = *replacementID;
            // Known by its type before its End binds it, so that the index and the list agree.
            made.Get()->m_Type = *type;
            CvxwEBaseInfo* current = RegisteredInfo(*type);
            if (!current) {
                AppendInfo(made.Get(), *type);
                target = made.Release();
            } else {
                vxwVersion currentVersion{0, 0, 0};
                current->GetVersion(&currentVersion);
                if (vxwIsVersionAtLeast(currentVersion, version)) {
                    target = made.Get();
                    notEntered.Reset(made.Release());
                } else {
                    // The newer implementation takes the type's ID and its entry in the index.
                    const auto it = m_TypeIDMap.find(*type);
                    VXW_ASSERT_EXPR(u"it != m_TypeIDMap.end()", it != m_TypeIDMap.end(), u"The item is now missing");
                    if (it == m_TypeIDMap.end())
                        tq::ThrowHr(E_UNEXPECTED);
                    VXW_ASSERT_EXPR(u"m_InfoList[(*it).second] == currentInfo", m_InfoList[it->second] == current,
                                    u"ID list is out if sync");
                    m_InfoList[it->second] = made.Get();
                    target = made.Release();
                    ReleaseInfo(current);
                }
            }
        }

        IUnknown* identity = nullptr;
        const HRESULT hr =
            static_cast<IvxwBaseInfo*>(target)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
        if (FAILED(hr) || !identity)
            tq::ThrowHr(FAILED(hr) ? hr : E_NOINTERFACE);
        SetPendingInfo(target);
        *outer = identity;
        return S_OK;
    } catch (HRESULT hr) {
        VXW_TRACE(u"Interface call CommonRegisterFunc2Begin failed, code: 0x%08X", static_cast<unsigned>(hr));
        return E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

// The Register form hands the object's identity on; the End form the object as it is, to be the
// descriptor's aggregated inner object.
#define VXW_REGISTER_FORMS(Kind, Info)                                                                  \
    STDMETHODIMP CvxwPluginManager::Register##Kind(IUnknown* object)                                   \
    {                                                                                                  \
        IUnknown* identity = nullptr;                                                                  \
        if (object)                                                                                    \
            object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));                 \
        const HRESULT hr = CommonRegisterFunc2<Info>(identity, 0);                                     \
        if (identity)                                                                                  \
            identity->Release();                                                                       \
        return hr;                                                                                     \
    }
#define VXW_BEGIN_END_FORMS(Kind, Info)                                                                \
    STDMETHODIMP CvxwPluginManager::Register##Kind##Begin(const GUID* type, const GUID* replacementID, \
                                                          vxwVersion version, IUnknown** outer)       \
    {                                                                                                  \
        return CommonRegisterFunc2Begin<Info>(type, replacementID, version, outer);                    \
    }                                                                                                  \
    STDMETHODIMP CvxwPluginManager::Register##Kind##End(IUnknown* object)                              \
    {                                                                                                  \
        return CommonRegisterFunc2<Info>(object, 1);                                                   \
    }

VXW_REGISTER_FORMS(Block, CvxwEBlockInfo)
VXW_REGISTER_FORMS(Blocklet, CvxwEBlockletInfo)
VXW_REGISTER_FORMS(Data, CvxwEDataInfo)
VXW_REGISTER_FORMS(Tool, CvxwEToolInfo)
VXW_REGISTER_FORMS(SessionItem, CvxwESessionItemInfo)
VXW_REGISTER_FORMS(Style, CvxwEStyleInfo)
VXW_BEGIN_END_FORMS(Block, CvxwEBlockInfo)
VXW_BEGIN_END_FORMS(Blocklet, CvxwEBlockletInfo)
VXW_BEGIN_END_FORMS(Data, CvxwEDataInfo)
VXW_BEGIN_END_FORMS(Tool, CvxwEToolInfo)
VXW_BEGIN_END_FORMS(SessionItem, CvxwESessionItemInfo)
VXW_BEGIN_END_FORMS(Style, CvxwEStyleInfo)
VXW_BEGIN_END_FORMS(Subclass, CvxwESubclassInfo)
#undef VXW_REGISTER_FORMS
#undef VXW_BEGIN_END_FORMS

// ---------------------------------------------------------------------------------------------
// Packages

STDMETHODIMP CvxwPluginManager::RegisterPackageBasic(const GUID* package, LPCWSTR name, LPCWSTR description,
                                                     LPCWSTR url, LPCWSTR company, const vxwVersion* version)
{
    if (!package || !version)
        return E_POINTER;
    const vxwVersion compatible = MajorMinorOf(*version);
    return RegisterPackageVersions(package, name, description, url, company, version, &compatible, &compatible);
}

STDMETHODIMP CvxwPluginManager::RegisterPackageVersions(const GUID* package, LPCWSTR name, LPCWSTR description,
                                                        LPCWSTR url, LPCWSTR company, const vxwVersion* version,
                                                        const vxwVersion* minFullCompatible,
                                                        const vxwVersion* minCompatible)
{
    if (!package || !version || !minFullCompatible || !minCompatible)
        return E_POINTER;
    const GUID filterID = *package;
    const vxwVersion v = *version;
    const vxwVersion full = *minFullCompatible;
    const vxwVersion compatible = *minCompatible;
    return RegisterPackage(package, &filterID, name, description, url, company, &v, &full, &compatible);
}

STDMETHODIMP CvxwPluginManager::RegisterPackage(const GUID* package, const GUID* filterID, LPCWSTR name,
                                                LPCWSTR description, LPCWSTR url, LPCWSTR company,
                                                const vxwVersion* version, const vxwVersion* minFullCompatible,
                                                const vxwVersion* minCompatible)
{
    if (!package)
        return E_POINTER;
    // No package: the registrations that follow fall back to the default package.
    if (*package == GUID_NULL) {
        m_CurrentPackage = GUID_NULL;
        return S_OK;
    }
    if (!filterID || !version || !minFullCompatible || !minCompatible)
        return E_POINTER;
    try {
        CvxwPackageInfo* info = nullptr;
        const auto found = m_Packages.find(*package);
        if (found != m_Packages.end() && found->second) {
            info = found->second.get();
        } else {
            CtqComPtr<CvxwPackageInfo> made;
            made.Attach(tqCreateObject<CvxwPackageInfo>());
            made->PackageID = *package;
            info = made.get();
            m_Packages[*package] = std::move(made);
        }

        const bool provisional = info->m_Provisional;
        if (provisional || info->FilterID == GUID_NULL || info->FilterID == info->PackageID)
            info->FilterID = *filterID == GUID_NULL ? *package : *filterID;

        // A text one declaration filled stays; a package read from the cache takes them all.
        const auto text = [provisional](tq::wstring& field, LPCWSTR given) {
            if (provisional || field.empty())
                field = TextOf(given);
        };
        text(info->Name, name);
        text(info->Description, description);
        text(info->URL, url);
        text(info->CompanyName, company);

        if (provisional || vxwIsVersionAtLeast(*version, info->PackageVersion)) {
            info->PackageVersion = *version;
            info->MinCompatibleVersion = minCompatible->Major >= 1 ? *minCompatible : MajorMinorOf(*version);
            info->MinFullCompatibleVersion =
                minFullCompatible->Major >= 1 ? *minFullCompatible : MajorMinorOf(*version);
        }

        info->m_Provisional = false;
        m_CurrentPackage = *package;
        return S_OK;
    } catch (...) {
        return CodeOfCurrentException();
    }
}

// ---------------------------------------------------------------------------------------------
// Code generators

CvxwECodeGenerator* CvxwPluginManager::GetCodeGenerator(const GUID& generator)
{
    const auto it = m_TypeIDMap.find(generator);
    if (it == m_TypeIDMap.end() || it->second < kFirstCodeGeneratorID)
        return nullptr;
    const uint32_t index = it->second - kFirstCodeGeneratorID;
    return index < m_CodeGenerators.size() ? m_CodeGenerators[index] : nullptr;
}

STDMETHODIMP CvxwPluginManager::RegisterCodeGenerator(const GUID* generator, IUnknown* codeGenerator)
{
    if (!generator || !codeGenerator)
        return E_POINTER;
    try {
        ApplyDefaultPackage(kCodeGeneratorDefaultPackageTrace);
        CvxwECodeGenerator* entry = GetCodeGenerator(*generator);
        if (!entry) {
            std::unique_ptr<CvxwECodeGenerator> made(new CvxwECodeGenerator());
            made->m_Guid = *generator;
            made->m_Module = m_CurrentModule;
            m_CodeGenerators.push_back(made.get());
            try {
                m_TypeIDMap[*generator] = kFirstCodeGeneratorID - 1 + static_cast<uint32_t>(m_CodeGenerators.size());
            } catch (...) {
                m_CodeGenerators.pop_back();
                throw;
            }
            entry = made.release();
        } else if (m_CurrentModule) {
            // Bound again by a module that registers it now: that module owns it.
            entry->m_Module = m_CurrentModule;
        }
        entry->Init(codeGenerator, m_CurrentPackage);
        return S_OK;
    } catch (...) {
        return CodeOfCurrentException();
    }
}

// ---------------------------------------------------------------------------------------------
// Subclass relations

STDMETHODIMP CvxwPluginManager::RegisterSubclassRelation(const GUID* type, const GUID* subclasses, ULONG count)
{
    if (!type || (count && !subclasses))
        return E_POINTER;
    try {
        const auto it = m_SubclassMap.find(*type);
        if (it != m_SubclassMap.end())
            it->second.insert(it->second.end(), subclasses, subclasses + count);
        else
            m_SubclassMap.emplace(*type, count ? std::vector<GUID>(subclasses, subclasses + count) : std::vector<GUID>());
        return S_OK;
    } catch (...) {
        return CodeOfCurrentException();
    }
}

// ---------------------------------------------------------------------------------------------
// Services

STDMETHODIMP CvxwPluginManager::CreateDataObjectWithoutTask(const GUID* dataType, IUnknown** object)
{
    return CreateDataObject(nullptr, dataType, object);
}

STDMETHODIMP CvxwPluginManager::CreateDataObject(IvxwTask* task, const GUID* dataType, IUnknown** object)
{
    if (!dataType || !object)
        return E_POINTER;
    // Only the framework's own task holds data; any other object counts as none.
    const CtqComPtr<CvxwTask> owner = CvxwTask::FromUnknown(task);
    IUnknown* created = nullptr;
    try {
        created = vxwCreateTemporaryData(owner.get(), *dataType).Detach();
    } catch (...) {
        created = nullptr;
    }
    // Plug-ins built against the first release of that package release the object they get once
    // more than they own it.
    if (created && *dataType == kCompatibilityDataType) {
        CvxwPackageInfo* package = GetPackageInfo(kCompatibilityPackage);
        if (package && package->PackageVersion == vxwVersion{1, 0, 0})
            created->AddRef();
    }
    *object = created;
    return S_OK;
}

STDMETHODIMP CvxwPluginManager::AddCacheDependencies(LPCWSTR pattern)
{
    return AddCacheDependencies2(pattern, 0);
}

STDMETHODIMP CvxwPluginManager::AddCacheDependencies2(LPCWSTR pattern, ULONG depth)
{
    if (!pattern)
        return E_POINTER;
    VXW_ASSERT_EXPR(u"m_CurrentModule", m_CurrentModule != nullptr,
                    u"This is not a valid time to be calling AddCacheDependencies.");
    // Outside a module's registration there is no record to make stale.
    if (!m_CurrentModule)
        return E_UNEXPECTED;
    try {
        m_CurrentModule->AddCacheDependency(pattern, depth, true);
        return S_OK;
    } catch (...) {
        return CodeOfCurrentException();
    }
}
