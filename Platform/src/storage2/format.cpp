// Building and reading the byte image of a storage tree (format.h).
#include <cstring>
#include <new>

#include "format.h"

namespace tqplat::stg {

namespace {

// Turns a Node tree into one flat run of bytes and back. BuildImage measures the tree with SizeOf,
// writes the header with that size and lets Writer walk the tree depth first; ParseImage checks
// the header and hands the body to Reader, which rebuilds the nodes field by field in the same
// order. Writer, Reader and SizeOf each spell out the same layout, so a change to a field has to
// be made in all three. Nothing is kept between calls.
constexpr uint8_t kKindStorage = 1;
constexpr uint8_t kKindStream = 2;
// The smallest element: kind, length, one unit and a stream size.
constexpr size_t kMinElement = 1 + 1 + 2 + 4;

// Appends to a vector it does not own. Numbers are split by shifts, so the bytes come out the same
// whatever the byte order of the host.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>* out) : m_Out(out) {}

    void Bytes(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        m_Out->insert(m_Out->end(), b, b + n);
    }
    void U8(uint8_t v) { m_Out->push_back(v); }
    void U16(uint16_t v)
    {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }

    void Storage(const Node& node)
    {
        U32(node.clsid.Data1);
        U16(node.clsid.Data2);
        U16(node.clsid.Data3);
        Bytes(node.clsid.Data4, 8);
        U32(node.stateBits);
        U32(static_cast<uint32_t>(node.children.size()));
        for (const auto& entry : node.children) {
            const Node& child = *entry.second;
            U8(child.isStorage ? kKindStorage : kKindStream);
            U8(static_cast<uint8_t>(child.name.size()));
            for (char16_t c : child.name)
                U16(c);
            if (child.isStorage) {
                Storage(child);
            } else {
                U32(static_cast<uint32_t>(child.data.size()));
                Bytes(child.data.data(), child.data.size());
            }
        }
    }

private:
    std::vector<uint8_t>* m_Out;
};

// Must count exactly what Writer::Storage emits, because the size is written ahead of the body. A
// root with one stream "Data" of 10 bytes gives 24 + (2 + 8) + (4 + 10) = 48.
ULONGLONG SizeOf(const Node& node)
{
    ULONGLONG n = 16 + 4 + 4;
    for (const auto& entry : node.children) {
        const Node& child = *entry.second;
        n += 2 + 2 * child.name.size();
        n += child.isStorage ? SizeOf(child) : 4 + child.data.size();
    }
    return n;
}

// Bytes copies only when enough is left, and the number readers are built on it. After a false
// result the position and the node may be half done; ParseImage drops both.
class Reader {
public:
    Reader(const uint8_t* p, size_t n) : m_At(p), m_End(p + n) {}

    size_t Left() const { return static_cast<size_t>(m_End - m_At); }
    bool Bytes(void* p, size_t n)
    {
        if (Left() < n)
            return false;
        std::memcpy(p, m_At, n);
        m_At += n;
        return true;
    }
    bool U8(uint8_t* v) { return Bytes(v, 1); }
    bool U16(uint16_t* v)
    {
        uint8_t b[2];
        if (!Bytes(b, 2))
            return false;
        *v = static_cast<uint16_t>(b[0] | (b[1] << 8));
        return true;
    }
    bool U32(uint32_t* v)
    {
        uint16_t lo, hi;
        if (!U16(&lo) || !U16(&hi))
            return false;
        *v = lo | (static_cast<uint32_t>(hi) << 16);
        return true;
    }

