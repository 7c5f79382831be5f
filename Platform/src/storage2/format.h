// The tree of a structured storage and its bytes in the lock bytes.
//
// Byte format (all numbers little-endian):
//
//   image    := signature "TQSTOR01" (8 bytes), u32 body size, body (exactly that many bytes)
//   body     := storage (the root, which has no name)
//   storage  := CLSID (16 bytes: u32, u16, u16, 8 bytes), u32 state bits, u32 element count n,
//               n elements in name order
//   element  := u8 kind (1 storage, 2 stream), u8 name length L (1 to 31), L UTF-16 units, then
//               for a storage: storage; for a stream: u32 size, size bytes
//
// Reading is bounded: the body must lie within the lock bytes and be used up exactly, storages
// nest at most kMaxDepth deep, an element count is checked against the bytes that remain before
// anything is built, names must be valid and unique in their storage, and a stream's size must
// fit in what remains. Any violation makes the image corrupt.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include <objidl.h>
#include <tq/wcs.h>
#include <tq/wstring.h>

namespace tqplat::stg {

constexpr char kSignature[8] = {'T', 'Q', 'S', 'T', 'O', 'R', '0', '1'};
constexpr size_t kHeaderSize = 12;
constexpr size_t kMaxNameLength = 31;
// A storage at depth 1 lies directly in the root.
constexpr int kMaxDepth = 32;
// Streams and whole images stay well within the 32-bit sizes of the format and of lock bytes.
constexpr ULONGLONG kMaxStreamSize = 0x7FFFFFFFull;
constexpr ULONGLONG kMaxImageSize = 0xFFFFFFFFull;

struct Node;
using NodePtr = std::shared_ptr<Node>;
using Children = std::map<tq::wstring, NodePtr, tq::LessNoCase>;

struct Node {
    explicit Node(bool storage) : isStorage(storage) {}

    bool isStorage;
    tq::wstring name;  // empty for the root
    std::vector<uint8_t> data;  // a stream's bytes
    Children children;          // a storage's elements
    CLSID clsid = {};
    DWORD stateBits = 0;
    int openCount = 0;  // objects open on this element
};

// 1 to 31 units, none of them '\', '/', ':' or '!'.
bool IsValidName(const OLECHAR* name);

// A deep copy of a node and everything in it; the copy is not open.
NodePtr CopyNode(const Node& node);

// The image of a root storage. STG_E_MEDIUMFULL when it would not fit the format's sizes.
HRESULT BuildImage(const Node& root, std::vector<uint8_t>* image);

// Reads an image: STG_E_FILEALREADYEXISTS for bytes without the signature (an empty object
// included), STG_E_DOCFILECORRUPT for a damaged one, STG_E_INSUFFICIENTMEMORY.
HRESULT ParseImage(const uint8_t* bytes, size_t size, NodePtr* root);

}  // namespace tqplat::stg
