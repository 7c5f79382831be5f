// What the style command tests share with their plug-in module (StyleCommandKit.vxw): a root style
// type with two sub-style types, and the export that tells a type's style objects which command
// and item interfaces they answer and what they answer. The objects record every call in the kit's
// probe under their type's tag ("Root", "SubA", "SubB").
#pragma once

#include <cstdint>

#include <windows.h>

namespace stylecommandkit {

constexpr GUID kRoot = {0x57C0AA01, 0x0001, 0x4C01, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr GUID kSubA = {0x57C0AA01, 0x0002, 0x4C01, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
constexpr GUID kSubB = {0x57C0AA01, 0x0003, 0x4C01, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};

// The interfaces a style object answers beside IvxwBase and IvxwStyle.
enum Offers : uint32_t {
    kCommand = 0x1,   // IvxCommand
    kCommand2 = 0x2,  // IvxCommand2 (and with it IvxCommand)
    kMenu = 0x4,
    kPopupMenu = 0x8,
    kToolbar = 0x10,
    kAll = 0x1F,
};

struct Behaviour {
    uint32_t offers = 0;
    // Execute and UpdateState answer 0 for this command (UpdateState also marks the record
    // checked), 1 for any other.
    GUID handles = GUID_NULL;
    // The answers of IvxCommand2's two operations.
    HRESULT request = S_FALSE;
    HRESULT keyState = S_FALSE;
};

// Sets what the style objects of the type with that tag do from now on; null: nothing offered.
// Each item operation adds one item, the tag followed by " menu", " popup" or " toolbar", to the
// sink's insertion point of its kind (none without one), and records "<operation>(<flags>)".
using ConfigureFn = void (*)(const char* tag, const Behaviour* behaviour);

}  // namespace stylecommandkit
