// User preferences: small per-user settings of plug-ins and styles, kept per application in the
// current user's registry and announced to the loaded tasks when they change.
//
// The registry value is outside input (any program of the user may write it): its reader bounds
// every count by the bytes that remain, ignores entries of an unknown type and drops the whole
// application on anything short or broken, so a bad value only costs the stored preferences.
#include <Task/Plugins/PluginManager.h>

#include <new>

#include <windows.h>
#include <tqstream/tqstream.h>

#include <Task/Model/UpdateHint.h>
#include <Utility/tqUtilities.h>

const char16_t* const CvxwPluginManager::kUserPreferencesValue = u"vxwUserPreferences";

namespace {

// The least an entry and a group take in the value's own data: the name's narrow length (its wide
// form is in the side stream) and the type; a GUID and the entry count.
constexpr ULONGLONG kMinEntryBytes = 8;
constexpr ULONGLONG kMinGroupBytes = 20;

void CheckCount(CtqInStream& in, uint32_t count, ULONGLONG least)
{
    if (count > in.Remaining() / least)
        throw CtqEndOfStreamException();
}

// An interface slot's answer for what went wrong inside it.
HRESULT CodeOfCurrentException()
{
    try {
        throw;
    } catch (HRESULT hr) {
        return FAILED(hr) ? hr : E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// A new, empty update hint held by the caller, or the failure of its creation.
HRESULT NewUpdateHint(CtqComPtr<CTQComObject<CvxwUpdateHint>>& hint)
{
    CTQComObject<CvxwUpdateHint>* made = nullptr;
    const HRESULT hr = CTQComObject<CvxwUpdateHint>::CreateInstance(&made);
    if (FAILED(hr))
        return hr;
    hint = made;
    return S_OK;
}

tq::wstring NameOf(BSTR name)
{
    return name ? tq::wstring(name, SysStringLen(name)) : tq::wstring();
}

}  // namespace

tq::wstring CvxwPluginManager::UserPreferencesKey(const GUID& application)
{
    return u"Assistant Applications\\" + tqStringFromGuid(application) + u"\\AssistantsUI";
}

void CvxwPluginManager::ReadUserPreferences(ItqStream* stream, PreferenceGroups& groups)
{
    CtqInStream in(stream);
    uint32_t groupCount = 0;
    in >> groupCount;
    CheckCount(in, groupCount, kMinGroupBytes);
    for (uint32_t g = 0; g < groupCount; ++g) {
        GUID group = GUID_NULL;
        tqReadGuid(in, group);
        uint32_t entryCount = 0;
        in >> entryCount;
        CheckCount(in, entryCount, kMinEntryBytes);
        auto& names = groups[group];
        for (uint32_t e = 0; e < entryCount; ++e) {
            auto entry = std::make_unique<PreferenceEntry>();
            tq::wstring name;
            in >> name >> entry->Type;
            switch (entry->Type) {
            case 0:
                in >> entry->Number;
                break;
            case 1:
                in >> entry->Double;
                break;
            case 2:
                in >> entry->Text;
                break;
            case 3: {
                tq::wstring subStream;
                in >> subStream;
                CtqComPtr<ItqStream> stored;
                stored.Attach(CtqStreamBase::OpenSubStream(stream, subStream.c_str()));
                if (stored) {
                    CtqComPtr<ItqStream> copy;
                    copy.Attach(tqCreateMemoryStream(false));
                    const HRESULT hr = CtqStreamBase::CopyTo(stored, copy);
                    if (FAILED(hr))
                        tq::ThrowHr(hr);
                    entry->Object.Attach(copy.Detach());
                }
                break;
            }
            default:
                // No value follows a type this framework never writes; the entry serves nothing.
                continue;
            }
            names[name] = std::move(entry);
        }
    }
}

void CvxwPluginManager::WriteUserPreferences(ItqStream* stream, const PreferenceGroups& groups)
{
    CtqOutStream out(stream);
    out << static_cast<uint32_t>(groups.size());
    for (const auto& group : groups) {
        tqWriteGuid(out, group.first);
        out << static_cast<uint32_t>(group.second.size());
        for (const auto& named : group.second) {
            const PreferenceEntry& entry = *named.second;
            out << named.first << entry.Type;
            switch (entry.Type) {
            case 0:
                out << entry.Number;
                break;
            case 1:
                out << entry.Double;
                break;
            case 2:
                out << entry.Text;
                break;
            case 3: {
                // A new name each time: a reader only follows the name stored in the entry. An
                // entry without an object gets no sub-stream, so that it reads back without one
                // (an empty one would come back as an object).
                GUID id = GUID_NULL;
                CoCreateGuid(&id);
                const tq::wstring subStream = tqStringFromGuid(id);
                out << subStream;
                CtqComPtr<ItqStream3> source;
                if (!entry.Object || FAILED(entry.Object.QueryInterface(&source)) || !source)
                    break;
                CtqComPtr<ItqStream> target;
                target.Attach(out.CreateSubStream(subStream.c_str(), 0));
                if (target)
                    source->CopyTo(target);
                break;
            }
            default:
                break;
            }
        }
    }
}

void CvxwPluginManager::LoadUserPreferences(const GUID& application)
{
    if (m_UserPreferences.count(application))
        return;
    try {
        CtqComPtr<CtqRegistryStream> stream;
        stream.Attach(tqCreateRegistryStream(UserPreferencesKey(application), kUserPreferencesValue));
        ULONGLONG size = 0;
        stream->Seek(0, TQSTREAM_SEEK_END, &size);
        if (size == 0)
            return;
        stream->Seek(0, TQSTREAM_SEEK_SET, nullptr);
        PreferenceGroups& groups = m_UserPreferences[application];
        try {
            ReadUserPreferences(stream, groups);
        } catch (...) {
            m_UserPreferences.erase(application);
        }
    } catch (...) {
        // A value whose sub-stream directory is broken: no preferences, as for any damage.
    }
}

void CvxwPluginManager::SaveUserPreferences(const GUID& application)
{
    const auto found = m_UserPreferences.find(application);
    if (found == m_UserPreferences.end())
        return;
    const tq::wstring key = UserPreferencesKey(application);
    try {
        // Written whole in memory first: a failure on the way leaves the stored value untouched.
        CtqComPtr<CtqMemoryStream> image;
        image.Attach(tqCreateMemoryStream(false));
        WriteUserPreferences(image, found->second);
        image->Rewind();

        CtqComPtr<CtqRegistryStream> stream;
        try {
            stream.Attach(tqCreateRegistryStream(key, kUserPreferencesValue));
        } catch (...) {
            // The stored value is damaged past opening; it is replaced below.
            HKEY hkey = nullptr;
            const tq::wstring path = u"Software\\Quorvane\\" + key;
            if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_SET_VALUE, &hkey) == ERROR_SUCCESS) {
                RegDeleteValueW(hkey, kUserPreferencesValue);
                RegCloseKey(hkey);
            }
            stream.Attach(tqCreateRegistryStream(key, kUserPreferencesValue));
        }
        if (FAILED(stream->Clear()))
            return;
        image->CopyTo(stream);
    } catch (...) {
        // Dropped: the preferences stay in memory and the stored value as it was.
    }
}

