// The typed reader and writer over a stream: the 13-byte header (byte-order marker, format
// version), numbers in the writer's byte order (little-endian) and reversed on reading when the
// marker says the writer's order was the other one, GUIDs, narrow strings, wide strings (a narrow
// copy in the stream, the UTF-16 form in the side stream "UnicodeStringStream"), BSTRs, named
// sub-streams for the chunks of persistent objects, and the exceptions through which stream
// failures travel.
//
// Every count and length read from a stream is checked against the bytes that remain before
// anything is allocated or read; a read that comes short throws CtqEndOfStreamException, so a
// value is never made of bytes that were not there.
#pragma once

#include <optional>
#include <string>

#include <oleauto.h>
#include <tqcom/tqcom.h>
#include <tqstream/tqstreamif.h>

// ---------------------------------------------------------------------------------------------
// Exceptions. Both are thrown by value, with an empty message; a handler for CtqStreamException
// also catches CtqEndOfStreamException. They may cross module boundaries.

class VXW_INTERNAL CtqStreamException {
public:
    CtqStreamException();
    explicit CtqStreamException(const tq::wstring& message);
    CtqStreamException(const CtqStreamException&) = default;
    CtqStreamException& operator=(const CtqStreamException&) = default;
    virtual ~CtqStreamException();
    virtual const tq::wstring& GetMessage() const;

protected:
    tq::wstring m_Message;
};

class VXW_INTERNAL CtqEndOfStreamException : public CtqStreamException {
public:
    CtqEndOfStreamException();
    explicit CtqEndOfStreamException(const tq::wstring& message);
    ~CtqEndOfStreamException() override;
};

// ---------------------------------------------------------------------------------------------

class VXW_INTERNAL CtqStreamBase {
public:
    virtual ~CtqStreamBase();
    CtqStreamBase(const CtqStreamBase&) = delete;
    CtqStreamBase& operator=(const CtqStreamBase&) = delete;

    // The stream read or written (not counted: the caller keeps it alive).
    ItqStream* GetStream() const { return m_Stream; }
    // A writer: the version it wrote. A reader: the version of the header it read.
    DWORD GetMajorVersion() const { return m_MajorVersion; }
    DWORD GetMinorVersion() const { return m_MinorVersion; }
    DWORD GetBuildVersion() const { return m_BuildVersion; }
    // A writer: 0. A reader: the header's marker byte; anything but 0 means the writer's byte
    // order was the other one, and numbers are reversed.
    DWORD GetByteOrder() const { return m_ByteOrder; }
    bool IsByteOrderForeign() const { return m_ByteOrder != kNativeByteOrder; }
    // Whether the version is at least major.minor.build, major first, each compared as a signed
    // 32-bit number: the gate of a field that a format version added.
    bool IsVersionAtLeast(LONG major, LONG minor, LONG build) const;

    // The version that every writer without an explicit one writes; 0.0.0 until start-up sets it.
    static void SetStreamVersion(DWORD major, DWORD minor, DWORD build);
    static void GetStreamVersion(DWORD* major, DWORD* minor, DWORD* build);

    // The named sub-stream of the stream, with one reference for the caller; null when there is
    // none or the stream cannot have sub-streams.
    ItqStream* OpenSubStream(LPCWSTR name) const { return OpenSubStream(m_Stream, name); }
    static ItqStream* OpenSubStream(ItqStream* stream, LPCWSTR name);
    // The named sub-stream, made when there is none, with one reference for the caller; null
    // when the stream cannot have sub-streams. Flags other than 0 ask for TQSTREAM_CREATE_TEMPFILE.
    ItqStream* CreateSubStream(LPCWSTR name, DWORD flags = 0) const { return CreateSubStream(m_Stream, name, flags); }
    static ItqStream* CreateSubStream(ItqStream* stream, LPCWSTR name, DWORD flags = 0);
    // Position 0 for the stream and every sub-stream below it; S_OK.
    HRESULT RewindAll() const { return RewindAll(m_Stream); }
    static HRESULT RewindAll(ItqStream* stream);
    // Copies data and sub-streams into target (ItqStream3::CopyTo); E_FAIL when either side has
    // no sub-stream interface.
    HRESULT CopyTo(ItqStream* target) const { return CopyTo(m_Stream, target); }
    static HRESULT CopyTo(ItqStream* source, ItqStream* target);