    bool Storage(Node* node, int depth)
    {
        uint32_t count;
        if (!U32(&node->clsid.Data1) || !U16(&node->clsid.Data2) || !U16(&node->clsid.Data3) ||
            !Bytes(node->clsid.Data4, 8) || !U32(&node->stateBits) || !U32(&count))
            return false;
        // An element takes at least 8 bytes, so with 40 bytes left a count of 6 is refused at
        // once. This is only a lower bound; the elements are still checked as they are read.
        if (count > Left() / kMinElement)
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t kind, length;
            if (!U8(&kind) || !U8(&length) || (kind != kKindStorage && kind != kKindStream) || length == 0 ||
                length > kMaxNameLength)
                return false;
            OLECHAR name[kMaxNameLength + 1] = {};
            for (uint8_t k = 0; k < length; ++k) {
                uint16_t unit;
                if (!U16(&unit))
                    return false;
                name[k] = static_cast<OLECHAR>(unit);
            }
            // The zeroed extra unit ends the name. A zero unit inside it would make wcslen stop
            // short of length, so such a name is refused instead of being cut.
            if (!IsValidName(name) || ::wcslen(name) != length)
                return false;
            auto child = std::make_shared<Node>(kind == kKindStorage);
            child->name.assign(name, length);
            if (child->isStorage) {
                // depth belongs to the storage being read, with the root at 0. A storage at depth
                // 32 may hold streams but no further storage.
                if (depth >= kMaxDepth || !Storage(child.get(), depth + 1))
                    return false;
            } else {
                uint32_t size;
                if (!U32(&size) || size > Left())
                    return false;
                child->data.assign(m_At, m_At + size);
                m_At += size;
            }
            // The map compares names without case, so "Data" and "DATA" collide here.
            if (!node->children.emplace(child->name, child).second)
                return false;  // two elements of one name
        }
        return true;
    }

private:
    const uint8_t* m_At;
    const uint8_t* m_End;
};

}  // namespace

bool IsValidName(const OLECHAR* name)
{
    if (!name)
        return false;
    // Looks at 32 units at most, which is enough to tell a 31-unit name from a longer one.
    const size_t n = ::wcsnlen(name, kMaxNameLength + 1);
    if (n == 0 || n > kMaxNameLength)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (name[i] == u'\\' || name[i] == u'/' || name[i] == u':' || name[i] == u'!')
            return false;
    return true;
}

NodePtr CopyNode(const Node& node)
{
    auto copy = std::make_shared<Node>(node.isStorage);
    copy->name = node.name;
    copy->data = node.data;
    copy->clsid = node.clsid;
    copy->stateBits = node.stateBits;
    for (const auto& entry : node.children)
        copy->children.emplace(entry.first, CopyNode(*entry.second));
    return copy;
}

HRESULT BuildImage(const Node& root, std::vector<uint8_t>* image)
{
    // Measured before the image is touched, so a tree that is too large leaves the caller's vector
    // as it was.
    const ULONGLONG body = SizeOf(root);
    if (kHeaderSize + body > kMaxImageSize)
        return STG_E_MEDIUMFULL;
    try {
        image->clear();
        image->reserve(static_cast<size_t>(kHeaderSize + body));
        Writer w(image);
        w.Bytes(kSignature, sizeof kSignature);
        w.U32(static_cast<uint32_t>(body));
        w.Storage(root);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    return S_OK;
}

HRESULT ParseImage(const uint8_t* bytes, size_t size, NodePtr* root)
{
    if (size < kHeaderSize || std::memcmp(bytes, kSignature, sizeof kSignature) != 0)
        return STG_E_FILEALREADYEXISTS;
    Reader header(bytes + sizeof kSignature, 4);
    uint32_t body = 0;
    // Cannot fail: at least 12 bytes are there, and these are the four after the signature.
    header.U32(&body);
    // Bytes behind the body are accepted: with a size of 100, a body of up to 88 passes.
    if (body > size - kHeaderSize)
        return STG_E_DOCFILECORRUPT;
    try {
        auto node = std::make_shared<Node>(true);
        Reader r(bytes + kHeaderSize, body);
        // The caller's pointer is set only after the body has been read and used up exactly, so a
        // failure leaves it unchanged.
        if (!r.Storage(node.get(), 0) || r.Left() != 0)
            return STG_E_DOCFILECORRUPT;
        *root = std::move(node);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    return S_OK;
}

}  // namespace tqplat::stg
