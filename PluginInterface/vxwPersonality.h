// Application personalities: a plug-in's tailoring of the tasks of one style for one application,
// with an ID, a version, an icon and a short palette of its own. A plug-in registers one with
// RegisterAppPersonalityBegin and RegisterAppPersonality (IvxwHelper4); the object it passes to
// the second call implements IvxwAppPersonality. The framework's personality answers the same
// interface by passing every call on to that object, and adds IvxwEAppPersonality.
#pragma once

#include <PluginInterface/vxwPluginTypes.h>

// One entry of a personality's palette (48 bytes). The framework reads the menu path (which it
// frees and sets to null) and the type GUID; the other bytes are the plug-in's.
struct vxwPaletteEntry {
    uint64_t Reserved0;
    BSTR MenuPath;  // folders separated by "\" (or "/"), without the type's name
    GUID Type;      // a block or blocklet type
    uint8_t Reserved1[16];
};
static_assert(sizeof(vxwPaletteEntry) == 48, "palette entry");
static_assert(offsetof(vxwPaletteEntry, MenuPath) == 8, "palette entry");
static_assert(offsetof(vxwPaletteEntry, Type) == 16, "palette entry");

TQ_INTERFACE(IvxwAppPersonality, IUnknown, "A3972B85-7BE5-45FB-A064-1FD6A70A7B3C")
{
    STDMETHOD(GetID)(GUID* id) PURE;                   // 3
    STDMETHOD(GetVersion)(vxwVersion* version) PURE;   // 4
    STDMETHOD(GetStyleType)(GUID* style) PURE;         // 5: the style the personality belongs to
    STDMETHOD(Personality6)() PURE;                    // 6: the plug-in's own; the framework never calls it
    // 7: an icon key (a file path, or a module path, "::" and a resource number); null or empty:
    // the style's icons stand for the personality.
    STDMETHOD(GetIconKey)(BSTR* key) PURE;
    // 8: S_OK with the text of the sub-menu that holds the whole insert-block menu; any other
    // result: there is none.
    STDMETHOD(GetBlockMenuText)(BSTR* text) PURE;
    // 9: the palette, an array from the COM task allocator that the caller frees.
    STDMETHOD(GetPaletteEntries)(vxwPaletteEntry** entries, ULONG* count) PURE;
};

TQ_INTERFACE(IvxwEAppPersonality, IUnknown, "594A395C-AB90-4A1B-B432-D824CDDD93E8")
{
    STDMETHOD(GetReplacementID)(GUID* id) PURE;  // 3
    // 4: the index of the personality's icons in the plug-in manager's image lists.
    STDMETHOD(GetImageIndex)(ULONG* index) PURE;
};
