// Application personalities: the framework's personality, its menu and icon, and the manager's
// registration slots and lookup for them.
#include <Task/Plugins/EAppPersonality.h>

#include <objbase.h>
#include <tq/hresult.h>

#include <Task/Plugins/EBlockInfo.h>
#include <Task/Plugins/EBlockletInfo.h>
#include <Task/Plugins/PluginManager.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwDiagnostics.h>

namespace {

TQ_DEFINE_GUID(kInsertBlockCommand, "59167DDD-EF8C-4F14-BE66-2AFEFD25FE19");

tq::wstring TakeText(BSTR text)
{
    tq::wstring out = text ? tq::wstring(text, SysStringLen(text)) : tq::wstring();
    SysFreeString(text);
    return out;
}

// The menu texts of a palette entry's type: those of a block or a blocklet descriptor; false for
// any other kind.
bool PaletteTexts(CvxwEBaseInfo* info, tq::wstring* description, tq::wstring* name)
{
    if (auto* block = dynamic_cast<CvxwEBlockInfo*>(info)) {
        *description = block->m_Description;
        *name = block->m_Name;
        return true;
    }
    if (auto* blocklet = dynamic_cast<CvxwEBlockletInfo*>(info)) {
        *description = blocklet->m_Description;
        *name = blocklet->m_Name;
        return true;
    }
    return false;
}

}  // namespace

CvxwEAppPersonality::CvxwEAppPersonality() = default;

CvxwEAppPersonality::~CvxwEAppPersonality()
{
    m_MenuPathMap.clear();
    for (vxwMenuEntryRecord* entry : m_MenuEntries)
        if (entry != m_Root)
            vxwFreeMenuEntry(entry);
    m_MenuEntries.clear();
}

void CvxwEAppPersonality::FinalRelease()
{
    m_Personality = nullptr;
    IUnknown* inner = m_Inner;
    m_Inner = nullptr;
    if (inner)
        inner->Release();
}

void CvxwEAppPersonality::EnsureLoaded()
{
    LoadOnDemand([this] { return m_Inner != nullptr; });
}

void CvxwEAppPersonality::Init(IUnknown* object, const GUID& package)
{
    m_Inner = object;
    if (object)
        object->AddRef();
    m_Package = package;
    IvxwAppPersonality* personality = nullptr;
    if (object &&
        SUCCEEDED(object->QueryInterface(IID_IvxwAppPersonality, reinterpret_cast<void**>(&personality))) &&
        personality)
        personality->Release();  // held through m_Inner
    m_Personality = personality;
}

// ---------------------------------------------------------------------------------------------
// IvxwAppPersonality

STDMETHODIMP CvxwEAppPersonality::GetID(GUID* id)
{
    if (!m_Personality) {
        if (id)
            *id = GUID_NULL;
        return E_UNEXPECTED;
    }
    return m_Personality->GetID(id);
}

STDMETHODIMP CvxwEAppPersonality::GetVersion(vxwVersion* version)
{
    if (!m_Personality) {
        if (version)
            *version = vxwVersion{0, 0, 0};
        return E_UNEXPECTED;
    }
    return m_Personality->GetVersion(version);
}

STDMETHODIMP CvxwEAppPersonality::GetStyleType(GUID* style)
{
    if (!m_Personality) {
        if (style)
            *style = GUID_NULL;
        return E_UNEXPECTED;
    }
    return m_Personality->GetStyleType(style);
}

STDMETHODIMP CvxwEAppPersonality::Personality6()
{
    return m_Personality ? m_Personality->Personality6() : E_UNEXPECTED;
}

STDMETHODIMP CvxwEAppPersonality::GetIconKey(BSTR* key)
{
    if (!m_Personality) {
        if (key)
            *key = nullptr;
        return E_UNEXPECTED;
    }
    return m_Personality->GetIconKey(key);
}

STDMETHODIMP CvxwEAppPersonality::GetBlockMenuText(BSTR* text)
{
    if (!m_Personality) {
        if (text)
            *text = nullptr;
        return E_UNEXPECTED;
    }
    return m_Personality->GetBlockMenuText(text);
}

STDMETHODIMP CvxwEAppPersonality::GetPaletteEntries(vxwPaletteEntry** entries, ULONG* count)
{
    if (!m_Personality) {
        if (entries)
            *entries = nullptr;
        if (count)
            *count = 0;
        return E_UNEXPECTED;
    }
    return m_Personality->GetPaletteEntries(entries, count);
}