PreferenceEntry* CvxwPluginManager::EnterPreference(const GUID& application, const GUID& group,
                                                    const tq::wstring& name)
{
    std::unique_ptr<PreferenceEntry>& slot = m_UserPreferences[application][group][name];
    if (!slot)
        slot = std::make_unique<PreferenceEntry>();
    return slot.get();
}

PreferenceEntry* CvxwPluginManager::FindPreference(const GUID& application, const GUID& group,
                                                   const tq::wstring& name, bool create)
{
    LoadUserPreferences(application);
    const auto app = m_UserPreferences.find(application);
    if (app != m_UserPreferences.end()) {
        const auto grp = app->second.find(group);
        if (grp != app->second.end()) {
            const auto entry = grp->second.find(name);
            if (entry != grp->second.end())
                return entry->second.get();
        }
    }
    return create ? EnterPreference(application, group, name) : nullptr;
}

HRESULT CvxwPluginManager::NotifyPreferenceChanged(const tq::wstring& name, const GUID& group)
{
    CtqComPtr<CTQComObject<CvxwUpdateHint>> hint;
    const HRESULT hr = NewUpdateHint(hint);
    if (FAILED(hr))
        return hr;
    hint->m_Changed = true;
    hint->m_RegistryNoticeName = name;
    hint->m_RegistryNoticeId = group;
    vxwBroadcastUpdateHint(hint);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The lookup interface's preference slots.

STDMETHODIMP CvxwPluginManager::GetPreferenceUInt(const GUID* application, const GUID* group, BSTR name,
                                                  ULONG defaultValue, ULONG* value)
{
    if (!application || !group || !value)
        return E_POINTER;
    try {
        CtqSingleLock lock(m_Lock);
        const PreferenceEntry* entry = FindPreference(*application, *group, NameOf(name), false);
        if (entry && entry->Type == 0) {
            *value = entry->Number;
            return S_OK;
        }
        *value = defaultValue;
        return S_FALSE;
    } catch (...) {
        return CodeOfCurrentException();
    }
}

STDMETHODIMP CvxwPluginManager::GetPreferenceDouble(const GUID* application, const GUID* group, BSTR name,
                                                    double defaultValue, double* value)
{
    if (!application || !group || !value)
        return E_POINTER;
    try {
        CtqSingleLock lock(m_Lock);
        const PreferenceEntry* entry = FindPreference(*application, *group, NameOf(name), false);
        if (entry && entry->Type == 1) {
            *value = entry->Double;
            return S_OK;
        }
        *value = defaultValue;
        return S_FALSE;
    } catch (...) {
        return CodeOfCurrentException();
    }
}

STDMETHODIMP CvxwPluginManager::GetPreferenceString(const GUID* application, const GUID* group, BSTR name,
                                                    BSTR defaultValue, BSTR* value)
{
    if (!value)
        return E_POINTER;
    *value = nullptr;
    if (!application || !group)
        return E_POINTER;
    try {
        CtqSingleLock lock(m_Lock);
        const PreferenceEntry* entry = FindPreference(*application, *group, NameOf(name), false);
        const bool found = entry && entry->Type == 2;
        *value = found ? SysAllocStringLen(entry->Text.data(), static_cast<UINT>(entry->Text.size()))
                       : SysAllocStringLen(defaultValue, SysStringLen(defaultValue));
        if (!*value)
            return E_OUTOFMEMORY;
        return found ? S_OK : S_FALSE;
    } catch (...) {
        return CodeOfCurrentException();
    }
}

STDMETHODIMP CvxwPluginManager::GetPreferenceObject(const GUID* application, const GUID* group, BSTR name,
                                                    ItqStream** stream)
{
    if (!application || !group || !stream)
        return E_POINTER;
    try {
        CtqComPtr<IUnknown> object;
        {
            CtqSingleLock lock(m_Lock);
            const PreferenceEntry* entry = FindPreference(*application, *group, NameOf(name), false);
            if (!entry || entry->Type != 3)
                return S_FALSE;
            object = entry->Object;
        }
        // An entry whose stored data went missing has no object: null, which the caller tests.
        *stream = nullptr;
        if (!object)
            return S_OK;
        CtqComPtr<ItqStream> result;
        const HRESULT hr = object.QueryInterface(&result);
        if (FAILED(hr))
            return hr;
        CtqComPtr<ItqStream2> rewind;
        if (SUCCEEDED(result.QueryInterface(&rewind)))
            rewind->Rewind();
        else
            result->Seek(0, TQSTREAM_SEEK_SET, nullptr);
        *stream = result.Detach();
        return S_OK;
    } catch (...) {
        return CodeOfCurrentException();
    }
}

HRESULT CvxwPluginManager::SetPreference(const GUID* application, const GUID* group, BSTR name,
                                         int32_t onlyIfAbsent, PreferenceEntry& value)
{
    if (!application || !group)
        return E_POINTER;
    try {
        const tq::wstring key = NameOf(name);
        {
            CtqSingleLock lock(m_Lock);
            PreferenceEntry* entry = FindPreference(*application, *group, key, false);
            if (entry && onlyIfAbsent)
                return S_FALSE;
            if (!entry)
                entry = EnterPreference(*application, *group, key);
            // Only the field of the new type changes; the others keep what they held.
            entry->Type = value.Type;
            switch (value.Type) {
            case 0:
                entry->Number = value.Number;
                break;
            case 1:
                entry->Double = value.Double;
                break;
            case 2:
                entry->Text.swap(value.Text);
                break;
            default:
                entry->Object = std::move(value.Object);
                break;
            }
        }
        // The entry has changed already; a notice that cannot be made is the caller's answer.
        return NotifyPreferenceChanged(key, *group);
    } catch (...) {
        return CodeOfCurrentException();
    }
}

STDMETHODIMP CvxwPluginManager::SetPreferenceUIntEx(const GUID* application, const GUID* group, BSTR name,
                                                    ULONG value, int32_t onlyIfAbsent)
{
    PreferenceEntry entry;
    entry.Type = 0;
    entry.Number = value;
    return SetPreference(application, group, name, onlyIfAbsent, entry);
}

STDMETHODIMP CvxwPluginManager::SetPreferenceDoubleEx(const GUID* application, const GUID* group, BSTR name,
                                                      double value, int32_t onlyIfAbsent)
{
    PreferenceEntry entry;
    entry.Type = 1;
    entry.Double = value;
    return SetPreference(application, group, name, onlyIfAbsent, entry);
}

STDMETHODIMP CvxwPluginManager::SetPreferenceStringEx(const GUID* application, const GUID* group, BSTR name,
                                                      BSTR value, int32_t onlyIfAbsent)
{
    try {
        PreferenceEntry entry;
        entry.Type = 2;
        entry.Text = NameOf(value);
        return SetPreference(application, group, name, onlyIfAbsent, entry);
    } catch (...) {
        return CodeOfCurrentException();
    }
}

STDMETHODIMP CvxwPluginManager::SetPreferenceObject(const GUID* application, const GUID* group, BSTR name,
                                                    IUnknown* object, int32_t onlyIfAbsent)
{
    PreferenceEntry entry;
    entry.Type = 3;
    entry.Object = object;
    return SetPreference(application, group, name, onlyIfAbsent, entry);
}

STDMETHODIMP CvxwPluginManager::SetPreferenceUInt(const GUID* application, const GUID* group, BSTR name,
                                                  ULONG value)
{
    return static_cast<IvxwPluginManager8*>(this)->SetPreferenceUIntEx(application, group, name, value, 0);
}

STDMETHODIMP CvxwPluginManager::SetPreferenceDouble(const GUID* application, const GUID* group, BSTR name,
                                                    double value)
{
    return static_cast<IvxwPluginManager8*>(this)->SetPreferenceDoubleEx(application, group, name, value, 0);
}

STDMETHODIMP CvxwPluginManager::SetPreferenceString(const GUID* application, const GUID* group, BSTR name,
                                                    BSTR value)
{
    return static_cast<IvxwPluginManager8*>(this)->SetPreferenceStringEx(application, group, name, value, 0);
}

STDMETHODIMP CvxwPluginManager::ResetUserPreferences()
{
    try {
        {
            CtqSingleLock lock(m_Lock);
            for (auto& application : m_UserPreferences)
                for (auto& group : application.second)
                    group.second.clear();
            // The emptied preferences are written back, so the stored values are emptied too.
            for (const auto& application : m_UserPreferences)
                SaveUserPreferences(application.first);
            m_UserPreferences.clear();
        }
        CtqComPtr<CTQComObject<CvxwUpdateHint>> hint;
        const HRESULT hr = NewUpdateHint(hint);
        if (FAILED(hr))
            return hr;
        hint->m_Changed = true;
        // Every preference back to its default: palettes and menus are built again, as after a change
        // of the element types.
        hint->m_ElementTypesChanged = true;
        vxwBroadcastUpdateHint(hint);
        return S_OK;
    } catch (...) {
        return CodeOfCurrentException();
    }
}
