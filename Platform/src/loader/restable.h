// The resources of one module, parsed from its resource section (resformat.h). The table owns the
// section's bytes; pointers into it stay valid while the module is loaded.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <windef.h>
#include <tq/wstring.h>

namespace tqplat {

// A resource type or name: an id, or a name kept in upper case.
struct ResourceKey {
    bool isName = false;
    uint16_t id = 0;
    tq::wstring name;
};

struct ResourceEntry {
    ResourceKey type;
    ResourceKey name;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

class ResourceTable {
public:
    // Takes the section's bytes; false (and an empty table) when they are malformed.
    bool Parse(std::vector<uint8_t> section);
    // The entry of that type and name, or null with the platform's code in *error
    // (ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND).
    const ResourceEntry* Find(const ResourceKey& type, const ResourceKey& name, DWORD* error) const;
    // Whether a pointer handed out as an HRSRC names an entry of this table.
    bool Owns(const void* entry) const;
    size_t Count() const { return m_Entries.size(); }

private:
    std::vector<uint8_t> m_Bytes;
    std::vector<ResourceEntry> m_Entries;
    // Entries of an id type and an id name (strings, icons, most of a module) by (type, name):
    // modules ask for them on every menu build. Named keys are searched in the list.
    std::unordered_map<uint32_t, uint32_t> m_IdIndex;
    std::unordered_set<uint16_t> m_IdTypes;
};

// A resource type or name argument of the platform functions (an id made by MAKEINTRESOURCEW, a
// "#123" form or a name) as a key; false for a name that cannot exist (empty or too long).
bool MakeResourceKey(LPCWSTR text, ResourceKey* key);

}  // namespace tqplat
