// Helpers of the session manager persistence tests: the kit's session item types and a style
// type from KitAlpha.vxw, a task with its first work area and that work area's session manager,
// the work area's stream written and read as the work area does it, and stream images (own bytes
// and children by name) to compare with hand-written bytes.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <Task/Styles/EStyle.h>
#include <Task/Styles/SessionManager.h>

#include "../sessionitem/common.h"
#include "kit/kitstyle.h"

namespace smpersist {

using sessionitem::kFull;
using sessionitem::kMinimal;
using sessionitem::kNoItem;
using tqkit::Bytes;
using tqkit::Guid;
using tqkit::Header;
using tqkit::U32;
using tqkit::operator+;
using Item = CtqComPtr<CvxwESessionItem>;

// Its items answer ReuseOnLoad with a failing, so nonzero, code from the start.
constexpr GUID kReused = {0x5E551707, 0x7A11, 0x4C0E, {0x80, 0x02, 0, 0, 0, 0, 0, 7}};
// Registered by nobody.
constexpr GUID kUnknown = {0x5E5517FF, 0x7A11, 0x4C0E, {0x80, 0x02, 0, 0, 0, 0, 0, 0xFF}};
constexpr GUID kStyle = {0x5E551780, 0x7A11, 0x4C0E, {0x80, 0x02, 0, 0, 0, 0, 0, 0x80}};

constexpr DWORD kWriting = 0x2;
constexpr DWORD kReading = 0x1;
constexpr DWORD kSingleStream = 0x8;

inline const Bytes kEmptyParameters = Header() + U32(0);
// The element's empty name: in place, and its entry in the side stream.
inline const Bytes kNoName = U32(0);

inline Bytes HeaderAt(uint32_t major, uint32_t minor, uint32_t build)
{
    return Bytes{0} + U32(major) + U32(minor) + U32(build);
}

// The bytes of one stream and of each of its children, by name.
struct Image {
    Bytes own;
    std::vector<std::pair<std::string, Bytes>> children;
};

inline Image Capture(ItqStream* s)
{
    Image image{tqkit::AllBytes(s), {}};
    std::vector<std::string> names = tqkit::ChildNames(s);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        image.children.emplace_back(name, tqkit::AllBytes(tqkit::Child(s, name)));
    return image;
}

inline void ExpectImage(const Image& got, const Image& want)
{
    EXPECT_EQ(got.own, want.own);
    std::vector<std::string> gotNames, wantNames;
    for (const auto& child : got.children)
        gotNames.push_back(child.first);
    for (const auto& child : want.children)
        wantNames.push_back(child.first);
    std::sort(wantNames.begin(), wantNames.end());
    ASSERT_EQ(gotNames, wantNames);
    for (const auto& [name, bytes] : want.children) {
        for (const auto& child : got.children) {
            if (child.first == name) {
                EXPECT_EQ(child.second, bytes) << name;
            }
        }
    }
}

inline void WriteBytes(ItqStream* s, const Bytes& bytes)
{
    ULONG done = 0;
    if (!bytes.empty())
        s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &done);
}

// A work area's stream holding the chunk "vxwSessionManager" with the image, committed.
inline Bytes WorkAreaStream(const Image& chunk)
{
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    CtqComPtr<ItqStream> s = tqkit::Child(root, u"vxwSessionManager", true);
    WriteBytes(s, chunk.own);
    for (const auto& [name, bytes] : chunk.children)
        WriteBytes(tqkit::Child(s, name, true), bytes);
    return tqkit::PluginKitTest::Committed(root);
}

// ---- Hand-written forms of the chunk

struct Record {
    GUID type;
    ULONG data;
    GUID id = GUID_NULL;
};

inline Bytes Count(size_t n)
{
    return U32(static_cast<uint32_t>(n));
}

inline std::string ItemChunk(size_t n)
{
    return "vxwSessionItem:" + std::to_string(n);
}

// The plain form: the type GUIDs, and each record's data behind a header in its own sub-stream.
inline Image PlainChunk(const std::vector<Record>& records, const Bytes& header = Header())
{
    Image image{header + Count(records.size()), {}};
    for (size_t n = 0; n < records.size(); ++n) {
        image.own = image.own + Guid(records[n].type);
        image.children.emplace_back(ItemChunk(n), header + U32(records[n].data));
    }
    return image;
}

// The element-storage form: each record's type GUID and the element's name in place; the
// element's chunks shared by all records, one part after the other; a header alone in each
// record's sub-stream.
inline Image ElementChunk(const std::vector<Record>& records)
{
    Image image{Header() + Count(records.size()), {}};
    if (records.empty())
        return image;
    Bytes side = Header(), data, parameters, core;
    for (size_t n = 0; n < records.size(); ++n) {
        image.own = image.own + Guid(records[n].type) + kNoName;
        side = side + kNoName;
        data = data + U32(records[n].data);
        parameters = parameters + kEmptyParameters;
        core = core + Header() + Guid(records[n].id);
        image.children.emplace_back(ItemChunk(n), Header());
    }
    image.children.emplace_back("UnicodeStringStream", side);
    image.children.emplace_back("vxwPluginData", data);
    image.children.emplace_back("vxwConfigParameters", parameters);
    image.children.emplace_back("vxwCore:4.8.0", core);
    return image;
}

