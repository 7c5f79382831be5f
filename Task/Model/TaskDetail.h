// What the task's source files share: the host-change flags, the lock's failure code and small
// text helpers.
#pragma once

#include <cstdint>

#include <windows.h>
#include <oleauto.h>
#include <tq/wstring.h>

#include <Task/Hosting/ThreadIdentity.h>

namespace vxwTaskDetail {

constexpr UINT kRenameCommandText = 553;
constexpr UINT kRenameActionText = 277;
constexpr DWORD kHostChangeModified = 512;
constexpr DWORD kHostChangeStructure = 0x400;
constexpr DWORD kHostChangeAlways = 0x800;
constexpr HRESULT kLockNotObtained = static_cast<HRESULT>(0x80040101);

// The logical id of the calling thread.
inline uint32_t CurrentThreadID()
{
    uint32_t id = 0;
    vxwGetCurrentThreadID(&id);
    return id;
}

inline tq::wstring FirstLine(const tq::wstring& text)
{
    const size_t at = text.find(u'\n');
    return at == tq::wstring::npos ? text : text.substr(0, at);
}

inline tq::wstring BstrText(BSTR text)
{
    return text ? tq::wstring(text, SysStringLen(text)) : tq::wstring();
}

}  // namespace vxwTaskDetail
