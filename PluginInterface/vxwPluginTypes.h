// The plain records that plug-ins and the framework pass through the plug-in interfaces: the
// version triple, command keys and the menu entry record.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

// A version: three signed numbers compared major first. Packages and types carry one for the
// version itself, one for the oldest version whose data this one reads, and one for the oldest
// version whose data it reads completely.
struct vxwVersion {
    int32_t Major;
    int32_t Minor;
    int32_t Build;
};
static_assert(sizeof(vxwVersion) == 12, "vxwVersion");

inline bool operator==(const vxwVersion& a, const vxwVersion& b) noexcept
{
    return a.Major == b.Major && a.Minor == b.Minor && a.Build == b.Build;
}
inline bool operator!=(const vxwVersion& a, const vxwVersion& b) noexcept
{
    return !(a == b);
}
inline bool operator<(const vxwVersion& a, const vxwVersion& b) noexcept
{
    if (a.Major != b.Major)
        return a.Major < b.Major;
    if (a.Minor != b.Minor)
        return a.Minor < b.Minor;
    return a.Build < b.Build;
}
// "a is at least as new as b".
inline bool vxwIsVersionAtLeast(const vxwVersion& a, const vxwVersion& b) noexcept
{
    return !(a < b);
}

// A command's identity as the host passes it, and a menu entry's key (and its parent's): the
// command GUID and a number within the command (one per item of a family of like commands, 0 for
// a plain one). The null key (zero GUID, id 0) stands for the top level of a menu or toolbar.
struct vxwCommandKey {
    GUID Guid;
    uint32_t ID;

    // A fresh key: a new GUID from the system, id 0.
    static vxwCommandKey CreateUnique() noexcept
    {
        vxwCommandKey key{GUID_NULL, 0};
        CoCreateGuid(&key.Guid);
        return key;
    }
    bool IsNull() const noexcept { return ID == 0 && IsEqualGUID(Guid, GUID_NULL); }
};
static_assert(sizeof(vxwCommandKey) == 20, "vxwCommandKey");
// Keys are equal when all 20 bytes are.
inline bool operator==(const vxwCommandKey& a, const vxwCommandKey& b) noexcept
{
    return a.ID == b.ID && IsEqualGUID(a.Guid, b.Guid);
}
inline bool operator!=(const vxwCommandKey& a, const vxwCommandKey& b) noexcept
{
    return !(a == b);
}
using CommandKey = vxwCommandKey;

// Field mask bits of a menu entry record: which fields the host reads.
#define VXW_MENU_FIELD_STYLE 0x0001u
#define VXW_MENU_FIELD_TEXT 0x0002u
#define VXW_MENU_FIELD_ICONS 0x0010u
#define VXW_MENU_FIELD_PARENT 0x0020u
#define VXW_MENU_FIELD_HELP 0x0080u
#define VXW_MENU_FIELD_PLACEMENT 0x0100u
// Sub-menus and separators; command entries add VXW_MENU_FIELD_ICONS.
#define VXW_MENU_MASK_FOLDER 0x11EFu
#define VXW_MENU_MASK_COMMAND 0x11FFu

// Entry kinds.
#define VXW_MENU_KIND_COMMAND 0u
#define VXW_MENU_KIND_SEPARATOR 1u
#define VXW_MENU_KIND_SUBMENU 2u

