#include "restable.h"

#include <cstring>

#include <libloaderapi.h>

#include <tq/wcs.h>
#include <winerror.h>

#include "resformat.h"

namespace tqplat {

namespace {

bool KeyEquals(const ResourceKey& a, const ResourceKey& b)
{
    return a.isName == b.isName && (a.isName ? a.name == b.name : a.id == b.id);
}

uint32_t IdPair(const ResourceKey& type, const ResourceKey& name)
{
    return (static_cast<uint32_t>(type.id) << 16) | name.id;
}

// One type or name field of an entry.
bool ReadKey(const std::vector<uint8_t>& bytes, uint32_t field, ResourceKey* key)
{
    if (!(field & tqres::kNameFlag)) {
        if (field > 0xFFFF)
            return false;
        key->isName = false;
        key->id = static_cast<uint16_t>(field);
        return true;
    }
    const uint32_t offset = field & ~tqres::kNameFlag;
    if (offset % 2 != 0 || offset > bytes.size() || bytes.size() - offset < 2)
        return false;
    const uint16_t units = tqres::LoadU16(bytes.data() + offset);
    if (units == 0 || units > tqres::kMaxNameUnits || (bytes.size() - offset - 2) / 2 < units)
        return false;
    key->isName = true;
    key->name.resize(units);
    for (uint16_t i = 0; i < units; ++i)
        key->name[i] = static_cast<char16_t>(tqres::LoadU16(bytes.data() + offset + 2 + 2 * i));
    key->name = tq::ToUpper(key->name);
    return true;
}

}  // namespace

bool ResourceTable::Parse(std::vector<uint8_t> section)
{
    m_Entries.clear();
    m_IdIndex.clear();
    m_IdTypes.clear();
    m_Bytes = std::move(section);
    const std::vector<uint8_t>& b = m_Bytes;
    auto fail = [this] {
        m_Entries.clear();
        m_IdIndex.clear();
        m_IdTypes.clear();
        m_Bytes.clear();
        return false;
    };
    if (b.size() < tqres::kHeaderSize || std::memcmp(b.data(), tqres::kMagic, 4) != 0)
        return fail();
    const uint16_t version = tqres::LoadU16(&b[4]);
    const uint16_t headerSize = tqres::LoadU16(&b[6]);
    const uint32_t count = tqres::LoadU32(&b[8]);
    const uint32_t total = tqres::LoadU32(&b[12]);
    // The linker may pad the section; the blob itself says how long it is.
    if (version != tqres::kVersion || headerSize != tqres::kHeaderSize || total > b.size() || total < headerSize)
        return fail();
    if (count > (total - headerSize) / tqres::kEntrySize)
        return fail();
    m_Bytes.resize(total);
    m_Entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = b.data() + headerSize + static_cast<size_t>(i) * tqres::kEntrySize;
        ResourceEntry entry;
        const uint32_t offset = tqres::LoadU32(e + 8);
        const uint32_t size = tqres::LoadU32(e + 12);
        if (!ReadKey(b, tqres::LoadU32(e), &entry.type) || !ReadKey(b, tqres::LoadU32(e + 4), &entry.name))
            return fail();
        // Aligned data lets callers read the units of a string block in place.
        if (offset % 4 != 0 || offset > total || size > total - offset)
            return fail();
        entry.data = b.data() + offset;
        entry.size = size;
        if (!entry.type.isName && !entry.name.isName) {
            if (!m_IdIndex.emplace(IdPair(entry.type, entry.name), static_cast<uint32_t>(m_Entries.size())).second)
                return fail();
        } else {
            for (const ResourceEntry& other : m_Entries)
                if (KeyEquals(other.type, entry.type) && KeyEquals(other.name, entry.name))
                    return fail();
        }
        if (!entry.type.isName)
            m_IdTypes.insert(entry.type.id);
        m_Entries.push_back(std::move(entry));
    }
    return true;
}

const ResourceEntry* ResourceTable::Find(const ResourceKey& type, const ResourceKey& name, DWORD* error) const
{
    if (!type.isName && !name.isName) {
        const auto found = m_IdIndex.find(IdPair(type, name));
        if (found != m_IdIndex.end())
            return &m_Entries[found->second];
        // No entry of a named name matches an id name.
        *error = m_IdTypes.count(type.id) ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
        return nullptr;
    }
    bool typeSeen = false;
    for (const ResourceEntry& e : m_Entries) {
        if (!KeyEquals(e.type, type))
            continue;
        typeSeen = true;
        if (KeyEquals(e.name, name))
            return &e;
    }
    *error = typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
    return nullptr;
}

bool ResourceTable::Owns(const void* entry) const
{
    if (m_Entries.empty() || !entry)
        return false;
    const auto p = reinterpret_cast<uintptr_t>(entry);
    const auto first = reinterpret_cast<uintptr_t>(m_Entries.data());
    const auto end = reinterpret_cast<uintptr_t>(m_Entries.data() + m_Entries.size());
    return p >= first && p < end && (p - first) % sizeof(ResourceEntry) == 0;
}

bool MakeResourceKey(LPCWSTR text, ResourceKey* key)
{
    if (IS_INTRESOURCE(text)) {
        key->isName = false;
        key->id = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(text));
        return true;
    }
    const tq::wstring_view s(text);
    // "#123" names the id 123, as the platform reads it.
    if (s.size() > 1 && s[0] == u'#') {
        uint32_t id = 0;
        bool digits = true;
        for (size_t i = 1; i < s.size() && digits; ++i) {
            digits = s[i] >= u'0' && s[i] <= u'9';
            id = id * 10 + (s[i] - u'0');
            if (id > 0xFFFF)
                digits = false;
        }
        if (digits) {
            key->isName = false;
            key->id = static_cast<uint16_t>(id);
            return true;
        }
    }
    if (s.empty() || s.size() > tqres::kMaxNameUnits)
        return false;
    key->isName = true;
    key->name = tq::ToUpper(s);
    return true;
}

}  // namespace tqplat
