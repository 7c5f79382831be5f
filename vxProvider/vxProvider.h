// The explorer provider registry and the explorer's item identity records: their one deep copy
// and their order, and the query of an explorer item's location text.
//
// No provider object is ever created in this system: the global provider stays null and the
// provider list empty, so every provider lookup yields none and the callers use their fallbacks
// (item texts and icons from the resource modules; no command-flags notification).
#pragma once

#include <map>
#include <vector>

#include <windows.h>
#include <tq/wstring.h>
#include <tqcom/tqexport.h>

#include <Hosts/Include/vxServerSite.h>
#include <Hosts/Include/vxs.h>
#include <PluginInterface/vxwPluginTypes.h>

// The deep copy of an identity record: the name as a new BSTR (null for an empty one), the two
// GUIDs and the number, the entries into a new task-allocator array (null for none) with their
// count. The size word and the reserved words of the destination are left as they are.
// - A copy onto itself changes nothing.
// - A source with entries but no array, or with more entries than a 32-bit byte size holds (the
//   record also comes from programs through the exported API), gives E_INVALIDARG and leaves the
//   destination cleared: no name, no entries, zero GUIDs and number.
// - A failed allocation gives E_OUTOFMEMORY; what could be copied is, and a destination whose
//   entries could not be copied has none (never a count without an array).
// Everything the destination held before is freed.
VXW_INTERNAL HRESULT CopyExplorerItemInfo(TQIM* destination, const TQIM* source);

// The order of identity records: storage-kind GUID, item GUID (each by its first field, second,
// third and last eight bytes, unsigned), the name (null equals empty; otherwise code-unit order)
// and the number (signed). The size word and the entries play no part. Negative, 0 or positive.
VXW_INTERNAL int CompareExplorerItemInfo(const TQIM& a, const TQIM& b);

struct CvxExplorerItemInfoLess {
    bool operator()(const TQIM& a, const TQIM& b) const { return CompareExplorerItemInfo(a, b) < 0; }
};

// The location text of a store object: its host object (store operation 42) asked for the
// explorer's item text. Empty on any failure; result (may be null) receives S_OK, or the failure:
// E_POINTER for a null object, 0x80004005 when there is no host object, the query's or the text
// operation's own code otherwise.
VXW_INTERNAL tq::wstring QueryExplorerItemText(IvxsObject* object, HRESULT* result = nullptr);

// A provider of explorer items: its server site, whether it is the global provider, the identity
// records it serves. Kept so that the lookups read as they would with a provider present.
class VXW_INTERNAL CvxProvider {
public:
    CvxProvider() = default;
    virtual ~CvxProvider();
    CvxProvider(const CvxProvider&) = delete;
    CvxProvider& operator=(const CvxProvider&) = delete;

    // The global provider's server site. Without a global provider, null after a report of
    // "Provider not yet created." alone (the further checks would read through null).
    static IvxServerSite* GetServerSite();
    // With null, the global provider; otherwise the first provider of the list that serves a
    // record equal to the given one; null when there is none.
    static CvxProvider* GetGlobalProvider(const TQIM* record);
    // The provider's stored server site, without checks.
    static IvxServerSite* ServerSiteField(CvxProvider* provider) { return provider->m_pIvxServerSite; }

    static CvxProvider* s_GlobalProvider;

    IvxServerSite* m_pIvxServerSite = nullptr;
    BOOL m_Global = FALSE;
    std::map<TQIM, int, CvxExplorerItemInfoLess> m_Items;
};

// The provider list's life: built empty by the library's start-up table, emptied at unload.
VXW_INTERNAL void vxBuildProviderList();
VXW_INTERNAL void vxDestroyProviderList();
