// The programming environment's side of the host interface: its data handles, its error record
// and the run-time interface that its broker library hands out. Both sides are ours; the
// framework only writes and reads the handles and calls the interface.
#pragma once

#include <cstdint>

#include <windows.h>
#include <oleauto.h>

// A run-time block: a signed 32-bit count followed by that many elements (bytes of text in the
// ANSI code page, without a terminator, for a string). The run-time owns and resizes it.
struct FBBlock {
    int32_t cnt;
    // cnt elements follow
};

inline unsigned char* FBBlockData(FBBlock* block) noexcept
{
    return reinterpret_cast<unsigned char*>(block) + sizeof(int32_t);
}

// A handle is a pointer to a pointer to a block; a null handle stands for an empty value.
typedef FBBlock** FBStringHandle;
typedef FBBlock** FBArrayHandle;

// The caller's error record: filled only while status is false.
struct FBErrorRecord {
    uint8_t status;
    int32_t code;
    FBStringHandle source;
};

// A signal reference of the run-time; 0 is none.
typedef uint32_t FBSignal;

// Element type codes of ResizeArray.
enum : int32_t {
    kFBTypeUInt8 = 5,    // texts and blobs
    kFBTypeFloat64 = 10  // 8-byte aligned arrays
};

// The run-time interface. Success of ResizeArray is a result that is not negative together with
// an error of 0; the caller then copies the elements and writes the count.
TQ_INTERFACE(IZEZudade, IUnknown, "1708274B-B83C-4AD7-8640-9EE417B4F678")
{
    STDMETHOD(SetSignal)(FBSignal signal, int32_t flags) PURE;
    // handle: the address of a handle (an FBStringHandle* or FBArrayHandle*), whose block the
    // run-time may replace; count: the new number of elements.
    STDMETHOD(ResizeArray)(int32_t typeCode, int32_t dimensions, void* handle, int32_t count, int32_t* error) PURE;
    // Both arrays come from the COM task allocator; the caller frees them with their contents.
    STDMETHOD(GetInputValues)(uint32_t nodeReference, int32_t flags, int32_t* count, BSTR** names, VARIANT** values,
                              const void* descriptor, int32_t reserved) PURE;
};

// ---------------------------------------------------------------------------------------------
// The broker's program operations: a program of the environment is opened by path as a 32-bit
// reference, its controls are set by name, it is run, its execution state is read (1: idle) and
// its reference closed. The broker that GetZEZudade hands out answers this interface beside
// IZEZudade. Each operation fails by its result or by a nonzero error out-value.

// The option record passed by address with each call (16 bytes).
struct FBCallOptions {
    uint32_t value1;
    uint32_t value2;
    uint32_t value3;
    uint32_t value4;
};
static_assert(sizeof(FBCallOptions) == 16, "the option record is 16 bytes");

TQ_INTERFACE(IZEZudadeProgram, IUnknown, "5C0B2D7E-41A8-4F3B-9E61-2B7A0D94C3E5")
{
    STDMETHOD(OpenProgram)(LPCWSTR path, uint32_t* reference, const FBCallOptions* options, int32_t* error) PURE;
    STDMETHOD(SetControlValue)(uint32_t reference, LPCWSTR control, uint32_t value, const FBCallOptions* options,
                               int32_t* error) PURE;
    // wait 0: returns once the program has started.
    STDMETHOD(Run)(uint32_t reference, int32_t wait, const FBCallOptions* options, int32_t* error) PURE;
    STDMETHOD(GetExecutionState)(uint32_t reference, int32_t* state, const FBCallOptions* options,
                                 int32_t* error) PURE;
    STDMETHOD(CloseProgram)(uint32_t reference, const FBCallOptions* options, int32_t* error) PURE;
    STDMETHOD(GetEnvironmentVersion)(uint32_t* version) PURE;
};
