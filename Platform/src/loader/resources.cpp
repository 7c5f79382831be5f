// Resources of modules: found in the resource section of the module's file (resformat.h), for
// modules loaded as code and as data files alike.
#include <cstdlib>
#include <cstring>

#include <windows.h>

#include "module.h"
#include "resformat.h"

namespace {

using tqplat::Module;
using tqplat::ResourceEntry;
using tqplat::ResourceKey;
using tqplat::ResourceTable;

// The resources of a module; `holder` keeps the module while they are used.
const ResourceTable* TableOf(HMODULE module, std::shared_ptr<Module>* holder, DWORD* error)
{
    *holder = tqplat::ModuleFromHandle(module);
    if (!*holder) {
        *error = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    const ResourceTable* table = (*holder)->Resources();
    if (!table || table->Count() == 0) {
        *error = ERROR_RESOURCE_DATA_NOT_FOUND;
        return nullptr;
    }
    return table;
}

const ResourceEntry* EntryOf(HMODULE module, HRSRC resource)
{
    std::shared_ptr<Module> holder;
    DWORD error = ERROR_SUCCESS;
    const ResourceTable* table = TableOf(module, &holder, &error);
    if (!table) {
        SetLastError(error);
        return nullptr;
    }
    if (!table->Owns(resource)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return reinterpret_cast<const ResourceEntry*>(resource);
}

struct DirectoryImage {
    int width;
    int height;
    WORD bitCount;
    WORD id;
};

// One entry of an icon group directory; the caller checked the size.
DirectoryImage ImageAt(const BYTE* directory, unsigned index)
{
    const BYTE* e = directory + tqres::kIconDirSize + index * tqres::kGroupEntrySize;
    return {e[0] ? e[0] : 256, e[1] ? e[1] : 256, tqres::LoadU16(e + 6), tqres::LoadU16(e + 12)};
}

unsigned ImageCount(const BYTE* directory, DWORD size)
{
    if (!directory || size < tqres::kIconDirSize)
        return 0;
    const unsigned count = tqres::LoadU16(directory + 4);
    if (tqres::LoadU16(directory) != 0 || tqres::LoadU16(directory + 2) != 1 ||
        (size - tqres::kIconDirSize) / tqres::kGroupEntrySize < count)
        return 0;
    return count;
}

}  // namespace

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    return FindResourceExW(module, type, name, 0);
}

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language)
{
    std::shared_ptr<Module> holder;
    DWORD error = ERROR_SUCCESS;
    const ResourceTable* table = TableOf(module, &holder, &error);
    if (!table) {
        SetLastError(error);
        return nullptr;
    }
    ResourceKey typeKey, nameKey;
    if (!tqplat::MakeResourceKey(type, &typeKey)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    if (!tqplat::MakeResourceKey(name, &nameKey)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const ResourceEntry* entry = table->Find(typeKey, nameKey, &error);
    if (!entry) {
        SetLastError(error);
        return nullptr;
    }
    return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(entry));
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource)
{
    const ResourceEntry* entry = EntryOf(module, resource);
    return entry ? const_cast<uint8_t*>(entry->data) : nullptr;
}

LPVOID LockResource(HGLOBAL data)
{
    return data;
}

DWORD SizeofResource(HMODULE module, HRSRC resource)
{
    const ResourceEntry* entry = EntryOf(module, resource);
    return entry ? entry->size : 0;
}

BOOL FreeResource(HGLOBAL)
{
    return FALSE;
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax)
{
    if (!buffer || bufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (bufferMax > 0)
        buffer[0] = 0;
    // Strings sit in blocks of 16: block n holds the ids 16(n-1) to 16n-1.
    const UINT low = LOWORD(id);
    const HRSRC block = FindResourceExW(instance, RT_STRING, MAKEINTRESOURCEW((low >> 4) + 1), 0);
    if (!block)
        return 0;
    const auto* entry = reinterpret_cast<const ResourceEntry*>(block);
    const uint8_t* p = entry->data;
    uint32_t left = entry->size;
    for (UINT i = 0;; ++i) {
        if (left < 2 || (left - 2) / 2 < tqres::LoadU16(p)) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);  // a damaged block holds nothing usable
            return 0;
        }
        const uint16_t length = tqres::LoadU16(p);
        if (i == (low & 15)) {
            const auto* text = reinterpret_cast<const WCHAR*>(p + 2);
            if (bufferMax == 0) {
                std::memcpy(buffer, &text, sizeof text);
                return length;
            }
            if (length == 0) {
                SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
                return 0;
            }
            const int copied = length < bufferMax ? length : bufferMax - 1;
            std::memcpy(buffer, text, static_cast<size_t>(copied) * sizeof(WCHAR));
            buffer[copied] = 0;
            return copied;
        }
        p += 2 + 2u * length;
        left -= 2 + 2u * length;
    }
}

namespace tq {

WORD PickIconFromDirectory(const BYTE* directory, DWORD size, int cx, int cy, bool monochrome)
{
    const unsigned count = ImageCount(directory, size);
    if (cx <= 0)
        cx = 32;
    if (cy <= 0)
        cy = cx;
    WORD best = 0;
    long bestDistance = 0;
    bool bestLarger = false;
    int bestDepth = 0;
    for (unsigned i = 0; i < count; ++i) {
        const DirectoryImage image = ImageAt(directory, i);
        if (image.id == 0)
            continue;
        const long distance = std::labs(static_cast<long>(image.width) - cx) + std::labs(static_cast<long>(image.height) - cy);
        const bool larger = image.width >= cx && image.height >= cy;
        const int depth = monochrome ? -static_cast<int>(image.bitCount) : image.bitCount;
        const bool better = best == 0 || distance < bestDistance ||
                            (distance == bestDistance && (larger > bestLarger || (larger == bestLarger && depth > bestDepth)));
        if (better) {
            best = image.id;
            bestDistance = distance;
            bestLarger = larger;
            bestDepth = depth;
        }
    }
    return best;
}

bool FindIconImage(HMODULE module, LPCWSTR name, int cx, int cy, bool monochrome, IconImage* image)
{
    if (!image) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    *image = IconImage();
    const HRSRC group = FindResourceW(module, name, RT_GROUP_ICON);
    if (!group)
        return false;
    const auto* directory = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
    const DWORD size = SizeofResource(module, group);
    const WORD id = PickIconFromDirectory(directory, size, cx, cy, monochrome);
    if (id == 0) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    const HRSRC icon = FindResourceW(module, MAKEINTRESOURCEW(id), RT_ICON);
    if (!icon)
        return false;
    for (unsigned i = 0, n = ImageCount(directory, size); i < n; ++i) {
        const DirectoryImage d = ImageAt(directory, i);
        if (d.id == id) {
            image->width = d.width;
            image->height = d.height;
            image->bitCount = d.bitCount;
            break;
        }
    }
    image->id = id;
    image->bits = static_cast<const BYTE*>(LockResource(LoadResource(module, icon)));
    image->size = SizeofResource(module, icon);
    return true;
}

}  // namespace tq
