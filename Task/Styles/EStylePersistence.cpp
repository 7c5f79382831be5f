// The style's persistence, its clipboard formats, its XML and its work area.
#include <Task/Styles/EStyle.h>

#include <winuser.h>

#include <Utility/tqUtilities.h>
#include <Task/Core/StaticTables.h>

std::vector<CvxwEStyle::ClipboardFormat> CvxwEStyle::GetClipboardFormats() const
{
    const tq::wstring type = tqStringFromGuid(GetTypeGuid());
    std::vector<ClipboardFormat> formats;
    for (const char16_t* base : {g_BlockFormatName, g_DataFormatName, g_DataArrayFormatName, g_CmdFormatName}) {
        ClipboardFormat entry;
        entry.name = tq::wstring(base) + type;
        entry.format = RegisterClipboardFormatW(entry.name.c_str());
        formats.push_back(std::move(entry));
    }
    return formats;
}

STDMETHODIMP CvxwEStyle::GetWorkArea(CtqComPtr<IUnknown>& workArea)
{
    workArea = nullptr;
    return S_OK;
}

STDMETHODIMP CvxwEStyle::GetOwnWorkArea(CtqComPtr<IUnknown>& workArea)
{
    workArea = nullptr;
    return S_OK;
}

