// The style's persistence, post-load and post-commit, its clipboard formats, its XML, its
// application ID, its work area and its destruction.
#include <Task/Styles/EStyle.h>

#include <cstddef>

#include <oleauto.h>
#include <winuser.h>
#include <tqstream/tqstream.h>

#include <PluginInterface/vxwBaseInterfaces.h>
#include <Task/Core/StaticTables.h>
#include <Task/Model/Task.h>
#include <Task/Model/TaskDetail.h>
#include <Task/Model/TaskPersistence.h>
#include <Utility/tqUtilities.h>

// The wizard's records are exchanged with the host and the plug-ins: their layouts are fixed.
using vxwPage = CvxwEStyle::CreateNewPage;
static_assert(sizeof(vxwPage) == 72, "the wizard's page record is 72 bytes");
static_assert(offsetof(vxwPage, size) == 0 && offsetof(vxwPage, kind) == 4 && offsetof(vxwPage, pageIndex) == 8 &&
                  offsetof(vxwPage, innerSize) == 16 && offsetof(vxwPage, value20) == 20 &&
                  offsetof(vxwPage, text) == 24 && offsetof(vxwPage, value32) == 32 && offsetof(vxwPage, guid) == 40 &&
                  offsetof(vxwPage, value56) == 56 && offsetof(vxwPage, value60) == 60 && offsetof(vxwPage, page) == 64,
              "the wizard's page record has a fixed layout");
static_assert(sizeof(CvxwEStyle::CreateNewEntry) == 80 && offsetof(CvxwEStyle::CreateNewEntry, style) == 72,
              "a page entry is the record and its style");
using vxwPageQuery = CvxwEStyle::BuiltInPageQuery;
static_assert(sizeof(vxwPageQuery) == 40 && offsetof(vxwPageQuery, answer) == 4 && offsetof(vxwPageQuery, reserved8) == 8 &&
                  offsetof(vxwPageQuery, reserved16) == 16 && offsetof(vxwPageQuery, reserved24) == 24 &&
                  offsetof(vxwPageQuery, reserved32) == 32,
              "the built-in page question is 40 bytes");

namespace {

constexpr const char16_t* kStyleDataChunk = u"vxwStyleData";

}  // namespace

CvxwEStyle::~CvxwEStyle()
{
    // In this order; the sub-styles went with the last release, the locks and the vectors' storage
    // go with the members, then the item glue and the element base.
    m_CommandFlags.Map.clear();
    for (CreateNewEntry& entry : m_CreateNewList)
        ClearCreateNewPage(entry.record);
    m_CreateNewList.clear();
    m_Views.clear();
    for (tq::wstring& name : m_ClipboardFormatNames)
        name.clear();
}

// ---- Persistence -----------------------------------------------------------------------------