    static constexpr DWORD kNativeByteOrder = 0;

protected:
    explicit CtqStreamBase(ItqStream* stream);

    ItqStream* m_Stream;
    DWORD m_MajorVersion = 0;
    DWORD m_MinorVersion = 0;
    DWORD m_BuildVersion = 0;
    DWORD m_ByteOrder = kNativeByteOrder;
    CtqComPtr<ItqStream> m_UnicodeStream;        // "UnicodeStringStream", once opened or made
    CtqStreamBase* m_UnicodeReaderWriter = nullptr;  // a CtqInStream or CtqOutStream over it, owned
};

class VXW_INTERNAL CtqInStream : public CtqStreamBase {
public:
    // Reads the header at the stream's current position; throws CtqEndOfStreamException when
    // the stream holds less.
    explicit CtqInStream(ItqStream* stream);
    ~CtqInStream() override;

    // Exactly count bytes, or CtqEndOfStreamException. A stream failure other than the end of
    // the data throws CtqStreamException.
    void Read(void* buffer, ULONG count);
    // The bytes that remain from the current position to the end of the stream.
    ULONGLONG Remaining() const;

    // Fixed-width values: CtqEndOfStreamException at the end of the data; any other failing
    // read leaves the value as it was.
    CtqInStream& operator>>(uint8_t& v);
    CtqInStream& operator>>(int8_t& v);
    CtqInStream& operator>>(bool& v);
    CtqInStream& operator>>(uint16_t& v);
    CtqInStream& operator>>(int16_t& v);
    CtqInStream& operator>>(uint32_t& v);
    CtqInStream& operator>>(int32_t& v);
    CtqInStream& operator>>(uint64_t& v);
    CtqInStream& operator>>(int64_t& v);
    CtqInStream& operator>>(float& v);
    CtqInStream& operator>>(double& v);
    CtqInStream& operator>>(GUID& v);
    // u32 byte count, then the bytes.
    CtqInStream& operator>>(std::string& v);
    // The narrow copy, then the side stream's entry when the stream has a side stream; without
    // one, the narrow copy converted from the ANSI code page.
    CtqInStream& operator>>(tq::wstring& v);
    // u32 count of UTF-16 units, then the units. A count of 0 leaves the target as it was;
    // otherwise the old string is freed and a new one made (ending at a null unit, if any).
    CtqInStream& operator>>(BSTR& v);
    CtqInStream& operator>>(char&) = delete;

private:
    // Reads into place and reverses a foreign number; false (value untouched) on a failing read
    // other than the end of the data.
    bool ReadValue(void* value, ULONG size, bool number);
    ULONG ReadLength(ULONGLONG unit);
};

class VXW_INTERNAL CtqOutStream : public CtqStreamBase {
public:
    // Writes the header with the process-wide version, or with the given one, at the stream's
    // current position; a failing write throws CtqStreamException.
    explicit CtqOutStream(ItqStream* stream);
    CtqOutStream(ItqStream* stream, DWORD major, DWORD minor, DWORD build);
    ~CtqOutStream() override;

    // All count bytes, or CtqStreamException.
    void Write(const void* buffer, ULONG count);

    CtqOutStream& operator<<(uint8_t v);
    CtqOutStream& operator<<(int8_t v);
    CtqOutStream& operator<<(bool v);
    CtqOutStream& operator<<(uint16_t v);
    CtqOutStream& operator<<(int16_t v);
    CtqOutStream& operator<<(uint32_t v);
    CtqOutStream& operator<<(int32_t v);
    CtqOutStream& operator<<(uint64_t v);
    CtqOutStream& operator<<(int64_t v);
    CtqOutStream& operator<<(float v);
    CtqOutStream& operator<<(double v);
    CtqOutStream& operator<<(REFGUID v);
    CtqOutStream& operator<<(std::string_view v);
    CtqOutStream& operator<<(const std::string& v) { return *this << std::string_view(v); }
    CtqOutStream& operator<<(const char* v) { return *this << std::string_view(v ? v : ""); }
    // The narrow copy (unmappable characters become a space) and the side stream's entry.
    CtqOutStream& operator<<(const tq::wstring& v) { return *this << tq::wstring_view(v); }
    CtqOutStream& operator<<(tq::wstring_view v);
    CtqOutStream& operator<<(const char16_t* v) { return *this << tq::wstring_view(v ? v : u""); }
    // A null BSTR is written as count 0, like an empty one.
    CtqOutStream& operator<<(BSTR v);
    CtqOutStream& operator<<(char) = delete;
    // No other pointer is a value (it would otherwise become a bool).
    template <class T>
    CtqOutStream& operator<<(const T*) = delete;

private:
    void WriteHeader(DWORD major, DWORD minor, DWORD build);
};

