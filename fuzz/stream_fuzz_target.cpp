// Fuzz target: a byte string loaded as a stream tree (writable from a heap copy, not writable
// over the input itself and from a global-memory block), every stream of the tree read as typed
// values the way chunk readers read them, as one VARIANT value and as a bitmap and an icon
// record, and the tree copied and committed again. Nothing may crash, leak or read outside the
// input; failures are exceptions of the stream layer or codes.
#include <cstring>

#include <tqgdi/tqgdi.h>
#include <tqstream/tqstream.h>
#include <tqvariant/tqvariant.h>

namespace {

constexpr int kMaxWalkDepth = 80;
constexpr int kMaxValues = 64;

void ReadValues(ItqStream* stream)
{
    try {
        stream->Seek(0, TQSTREAM_SEEK_SET, nullptr);
        CvxwInStream in(stream, nullptr, 1);
        uint32_t u32 = 0;
        uint8_t u8 = 0;
        double d = 0;
        GUID guid{};
        std::string narrow;
        tq::wstring wide;
        BSTR bstr = nullptr;
        in >> u32 >> u8 >> d;
        tqReadGuid(in, guid);
        in >> narrow >> wide;
        try {
            in >> bstr;
        } catch (...) {
            SysFreeString(bstr);
            throw;
        }
        SysFreeString(bstr);
        for (int i = 0; i < kMaxValues; ++i)
            in >> wide;
    } catch (const CtqStreamException&) {
    } catch (HRESULT) {
    }
}

// The stream's data as a bitmap record and as an icon record. Whatever was read must write out and
// read back.
void ReadDrawingRecords(ItqStream* stream)
{
    const auto again = [](auto write, auto read) {
        try {
            CtqComPtr<ItqStream> copy;
            copy.Attach(tqCreateMemoryStream(false));
            write(copy);
            copy->Seek(0, TQSTREAM_SEEK_SET, nullptr);
            read(copy);
        } catch (...) {
            __builtin_trap();
        }
    };
    CtqBitmap bitmap;
    try {
        stream->Seek(0, TQSTREAM_SEEK_SET, nullptr);
        tqReadBitmap(bitmap, stream);
        again([&](ItqStream* s) { tqWriteBitmap(bitmap, s); },
              [](ItqStream* s) {
                  CtqBitmap back;
                  tqReadBitmap(back, s);
              });
    } catch (const CtqStreamException&) {
    }
    CtqIcon icon;
    try {
        stream->Seek(0, TQSTREAM_SEEK_SET, nullptr);
        tqReadIcon(icon, stream);
        again([&](ItqStream* s) { tqWriteIcon(icon, s); },
              [](ItqStream* s) {
                  CtqIcon back;
                  tqReadIcon(back, s);
              });
    } catch (const CtqStreamException&) {
    }
}

// The stream's data as one VARIANT value. Whatever was read must write out and read back.
void ReadVariant(ItqStream* stream)
{
    CtqVariant value;
    try {
        stream->Seek(0, TQSTREAM_SEEK_SET, nullptr);
        tqReadVariant(value, stream);
    } catch (const CtqStreamException&) {
        return;
    } catch (HRESULT) {
        return;
    }
    try {
        CtqMemoryStream* copy = tqCreateMemoryStream(false);
        CtqComPtr<ItqStream> copyHolder;
        copyHolder.Attach(copy);
        tqWriteVariant(value, copy);
        copy->Seek(0, TQSTREAM_SEEK_SET, nullptr);
        CtqVariant again;
        tqReadVariant(again, copy);
    } catch (...) {
        __builtin_trap();
    }
}

void Walk(ItqStream* stream, int depth)
{
    ReadValues(stream);
    ReadVariant(stream);
    ReadDrawingRecords(stream);
    if (depth >= kMaxWalkDepth)
        return;
    CtqComPtr<ItqStream3> s3;
    if (FAILED(stream->QueryInterface(&s3)) || !s3)
        return;
    BSTR* names = nullptr;
    ULONG count = 0;
    if (FAILED(s3->GetSubStreamNames(&names, &count)))
        return;
    for (ULONG i = 0; i < count; ++i) {
        CtqComPtr<ItqStream> sub;
        sub.Attach(CtqStreamBase::OpenSubStream(stream, names[i]));
        if (sub)
            Walk(sub, depth + 1);
        SysFreeString(names[i]);
    }
    CoTaskMemFree(names);
}

// Loads with the given attach and walks the tree; then copies it into a fresh stream and commits.
template <class AttachFn>
void LoadAndWalk(AttachFn attach)
{
    CtqComPtr<ItqStream> holder;
    try {
        CtqMemoryStream* stream = tqCreateMemoryStream(false);
        holder.Attach(stream);
        try {
            attach(stream);
        } catch (const CtqStreamException&) {
        } catch (HRESULT) {
        }
        // Also what a failed load left behind must be safe to use.
        Walk(stream, 0);
        CtqMemoryStream* copy = tqCreateMemoryStream(false);
        CtqComPtr<ItqStream> copyHolder;
        copyHolder.Attach(copy);
        stream->CopyTo(copy);
        ULONG length = 0;
        BYTE* committed = copy->Detach(&length);
        HeapFree(GetProcessHeap(), 0, committed);
    } catch (const CtqStreamException&) {
    } catch (HRESULT) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (16u << 20))
        return 0;
    const auto length = static_cast<ULONG>(size);
    // Writable: a heap copy of exactly the input's size, cut back at load.
    LoadAndWalk([&](CtqMemoryStream* s) {
        void* copy = HeapAlloc(GetProcessHeap(), 0, size);
        if (size)
            std::memcpy(copy, data, size);
        s->Attach(copy, length, false);
    });
    // Not writable, over the input itself: every byte stays, and nothing past it may be read.
    LoadAndWalk([&](CtqMemoryStream* s) { s->Attach(const_cast<uint8_t*>(data), length, true); });
    // A global-memory block whose length word is the input's first four bytes.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (block) {
        if (size) {
            std::memcpy(GlobalLock(block), data, size);
            GlobalUnlock(block);
        }
        LoadAndWalk([&](CtqMemoryStream* s) { s->AttachHGlobal(block); });
        GlobalFree(block);
    }
    return 0;
}
