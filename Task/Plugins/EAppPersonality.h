// An application personality: a plug-in's tailoring of the tasks of one style for one application.
// It names its style, carries an ID, a version and an icon, and brings a short palette of its own
// (block and blocklet types at menu paths of its own) and optionally the text of a sub-menu under
// which the whole insert-block menu is offered.
//
// Plug-ins register personalities with RegisterAppPersonalityBegin and RegisterAppPersonality;
// the manager keeps them in m_AppPersonalities, the newest version of each ID. The framework's
// personality passes the calls of IvxwAppPersonality on to the plug-in's object; before that
// object is bound (a Begin without its End) they fail with E_UNEXPECTED and null outputs.
#pragma once

#include <map>
#include <vector>

#include <tqcom/tqcom.h>
#include <tq/wstring.h>

#include <PluginInterface/vxwPlugin.h>
#include <Task/Plugins/Cacheable.h>

class VXW_INTERNAL CvxwEAppPersonality : public CTQComObjectRootEx<CTQComMultiThreadModelNoCS>,
                                         public CvxwCacheable,
                                         public IvxwAppPersonality,
                                         public IvxwEAppPersonality {
public:
    TQ_BEGIN_INTERFACE_MAP(CvxwEAppPersonality)
        TQ_INTERFACE_ENTRY(IvxwAppPersonality)
        TQ_INTERFACE_ENTRY(IvxwEAppPersonality)
    TQ_END_INTERFACE_MAP()

    CvxwEAppPersonality();
    ~CvxwEAppPersonality() override;

    // ---- The cacheable table -----------------------------------------------------------------
    // Has the module register again while no plug-in object is bound.
    void EnsureLoaded() override;
    uint32_t GetKind() const override { return kAppPersonalityKind; }

    // Binds the personality to the plug-in's object (one reference) and the package current at
    // its End.
    void Init(IUnknown* object, const GUID& package);
    // Builds the personality's own menu once: the manager's insert-block root, the palette's
    // entries below it ordered by weight, and, when the plug-in gives a block menu text, a
    // separator and the sub-menu that holds the whole insert-block menu. Under m_Lock.
    void BuildMenuEntries();
    // Bound to a plug-in object.
    bool IsBound() const { return m_Personality != nullptr; }

    // The manager's object release: the plug-in object goes with the last reference.
    void FinalRelease();

    // ---- IvxwAppPersonality: passed on to the plug-in's object at call time ------------------
    STDMETHOD(GetID)(GUID* id) override;
    STDMETHOD(GetVersion)(vxwVersion* version) override;
    STDMETHOD(GetStyleType)(GUID* style) override;
    STDMETHOD(Personality6)() override;
    STDMETHOD(GetIconKey)(BSTR* key) override;
    STDMETHOD(GetBlockMenuText)(BSTR* text) override;
    STDMETHOD(GetPaletteEntries)(vxwPaletteEntry** entries, ULONG* count) override;

    // ---- IvxwEAppPersonality -----------------------------------------------------------------
    STDMETHOD(GetReplacementID)(GUID* id) override;
    // The index of the personality's icons in the manager's image lists: those of its icon key,
    // else those of its style's descriptor; looked up again at every call while still 0.
    STDMETHOD(GetImageIndex)(ULONG* index) override;

    // ---- Fields ------------------------------------------------------------------------------
    bool m_EntriesBuilt = false;
    // The personality's menu: its first record is the manager's insert-block root (the manager's
    // own); the others are the personality's.
    std::vector<vxwMenuEntryRecord*> m_MenuEntries;
    std::multimap<tq::wstring, vxwMenuEntryRecord*> m_MenuPathMap;
    GUID m_ReplacementID = GUID_NULL;
    GUID m_Package = GUID_NULL;
    // The plug-in's personality object; one reference.
    IUnknown* m_Inner = nullptr;
    // Its IvxwAppPersonality; no reference.
    IvxwAppPersonality* m_Personality = nullptr;
    // The command ID of the block sub-menu; 0 when there is none.
    uint32_t m_BlockMenuID = 0;
    // 0 until found; 0xFFFFFFFF when nothing gives icons.
    uint32_t m_ImageIndex = 0;
    // Lost to a registered personality of at least its version: in no list.
    bool m_Discarded = false;

private:
    // The root record of m_MenuEntries, which is not the personality's to free.
    vxwMenuEntryRecord* m_Root = nullptr;
};
