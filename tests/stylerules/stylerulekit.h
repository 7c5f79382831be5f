// What the style rule tests share with their plug-in module (StyleRulesKit.vxw): a tree of style
// types, Root -> {A -> {A1}, B}, whose style objects record every call in the kit's probe under
// their type's tag as the method's vtable slot ("13"), and answer as the test scripts them.
#pragma once

#include <cstdint>

#include <windows.h>

namespace stylerulekit {

constexpr GUID kRoot = {0x57C0BB01, 0x0001, 0x4C01, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr GUID kA = {0x57C0BB01, 0x0002, 0x4C01, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
constexpr GUID kA1 = {0x57C0BB01, 0x0003, 0x4C01, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};
constexpr GUID kB = {0x57C0BB01, 0x0004, 0x4C01, {0x80, 0, 0, 0, 0, 0, 0, 0x04}};

constexpr int kSlots = 108;

// What the style objects of one type do: the highest IvxwStyle version they answer (1 to 11;
// IvxwBase and IvxwStyle are always answered), the answer of each slot, and a text that every
// text out-parameter of a method receives (none when empty).
struct Script {
    int versions = 11;
    HRESULT answers[kSlots];
    char16_t text[32] = {};
    // The menu the pop-up customisation (slot 93) puts in place of the one it was given (which it
    // releases); null leaves the given menu. Not counted: the test keeps it alive.
    IUnknown* popupMenu = nullptr;
    // Set: the customisation hands popupMenu back as it is (with a reference) instead of asking it
    // for its pop-up menu interface, as a style does that returns the same object through another
    // of its interfaces.
    bool popupMenuAsGiven = false;
    Script()
    {
        for (HRESULT& answer : answers)
            answer = S_FALSE;
    }
};

// Sets the script of the type with that tag ("Root", "A", "A1", "B"); null: the default script.
using ScriptFn = void (*)(const char* tag, const Script* script);

}  // namespace stylerulekit
