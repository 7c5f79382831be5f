// What the session manager tests share: the work area's own manager of a real task, with kit
// session item types of KitAlpha.vxw beside those of the session item tests, keys made through the
// task interface, and the items as the manager lists them.
#pragma once

#include <string>
#include <vector>

#include "../sessionitem/common.h"

#include <Task/Styles/SessionManager.h>

#include "kit/kitcompare.h"

namespace sessionmanager {

using sessionitem::As;
using ItemPtr = CtqComPtr<CvxwESessionItem>;

// Full kit items, in key order: A < B < C < H. H's Data1 has its top bit set, so it is last only
// when the order is unsigned.
constexpr GUID kA = {0x5E551811, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 1}};
constexpr GUID kB = {0x5E551812, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 2}};
constexpr GUID kC = {0x5E551813, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 3}};
constexpr GUID kH = {0xA5551814, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 4}};
// R replaces kOld, which nothing registers.
constexpr GUID kR = {0x5E551815, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 5}};
constexpr GUID kOld = {0x5E551816, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 6}};
// The registration object makes no plug-in object; the plug-in object fails InitSessionItem.
constexpr GUID kNoObject = {0x5E551817, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 7}};
constexpr GUID kInitFails = {0x5E551818, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 8}};
// InitSessionItem asks the item's container for a B, or for a type nothing registers.
constexpr GUID kAsksB = {0x5E551819, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 9}};
constexpr GUID kAsksUnknown = {0x5E55181A, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 10}};
// A block type, and a type nothing registers.
constexpr GUID kBlockType = {0x5E55181B, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 11}};
// MatchesContext fails for a context that is no kit key.
constexpr GUID kNoMatch = {0x5E55181C, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 12}};
constexpr GUID kUnknown = {0x5E5518FF, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 0xFF}};

constexpr const char* kTagA = "element:A";
constexpr const char* kTagB = "element:B";
constexpr const char* kTagC = "element:C";

inline tqkit::Scenario ManagerTypes()
{
    using sessionitem::ItemType;
    tqkit::Scenario scenario = sessionitem::KitItemTypes();
    tqkit::TypeDesc replacing = ItemType("R", kR);
    replacing.replacedType = kOld;
    tqkit::TypeDesc asksB = ItemType("ASK", kAsksB);
    asksB.asksInInit = kB;
    tqkit::TypeDesc asksUnknown = ItemType("ASKU", kAsksUnknown);
    asksUnknown.asksInInit = kUnknown;
    tqkit::TypeDesc block;
    block.tag = "X";
    block.type = kBlockType;
    block.name = u"Block";
    scenario.Type(ItemType("A", kA))
        .Type(ItemType("B", kB))
        .Type(ItemType("C", kC))
        .Type(ItemType("H", kH))
        .Type(replacing)
        .Type(ItemType("NO", kNoObject, {"CreateNew"}))
        .Type(ItemType("NI", kInitFails, {"InitSessionItem"}))
        .Type(ItemType("NM", kNoMatch, {"MatchesContext"}))
        .Type(asksB)
        .Type(asksUnknown)
        .Type(block);
    return scenario;
}

class ManagerTest : public sessionitem::SessionItemTest {
protected:
    tqkit::Scenario Types() override { return ManagerTypes(); }
    void SetUp() override
    {
        sessionitem::SessionItemTest::SetUp();
        ASSERT_TRUE(area);
        manager = area->GetSessionManagerObject();
        ASSERT_TRUE(manager);
    }
    void TearDown() override
    {
        manager = nullptr;
        sessionitem::SessionItemTest::TearDown();
    }

    ItemPtr Get(const GUID& type, IUnknown* context = nullptr, bool createNew = false, bool createIfMissing = true,
                bool allowTypeRedirect = false)
    {
        return manager->GetSessionItem(context, createNew, &type, createIfMissing, allowTypeRedirect);
    }

    // The plug-in's key for the type, made through the task interface, set to `key`.
    CtqComPtr<IUnknown> Key(const GUID& type, ULONG key)
    {
        CtqComPtr<IUnknown> compare;
        EXPECT_EQ(task->GetTaskInterface()->CompareSessionItems(&type, &compare), S_OK);
        const auto control = As<IvxwKitCompareKey>(compare.get());
        EXPECT_TRUE(control);
        if (control)
            control->SetKey(key);
        return compare;
    }

    std::vector<CvxwESessionItem*> Listed()
    {
        std::vector<CvxwESessionItem*> out;
        for (const ItemPtr& item : manager->GetItems())
            out.push_back(item.get());
        return out;
    }

    static CtqComPtr<IvxwKitSessionItemControl> Control(CvxwESessionItem* item)
    {
        return sessionitem::SessionItemTest::Control(item->GetUnknown());
    }

    // How many reports said that a type (any, with GUID_NULL) has no session item info.
    size_t InfoReports(const GUID& type = GUID_NULL)
    {
        const tq::wstring text = u"Assertion Failed - info - Could not get session item info: ";
        size_t n = 0;
        for (const tq::wstring& line : Problems())
            n += line.rfind(text, 0) == 0 &&
                 (IsEqualGUID(type, GUID_NULL) || line.find(tq::GuidToString(type)) == text.size());
        return n;
    }

    CtqComPtr<CTQComObject<CvxwSessionManager>> manager;
};

}  // namespace sessionmanager