// The single-stream form: the stream's own header, the count, then each type GUID with its data.
inline Bytes SingleStream(const std::vector<Record>& records, const Bytes& header = Header())
{
    Bytes out = header + Count(records.size());
    for (const Record& r : records)
        out = out + Guid(r.type) + U32(r.data);
    return out;
}

class PersistenceTest : public sessionitem::SessionItemTest {
protected:
    tqkit::Scenario Types() override
    {
        tqkit::Scenario scenario = sessionitem::KitItemTypes();
        scenario.Type(sessionitem::ItemType("R", kReused, {"ReuseOnLoad"}));
        tqkit::TypeDesc style;
        style.tag = "Y";
        style.kind = tqkit::Kind::Style;
        style.type = kStyle;
        style.name = u"Sessions";
        scenario.Type(style);
        return scenario;
    }
    void SetUp() override
    {
        sessionitem::SessionItemTest::SetUp();
        ASSERT_TRUE(area);
        sessions = area->GetSessionManagerObject();
        ASSERT_TRUE(sessions);
    }
    void TearDown() override
    {
        styleControl = nullptr;
        sessions = nullptr;
        if (task)
            task->SetActiveStyle(nullptr);
        sessionitem::SessionItemTest::TearDown();
    }

    // The task's active style asks for the items as elements (its descriptor's flag answers
    // nonzero already; the unique-names question decides).
    void ElementStorage(bool on)
    {
        if (!styleControl) {
            CvxwEStyle* made = ActivateStyle(task.get(), kStyle);
            ASSERT_NE(made, nullptr);
            made->m_PluginObject->QueryInterface(IID_IvxwKitStyleControl, reinterpret_cast<void**>(&styleControl));
            ASSERT_TRUE(styleControl);
        }
        ASSERT_EQ(styleControl->SetAnswer("UsesUniqueDataNames", on ? S_OK : S_FALSE), S_OK);
    }

    static CtqComPtr<IvxwKitSessionItemControl> Control(CvxwESessionItem* item)
    {
        return sessionitem::As<IvxwKitSessionItemControl>(item->GetUnknown());
    }
    static ULONG Data(CvxwESessionItem* item)
    {
        ULONG data = 0;
        Control(item)->GetData(&data);
        return data;
    }
    static GUID TypeOf(CvxwESessionItem* item)
    {
        GUID type = GUID_NULL;
        item->GetTypeID(&type);
        return type;
    }

    // A new item of the type with its data.
    Item Add(const GUID& type, ULONG data)
    {
        Item item = sessions->GetSessionItem(nullptr, true, &type, true, false);
        EXPECT_TRUE(item);
        if (item)
            Control(item.get())->SetData(data);
        return item;
    }

    // The work area's stream with the manager's chunk (its Write), and Write's result.
    CtqComPtr<CtqMemoryStream> Save(DWORD flags = kWriting, HRESULT* result = nullptr)
    {
        CtqComPtr<CtqMemoryStream> root;
        root.Attach(tqCreateMemoryStream(false));
        {
            CvxwOutStream out(root, nullptr, flags);
            const HRESULT hr = sessions->Write(&out);
            if (result)
                *result = hr;
            else
                EXPECT_EQ(hr, S_OK);
        }
        return root;
    }
    Bytes SavedBytes(DWORD flags = kWriting) { return Committed(Save(flags)); }

    // Read as the work area reads: a reader on "vxwSessionManager" (on the stream itself with the
    // single-stream flag). 0x80004005 when the chunk is missing.
    HRESULT Load(const Bytes& bytes, DWORD flags = kReading)
    {
        CtqComPtr<CtqMemoryStream> root = Loaded(bytes);
        try {
            if (flags & kSingleStream) {
                CvxwInStream in(root, nullptr, flags);
                return sessions->Read(&in);
            }
            CtqComPtr<ItqStream> chunk = tqkit::Child(root, u"vxwSessionManager");
            if (!chunk)
                return E_FAIL;
            CvxwInStream in(chunk, nullptr, flags);
            return sessions->Read(&in);
        } catch (const CtqStreamException&) {
            return E_FAIL;
        }
    }

    // The page is reset before a load: every item goes.
    void Reset() { sessions->RemoveAllItems(true, true); }

    // The listed items' types and data, in key order.
    std::vector<std::pair<GUID, ULONG>> Contents()
    {
        std::vector<std::pair<GUID, ULONG>> out;
        for (const Item& item : sessions->GetItems())
            out.emplace_back(TypeOf(item.get()), Data(item.get()));
        return out;
    }

    CtqComPtr<CTQComObject<CvxwSessionManager>> sessions;
    CtqComPtr<IvxwKitStyleControl> styleControl;
};

}  // namespace smpersist
