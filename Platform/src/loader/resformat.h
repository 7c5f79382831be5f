// The resource section of a module: the bytes that the resource compiler (Platform/tools/tqrc)
// writes and the loader reads from the file, without running the module. Little-endian throughout.
//
//   header  16 bytes   magic "TQRS", version u16 (1), header size u16 (16), entry count u32,
//                      total size u32 (the whole section)
//   entries 16 bytes each, right after the header:
//                      type u32, name u32, data offset u32, data size u32
//   a type or name below 0x10000 is an id; kNameFlag | offset names a name record: u16 unit
//   count (1..kMaxNameUnits) and that many UTF-16 units in upper case, at an even offset.
//   Data offsets are multiples of kDataAlign from the start of the section.
//
// The data of each type has the platform's layout: RT_STRING blocks of 16 strings (a u16 length
// and that many units, no terminator; block n holds ids 16(n-1) to 16n-1), RT_GROUP_ICON a
// directory of 6 + 14 bytes per image naming the RT_ICON ids, RT_ICON one image (a DIB with its
// mask, or PNG), RT_BITMAP a DIB without the file header, anything else as given.
#pragma once

#include <cstdint>

namespace tqres {

constexpr char kSectionName[] = ".tqrsrc";
constexpr char kMagic[4] = {'T', 'Q', 'R', 'S'};
constexpr uint16_t kVersion = 1;
constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kEntrySize = 16;
constexpr uint32_t kNameFlag = 0x80000000u;
constexpr uint32_t kDataAlign = 8;
constexpr uint32_t kMaxNameUnits = 256;

// The platform's numbers of the resource types the compiler makes.
constexpr uint16_t kTypeBitmap = 2;
constexpr uint16_t kTypeIcon = 3;
constexpr uint16_t kTypeString = 6;
constexpr uint16_t kTypeRcData = 10;
constexpr uint16_t kTypeGroupIcon = 14;

// Sizes of the icon records: the .ico file's directory entry and the resource's.
constexpr uint32_t kIconDirSize = 6;
constexpr uint32_t kIcoEntrySize = 16;
constexpr uint32_t kGroupEntrySize = 14;

inline uint16_t LoadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t LoadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace tqres
