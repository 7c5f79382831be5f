// The block type descriptor.
#include <Task/Plugins/EBlockInfo.h>

#include <algorithm>

#include <tqstream/tqtypedstream.h>

#include <Task/Plugins/PluginManager.h>

using namespace vxwinfo;

namespace {

// Marker entries that can stand as the last part of a menu path. DeriveName skips them so that a
// marker never becomes a block's name.
constexpr const char16_t* kSeparator = u"<Separator>";
constexpr const char16_t* kPostSeparator = u"<PostSeparator>";

// Hands a list out as a task-allocator array of new BSTRs; the caller frees each string and then
// the array. Both out values are cleared before anything can fail, and an empty list succeeds with
// null and 0. Copying by length keeps any embedded null characters.
HRESULT CopyTexts(const std::vector<tq::wstring>& texts, BSTR** out, ULONG* count)
{
    if (!out || !count)
        return E_POINTER;
    *out = nullptr;
    *count = 0;
    if (texts.empty())
        return S_OK;
    auto* array = static_cast<BSTR*>(CoTaskMemAlloc(texts.size() * sizeof(BSTR)));
    if (!array)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < texts.size(); ++i)
        array[i] = SysAllocStringLen(texts[i].data(), static_cast<UINT>(texts[i].size()));
    *out = array;
    *count = static_cast<ULONG>(texts.size());
    return S_OK;
}

}  // namespace

CvxwEBlockInfo::CvxwEBlockInfo() = default;
CvxwEBlockInfo::~CvxwEBlockInfo() = default;

// Takes the last backslash-separated part that is not a marker. "Math\Gain" gives "Gain";
// "Gain\<Separator>" is cut to "Gain" and tried again, which gives "Gain". Forward slashes do not
// split. A closing backslash stays in the result: "Math\Gain\" gives "Gain\".
tq::wstring CvxwEBlockInfo::DeriveName(const tq::wstring& menuPath)
{
    tq::wstring text = menuPath;
    for (;;) {
        size_t slash = text.rfind(u'\\');
        // A backslash at the end does not count: look among the characters before the last two.
        if (slash != tq::wstring::npos && slash + 1 == text.size())
            slash = text.size() >= 3 ? text.rfind(u'\\', text.size() - 3) : tq::wstring::npos;
        const tq::wstring candidate = slash == tq::wstring::npos ? text : text.substr(slash + 1);
        if (candidate != kPostSeparator && candidate != kSeparator)
            return candidate;
        // A bare marker has nothing before it: no name (the derivation must end).
        if (slash == tq::wstring::npos)
            return tq::wstring();
        // Drops the marker and its backslash. The text gets shorter on each round, so the loop
        // ends.
        text.resize(slash);
    }
}

// Cuts the name at the first '[' and then reduces each doubled slash or backslash to one.
// "A//B[x]" becomes "A//B" and then "A/B", while a single separator stays as it is.
tq::wstring CvxwEBlockInfo::DisplayForm(const tq::wstring& name)
{
    tq::wstring text = name.substr(0, name.find(u'['));
    tq::wstring out;
    for (;;) {
        const size_t slash = text.find(u'/');
        const size_t backslash = text.find(u'\\');
        // npos is the largest size_t, so the minimum is the nearer separator, and npos only when
        // neither occurs.
        const size_t separator = std::min(slash, backslash);
        if (separator == tq::wstring::npos)
            return out + text;
        const char16_t mark = text[separator];
        tq::wstring rest = text.substr(separator + 1);
        // Only a second copy of the same character is dropped, so "/\" keeps both. The rest is
        // searched anew, which turns "///" into "//".
        if (!rest.empty() && rest[0] == mark)
            rest.erase(0, 1);
        out += text.substr(0, separator);
        out += mark;
        text = std::move(rest);
    }
}

tq::wstring CvxwEBlockInfo::GetDisplayName() const
{
    return DisplayForm(m_Name);
}

// The two lists can correspond only by position, so lists of different lengths are not passed on.
// Init and Read both end here, so a descriptor restored from the cache contributes its folders as
// well.
void CvxwEBlockInfo::LearnMenuTranslations()
{
    if (m_UntranslatedMenuFolders.empty() || m_UntranslatedMenuFolders.size() != m_MenuFolders.size())
        return;
    if (CvxwPluginManager* manager = CvxwPluginManager::GetManagerOrConstructing())
        manager->AddMenuTranslations(m_UntranslatedMenuFolders, m_MenuFolders);
}