// The menu entry record (104 bytes) that the plug-in manager keeps for its menus and hands to
// the host's menu-item sinks as it is: its first 88 bytes are the host's item description. The
// two texts are BSTRs that belong to the record's owner; the icons are not owned.
struct vxwMenuEntryRecord {
    uint32_t FieldMask;       // VXW_MENU_FIELD_* bits
    vxwCommandKey Key;        // command GUID and ID
    BSTR Text;                // a separator has an empty text
    uint32_t Style;           // 2 in every record of the manager
    uint32_t Kind;            // VXW_MENU_KIND_*
    HICON SmallIcon;          // 16 x 16
    vxwCommandKey Parent;     // the parent entry's key
    uint32_t Position;        // the host's running position; 0 in the manager's records
    BSTR HelpText;            // may be null
    uint32_t PlacementKind;   // 3 for the insert-block root, else 0
    int32_t Weight;           // placement weight: larger values come first among siblings
    uint64_t Reserved;        // zero
    HICON LargeIcon;          // 32 x 32
};
static_assert(sizeof(vxwMenuEntryRecord) == 104, "menu entry record");
static_assert(offsetof(vxwMenuEntryRecord, Key) == 4, "menu entry record");
static_assert(offsetof(vxwMenuEntryRecord, Key) + offsetof(vxwCommandKey, ID) == 20, "menu entry record");
static_assert(offsetof(vxwMenuEntryRecord, Text) == 24, "menu entry record");
static_assert(offsetof(vxwMenuEntryRecord, Style) == 32, "menu entry record");
static_assert(offsetof(vxwMenuEntryRecord, Kind) == 36, "menu entry record");
static_assert(offsetof(vxwMenuEntryRecord, SmallIcon) == 40, "menu entry record");
static_assert(offsetof(vxwMenuEntryRecord, Parent) == 48, "menu entry record");
static_assert(offsetof(vxwMenuEntryRecord, Parent) + offsetof(vxwCommandKey, ID) == 64, "menu entry record");
static_assert(offsetof(vxwMenuEntryRecord, Position) == 68, "menu entry record");
static_assert(offsetof(vxwMenuEntryRecord, HelpText) == 72, "menu entry record");
static_assert(offsetof(vxwMenuEntryRecord, PlacementKind) == 80, "menu entry record");
static_assert(offsetof(vxwMenuEntryRecord, Weight) == 84, "menu entry record");
static_assert(offsetof(vxwMenuEntryRecord, Reserved) == 88, "menu entry record");
static_assert(offsetof(vxwMenuEntryRecord, LargeIcon) == 96, "menu entry record");

// Interfaces of other parts of the system that the plug-in interfaces name. Their declarations
// live with their owners; here they are only passed by pointer.
struct IvxwTask;
struct IvxwEStyle;
struct IvxwEStyle7;
struct IvxwUserOption;
struct IvxwUserDefinedInfo;
struct IvxwDataInfo;
struct IvxwAppPersonality;
struct ItqStream;

// The identity record of a task: where it is stored, or that it lives in no store. Its layout is
// fixed because callers outside the framework fill it. The record owns Location (a BSTR) and Path
// (PathCount GUIDs from the COM task allocator); vxwClearTQIM frees both.
struct TQIM {
    ULONG cbSize;      // 72
    ULONG reserved0;
    BSTR Location;     // the configuration store; null for the local one and for no store
    GUID ObjectID;     // the task's identity
    LONG Instance;
    GUID ItemType;     // the kind of identity
    ULONG reserved1;
    GUID* Path;        // the containers above the object, nearest first
    ULONG PathCount;
    ULONG reserved2;
};
static_assert(sizeof(TQIM) == 72, "TQIM");
static_assert(offsetof(TQIM, Location) == 8 && offsetof(TQIM, ObjectID) == 16 && offsetof(TQIM, Instance) == 32 &&
                  offsetof(TQIM, ItemType) == 36 && offsetof(TQIM, Path) == 56 && offsetof(TQIM, PathCount) == 64,
              "TQIM layout");

// The kinds of identity (TQIM::ItemType): a task stored as an object of a configuration store,
// one of an offline store, and one that lives in no store (made new, or read from a blob, a
// stream or a file). GUID_NULL is an incomplete identity, completed from the store.
constexpr GUID kvxwStoredTaskKind = {0x01FB7F2C, 0x69E3, 0x4DBC, {0xB3, 0xDB, 0x5B, 0xD3, 0x5B, 0x8B, 0x6F, 0x76}};
constexpr GUID kvxwOfflineStoredTaskKind = {0x7EFCF0F9, 0x61B0, 0x4AAD, {0x9A, 0x3C, 0xD3, 0xEF, 0xD1, 0x12, 0xBA, 0xAE}};
constexpr GUID kvxwUnstoredTaskKind = {0xA293F344, 0x3A7E, 0x4416, {0x9C, 0x24, 0x40, 0xCA, 0x15, 0x7B, 0x12, 0x9F}};
