/*
 * Provides the task allocator and the conversions between GUIDs and text. A new GUID takes 16
 * bytes from a per-thread random pool, which refills when it runs out or when the process has
 * forked. CLSIDFromString and IIDFromString share one strict braced parser and differ in the error
 * they return, while tq::ParseGuid also takes the form without braces. Text is produced by
 * tq::GuidToString.
 */
#include <pthread.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <objbase.h>

// The task allocator is the C heap of this one shared object, so a block allocated in any module
// of the process can be freed in any other.
LPVOID CoTaskMemAlloc(SIZE_T cb)
{
    // A zero-byte request still gets a real block, so a null result means only that the allocation
    // failed.
    return std::malloc(cb ? cb : 1);
}

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb)
{
    // Size 0 becomes 1 because realloc with size 0 may free the block; this way it stays allocated
    // until CoTaskMemFree.
    return std::realloc(pv, cb ? cb : 1);
}

void CoTaskMemFree(LPVOID pv)
{
    std::free(pv);
}

namespace {

// Random bytes drawn from the system a block at a time: menus take several new GUIDs on every
// build. Each thread has its own block; a forked child draws a new one, so parent and child never
// hand out the same bytes.
std::atomic<unsigned> g_ForkGeneration{0};
const int g_ForkHandler = pthread_atfork(nullptr, nullptr, [] { g_ForkGeneration.fetch_add(1); });

struct RandomPool {
    uint8_t bytes[512];
    // Starts as used up, so a thread's first request fills the pool.
    size_t used = sizeof bytes;
    unsigned generation = 0;
};
thread_local RandomPool t_Pool;

bool Refill(RandomPool& pool)
{
    size_t have = 0;
    while (have < sizeof pool.bytes) {
        // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on until all 512 are there.
        const ssize_t n = getrandom(pool.bytes + have, sizeof pool.bytes - have, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        have += static_cast<size_t>(n);
    }
    pool.used = 0;
    pool.generation = g_ForkGeneration.load();
    return true;
}

bool RandomBytes(uint8_t* out, size_t count)
{
    (void)g_ForkHandler;
    RandomPool& pool = t_Pool;
    // A refill offers 512 bytes, so count must not exceed that. With 16-byte requests one block
    // serves 32 GUIDs; at used = 512 the sum 528 forces a refill.
    if ((pool.used + count > sizeof pool.bytes || pool.generation != g_ForkGeneration.load()) && !Refill(pool))
        return false;
    std::memcpy(out, pool.bytes + pool.used, count);
    // Bytes handed out are not kept.
    std::memset(pool.bytes + pool.used, 0, count);
    pool.used += count;
    return true;
}

}  // namespace

HRESULT CoCreateGuid(GUID* pguid)
{
    if (!pguid)
        return E_INVALIDARG;
    uint8_t b[16];
    if (!RandomBytes(b, sizeof b))
        return E_FAIL;
    // A random (version 4, variant 1) GUID.
    b[7] = static_cast<uint8_t>((b[7] & 0x0F) | 0x40);
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
    // On a little-endian machine b[7] becomes the high byte of Data3, which puts the version digit
    // 4 first in the third text group.
    std::memcpy(&pguid->Data1, b, 4);
    std::memcpy(&pguid->Data2, b + 4, 2);
    std::memcpy(&pguid->Data3, b + 6, 2);
    std::memcpy(pguid->Data4, b + 8, 8);
    return S_OK;
}

namespace {

int Hex(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

bool HexRun(const char16_t* s, int digits, uint32_t& value)
{
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const int h = Hex(s[i]);
        if (h < 0)
            return false;
        // "1F" gives 1 * 16 + 15 = 31; eight digits just fill the 32 bits.
        value = value * 16 + static_cast<uint32_t>(h);
    }
    return true;
}

// Exactly "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (36 units).
bool ParseBare(const char16_t* s, GUID& g)
{
    // Reads as far as s[23] at once, so callers must first make sure that 36 units are present. On
    // failure g may be partly filled, which is why callers pass a local.
    if (s[8] != u'-' || s[13] != u'-' || s[18] != u'-' || s[23] != u'-')
        return false;
    uint32_t v;
    if (!HexRun(s, 8, v))
        return false;
    g.Data1 = v;
    if (!HexRun(s + 9, 4, v))
        return false;
    g.Data2 = static_cast<uint16_t>(v);
    if (!HexRun(s + 14, 4, v))
        return false;
    g.Data3 = static_cast<uint16_t>(v);
    const int at[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        if (!HexRun(s + at[i], 2, v))
            return false;
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    return true;
}

bool ParseBraced(LPCOLESTR s, GUID& g)
{
    if (!s || s[0] != u'{')
        return false;
    // Finds an early terminator before s[37] is read; s[38] is read only once s[37] has proved to
    // be a brace.
    for (int i = 1; i < 37; ++i)
        if (!s[i])
            return false;
    return s[37] == u'}' && s[38] == 0 && ParseBare(s + 1, g);
}

}  // namespace

int StringFromGUID2(REFGUID g, LPOLESTR lpsz, int cchMax)
{
    // 39 units are 38 characters plus the terminator; a smaller buffer is left untouched.
    if (!lpsz || cchMax < 39)
        return 0;
    const tq::wstring text = tq::GuidToString(g);
    std::memcpy(lpsz, text.c_str(), 39 * sizeof(OLECHAR));
    return 39;
}

// The caller owns the returned string and releases it with CoTaskMemFree.
HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz)
{
    if (!lplpsz)
        return E_INVALIDARG;
    *lplpsz = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
    if (!*lplpsz)
        return E_OUTOFMEMORY;
    StringFromGUID2(rclsid, *lplpsz, 39);
    return S_OK;
}

HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz)
{
    return StringFromCLSID(rclsid, lplpsz);
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid)
{
    if (!pclsid)
        return E_INVALIDARG;
    GUID g{};
    if (!ParseBraced(lpsz, g)) {
        *pclsid = GUID_NULL;
        return CO_E_CLASSSTRING;
    }
    *pclsid = g;
    return NOERROR;
}

HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid)
{
    if (!lpiid)
        return E_INVALIDARG;
    GUID g{};
    if (!ParseBraced(lpsz, g)) {
        *lpiid = GUID_NULL;
        return E_INVALIDARG;
    }
    *lpiid = g;
    return S_OK;
}

namespace tq {

wstring GuidToString(REFGUID g)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return wstring(text, text + 38);
}

bool ParseGuid(wstring_view text, GUID* guid)
{
    if (!guid)
        return false;
    GUID g{};
    bool ok = false;
    if (text.size() == 38 && text.front() == u'{' && text.back() == u'}')
        ok = ParseBare(wstring(text.substr(1, 36)).c_str(), g);
    else if (text.size() == 36)
        ok = ParseBare(wstring(text).c_str(), g);
    // The caller's GUID changes only on success, whereas the COM parsers write GUID_NULL on
    // failure.
    if (ok)
        *guid = g;
    return ok;
}

}  // namespace tq
