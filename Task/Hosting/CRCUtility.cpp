#include <Task/Hosting/CRCUtility.h>

#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <tqcom/tqlock.h>

#include <Task/Core/StaticTables.h>

namespace {

// tables[0] is the checksum table proper; tables[k][i] is the remainder of byte i followed by k
// zero bytes, so that sixteen bytes are folded in per step with the same result as one at a time.
constexpr int kSlices = 16;
uint32_t g_Tables[kSlices][256];
std::atomic<bool> g_TableBuilt{false};

uint32_t Reflect(uint32_t value, int bits)
{
    uint32_t reflected = 0;
    for (int i = 0; i < bits; ++i)
        if (value & (1u << i))
            reflected |= 1u << (bits - 1 - i);
    return reflected;
}

void BuildTablesLocked()
{
    constexpr uint32_t kPolynomial = 0x04C11DB7u;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = Reflect(i, 8) << 24;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x80000000u) ? (c << 1) ^ kPolynomial : c << 1;
        g_Tables[0][i] = Reflect(c, 32);
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (int k = 1; k < kSlices; ++k)
            g_Tables[k][i] = (g_Tables[k - 1][i] >> 8) ^ g_Tables[0][g_Tables[k - 1][i] & 0xFF];
}

void EnsureTables()
{
    if (g_TableBuilt.load(std::memory_order_acquire))
        return;
    CtqSingleLock lock(vxwGetChecksumTableLock());
    if (!g_TableBuilt.load(std::memory_order_relaxed)) {
        BuildTablesLocked();
        g_TableBuilt.store(true, std::memory_order_release);
    }
}

uint32_t Load32(const uint8_t* p)
{
    // The stored order of the bytes: little-endian, as the slices are laid out for.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

#if defined(__x86_64__)
// Carry-less multiplication folds 64 bytes per step in four lanes, then the lanes into one and
// 128 bits into 32 by a Barrett reduction: the same remainder as the table, several times
// faster on long buffers. The constants are powers of x modulo the polynomial, bit-reflected:
// x^(4*128+32) and x^(4*128-32) for the lanes, x^(128+32) and x^(128-32) for one lane,
// x^64 for the last fold, and the polynomial with its Barrett quotient.
#define TQ_CLMUL __attribute__((target("pclmul,sse4.1")))

TQ_CLMUL inline __m128i Load(const uint8_t* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x times both halves of k, added to the next 16 bytes.
TQ_CLMUL inline __m128i Fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

TQ_CLMUL uint32_t FoldWide(uint32_t c, const uint8_t*& p, size_t& length)
{
    const __m128i lanes = _mm_set_epi64x(0x01C6E41596LL, 0x0154442BD4LL);
    const __m128i single = _mm_set_epi64x(0x00CCAA009ELL, 0x01751997D0LL);
    const __m128i last = _mm_set_epi64x(0, 0x0163CD6124LL);
    const __m128i barrett = _mm_set_epi64x(0x01F7011641LL, 0x01DB710641LL);
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);

    __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(c)));
    __m128i x2 = Load(p + 16);
    __m128i x3 = Load(p + 32);
    __m128i x4 = Load(p + 48);
    p += 64;
    length -= 64;
    while (length >= 64) {
        x1 = Fold(x1, lanes, Load(p));
        x2 = Fold(x2, lanes, Load(p + 16));
        x3 = Fold(x3, lanes, Load(p + 32));
        x4 = Fold(x4, lanes, Load(p + 48));
        p += 64;
        length -= 64;
    }
    x1 = Fold(x1, single, x2);
    x1 = Fold(x1, single, x3);
    x1 = Fold(x1, single, x4);
    while (length >= 16) {
        x1 = Fold(x1, single, Load(p));
        p += 16;
        length -= 16;
    }
    // 128 bits to 64.
    __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, single, 0x10));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), last, 0x00), _mm_srli_si128(x, 4));
    // 64 bits to 32.
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), barrett, 0x00);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, q), 1));
}

// Asked of the processor directly: the compiler's own feature probe brings a start-up
// initialiser of its runtime into the library.
bool HasCarrylessMultiply()
{
    static const bool has = [] {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
            return false;
        return (ecx & bit_PCLMUL) != 0 && (ecx & bit_SSE4_1) != 0;
    }();
    return has;
}
#endif

}  // namespace

uint32_t vxwCRC32(uint32_t seed, const void* bytes, size_t length)
{
    EnsureTables();
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t c = ~seed;
#if defined(__x86_64__)
    if (length >= 256 && HasCarrylessMultiply())
        c = FoldWide(c, p, length);
#endif
    while (length >= 16) {
        const uint32_t a = Load32(p) ^ c;
        const uint32_t b = Load32(p + 4);
        const uint32_t d = Load32(p + 8);
        const uint32_t e = Load32(p + 12);
        c = g_Tables[15][a & 0xFF] ^ g_Tables[14][(a >> 8) & 0xFF] ^ g_Tables[13][(a >> 16) & 0xFF] ^
            g_Tables[12][a >> 24] ^ g_Tables[11][b & 0xFF] ^ g_Tables[10][(b >> 8) & 0xFF] ^
            g_Tables[9][(b >> 16) & 0xFF] ^ g_Tables[8][b >> 24] ^ g_Tables[7][d & 0xFF] ^
            g_Tables[6][(d >> 8) & 0xFF] ^ g_Tables[5][(d >> 16) & 0xFF] ^ g_Tables[4][d >> 24] ^
            g_Tables[3][e & 0xFF] ^ g_Tables[2][(e >> 8) & 0xFF] ^ g_Tables[1][(e >> 16) & 0xFF] ^
            g_Tables[0][e >> 24];
        p += 16;
        length -= 16;
    }
    while (length--)
        c = g_Tables[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}

HRESULT vxwGetCRCForBuffer(uint32_t seed, const void* bytes, uint32_t length, uint32_t* checksum)
{
    if (!checksum || (!bytes && length != 0))
        return E_POINTER;
    *checksum = vxwCRC32(seed, bytes, length);
    return S_OK;
}