// ---------------------------------------------------------------------------------------------
// IvxwEAppPersonality

STDMETHODIMP CvxwEAppPersonality::GetReplacementID(GUID* id)
{
    if (!id)
        return E_POINTER;
    *id = m_ReplacementID;
    return S_OK;
}

STDMETHODIMP CvxwEAppPersonality::GetImageIndex(ULONG* index)
{
    if (!index)
        return E_POINTER;
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    if (m_ImageIndex == 0 && manager) {
        BSTR keyText = nullptr;
        GetIconKey(&keyText);
        const tq::wstring key = TakeText(keyText);
        if (!key.empty()) {
            int32_t found = -1;
            manager->GetImageIndexForKey(key.c_str(), &found);
            m_ImageIndex = static_cast<uint32_t>(found);
        }
        if (m_ImageIndex == 0 || m_ImageIndex == 0xFFFFFFFFu) {
            GUID style = GUID_NULL;
            GetStyleType(&style);
            if (CvxwEBaseInfo* info = manager->GetInfoByType(style, true, true)) {
                int32_t found = -1;
                manager->GetImageIndexForProvider(static_cast<IvxwBaseInfo*>(info), &found);
                m_ImageIndex = static_cast<uint32_t>(found);
            }
        }
    }
    *index = m_ImageIndex;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The menu

void CvxwEAppPersonality::BuildMenuEntries()
{
    CvxwPluginManager* manager = CvxwPluginManager::GetManager(true);
    if (!manager)
        return;
    CtqSingleLock lock(manager->m_Lock);
    if (m_EntriesBuilt)
        return;
    m_EntriesBuilt = true;
    EnsureLoaded();
    // Without the manager's root (a manager made with empty tables) there is nothing to hang the
    // entries on.
    if (manager->m_BlockMenuEntries.empty())
        return;
    m_Root = manager->m_BlockMenuEntries.front();
    m_MenuEntries.push_back(m_Root);
    const vxwCommandKey parent = m_Root->Key;

    vxwPaletteEntry* entries = nullptr;
    ULONG count = 0;
    if (SUCCEEDED(GetPaletteEntries(&entries, &count)) && entries) {
        for (ULONG i = 0; i < count; ++i) {
            vxwPaletteEntry& entry = entries[i];
            CvxwEBaseInfo* info = manager->GetInfoByType(entry.Type, true, true);
            tq::wstring description;
            tq::wstring name;
            if (info && PaletteTexts(info, &description, &name)) {
                // The ID of the descriptor found, also when its type was reached through a
                // replacement: the type asked for is then not in the index itself.
                const uint32_t id = manager->GetIDFromType(info->m_Type);
                tq::wstring path = entry.MenuPath ? tq::wstring(entry.MenuPath, SysStringLen(entry.MenuPath))
                                                  : tq::wstring();
                if (!path.empty() && path.back() != u'\\')
                    path += u'\\';
                path += !name.empty() && name.front() == u'\\' ? name.substr(1) : name;
                manager->InsertMenuPath(m_MenuEntries, m_MenuPathMap, path, description, id, parent,
                                        kInsertBlockCommand, false);
            }
            SysFreeString(entry.MenuPath);
            entry.MenuPath = nullptr;
        }
    }
    CoTaskMemFree(entries);

    CvxwPluginManager::SortMenuEntries(m_MenuEntries);

    BSTR text = nullptr;
    if (GetBlockMenuText(&text) == S_OK) {
        vxwMenuEntryRecord* separator = vxwNewMenuEntry();
        separator->FieldMask = VXW_MENU_MASK_COMMAND;
        separator->Style = 2;
        separator->Kind = VXW_MENU_KIND_SEPARATOR;
        separator->Parent = parent;
        m_MenuEntries.push_back(separator);

        m_BlockMenuID = CvxwPluginManager::NextMenuEntryID();
        vxwMenuEntryRecord* blockMenu = vxwNewMenuEntry();
        blockMenu->FieldMask = VXW_MENU_MASK_COMMAND;
        blockMenu->Key.Guid = kInsertBlockCommand;
        blockMenu->Key.ID = m_BlockMenuID;
        blockMenu->Text = SysAllocStringLen(text, SysStringLen(text));
        blockMenu->Style = 2;
        blockMenu->Kind = VXW_MENU_KIND_SUBMENU;
        blockMenu->Parent = parent;
        m_MenuEntries.push_back(blockMenu);
    }
    SysFreeString(text);
}

// ---------------------------------------------------------------------------------------------
// Registration and lookup on the manager

CvxwEAppPersonality* CvxwPluginManager::FindAppPersonality(const GUID* id)
{
    if (!id)
        return nullptr;
    CtqSingleLock lock(m_Lock);
    for (CvxwEAppPersonality* personality : m_AppPersonalities) {
        // Without its plug-in object a personality has no ID to match.
        if (!personality || !personality->IsBound())
            continue;
        GUID given = GUID_NULL;
        if (SUCCEEDED(personality->GetID(&given)) && IsEqualGUID(given, *id))
            return personality;
    }
    return nullptr;
}

STDMETHODIMP CvxwPluginManager::RegisterAppPersonalityBegin(const GUID* personality, const GUID* replacementID,
                                                            const vxwVersion* version, IUnknown** outer)
{
    if (outer)
        *outer = nullptr;
    if (!personality || !version)
        return E_POINTER;
    const GUID replacement = replacementID ? *replacementID : GUID_NULL;
    CtqSingleLock lock(m_Lock);
    try {
        if (IsEqualGUID(m_CurrentPackage, GUID_NULL)) {
            VXW_TRACE(u"Registering data with default package, Please declare your package.");
            m_CurrentPackage = GUID_vxwDefaultPackage;
        }

        CvxwEAppPersonality* target = nullptr;
        // The creation reference while the new personality is in no list yet.
        CvxwEAppPersonality* created = nullptr;
        CvxwEAppPersonality* existing = FindAppPersonality(personality);
        if (existing && IsEqualGUID(existing->m_ReplacementID, replacement)) {
            target = existing;
            VXW_ASSERT_EXPR_FMT(u"ePersonality->m_Inner == NULL", !existing->m_Inner,
                                u"Trying to initialize an already initialized app personality:\n%s.Make sure all of "
                                u"the type GUID's for the things you are registering are unique.",
                                tqStringFromGuid(*personality).c_str());
        } else {
            CTQComObject<CvxwEAppPersonality>* made = nullptr;
            const HRESULT hr = CTQComObject<CvxwEAppPersonality>::CreateInstance(&made);
            if (FAILED(hr))
                tq::ThrowHr(hr);
            made->AddRef();
            made->OnConstructed();
            made->m_Module = m_CurrentModule;
            made->m_ReplacementID = replacement;
            target = made;
            created = made;
            CvxwEAppPersonality* current = FindAppPersonality(personality);
            if (current) {
                vxwVersion registered{0, 0, 0};
                current->GetVersion(&registered);
                if (vxwIsVersionAtLeast(registered, *version)) {
                    made->m_Discarded = true;
                } else {
                    // The newer one takes the older one's place; the list keeps its reference.
                    for (CvxwEAppPersonality*& slot : m_AppPersonalities)
                        if (slot == current) {
                            slot = made;
                            break;
                        }
                    static_cast<IvxwAppPersonality*>(current)->Release();
                    created = nullptr;
                }
            } else {
                m_AppPersonalities.push_back(made);
                created = nullptr;
            }
        }

        VXW_ASSERT_EXPR(u"_outer", outer != nullptr, u"Non-NULL _outer parameter required, please check inputs.");
        if (outer)
            static_cast<IvxwAppPersonality*>(target)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(outer));
        // Pending until its End, held until then: a personality that is in no list lives on that
        // reference even when the plug-in lets go of it first.
        static_cast<IvxwAppPersonality*>(target)->AddRef();
        if (m_PendingPersonality)
            static_cast<IvxwAppPersonality*>(m_PendingPersonality)->Release();
        m_PendingPersonality = target;
        if (created)
            static_cast<IvxwAppPersonality*>(created)->Release();
        return S_OK;
    } catch (HRESULT hr) {
        VXW_TRACE(u"Interface call RegisterAppPersonalityBegin failed, code: 0x%08X", static_cast<unsigned>(hr));
        return E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

STDMETHODIMP CvxwPluginManager::RegisterAppPersonality(IUnknown* object)
{
    CtqSingleLock lock(m_Lock);
    IvxwAppPersonality* personality = nullptr;
    try {
        if (IsEqualGUID(m_CurrentPackage, GUID_NULL)) {
            VXW_TRACE(u"Registering data with default package, Please declare your package.");
            m_CurrentPackage = GUID_vxwDefaultPackage;
        }
        if (!object)
            tq::ThrowHr(E_FAIL);
        const HRESULT hr = object->QueryInterface(IID_IvxwAppPersonality, reinterpret_cast<void**>(&personality));
        if (FAILED(hr) || !personality)
            tq::ThrowHr(FAILED(hr) ? hr : E_NOINTERFACE);

        GUID id = GUID_NULL;
        personality->GetID(&id);
        VXW_ASSERT_EXPR(u"id != GUID_NULL", !IsEqualGUID(id, GUID_NULL),
                        u"Invalid _inner data pointer.  Make sure it is valid.");
        if (IsEqualGUID(id, GUID_NULL)) {
            personality->Release();
            return E_FAIL;
        }

        CvxwEAppPersonality* pending = m_PendingPersonality;
        m_PendingPersonality = nullptr;
        if (!pending) {
            personality->Release();
            return S_FALSE;
        }
        VXW_ASSERT_EXPR(u"eAppPersonality->m_Inner == NULL || eAppPersonality->m_ReplacementID == GUID_NULL",
                        !pending->m_Inner || IsEqualGUID(pending->m_ReplacementID, GUID_NULL),
                        u"Trying to initialize an already initialized app Personality.Make sure all of the type "
                        u"GUID's for the things you are registering are unique.");
        if (!pending->m_Inner)
            pending->Init(object, m_CurrentPackage);
        personality->Release();
        // The pending reference of its Begin.
        static_cast<IvxwAppPersonality*>(pending)->Release();
        return S_OK;
    } catch (HRESULT hr) {
        if (personality)
            personality->Release();
        VXW_TRACE(u"Interface call failed, code: 0x%08X", static_cast<unsigned>(hr));
        return E_FAIL;
    } catch (...) {
        if (personality)
            personality->Release();
        return E_FAIL;
    }
}

void CvxwPluginManager::ReleaseAppPersonalities()
{
    std::vector<CvxwEAppPersonality*> listed;
    CvxwEAppPersonality* pending = nullptr;
    {
        CtqSingleLock lock(m_Lock);
        listed.swap(m_AppPersonalities);
        pending = m_PendingPersonality;
        m_PendingPersonality = nullptr;
    }
    // Released without the lock: the last release lets go of the plug-in's object.
    for (CvxwEAppPersonality* personality : listed)
        if (personality)
            static_cast<IvxwAppPersonality*>(personality)->Release();
    if (pending)
        static_cast<IvxwAppPersonality*>(pending)->Release();
}

STDMETHODIMP CvxwPluginManager::GetPersonalitiesForStyle(IvxwEStyle7* style, IvxwAppPersonality*** personalities,
                                                         ULONG* count)
{
    if (personalities)
        *personalities = nullptr;
    if (count)
        *count = 0;
    if (!style || !personalities || !count)
        return E_POINTER;
    // Taken with a reference under the lock, asked without it: the style is plug-in code.
    std::vector<CtqComPtr<CvxwEAppPersonality>> listed;
    {
        CtqSingleLock lock(m_Lock);
        for (CvxwEAppPersonality* personality : m_AppPersonalities)
            if (personality && personality->IsBound())
                listed.emplace_back(personality);
    }
    std::vector<IvxwAppPersonality*> matching;
    for (const CtqComPtr<CvxwEAppPersonality>& personality : listed) {
        GUID styleType = GUID_NULL;
        if (FAILED(personality->GetStyleType(&styleType)))
            continue;
        if (style->IsOwnType(&styleType) == S_OK)
            matching.push_back(static_cast<IvxwAppPersonality*>(personality.p));
    }
    if (matching.empty())
        return S_FALSE;
    auto* array = static_cast<IvxwAppPersonality**>(CoTaskMemAlloc(matching.size() * sizeof(IvxwAppPersonality*)));
    if (!array)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < matching.size(); ++i) {
        array[i] = matching[i];
        array[i]->AddRef();
    }
    *personalities = array;
    *count = static_cast<ULONG>(matching.size());
    return S_OK;
}
