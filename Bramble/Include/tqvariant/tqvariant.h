// Automation values (VARIANT, with SAFEARRAYs of numbers, strings and nested values) in streams,
// and the owning wrapper CtqVariant that the readers fill.
//
// Stream form of one value: the typed-stream header with the version 1.0.0, the u16 VARTYPE as it
// was (VT_ARRAY and VT_BYREF included), then the value by its base type:
//   VT_I1, VT_UI1: 1 byte; VT_I2, VT_UI2, VT_BOOL: 2; VT_I4, VT_UI4, VT_INT, VT_UINT, VT_R4: 4;
//   VT_R8, VT_DATE: 8; VT_BSTR: u32 count of UTF-16 units, then the units.
// A by-reference scalar writes the value it refers to. An array writes u32 n dimensions, n pairs
// of i32 (lower bound, upper bound) for dimensions 1 to n, then the elements in the order of the
// array's data block: numbers and strings as above, a VT_VARIANT element as a complete nested
// value with its own header. A VT_VARIANT by value (no valid VARIANT has that type) is followed by
// a complete nested value too: the writer writes an empty one (VT_EMPTY), the reader reads it and
// gives it as the value. Every other type, VT_VARIANT by reference among them, has nothing after
// its type.
//
// Reading widens some scalars: VT_I1, VT_I2 (both sign-extended), VT_UI2, VT_UI4 and VT_INT
// become VT_I4; VT_UINT becomes VT_UI4; VT_BOOL becomes VT_I2 with the same 16 bits. Arrays
// keep their element type. A value that cannot be read completely leaves the target VT_EMPTY.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <tqcom/tqexport.h>
#include <tqstream/tqtypedstream.h>

// Thrown (as a pointer to one static object) when an array operation meets a value that is
// not an array.
class VXW_INTERNAL CtqVariantInvalidTypeException {
public:
    static CtqVariantInvalidTypeException* Instance();
};

// A VARIANT that owns what it holds. While the owned flag is clear the value holds nothing to
// release; replacing a value first clears the old one (VariantClear when owned, else VariantInit,
// and the flag is set). A failing VariantClear is thrown as its code.
class VXW_INTERNAL CtqVariant : public VARIANT {
public:
    CtqVariant();
    // Deep copies (VariantCopy); a failing copy is thrown as its code.
    CtqVariant(const VARIANT& value);
    CtqVariant(const CtqVariant& other);
    ~CtqVariant();

    CtqVariant& operator=(const VARIANT& value);
    CtqVariant& operator=(const CtqVariant& other);
    // VT_BSTR holding a copy of the text (a null text gives a null string).
    CtqVariant& operator=(LPCOLESTR text);

    void Clear();
    // Initialises the destination and gives it a deep copy; on failure it stays VT_EMPTY and the
    // code is returned.
    HRESULT CopyTo(VARIANT* destination) const;
    // The held array's number of dimensions; throws CtqVariantInvalidTypeException* for a value
    // that is not an array.
    UINT GetArrayDim() const;
    // Gives up the value to the caller, who becomes its owner; this one is left VT_EMPTY.
    VARIANT Detach();

    BYTE m_Owned;
};

// Writes one value at the stream's position. A failing write throws CtqStreamException; a value
// the form cannot hold (a null reference, an array whose elements do not match its type, nesting
// deeper than kVariantMaxDepth) throws its failure code.
VXW_INTERNAL void tqWriteVariant(const VARIANT& value, ItqStream* stream);
// Clears the target and reads one value into it. The end of the data throws
// CtqEndOfStreamException, a malformed array (a dimension count or bounds no array can have, more
// elements than bytes remain, nesting deeper than kVariantMaxDepth) throws CtqStreamException; the
// target is then VT_EMPTY. A failing VariantClear is thrown as its code.
VXW_INTERNAL void tqReadVariant(CtqVariant& target, ItqStream* stream);

// Nested values (arrays of VT_VARIANT within arrays of VT_VARIANT, or VT_VARIANT values by
// value within each other) go this deep at most.
constexpr int kVariantMaxDepth = 32;

// The per-type parts, T being the element type in the stream (unsigned char, signed char, short,
// unsigned short, LONG, unsigned int, float, double).
// A scalar value of T, or all elements of an array of T.
template <class T>
VXW_INTERNAL void tqWriteVariantValues(CtqOutStream& out, T value);
template <class T>
VXW_INTERNAL void tqWriteVariantValues(CtqOutStream& out, SAFEARRAY* array);
// A scalar of T stored in the target as scalarType (T's signedness decides the widening), or, when
// type has VT_ARRAY, an array of the base type read into a new SAFEARRAY held by the target.
template <class T>
VXW_INTERNAL void tqReadVariantValues(CtqInStream& in, VARIANT& target, VARTYPE type, VARTYPE scalarType);

// The OLE functions of the same names.
VXW_INTERNAL LPVOID tqCoTaskMemAlloc(SIZE_T size);
VXW_INTERNAL void tqCoTaskMemFree(LPVOID block);
VXW_INTERNAL UINT tqSysStringLen(BSTR text);
