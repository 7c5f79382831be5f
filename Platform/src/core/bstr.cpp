#include <algorithm>
#include <cstring>

#include <oleauto.h>

namespace {

// Layout: [u32 byte length][units...][0 unit]; the BSTR points at the first unit.
constexpr size_t kPrefix = sizeof(uint32_t);

BSTR AllocBytes(const void* data, UINT byteLen)
{
    // Byte lengths beyond 32 bits minus the frame cannot be represented.
    if (byteLen > 0xFFFFFFFFu - kPrefix - sizeof(OLECHAR) - 1)
        return nullptr;
    const size_t total = kPrefix + byteLen + sizeof(OLECHAR) + 1;
    auto* block = static_cast<unsigned char*>(CoTaskMemAlloc(total));
    if (!block)
        return nullptr;
    const uint32_t len = byteLen;
    std::memcpy(block, &len, kPrefix);
    if (data)
        std::memcpy(block + kPrefix, data, byteLen);
    else
        std::memset(block + kPrefix, 0, byteLen);
    // Terminating zero unit (and one more byte, for odd byte lengths).
    std::memset(block + kPrefix + byteLen, 0, sizeof(OLECHAR) + 1);
    return reinterpret_cast<BSTR>(block + kPrefix);
}

unsigned char* Block(BSTR b)
{
    return reinterpret_cast<unsigned char*>(b) - kPrefix;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz)
{
    if (!psz)
        return nullptr;
    const size_t n = wcslen(psz);
    if (n > 0x7FFFFFFFu)
        return nullptr;
    return AllocBytes(psz, static_cast<UINT>(n * sizeof(OLECHAR)));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui)
{
    if (ui > 0x7FFFFFFEu)
        return nullptr;
    return AllocBytes(strIn, ui * static_cast<UINT>(sizeof(OLECHAR)));
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len)
{
    return AllocBytes(psz, len);
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len)
{
    if (!pbstr)
        return FALSE;
    if (len > 0x7FFFFFFEu)
        return FALSE;
    // The source may lie inside the old string, so the new one is built first. Such a source
    // only has the units up to the old string's end; the rest of the new string is zero.
    UINT copy = len;
    const BSTR old = *pbstr;
    if (psz && old && psz >= old && psz <= old + SysStringLen(old))
        copy = std::min<UINT>(len, static_cast<UINT>(old + SysStringLen(old) - psz));
    BSTR fresh = SysAllocStringLen(nullptr, len);
    if (!fresh)
        return FALSE;
    if (psz)
        std::memcpy(fresh, psz, copy * sizeof(OLECHAR));
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz)
{
    if (!pbstr)
        return FALSE;
    if (!psz) {
        SysFreeString(*pbstr);
        *pbstr = nullptr;
        return TRUE;
    }
    return SysReAllocStringLen(pbstr, psz, static_cast<UINT>(wcslen(psz)));
}

UINT SysStringByteLen(BSTR bstr)
{
    if (!bstr)
        return 0;
    uint32_t len;
    std::memcpy(&len, Block(bstr), kPrefix);
    return len;
}

UINT SysStringLen(BSTR pbstr)
{
    return SysStringByteLen(pbstr) / sizeof(OLECHAR);
}

void SysFreeString(BSTR bstrString)
{
    if (bstrString)
        CoTaskMemFree(Block(bstrString));
}
