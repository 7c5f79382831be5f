#include <PluginInterface/ErrorInfo.h>

#include <cstring>
#include <string>

#include <tq/codepage.h>

#include <Task/Core/Language.h>
#include <Utility/tqUtilities.h>
#include <Utility/vxwDiagnostics.h>
#include <Utility/vxwHelpers.h>

static_assert(sizeof(vxwMsgInfo) == sizeof(vxwExecutionStatusInfo), "one layout for both records");

namespace {

// The language resource module for the length of one fill.
class ResourceModule {
public:
    ResourceModule() { vxwLoadResourceModule(&m_Module); }
    ~ResourceModule()
    {
        if (m_Module)
            FreeLibrary(m_Module);
    }
    ResourceModule(const ResourceModule&) = delete;
    ResourceModule& operator=(const ResourceModule&) = delete;

    tq::wstring String(UINT id) const { return m_Module ? tqLoadString(m_Module, id) : tq::wstring(); }

private:
    HMODULE m_Module = nullptr;
};

BSTR NewBstr(const tq::wstring& text)
{
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

void Fill(vxwExecutionStatusInfo* record, const tq::wstring& message, DWORD code, const tq::wstring& source,
          DWORD kind)
{
    if (!record)
        return;
    record->code = code;
    record->message = NewBstr(message);
    if (record->cbSize >= kvxwFullRecordSize) {
        record->source = NewBstr(source);
        record->kind = kind;
    }
}

vxwExecutionStatusInfo* AsStatus(vxwMsgInfo* record)
{
    return reinterpret_cast<vxwExecutionStatusInfo*>(record);
}

}  // namespace

tq::wstring ReadFromFile(const tq::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        VXW_FAILURE(u"Failed reading event details from file.");
        return tq::wstring();
    }
    std::string text;
    char block[1024];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, block, sizeof block, &read, nullptr)) {
            VXW_FAILURE(u"Error occurred while reading from event details file.");
            break;
        }
        if (read == 0)
            break;
        text.append(block, read);
    }
    CloseHandle(file);
    return tq::AnsiToWide(text);
}

void SetErrorInfo(vxwExecutionStatusInfo* record, LPCWSTR message, DWORD code, UINT sourceId, DWORD kind)
{
    const ResourceModule resources;
    Fill(record, tqBstrToWString(message), code, resources.String(sourceId), kind);
}

void SetErrorInfoFromResources(vxwExecutionStatusInfo* record, UINT messageId, DWORD code, UINT sourceId, DWORD kind)
{
    const ResourceModule resources;
    Fill(record, resources.String(messageId), code, resources.String(sourceId), kind);
}

void SetErrorInfo(vxwMsgInfo* record, LPCWSTR message, DWORD kind, UINT captionId, DWORD severity)
{
    SetErrorInfo(AsStatus(record), message, kind, captionId, severity);
}

void SetErrorInfoFromResources(vxwMsgInfo* record, UINT messageId, DWORD kind, UINT captionId, DWORD severity)
{
    SetErrorInfoFromResources(AsStatus(record), messageId, kind, captionId, severity);
}