// GUIDs: u32 Data1, u16 Data2, u16 Data3, then the 8 bytes of Data4 (16 bytes).
VXW_INTERNAL void tqReadGuid(CtqInStream& in, GUID& guid);
VXW_INTERNAL void tqWriteGuid(CtqOutStream& out, REFGUID guid);

// ---------------------------------------------------------------------------------------------
// The forms every persistent framework class receives: the typed reader or writer with a
// context (counted, may be null) and a flags word that chunks read or written under it inherit.

class VXW_INTERNAL CvxwOutStream : public CtqOutStream {
public:
    CvxwOutStream(ItqStream* stream, IUnknown* context, DWORD flags);
    ~CvxwOutStream() override;

    IUnknown* GetContext() const { return m_Context; }
    void SetContext(IUnknown* context) { m_Context = context; }
    DWORD GetFlags() const { return m_Flags; }
    void SetFlags(DWORD flags) { m_Flags = flags; }

private:
    CtqComPtr<IUnknown> m_Context;
    DWORD m_Flags;
};

class VXW_INTERNAL CvxwInStream : public CtqInStream {
public:
    CvxwInStream(ItqStream* stream, IUnknown* context, DWORD flags);
    ~CvxwInStream() override;

    IUnknown* GetContext() const { return m_Context; }
    void SetContext(IUnknown* context) { m_Context = context; }
    DWORD GetFlags() const { return m_Flags; }
    void SetFlags(DWORD flags) { m_Flags = flags; }
    // Where the elements being read are to be inserted (not counted; null after construction).
    IUnknown* GetInsertionPoint() const { return m_InsertionPoint; }
    void SetInsertionPoint(IUnknown* where) { m_InsertionPoint = where; }

private:
    CtqComPtr<IUnknown> m_Context;
    DWORD m_Flags;
    IUnknown* m_InsertionPoint = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Chunks: a persistent class writes each of its parts into a named sub-stream of the stream it is
// given, through a writer of its own (with its own header), and reads them back by name; a
// missing chunk is skipped, chunks a reader does not know are never opened.

// Writes one chunk: the sub-stream `name` of the parent's stream (made, or the existing one),
// through a CvxwOutStream with the parent's context and flags (or the given flags). Throws
// CtqStreamException when the parent's stream cannot have sub-streams.
class VXW_INTERNAL CvxwOutChunk {
public:
    CvxwOutChunk(CvxwOutStream& parent, LPCWSTR name);
    CvxwOutChunk(CvxwOutStream& parent, LPCWSTR name, DWORD flags);
    ~CvxwOutChunk();
    CvxwOutChunk(const CvxwOutChunk&) = delete;
    CvxwOutChunk& operator=(const CvxwOutChunk&) = delete;

    CvxwOutStream& Out() { return *m_Out; }
    ItqStream* GetStream() const { return m_Stream; }

private:
    CtqComPtr<ItqStream> m_Stream;
    std::optional<CvxwOutStream> m_Out;
};

// Reads one chunk when it is there: test it (operator bool), then read through In().
class VXW_INTERNAL CvxwInChunk {
public:
    CvxwInChunk(CvxwInStream& parent, LPCWSTR name);
    CvxwInChunk(CvxwInStream& parent, LPCWSTR name, DWORD flags);
    ~CvxwInChunk();
    CvxwInChunk(const CvxwInChunk&) = delete;
    CvxwInChunk& operator=(const CvxwInChunk&) = delete;

    explicit operator bool() const { return m_In.has_value(); }
    CvxwInStream& In() { return *m_In; }
    ItqStream* GetStream() const { return m_Stream; }

private:
    CtqComPtr<ItqStream> m_Stream;
    std::optional<CvxwInStream> m_In;
};