HRESULT CvxwEStyle::WriteTree(CvxwOutStream& out, bool baseData)
{
    if (baseData) {
        const HRESULT hr = CvxwEBase::Write(out);
        if (FAILED(hr))
            return hr;
    }
    for (CvxwEStyle* sub : m_SubStyles) {
        const tq::wstring name = tqStringFromGuid(sub->GetTypeGuid());
        CtqComPtr<ItqStream> chunk;
        chunk.Attach(out.CreateSubStream(name.c_str()));
        if (!chunk)
            return E_FAIL;
        CvxwOutStream subOut(chunk, out.GetContext(), out.GetFlags());
        const HRESULT hr = sub->WriteTree(subOut, true);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CvxwEStyle::ReadTree(CvxwInStream& in, bool baseData)
{
    if (baseData) {
        const HRESULT hr = CvxwEBase::Read(in);
        if (FAILED(hr))
            return hr;
    }
    for (CvxwEStyle* sub : m_SubStyles) {
        const tq::wstring name = tqStringFromGuid(sub->GetTypeGuid());
        CtqComPtr<ItqStream> chunk;
        chunk.Attach(in.OpenSubStream(name.c_str()));
        // A sub-style the stream has nothing for keeps what it has.
        if (!chunk)
            continue;
        CvxwInStream subIn(chunk, in.GetContext(), in.GetFlags());
        const HRESULT hr = sub->ReadTree(subIn, true);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

STDMETHODIMP CvxwEStyle::Write(CvxwOutStream& out)
{
    try {
        if (m_Parent)
            return WriteTree(out, true);
        out << tq::wstring();
        CtqComPtr<ItqStream> data;
        data.Attach(out.CreateSubStream(kStyleDataChunk));
        if (!data)
            return S_OK;
        CvxwOutStream dataOut(data, out.GetContext(), out.GetFlags());
        // The marker stays empty: it says that the element base's data follow.
        const tq::wstring type = tqStringFromGuid(GetTypeGuid());
        CtqComPtr<ItqStream> marker;
        marker.Attach(dataOut.CreateSubStream(type.c_str()));
        return WriteTree(dataOut, marker != nullptr);
    } catch (...) {
        return E_FAIL;
    }
}

STDMETHODIMP CvxwEStyle::Read(CvxwInStream& in)
{
    HRESULT hr = S_OK;
    try {
        if (m_Parent)
            return ReadTree(in, true);
        tq::wstring ignored;
        in >> ignored;
        CtqComPtr<ItqStream> data;
        data.Attach(in.OpenSubStream(kStyleDataChunk));
        if (data) {
            CvxwInStream dataIn(data, in.GetContext(), in.GetFlags());
            const tq::wstring type = tqStringFromGuid(GetTypeGuid());
            CtqComPtr<ItqStream> marker;
            marker.Attach(dataIn.OpenSubStream(type.c_str()));
            hr = ReadTree(dataIn, marker != nullptr);
        }
    } catch (...) {
        hr = E_FAIL;
    }
    GetClipboardFormats();
    return hr;
}

STDMETHODIMP CvxwEStyle::PostLoadFromStorage2(ULONG pass, ItqStream* stream, ULONG flags)
{
    HRESULT result = S_OK;
    CtqComPtr<IvxwBase2> base2;
    if (m_PluginObject &&
        SUCCEEDED(m_PluginObject->QueryInterface(tq::uuidof<IvxwBase2>(), reinterpret_cast<void**>(&base2))) && base2)
        result = base2->PostLoadFromStorage2(pass, stream, flags);
    else if (pass == 0 && m_PluginBase)
        result = m_PluginBase->PostLoadFromStorage(stream);
    for (CvxwEStyle* sub : m_SubStyles)
        if (sub->PostLoadFromStorage2(pass, stream, flags) == VXW_S_ANOTHER_PASS)
            result = VXW_S_ANOTHER_PASS;
    return result;
}

HRESULT CvxwEStyle::PostCommitToStorage2(void* storage, ULONG flags)
{
    CtqComPtr<IvxwBase2> base2;
    if (m_PluginObject &&
        SUCCEEDED(m_PluginObject->QueryInterface(tq::uuidof<IvxwBase2>(), reinterpret_cast<void**>(&base2))) && base2)
        return base2->PostCommitToStorage(storage, flags);
    return m_PluginBase ? m_PluginBase->PostCommitToStorage(storage) : S_OK;
}

// ---- XML ---------------------------------------------------------------------------------------

void CvxwEStyle::WriteXml(tq::wstring& out)
{
    BSTR xml = nullptr;
    if (SUCCEEDED(GetPluginObjectXml(&xml)) && xml)
        out += vxwTaskDetail::BstrText(xml);
    SysFreeString(xml);
    for (CvxwEStyle* sub : m_SubStyles)
        sub->WriteXml(out);
}

// ---- Application ID ------------------------------------------------------------------------------

HRESULT CvxwEStyle::SetApplicationID(const GUID* applicationID)
{
    if (!applicationID)
        return E_POINTER;
    if (IsEqualGUID(*applicationID, m_ApplicationID))
        return S_OK;
    if (IsOrContainsStyle(applicationID) != S_OK)
        return S_FALSE;
    m_ApplicationID = *applicationID;
    return S_OK;
}

CvxwEStyle* CvxwEStyle::FindSubStyleForApplication()
{
    if (IsEqualGUID(m_ApplicationID, GUID_NULL))
        return this;
    for (CvxwEStyle* sub : m_SubStyles)
        if (IsEqualGUID(sub->GetTypeGuid(), m_ApplicationID))
            return sub;
    return this;
}

// ---- Clipboard formats -------------------------------------------------------------------------

std::vector<CvxwEStyle::ClipboardFormat> CvxwEStyle::GetClipboardFormats() const
{
    // Copy, paste, drag and drop, a read and the format-name questions may all come at once: the
    // names and ids are made once, and every caller reads them after that.
    std::call_once(m_ClipboardFormatsOnce, [this] {
        const tq::wstring type = tqStringFromGuid(GetTypeGuid());
        const char16_t* const bases[] = {g_BlockFormatName, g_DataFormatName, g_DataArrayFormatName, g_CmdFormatName};
        for (size_t i = 0; i < 4; ++i) {
            m_ClipboardFormatNames[i] = tq::wstring(bases[i]) + type;
            m_ClipboardFormatIds[i] = RegisterClipboardFormatW(m_ClipboardFormatNames[i].c_str());
        }
    });
    std::vector<ClipboardFormat> formats(4);
    for (size_t i = 0; i < 4; ++i) {
        formats[i].name = m_ClipboardFormatNames[i];
        formats[i].format = m_ClipboardFormatIds[i];
    }
    return formats;
}

// ---- Work area ---------------------------------------------------------------------------------

STDMETHODIMP CvxwEStyle::GetWorkArea(CtqComPtr<IUnknown>& workArea)
{
    workArea = m_Task ? m_Task->GetActiveWorkArea() : CtqComPtr<IUnknown>();
    return S_OK;
}

STDMETHODIMP CvxwEStyle::GetOwnWorkArea(CtqComPtr<IUnknown>& workArea)
{
    workArea = nullptr;
    return S_OK;
}
