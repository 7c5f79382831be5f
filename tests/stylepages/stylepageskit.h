// What the style page and view tests share with their plug-in module (StylePagesKit.vxw): a root
// style type with three sub-style types, Root -> {X, Y, Z}, whose style objects serve create-new
// wizard pages, views and command lines as the test scripts them, and record each call in the
// kit's probe under their type's tag.
#pragma once

#include <cstdint>

#include <windows.h>

namespace stylepageskit {

constexpr GUID kRoot = {0x57C0BC01, 0x0001, 0x4C02, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr GUID kX = {0x57C0BC01, 0x0002, 0x4C02, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
constexpr GUID kY = {0x57C0BC01, 0x0003, 0x4C02, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};
constexpr GUID kZ = {0x57C0BC01, 0x0004, 0x4C02, {0x80, 0, 0, 0, 0, 0, 0, 0x04}};

// What the style objects of one type do.
struct Script {
    // The pages GetNextCreateNewPage gives: asked for page i < pages it fills kind 1 and page
    // index i + 1 (the index of the next call); from pages on it leaves the record alone.
    uint32_t pages = 0;
    // Put into the built-in page question's answer, and the question's result.
    uint32_t builtInAnswer = 0;
    HRESULT builtInResult = S_OK;
    // The answer of the other page calls (built, call, active, deactivating, done).
    HRESULT pageAnswer = S_OK;
    // View creation: its result, and whether a view object comes back on success.
    HRESULT viewResult = S_OK;
    bool viewObject = true;
    // The highest style version answered (6: no IvxwStyle7, so the older command line).
    int versions = 11;
};

// Sets the script of the type with that tag ("Root", "X", "Y", "Z"); null: the default script.
using ScriptFn = void (*)(const char* tag, const Script* script);
// The live view objects of the module.
using ViewCountFn = long (*)();

}  // namespace stylepageskit
