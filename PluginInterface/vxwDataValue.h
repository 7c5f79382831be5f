// The value interface of a plug-in data object: how a value from outside the task (an input value
// stored under an external input's name) is given to the data, and how the data goes back to its
// default value. A data type that takes no values from outside leaves it out; the task then only
// synchronises the data's view copies.
#pragma once

#include <cstdint>

#include <oleauto.h>
#include <tq/interface.h>

// What a VARIANT handed to a data holds: size 16, flags 0, the VARIANT type and, for a type with
// the array bit (0x2000), the array's number of dimensions (else 0).
struct vxwValueType {
    uint32_t size;
    uint32_t flags;
    uint32_t variantType;
    uint32_t arrayDims;
};
static_assert(sizeof(vxwValueType) == 16, "the value-type record is 16 bytes");

TQ_INTERFACE(IvxwDataValue, IUnknown, "E41F7B7C-4BA7-4D7D-A08B-6008BD204ECC")
{
    // 3: the value, described by the record; the caller keeps the VARIANT.
    STDMETHOD(SetValue)(const vxwValueType* type, const VARIANT* value) PURE;
    // 4: back to the data's default value.
    STDMETHOD(ResetValue)() PURE;
};
