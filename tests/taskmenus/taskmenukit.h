// What the task menu tests share with their plug-in module (TaskMenuKit.vxw): two style types
// whose style objects answer the plug-in style chain IvxwStyle .. IvxwStyle11, IvxCommand2 and,
// when scripted, IvxPopupMenu and IvxToolbar, and the export that scripts them. One type offers
// the task's standard commands and the other does not: the framework keeps that answer of the
// style descriptor from the module's registration, so a test picks the type rather than scripting
// the answer. Every other method answers what the framework assumes for a plug-in that lacks it,
// so that the task behaves as with a plain style.
//
// The objects record in the kit's probe under the tag "Menu": "Execute({GUID}.id)",
// "RouteKeyState({GUID}.id)", "RouteCommandRequest(<argument as hex>)", "PopupMenuAddItems(0x<flags>)",
// "ToolbarAddItems(0x<flags>)", and, when the script asks for it, "QueryCommand({GUID})" and
// "GetCommandUI({GUID})".
#pragma once

#include <cstdint>

#include <windows.h>

namespace taskmenukit {

constexpr GUID kStandardStyle = {0x7A5C3E01, 0x0001, 0x4C01, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr GUID kPlainStyle = {0x7A5C3E01, 0x0002, 0x4C01, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
constexpr const char* kModule = "TaskMenuKit.vxw";
constexpr const char* kTag = "Menu";

// The texts, help text and icon the style gives for one command, and what GetCommandUI answers
// with them (a failure hands the texts out all the same).
struct CommandUI {
    GUID command = GUID_NULL;
    char16_t text[48] = {};  // empty: none given
    char16_t help[48] = {};
    bool icon = false;  // the module's own icon (StyleIcon)
    HRESULT result = S_OK;
};

struct Script {
    static constexpr size_t kMax = 8;
    // IvxwStyle7::UsesUniqueDataNames and IvxwStyle10::SuppressWorkAreaUIMenu.
    HRESULT uniqueDataNames = S_FALSE;
    HRESULT suppressWorkAreaUIMenu = S_OK;
    // Commands IvxwStyle::QueryCommand takes away (answers 1); every other one it keeps (0).
    GUID excluded[kMax] = {};
    size_t excludedCount = 0;
    // GetCommandUI: the entry of the command, else 1 with nothing given.
    CommandUI ui[kMax] = {};
    size_t uiCount = 0;
    // Execute answers 0 for these commands, 1 for any other.
    GUID handled[kMax] = {};
    size_t handledCount = 0;
    // IvxCommand2: operation 7's answer; operation 8's answer, and the key it writes when it
    // answers 0.
    HRESULT request = S_FALSE;
    HRESULT keyState = S_FALSE;
    GUID keyCommand = GUID_NULL;
    uint32_t keyId = 0;
    // Whether the object answers IvxPopupMenu / IvxToolbar, each adding one command item
    // ("Menu popup", "Menu toolbar", carrying kItemCommand) under the sink's current parent.
    bool popup = false;
    bool toolbar = false;
    // Whether QueryCommand and GetCommandUI record their calls.
    bool recordQueries = false;
};

// The command the style's own pop-up and toolbar items carry.
constexpr GUID kItemCommand = {0x7A5C3E02, 0x0001, 0x4C01, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};

// Replaces the script of every style object of the module (null: the default script).
using ConfigureFn = void (*)(const Script* script);
// The icon GetCommandUI hands out: made once, the module's, never destroyed by a caller.
using StyleIconFn = HICON (*)();

}  // namespace taskmenukit
