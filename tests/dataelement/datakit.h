// What the data-element tests share with their plug-in module (DataKit.vxw): its data types, the
// tag interface of its objects and the exports through which a test reads what the module's
// objects were asked.
#pragma once

#include <string>
#include <vector>

#include <windows.h>
#include <tq/interface.h>

namespace datakit {

// A: converts into Low and High (which differ only in the first 16-bit field) and from Made;
// Low converts on into Chain. Plain: no conversions and no subclasses. Refusing: its objects lack
// IvxwData. Sub1, Sub2: the two subclass types that extend A.
constexpr GUID kTypeA = {0xDA7A0001, 0x0001, 0x4001, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr GUID kTypeLow = {0xDA7A0002, 0x7FFF, 0x4001, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
constexpr GUID kTypeHigh = {0xDA7A0002, 0x8000, 0x4001, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
constexpr GUID kTypeMade = {0xDA7A0003, 0x0001, 0x4001, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};
constexpr GUID kTypeChain = {0xDA7A0004, 0x0001, 0x4001, {0x80, 0, 0, 0, 0, 0, 0, 0x04}};
constexpr GUID kTypePlain = {0xDA7A0005, 0x0001, 0x4001, {0x80, 0, 0, 0, 0, 0, 0, 0x05}};
constexpr GUID kTypeRefusing = {0xDA7A0006, 0x0001, 0x4001, {0x80, 0, 0, 0, 0, 0, 0, 0x06}};
constexpr GUID kTypeSub1 = {0xDA7A0101, 0x0001, 0x4001, {0x80, 0, 0, 0, 0, 0, 0, 0x11}};
constexpr GUID kTypeSub2 = {0xDA7A0102, 0x0001, 0x4001, {0x80, 0, 0, 0, 0, 0, 0, 0x12}};
// The package whose first release miscounts the references of the data it asks the manager for,
// and its data type (declared on request, see vxwRegister).
constexpr GUID kCompatibilityPackage = {0x0E084A67, 0x9B2A, 0x4E39, {0xAA, 0x02, 0x57, 0x49, 0x23, 0x8D, 0xCA, 0x16}};
constexpr GUID kCompatibilityType = {0x55D37308, 0x22E9, 0x4FB7, {0x81, 0x5E, 0x3A, 0x2F, 0x25, 0x75, 0x1D, 0x24}};

// Every object the module makes for a data answers it: its type's tag ("A", "Low", "sub1", ...)
// and a number of its own, unique per object.
TQ_INTERFACE(IDataKitTagged, IUnknown, "3A6F1C2E-95B4-4D07-8E21-6C0F4B7D9A13")
{
    STDMETHOD(GetTag)(char* tag, ULONG size) PURE;
    STDMETHOD_(ULONG, GetSerial)() PURE;
};

// The exports, found by name in the loaded module.
// Lines "<tag>#<serial>:<operation>" in call order.
using GetLogFn = ULONG (*)(char* buffer, ULONG size);
using ClearLogFn = void (*)();
// The module's data and subclass objects still alive.
using LiveObjectsFn = LONG (*)();
// When set, the subclass objects of type Sub2 pass every unknown identity to their outer object,
// from their own unknown as well (an object that counts on its outer to know more).
using SetDelegatingSubclassFn = void (*)(BOOL delegating);
// When set, the type objects serialise their own number as their content and log the number a
// read finds as "Read(<n>)".
using SetSerializesSerialFn = void (*)(BOOL serializes);
// Called by every operation that an object passes on or answers by default, after the call is
// logged, with the object's tag, the operation and the object's outer object (the data element it
// lives in); the hook may change the answer. A hook that throws throws out of the operation.
using HookFn = void (*)(void* context, const char* tag, const char* operation, IUnknown* outer, HRESULT* answer);
// Null stops the calls.
using SetHookFn = void (*)(HookFn hook, void* context);

inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

}  // namespace datakit
