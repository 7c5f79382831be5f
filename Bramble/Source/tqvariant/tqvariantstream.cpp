// VARIANT values in streams: the writer and the reader dispatch on the VARTYPE; the form is
// described in tqvariant.h.
#include <algorithm>
#include <cstring>
#include <vector>

#include <tq/hresult.h>
#include <tqvariant/tqvariant.h>

namespace {

constexpr VARTYPE kFlags = VT_ARRAY | VT_BYREF;
// The smallest stream form of one array element: a number's bytes, a string's count, a nested
// value's header and type.
constexpr ULONGLONG kMinStringElement = 4;
constexpr ULONGLONG kMinVariantElement = 13 + 2;

void Reverse(void* p, size_t n)
{
    auto* b = static_cast<uint8_t*>(p);
    std::reverse(b, b + n);
}

template <class T>
T ReadNumber(CtqInStream& in)
{
    T v;
    in.Read(&v, sizeof v);
    if (sizeof v > 1 && in.IsByteOrderForeign())
        Reverse(&v, sizeof v);
    return v;
}

// Owners that free what a failed read leaves behind.
struct ArrayHolder {
    SAFEARRAY* p = nullptr;
    ~ArrayHolder()
    {
        if (p)
            SafeArrayDestroy(p);
    }
    SAFEARRAY* Release()
    {
        SAFEARRAY* out = p;
        p = nullptr;
        return out;
    }
};

class DataAccess {
public:
    explicit DataAccess(SAFEARRAY* array)
    {
        const HRESULT hr = SafeArrayAccessData(array, &m_Data);
        if (FAILED(hr))
            tq::ThrowHr(hr);
        m_Array = array;
    }
    ~DataAccess() { SafeArrayUnaccessData(m_Array); }
    DataAccess(const DataAccess&) = delete;
    DataAccess& operator=(const DataAccess&) = delete;
    template <class T>
    T* As() const
    {
        return static_cast<T*>(m_Data);
    }

private:
    SAFEARRAY* m_Array = nullptr;
    void* m_Data = nullptr;
};

ULONG ElementCount(SAFEARRAY* array)
{
    ULONGLONG n = 1;
    for (USHORT i = 0; i < array->cDims; ++i)
        n *= array->rgsabound[i].cElements;
    return static_cast<ULONG>(n);
}

// ---------------------------------------------------------------------------------------------
// Writing.

// The dimension count and the bounds; the number of elements that follow. An array whose
// elements are not of the written type would be read outside its data, so it is refused first.
ULONG WriteShape(CtqOutStream& out, SAFEARRAY* array, ULONG elementSize)
{
    const UINT dims = SafeArrayGetDim(array);
    if (dims && SafeArrayGetElemsize(array) != elementSize)
        tq::ThrowHr(DISP_E_TYPEMISMATCH);
    out << static_cast<uint32_t>(dims);
    ULONGLONG count = dims ? 1 : 0;
    for (UINT d = 1; d <= dims; ++d) {
        LONG lower = 0, upper = 0;
        tq::ThrowIfFailed(SafeArrayGetLBound(array, d, &lower));
        tq::ThrowIfFailed(SafeArrayGetUBound(array, d, &upper));
        out << static_cast<int32_t>(lower) << static_cast<int32_t>(upper);
        count *= static_cast<ULONGLONG>(static_cast<LONG64>(upper) - lower + 1);
    }
    return static_cast<ULONG>(count);
}

void WriteValue(const VARIANT& value, ItqStream* stream, int depth);

void WriteStrings(CtqOutStream& out, SAFEARRAY* array)
{
    const ULONG count = WriteShape(out, array, sizeof(BSTR));
    if (!count)
        return;
    DataAccess data(array);
    for (ULONG i = 0; i < count; ++i)
        out << data.As<BSTR>()[i];
}

void WriteVariants(CtqOutStream& out, SAFEARRAY* array, int depth)
{
    const ULONG count = WriteShape(out, array, sizeof(VARIANT));
    if (!count)
        return;
    DataAccess data(array);
    for (ULONG i = 0; i < count; ++i)
        WriteValue(data.As<VARIANT>()[i], out.GetStream(), depth + 1);
}

template <class T>
void WriteScalar(CtqOutStream& out, const void* at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    tqWriteVariantValues<T>(out, v);
}

void WriteValue(const VARIANT& value, ItqStream* stream, int depth)
{
    if (depth > kVariantMaxDepth)
        tq::ThrowHr(E_INVALIDARG);
    CtqOutStream out(stream, 1, 0, 0);
    const VARTYPE type = value.vt;
    out << static_cast<uint16_t>(type);
    const VARTYPE base = type & ~kFlags;
    const bool byref = (type & VT_BYREF) != 0;
    if (type & VT_ARRAY) {
        if (byref && !value.pparray)
            tq::ThrowHr(E_POINTER);
        SAFEARRAY* array = byref ? *value.pparray : value.parray;
        switch (base) {
        case VT_UI1: tqWriteVariantValues<unsigned char>(out, array); break;
        case VT_I1: tqWriteVariantValues<signed char>(out, array); break;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL: tqWriteVariantValues<short>(out, array); break;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT: tqWriteVariantValues<LONG>(out, array); break;
        case VT_R4: tqWriteVariantValues<float>(out, array); break;
        case VT_R8:
        case VT_DATE: tqWriteVariantValues<double>(out, array); break;
        case VT_BSTR: WriteStrings(out, array); break;
        case VT_VARIANT: WriteVariants(out, array, depth); break;
        default: break;  // only the type
        }
        return;
    }
    // The value itself, or the one a reference points to.
    const void* at = byref ? value.byref : static_cast<const void*>(&value.llVal);
    switch (base) {
    case VT_UI1:
    case VT_I1:
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_BSTR:
        if (!at)
            tq::ThrowHr(E_POINTER);
        break;
    default: break;
    }
    switch (base) {
    case VT_UI1: WriteScalar<unsigned char>(out, at); break;
    case VT_I1: WriteScalar<signed char>(out, at); break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: WriteScalar<short>(out, at); break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT: WriteScalar<LONG>(out, at); break;
    case VT_R4: WriteScalar<float>(out, at); break;
    case VT_R8:
    case VT_DATE: WriteScalar<double>(out, at); break;
    case VT_BSTR: out << *static_cast<const BSTR*>(at); break;
    case VT_VARIANT:
        // The form puts a nested value after a VT_VARIANT by value. No valid VARIANT has that
        // type, so what its pointer field holds is not trusted: an empty value stands in. One by
        // reference is its type alone.
        if (!byref) {
            VARIANT empty;
            VariantInit(&empty);
            WriteValue(empty, stream, depth + 1);
        }
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Reading.

// The dimension count and bounds of an array form, checked, and the new array they describe;
// null for the form of a null array (no dimensions). minElement is the least number of bytes an
// element takes in the stream: more elements than the remaining bytes could hold fail the read
// before anything of that size is made.
SAFEARRAY* ReadShape(CtqInStream& in, VARTYPE base, ULONGLONG minElement)
{
    const uint32_t dims = ReadNumber<uint32_t>(in);
    if (dims == 0)
        return nullptr;
    if (dims > 0xFFFF)
        throw CtqStreamException();  // more than any array has
    if (static_cast<ULONGLONG>(dims) * 8 > in.Remaining())
        throw CtqEndOfStreamException();
    std::vector<SAFEARRAYBOUND> bounds(dims);
    ULONGLONG count = 1;
    for (uint32_t d = 0; d < dims; ++d) {
        const int32_t lower = ReadNumber<int32_t>(in);
        const int32_t upper = ReadNumber<int32_t>(in);
        const LONG64 extent = static_cast<LONG64>(upper) - lower + 1;
        if (extent < 0 || extent > 0xFFFFFFFFll)
            throw CtqStreamException();  // no dimension has that many elements
        bounds[d].lLbound = lower;
        bounds[d].cElements = static_cast<ULONG>(extent);
        count = std::min<ULONGLONG>(count * static_cast<ULONGLONG>(extent), 1ull << 40);
    }
    if (count * minElement > in.Remaining())
        throw CtqEndOfStreamException();
    SAFEARRAY* array = SafeArrayCreate(base, dims, bounds.data());
    if (!array)
        throw CtqStreamException();  // bounds no array can have
    return array;
}

void ReadValue(VARIANT& target, ItqStream* stream, int depth);

void ReadStrings(CtqInStream& in, VARIANT& target)
{
    ArrayHolder holder{ReadShape(in, VT_BSTR, kMinStringElement)};
    if (!holder.p)
        return;
    {
        DataAccess data(holder.p);
        const ULONG count = ElementCount(holder.p);
        for (ULONG i = 0; i < count; ++i)
            in >> data.As<BSTR>()[i];
    }
    target.vt = VT_ARRAY | VT_BSTR;
    target.parray = holder.Release();
}

void ReadVariants(CtqInStream& in, VARIANT& target, int depth)
{
    ArrayHolder holder{ReadShape(in, VT_VARIANT, kMinVariantElement)};
    if (!holder.p)
        return;
    {
        DataAccess data(holder.p);
        const ULONG count = ElementCount(holder.p);
        for (ULONG i = 0; i < count; ++i)
            ReadValue(data.As<VARIANT>()[i], in.GetStream(), depth + 1);
    }
    target.vt = VT_ARRAY | VT_VARIANT;
    target.parray = holder.Release();
}

// Reads one value into an empty target; on any failure the target stays empty.
void ReadValue(VARIANT& target, ItqStream* stream, int depth)
{
    if (depth > kVariantMaxDepth)
        throw CtqStreamException();
    CtqInStream in(stream);
    const VARTYPE type = ReadNumber<uint16_t>(in);
    const bool array = (type & VT_ARRAY) != 0;
    switch (type & ~kFlags) {
    case VT_UI1: tqReadVariantValues<unsigned char>(in, target, type, VT_UI1); break;
    case VT_I1: tqReadVariantValues<signed char>(in, target, type, VT_I4); break;
    case VT_I2: tqReadVariantValues<short>(in, target, type, VT_I4); break;
    case VT_UI2: tqReadVariantValues<unsigned short>(in, target, type, VT_I4); break;
    case VT_BOOL: tqReadVariantValues<short>(in, target, type, VT_I2); break;
    case VT_I4:
    case VT_UI4:
    case VT_INT: tqReadVariantValues<LONG>(in, target, type, VT_I4); break;
    case VT_UINT: tqReadVariantValues<unsigned int>(in, target, type, VT_UI4); break;
    case VT_R4: tqReadVariantValues<float>(in, target, type, VT_R4); break;
    case VT_R8: tqReadVariantValues<double>(in, target, type, VT_R8); break;
    case VT_DATE: tqReadVariantValues<double>(in, target, type, VT_DATE); break;
    case VT_BSTR:
        if (array) {
            ReadStrings(in, target);
        } else {
            BSTR text = nullptr;
            in >> text;
            target.vt = VT_BSTR;
            target.bstrVal = text;
        }
        break;
    case VT_VARIANT:
        if (array) {
            ReadVariants(in, target, depth);
        } else if (!(type & VT_BYREF)) {
            // A nested value follows. A VARIANT of type VT_VARIANT by value cannot hold it in
            // place (only a reference could, and the target owns no referenced storage), so the
            // target becomes the nested value itself.
            ReadValue(target, stream, depth + 1);
        }
        break;  // one by reference was written as its type alone
    default: break;  // a type outside the tables: nothing follows, the target stays empty
    }
}

}  // namespace

template <class T>
void tqWriteVariantValues(CtqOutStream& out, T value)
{
    out.Write(&value, sizeof value);
}

template <class T>
void tqWriteVariantValues(CtqOutStream& out, SAFEARRAY* array)
{
    const ULONG count = WriteShape(out, array, sizeof(T));
    if (!count)
        return;
    DataAccess data(array);
    out.Write(data.As<T>(), count * static_cast<ULONG>(sizeof(T)));
}

template <class T>
void tqReadVariantValues(CtqInStream& in, VARIANT& target, VARTYPE type, VARTYPE scalarType)
{
    if (type & VT_ARRAY) {
        const VARTYPE base = type & VT_TYPEMASK;
        ArrayHolder holder{ReadShape(in, base, sizeof(T))};
        if (!holder.p)
            return;
        if (SafeArrayGetElemsize(holder.p) != sizeof(T))
            throw CtqStreamException();
        {
            DataAccess data(holder.p);
            const ULONG count = ElementCount(holder.p);
            in.Read(data.As<T>(), count * static_cast<ULONG>(sizeof(T)));
            if (sizeof(T) > 1 && in.IsByteOrderForeign())
                for (ULONG i = 0; i < count; ++i)
                    Reverse(data.As<T>() + i, sizeof(T));
        }
        target.vt = VT_ARRAY | base;
        target.parray = holder.Release();
        return;
    }
    const T v = ReadNumber<T>(in);
    switch (scalarType) {
    case VT_UI1: target.bVal = static_cast<BYTE>(v); break;
    case VT_I2: target.iVal = static_cast<SHORT>(v); break;
    case VT_I4: target.lVal = static_cast<LONG>(v); break;
    case VT_UI4: target.ulVal = static_cast<ULONG>(v); break;
    case VT_R4: target.fltVal = static_cast<FLOAT>(v); break;
    case VT_R8: target.dblVal = static_cast<DOUBLE>(v); break;
    case VT_DATE: target.date = static_cast<DATE>(v); break;
    default: return;
    }
    target.vt = scalarType;
}

#define TQ_VARIANT_VALUES(T)                                                        \
    template VXW_INTERNAL void tqWriteVariantValues<T>(CtqOutStream&, T);           \
    template VXW_INTERNAL void tqWriteVariantValues<T>(CtqOutStream&, SAFEARRAY*);  \
    template VXW_INTERNAL void tqReadVariantValues<T>(CtqInStream&, VARIANT&, VARTYPE, VARTYPE);
TQ_VARIANT_VALUES(unsigned char)
TQ_VARIANT_VALUES(signed char)
TQ_VARIANT_VALUES(short)
TQ_VARIANT_VALUES(unsigned short)
TQ_VARIANT_VALUES(LONG)
TQ_VARIANT_VALUES(unsigned int)
TQ_VARIANT_VALUES(float)
TQ_VARIANT_VALUES(double)
#undef TQ_VARIANT_VALUES

void tqWriteVariant(const VARIANT& value, ItqStream* stream)
{
    WriteValue(value, stream, 0);
}

void tqReadVariant(CtqVariant& target, ItqStream* stream)
{
    target.Clear();
    CtqVariant read;
    ReadValue(read, stream, 0);
    *static_cast<VARIANT*>(&target) = read.Detach();
}
