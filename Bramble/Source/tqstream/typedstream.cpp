// The typed reader and writer.
#include <atomic>
#include <cstring>

#include <tq/codepage.h>
#include <tqstream/tqstream.h>

#include "streamutil.h"

// Integers are written as they lie in memory and only readers reverse bytes, so a big-endian host
// would write data that contradicts its own marker.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "writers write little-endian with marker 0");

namespace {

// The process-wide format version of new streams (constant-initialised: no start-up code).
std::atomic<DWORD> s_VersionMajor{0};
std::atomic<DWORD> s_VersionMinor{0};
std::atomic<DWORD> s_VersionBuild{0};

// The writer and the reader both find the side stream by this name. Under another name, existing
// streams would still load, but their wide strings would fall back to the ANSI form.
const char16_t kUnicodeStringStream[] = u"UnicodeStringStream";

// Counts and lengths up to this are read without asking the stream what remains: what they
// allocate is small, and a short read fails anyway.
constexpr ULONGLONG kSmallRead = 64 * 1024;

// Swaps the outer bytes and works inwards, so 01 02 03 04 becomes 04 03 02 01 after two swaps.
// Sizes 0 and 1 are left as they are.
void Reverse(void* value, ULONG size)
{
    auto* b = static_cast<unsigned char*>(value);
    for (ULONG i = 0; i < size / 2; ++i) {
        const unsigned char t = b[i];
        b[i] = b[size - 1 - i];
        b[size - 1 - i] = t;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

CtqStreamException::CtqStreamException() = default;
CtqStreamException::CtqStreamException(const tq::wstring& message) : m_Message(message) {}
CtqStreamException::~CtqStreamException() = default;
const tq::wstring& CtqStreamException::GetMessage() const
{
    return m_Message;
}

// Derives from CtqStreamException, so a handler that treats the end of the stream differently must
// stand before the general one.
CtqEndOfStreamException::CtqEndOfStreamException() = default;
CtqEndOfStreamException::CtqEndOfStreamException(const tq::wstring& message) : CtqStreamException(message) {}
CtqEndOfStreamException::~CtqEndOfStreamException() = default;

// ---------------------------------------------------------------------------------------------

CtqStreamBase::CtqStreamBase(ItqStream* stream) : m_Stream(stream)
{
    if (!stream)
        throw CtqStreamException();
}

// The nested reader or writer of the side stream is owned here. It stays null until a wide string
// first finds or creates that side stream.
CtqStreamBase::~CtqStreamBase()
{
    delete m_UnicodeReaderWriter;
    m_UnicodeReaderWriter = nullptr;
}

bool CtqStreamBase::IsVersionAtLeast(LONG major, LONG minor, LONG build) const
{
    const auto mj = static_cast<LONG>(m_MajorVersion);
    const auto mn = static_cast<LONG>(m_MinorVersion);
    const auto bd = static_cast<LONG>(m_BuildVersion);
    if (mj != major)
        return mj > major;
    if (mn != minor)
        return mn > minor;
    return bd >= build;
}

// Affects only writers constructed later without an explicit version, since each writer copies the
// numbers into its header and members when it is built.
void CtqStreamBase::SetStreamVersion(DWORD major, DWORD minor, DWORD build)
{
    s_VersionMajor.store(major);
    s_VersionMinor.store(minor);
    s_VersionBuild.store(build);
}

void CtqStreamBase::GetStreamVersion(DWORD* major, DWORD* minor, DWORD* build)
{
    if (major)
        *major = s_VersionMajor.load();
    if (minor)
        *minor = s_VersionMinor.load();
    if (build)
        *build = s_VersionBuild.load();
}

// The caller owns the returned reference. Null stands for every failure: a null argument, a stream
// without ItqStream2, or a name that does not open.
ItqStream* CtqStreamBase::OpenSubStream(ItqStream* stream, LPCWSTR name)
{
    if (!stream || !name)
        return nullptr;
    CtqComPtr<ItqStream2> s2;
    if (FAILED(stream->QueryInterface(&s2)) || !s2)
        return nullptr;
    ItqStream* out = nullptr;
    // Only S_OK counts as opened. With another success code a stream may still have been handed
    // out, and it is released here so that it does not leak.
    if (s2->OpenSubStream(name, &out) != S_OK) {
        if (out)
            out->Release();
        return nullptr;
    }
    return out;
}

// Prefers ItqStream5, the only path that can pass on the temp-file request; the ItqStream2 path
// ignores flags. The caller owns the result, and null means failure.
ItqStream* CtqStreamBase::CreateSubStream(ItqStream* stream, LPCWSTR name, DWORD flags)
{
    if (!stream || !name)
        return nullptr;
    ItqStream* out = nullptr;
    // Stays in place when the stream offers neither interface, so that case ends in the failure
    // branch below.
    HRESULT hr = E_NOINTERFACE;
    CtqComPtr<ItqStream5> s5;
    if (SUCCEEDED(stream->QueryInterface(&s5)) && s5) {
        // Any nonzero flags value is reduced to the one temp-file flag.
        hr = s5->CreateSubStreamEx(name, flags ? TQSTREAM_CREATE_TEMPFILE : 0, &out);
    } else {
        CtqComPtr<ItqStream2> s2;
        if (SUCCEEDED(stream->QueryInterface(&s2)) && s2)
            hr = s2->CreateSubStream(name, &out);
    }
    if (FAILED(hr)) {
        if (out)
            out->Release();
        return nullptr;
    }
    return out;
}

// The outcome of the rewind or seek is not reported: every stream that is not null gives S_OK.
HRESULT CtqStreamBase::RewindAll(ItqStream* stream)
{
    if (!stream)
        return E_POINTER;
    CtqComPtr<ItqStream2> s2;
    if (SUCCEEDED(stream->QueryInterface(&s2)) && s2)
        s2->Rewind();
    else
        stream->Seek(0, TQSTREAM_SEEK_SET, nullptr);
    return S_OK;
}

HRESULT CtqStreamBase::CopyTo(ItqStream* source, ItqStream* target)
{
    if (!source || !target)
        return E_POINTER;
    CtqComPtr<ItqStream3> s3;
    if (FAILED(source->QueryInterface(&s3)) || !s3)
        return E_FAIL;
    return s3->CopyTo(target);
}

// ---------------------------------------------------------------------------------------------

CtqInStream::CtqInStream(ItqStream* stream) : CtqStreamBase(stream)
{
    // The header is 13 bytes: the byte-order marker at 0, then major at 1, minor at 5 and build at
    // 9. These offsets are unaligned, hence memcpy, and WriteHeader must keep the same layout.
    unsigned char header[13];
    Read(header, sizeof header);
    m_ByteOrder = header[0];
    std::memcpy(&m_MajorVersion, header + 1, 4);
    std::memcpy(&m_MinorVersion, header + 5, 4);
    std::memcpy(&m_BuildVersion, header + 9, 4);
    // The marker must already be in m_ByteOrder here, because it decides whether the version
    // numbers just copied need reversing.
    if (IsByteOrderForeign()) {
        Reverse(&m_MajorVersion, 4);
        Reverse(&m_MinorVersion, 4);
        Reverse(&m_BuildVersion, 4);
    }
}

CtqInStream::~CtqInStream() = default;

// Delivers all count bytes or throws. A short read is reported as the end of the stream even when
// the call itself succeeded; other failures throw the general exception.
void CtqInStream::Read(void* buffer, ULONG count)
{
    if (count == 0)
        return;
    ULONG got = 0;
    const HRESULT hr = m_Stream->Read(buffer, count, &got);
    if (hr == TQ_E_ENDOFSTREAM || (SUCCEEDED(hr) && got < count))
        throw CtqEndOfStreamException();
    if (FAILED(hr))
        throw CtqStreamException();
}

// Measures by seeking to the end and then back to pos, so the next read goes on where it was.
ULONGLONG CtqInStream::Remaining() const
{
    ULONGLONG pos = 0, end = 0;
    // A stream that cannot seek reports the largest value. ReadLength's check then passes, and a
    // short read is what reveals a false count.
    if (FAILED(m_Stream->Seek(0, TQSTREAM_SEEK_CUR, &pos)) || FAILED(m_Stream->Seek(0, TQSTREAM_SEEK_END, &end)))
        return ~0ull;
    tqstream::SeekTo(m_Stream, pos);
    return end > pos ? end - pos : 0;
}

// Unlike Read, a failure other than the end of the stream gives false and leaves value untouched.
// The >> operators for single values ignore that result, so their variable keeps what it held
// before. The end of the stream still throws.
bool CtqInStream::ReadValue(void* value, ULONG size, bool number)
{
    // The bytes go through a local buffer so that value never holds a partial or unreversed
    // number. Its 16 bytes are the upper limit for size.
    unsigned char buf[16];
    ULONG got = 0;
    const HRESULT hr = m_Stream->Read(buf, size, &got);
    if (hr == TQ_E_ENDOFSTREAM || (SUCCEEDED(hr) && got < size))
        throw CtqEndOfStreamException();
    if (FAILED(hr))
        return false;
    if (number && IsByteOrderForeign())
        Reverse(buf, size);
    std::memcpy(value, buf, size);
    return true;
}

// A count of units, checked against what the stream still holds before anything is allocated.
ULONG CtqInStream::ReadLength(ULONGLONG unit)
{
    uint32_t count = 0;
    if (!ReadValue(&count, 4, true))
        throw CtqStreamException();  // without its count nothing after it can be read
    // Computed in 64 bits, so it cannot wrap. With unit 2, 30000 units are 60000 bytes and pass
    // without a seek; 40000 units are 80000 bytes, over 65536, and are compared with Remaining.
    // 0x80000000 units would need 0x100000000 bytes and are refused, which lets callers compute n
    // * 2 in a ULONG.
    const ULONGLONG bytes = count * unit;
    if (bytes > 0xFFFFFFFFull || (bytes > kSmallRead && bytes > Remaining()))
        throw CtqEndOfStreamException();
    return count;
}

CtqInStream& CtqInStream::operator>>(uint8_t& v)
{
    ReadValue(&v, 1, false);
    return *this;
}
CtqInStream& CtqInStream::operator>>(int8_t& v)
{
    ReadValue(&v, 1, false);
    return *this;
}
CtqInStream& CtqInStream::operator>>(bool& v)
{
    uint8_t b = 0;
    if (ReadValue(&b, 1, false))
        v = b != 0;
    return *this;
}
CtqInStream& CtqInStream::operator>>(uint16_t& v)
{
    ReadValue(&v, 2, true);
    return *this;
}
CtqInStream& CtqInStream::operator>>(int16_t& v)
{
    ReadValue(&v, 2, true);
    return *this;
}
CtqInStream& CtqInStream::operator>>(uint32_t& v)
{
    ReadValue(&v, 4, true);
    return *this;
}
CtqInStream& CtqInStream::operator>>(int32_t& v)
{
    ReadValue(&v, 4, true);
    return *this;
}
CtqInStream& CtqInStream::operator>>(uint64_t& v)
{
    ReadValue(&v, 8, true);
    return *this;
}
CtqInStream& CtqInStream::operator>>(int64_t& v)
{
    ReadValue(&v, 8, true);
    return *this;
}
CtqInStream& CtqInStream::operator>>(float& v)
{
    ReadValue(&v, 4, true);
    return *this;
}
CtqInStream& CtqInStream::operator>>(double& v)
{
    ReadValue(&v, 8, true);
    return *this;
}
CtqInStream& CtqInStream::operator>>(GUID& v)
{
    tqReadGuid(*this, v);
    return *this;
}

// Reads a count and then that many bytes, with no terminator. The text is built in a local string,
// so v is unchanged if the read throws.
CtqInStream& CtqInStream::operator>>(std::string& v)
{
    const ULONG n = ReadLength(1);
    std::string s(n, '\0');
    Read(s.data(), n);
    v = std::move(s);
    return *this;
}

CtqInStream& CtqInStream::operator>>(tq::wstring& v)
{
    // The ANSI form is read even when the wide form will be used, because the main stream must
    // move past it to reach the next value.
    std::string narrow;
    *this >> narrow;
    // While the stream has no side stream, every wide string looks for it again.
    if (!m_UnicodeReaderWriter) {
        CtqComPtr<ItqStream> side;
        side.Attach(OpenSubStream(kUnicodeStringStream));
        if (side) {
            // The nested reader consumes the side stream's own header as it is built. If that
            // throws, neither member has been set.
            m_UnicodeReaderWriter = new CtqInStream(side);
            m_UnicodeStream = side;
        }
    }
    if (m_UnicodeReaderWriter) {
        auto& side = static_cast<CtqInStream&>(*m_UnicodeReaderWriter);
        // The side stream holds its own count for each string, in the order the strings were
        // written. A wide string skipped in one stream but not in the other would pair all later
        // ones wrongly.
        const ULONG n = side.ReadLength(2);
        tq::wstring w(n, u'\0');
        side.Read(w.data(), n * 2);
        v = std::move(w);
    } else {
        v = tq::AnsiToWide(narrow);
    }
    return *this;
}

// Stored as a count and UTF-16 units in the main stream, without the side stream. v must be null
// or a valid BSTR, since it is freed when replaced; a count of 0 returns with v as it was.
CtqInStream& CtqInStream::operator>>(BSTR& v)
{
    const ULONG n = ReadLength(2);
    if (n == 0)
        return *this;
    BSTR fresh = SysAllocStringLen(nullptr, n);
    if (!fresh)
        tq::ThrowHr(E_OUTOFMEMORY);
    try {
        Read(fresh, n * 2);
    } catch (...) {
        SysFreeString(fresh);
        throw;
    }
    // A null unit inside the data ends the string there.
    const size_t length = wcsnlen(fresh, n);
    // A BSTR carries its own length, so cutting at the null needs a new allocation: five units
    // "ab", null, "cd" become a string of length 2.
    if (length < n) {
        BSTR shorter = SysAllocStringLen(fresh, static_cast<UINT>(length));
        SysFreeString(fresh);
        if (!shorter)
            tq::ThrowHr(E_OUTOFMEMORY);
        fresh = shorter;
    }
    // The old string is freed only now, when nothing further can throw, so a failed read leaves v
    // intact.
    SysFreeString(v);
    v = fresh;
    return *this;
}

// ---------------------------------------------------------------------------------------------

CtqOutStream::CtqOutStream(ItqStream* stream) : CtqStreamBase(stream)
{
    DWORD major = 0, minor = 0, build = 0;
    GetStreamVersion(&major, &minor, &build);
    WriteHeader(major, minor, build);
}

CtqOutStream::CtqOutStream(ItqStream* stream, DWORD major, DWORD minor, DWORD build) : CtqStreamBase(stream)
{
    WriteHeader(major, minor, build);
}

CtqOutStream::~CtqOutStream() = default;

// Also sets the members, so that version checks on a writer answer for the version it writes. Both
// constructors call this, so the header precedes any value.
void CtqOutStream::WriteHeader(DWORD major, DWORD minor, DWORD build)
{
    m_MajorVersion = major;
    m_MinorVersion = minor;
    m_BuildVersion = build;
    m_ByteOrder = kNativeByteOrder;
    unsigned char header[13];
    header[0] = static_cast<unsigned char>(kNativeByteOrder);
    std::memcpy(header + 1, &major, 4);
    std::memcpy(header + 5, &minor, 4);
    std::memcpy(header + 9, &build, 4);
    Write(header, sizeof header);
}

// Fewer bytes written than asked for counts as failure, even when the call reports success.
void CtqOutStream::Write(const void* buffer, ULONG count)
{
    if (count == 0)
        return;
    ULONG written = 0;
    const HRESULT hr = m_Stream->Write(buffer, count, &written);
    if (FAILED(hr) || written < count)
        throw CtqStreamException();
}

CtqOutStream& CtqOutStream::operator<<(uint8_t v)
{
    Write(&v, 1);
    return *this;
}
CtqOutStream& CtqOutStream::operator<<(int8_t v)
{
    Write(&v, 1);
    return *this;
}
CtqOutStream& CtqOutStream::operator<<(bool v)
{
    const uint8_t b = v ? 1 : 0;
    Write(&b, 1);
    return *this;
}
CtqOutStream& CtqOutStream::operator<<(uint16_t v)
{
    Write(&v, 2);
    return *this;
}
CtqOutStream& CtqOutStream::operator<<(int16_t v)
{
    Write(&v, 2);
    return *this;
}
CtqOutStream& CtqOutStream::operator<<(uint32_t v)
{
    Write(&v, 4);
    return *this;
}
CtqOutStream& CtqOutStream::operator<<(int32_t v)
{
    Write(&v, 4);
    return *this;
}
CtqOutStream& CtqOutStream::operator<<(uint64_t v)
{
    Write(&v, 8);
    return *this;
}
CtqOutStream& CtqOutStream::operator<<(int64_t v)
{
    Write(&v, 8);
    return *this;
}
CtqOutStream& CtqOutStream::operator<<(float v)
{
    Write(&v, 4);
    return *this;
}
CtqOutStream& CtqOutStream::operator<<(double v)
{
    Write(&v, 8);
    return *this;
}
CtqOutStream& CtqOutStream::operator<<(REFGUID v)
{
    tqWriteGuid(*this, v);
    return *this;
}

// The format is a 32-bit count and then the bytes: "abc" gives 03 00 00 00 61 62 63. Longer text
// than the count can express is refused before anything is written.
CtqOutStream& CtqOutStream::operator<<(std::string_view v)
{
    if (v.size() > 0xFFFFFFFFull)
        throw CtqStreamException();
    *this << static_cast<uint32_t>(v.size());
    Write(v.data(), static_cast<ULONG>(v.size()));
    return *this;
}

// Writes the ANSI form to the main stream and the exact UTF-16 text to the side stream, which is
// created at the first wide string. If it cannot be created, only the ANSI form is kept, and the
// next wide string tries again.
CtqOutStream& CtqOutStream::operator<<(tq::wstring_view v)
{
    // Keeps the byte size of the wide form within a ULONG: 0x7FFFFFFF units take 0xFFFFFFFE bytes.
    if (v.size() > 0x7FFFFFFFull)
        throw CtqStreamException();
    *this << std::string_view(tqstream::AnsiOf(v));
    if (!m_UnicodeReaderWriter) {
        CtqComPtr<ItqStream> side;
        side.Attach(CreateSubStream(kUnicodeStringStream, 0));
        if (side) {
            m_UnicodeReaderWriter = new CtqOutStream(side);
            m_UnicodeStream = side;
        }
    }
    if (m_UnicodeReaderWriter) {
        auto& side = static_cast<CtqOutStream&>(*m_UnicodeReaderWriter);
        side << static_cast<uint32_t>(v.size());
        side.Write(v.data(), static_cast<ULONG>(v.size() * 2));
    }
    return *this;
}

CtqOutStream& CtqOutStream::operator<<(BSTR v)
{
    // A null BSTR has length 0, so it is stored as a count of 0 and Write returns before touching
    // the pointer.
    const UINT n = SysStringLen(v);
    *this << static_cast<uint32_t>(n);
    Write(v, n * 2);
    return *this;
}

// ---------------------------------------------------------------------------------------------

void tqReadGuid(CtqInStream& in, GUID& guid)
{
    unsigned char b[16];
    in.Read(b, sizeof b);
    GUID g;
    std::memcpy(&g.Data1, b, 4);
    std::memcpy(&g.Data2, b + 4, 2);
    std::memcpy(&g.Data3, b + 6, 2);
    std::memcpy(g.Data4, b + 8, 8);
    // Only the first three fields are numbers that depend on byte order; Data4 is a plain byte
    // array. Foreign bytes 00 11 22 33 load as 0x33221100 and are reversed to 0x00112233.
    if (in.IsByteOrderForeign()) {
        Reverse(&g.Data1, 4);
        Reverse(&g.Data2, 2);
        Reverse(&g.Data3, 2);
    }
    guid = g;
}

void tqWriteGuid(CtqOutStream& out, REFGUID guid)
{
    unsigned char b[16];
    std::memcpy(b, &guid.Data1, 4);
    std::memcpy(b + 4, &guid.Data2, 2);
    std::memcpy(b + 6, &guid.Data3, 2);
    std::memcpy(b + 8, guid.Data4, 8);
    out.Write(b, sizeof b);
}

// ---------------------------------------------------------------------------------------------

CvxwOutStream::CvxwOutStream(ItqStream* stream, IUnknown* context, DWORD flags)
    : CtqOutStream(stream), m_Context(context), m_Flags(flags)
{
}

CvxwOutStream::~CvxwOutStream()
{
    // This body runs before the base destructor, so the context is let go before the nested side
    // stream writer is deleted.
    m_Context.Release();
}

CvxwInStream::CvxwInStream(ItqStream* stream, IUnknown* context, DWORD flags)
    : CtqInStream(stream), m_Context(context), m_Flags(flags)
{
}

CvxwInStream::~CvxwInStream()
{
    m_Context.Release();
}

CvxwOutChunk::CvxwOutChunk(CvxwOutStream& parent, LPCWSTR name) : CvxwOutChunk(parent, name, parent.GetFlags()) {}

// A chunk is a sub-stream with its own typed writer, which shares the parent's context. Building
// the writer puts a full version header at the start of the sub-stream.
CvxwOutChunk::CvxwOutChunk(CvxwOutStream& parent, LPCWSTR name, DWORD flags)
{
    m_Stream.Attach(parent.CreateSubStream(name));
    if (!m_Stream)
        throw CtqStreamException();
    m_Out.emplace(m_Stream, parent.GetContext(), flags);
}

CvxwOutChunk::~CvxwOutChunk() = default;

CvxwInChunk::CvxwInChunk(CvxwInStream& parent, LPCWSTR name) : CvxwInChunk(parent, name, parent.GetFlags()) {}

// A missing sub-stream is no error, unlike in CvxwOutChunk: m_In simply stays empty and must be
// tested before use. A sub-stream that exists but is too short for its header still throws.
CvxwInChunk::CvxwInChunk(CvxwInStream& parent, LPCWSTR name, DWORD flags)
{
    m_Stream.Attach(parent.OpenSubStream(name));
    if (m_Stream)
        m_In.emplace(m_Stream, parent.GetContext(), flags);
}

CvxwInChunk::~CvxwInChunk() = default;