void CvxwEBlockInfo::Init(IUnknown* object, uint32_t aggregated, const GUID& package)
{
    // The base has to run first: TakeKindInterface queries the stored object and looks at the
    // aggregated flag to decide whether to keep the reference.
    CvxwEBaseInfo::Init(object, aggregated, package);
    TakeKindInterface(&m_BlockInfo);
    // Without the block's interface there is nothing more to copy.
    if (!m_BlockInfo)
        return;
    m_InPalette = m_BlockInfo->QueryInPalette() == S_OK;
    m_MenuPaths.clear();
    m_Name.clear();
    m_MenuFolders.clear();
    m_UntranslatedMenuFolders.clear();
    // The newer interfaces are optional, and a member whose interface is absent keeps its earlier
    // value. AskText throws on a failing getter, which skips every step after it, so the order
    // here decides what a partly failing block still has.
    try {
        CtqComPtr<IvxwBlockInfo6> info6;
        object->QueryInterface(&info6);
        if (info6)
            m_BlockFlag6 = info6->QueryBlockFlag6() == S_OK;
        CtqComPtr<IvxwBlockInfo5> info5;
        object->QueryInterface(&info5);
        if (info5)
            info5->GetStyle(&m_Style);
        CtqComPtr<IvxwBlockInfo4> info4;
        object->QueryInterface(&info4);
        if (info4) {
            m_UpdatesOutputUse = info4->QueryUpdatesOutputUse() == S_OK;
            BSTR* folders = nullptr;
            ULONG count = 0;
            info4->GetUntranslatedMenuFolders(&folders, &count);
            TakeTexts(folders, count, m_UntranslatedMenuFolders);
        }
        CtqComPtr<IvxwBlockInfo3> info3;
        object->QueryInterface(&info3);
        if (info3) {
            BSTR* folders = nullptr;
            ULONG count = 0;
            info3->GetMenuFolders(&folders, &count);
            TakeTexts(folders, count, m_MenuFolders);
        } else {
            // An object without IvxwBlockInfo3 has one folder, which becomes a list of one.
            m_MenuFolders.push_back(AskText([&](BSTR* t) { return m_BlockInfo->GetMenuFolder(t); }));
        }
        // The paths start as a copy because the name is appended to them, while the folders must
        // stay bare for GetMenuFolder and the translations. Folders "Math" and "" with the name
        // "Gain" give the paths "Math/Gain" and "Gain".
        m_MenuPaths = m_MenuFolders;
        m_Name = AskText([&](BSTR* t) { return m_BlockInfo->GetName(t); });
        if (!m_Name.empty()) {
            for (tq::wstring& path : m_MenuPaths) {
                if (!path.empty())
                    path += u'/';
                path += m_Name;
            }
        } else if (!m_MenuPaths.empty()) {
            // With no name given, the paths are still the plain folders, and the first one
            // supplies the name.
            m_Name = DeriveName(m_MenuPaths.front());
        }
        m_Description = AskText([&](BSTR* t) { return m_BlockInfo->GetDescription(t); });
        // Reset first, so an object without IvxwBlockInfo2 reports GUID_NULL.
        m_InputType = GUID_NULL;
        CtqComPtr<IvxwBlockInfo2> info2;
        object->QueryInterface(&info2);
        if (info2) {
            info2->GetInputType(&m_InputType);
            GUID* types = nullptr;
            ULONG count = 0;
            m_BlockInfo->GetAcceptedTypes(&types, &count);
            if (types) {
                for (ULONG i = 0; i < count; ++i)
                    m_AcceptedTypes.insert(types[i]);
                // The array came from the plug-in but belongs to the caller, so it is freed once
                // its GUIDs are copied.
                CoTaskMemFree(types);
            }
        }
    } catch (HRESULT) {
        // A failing name, folder or description: the block keeps what it was given.
    }
    LearnMenuTranslations();
}

// The fields carry no tags, so their order and widths are the format: any change here needs the
// same change in Read, and records already stored would no longer match.
void CvxwEBlockInfo::Write(CvxwOutStream& out)
{
    CvxwEBaseInfo::Write(out);
    WriteTexts(out, m_MenuPaths);
    WriteTexts(out, m_MenuFolders);
    WriteTexts(out, m_UntranslatedMenuFolders);
    out << m_Description;
    WriteFlag(out, m_InPalette);
    out << m_Name << m_InputType;
    out << static_cast<uint32_t>(m_AcceptedTypes.size());
    for (const GUID& type : m_AcceptedTypes)
        out << type;
    WriteFlag(out, m_UpdatesOutputUse);
    out << m_Style;
    WriteFlag(out, m_BlockFlag6);
}

void CvxwEBlockInfo::Read(CvxwInStream& in)
{
    CvxwEBaseInfo::Read(in);
    // ReadTexts appends, so the three lists must be empty when Read is called.
    ReadTexts(in, m_MenuPaths);
    ReadTexts(in, m_MenuFolders);
    ReadTexts(in, m_UntranslatedMenuFolders);
    in >> m_Description;
    m_InPalette = ReadFlag(in);
    in >> m_Name >> m_InputType;
    // The count is limited by the bytes left in the record, at 16 per GUID, so a damaged value
    // cannot make the loop run far. A negative count reads no entries.
    const int32_t count = ReadCount(in, sizeof(GUID));
    for (int32_t i = 0; i < count; ++i) {
        GUID type = GUID_NULL;
        in >> type;
        m_AcceptedTypes.insert(type);
    }
    m_UpdatesOutputUse = ReadFlag(in);
    in >> m_Style;
    m_BlockFlag6 = ReadFlag(in);
    LearnMenuTranslations();
}

// ---------------------------------------------------------------------------------------------
// IvxwBlockInfo to IvxwBlockInfo6

STDMETHODIMP CvxwEBlockInfo::QueryInPalette()
{
    return Answer(m_InPalette);
}

STDMETHODIMP CvxwEBlockInfo::QueryBlockFlagB()
{
    return S_FALSE;
}

STDMETHODIMP CvxwEBlockInfo::QueryBlockFlagC()
{
    return S_OK;
}

// Gives the display form, while m_Name and the cache record keep the raw text: "Gain[2]" is
// answered as "Gain".
STDMETHODIMP CvxwEBlockInfo::GetName(BSTR* name)
{
    return CopyText(GetDisplayName(), name);
}

STDMETHODIMP CvxwEBlockInfo::GetMenuFolder(BSTR* folder)
{
    if (!folder)
        return E_POINTER;
    // No folder is a success with a null string, so callers have to tell S_FALSE from S_OK.
    if (m_MenuFolders.empty()) {
        *folder = nullptr;
        return S_FALSE;
    }
    return CopyText(m_MenuFolders.front(), folder);
}

STDMETHODIMP CvxwEBlockInfo::GetDescription(BSTR* description)
{
    return CopyText(m_Description, description);
}

STDMETHODIMP CvxwEBlockInfo::GetAcceptedTypes(GUID** types, ULONG* count)
{
    // CopyGuids needs contiguous memory, hence the temporary vector.
    const std::vector<GUID> list(m_AcceptedTypes.begin(), m_AcceptedTypes.end());
    const HRESULT hr = CopyGuids(list.data(), list.size(), types, count);
    if (FAILED(hr))
        return hr;
    // An empty set answers S_FALSE, unlike the folder lists, which answer S_OK when empty.
    return list.empty() ? S_FALSE : S_OK;
}

STDMETHODIMP CvxwEBlockInfo::Placeholder14()
{
    return E_NOTIMPL;
}

STDMETHODIMP CvxwEBlockInfo::Placeholder15()
{
    return E_NOTIMPL;
}

STDMETHODIMP CvxwEBlockInfo::GetInputType(GUID* type)
{
    if (!type)
        return E_POINTER;
    *type = m_InputType;
    return S_OK;
}

STDMETHODIMP CvxwEBlockInfo::GetMenuFolders(BSTR** folders, ULONG* count)
{
    return CopyTexts(m_MenuFolders, folders, count);
}

STDMETHODIMP CvxwEBlockInfo::QueryUpdatesOutputUse()
{
    return Answer(m_UpdatesOutputUse);
}

STDMETHODIMP CvxwEBlockInfo::GetUntranslatedMenuFolders(BSTR** folders, ULONG* count)
{
    return CopyTexts(m_UntranslatedMenuFolders, folders, count);
}

STDMETHODIMP CvxwEBlockInfo::GetStyle(GUID* style)
{
    if (!style)
        return E_POINTER;
    *style = m_Style;
    return S_OK;
}

STDMETHODIMP CvxwEBlockInfo::QueryBlockFlag6()
{
    return Answer(m_BlockFlag6);
}
