// The drag object of a data drag: a dragged group lists its items, an item dragged with its own
// group is listed once, and of an item and one it owns only the outer one stays; the items are
// what the offline data import reads as the drag's elements. The text formats come from the
// first item's views.
#include <PluginInterface/vxwEnumData.h>
#include <Task/Model/DropData.h>

#include "../datarun/common.h"

namespace {

class DropItemsTest : public datarun::RunTest {
protected:
    // An item of the test log named name (a member of parent when given).
    CtqComPtr<IvxwData> Item(const char16_t* name, IvxwData* parent = nullptr)
    {
        CtqComPtr<IvxwData> made;
        BSTR text = SysAllocString(name);
        EXPECT_EQ(log->CreateData(&datakit::kTypeA, text, parent, &made), S_OK);
        SysFreeString(text);
        return made;
    }
    static IUnknown* IdentityOf(IUnknown* object)
    {
        IUnknown* identity = nullptr;
        object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
        identity->Release();
        return identity;
    }
    std::vector<IUnknown*> Items(CvxwDropData& data)
    {
        std::vector<IUnknown*> out;
        for (const auto& entry : data.m_Items)
            out.push_back(entry.first);
        return out;
    }
};

TEST_F(DropItemsTest, AGroupAndItsOwnItemListTheItemOnceAndOnlyOuterItemsStay)
{
    CtqComPtr<IvxwData> outer = Item(u"Outer");
    CtqComPtr<IvxwData> member = Item(u"Member", outer.get());
    ASSERT_TRUE(outer && member);
    IUnknown* group = static_cast<IvxwLoggedDataGroup*>(log.get());
    IUnknown* memberIdentity = IdentityOf(member.get());
    IUnknown* outerIdentity = IdentityOf(outer.get());

    struct Case {
        const char* name;
        std::vector<IUnknown*> dragged;
        size_t groups;
        std::vector<IUnknown*> items;
    };
    // The log's enumeration gives its member, not the group item.
    const std::vector<Case> cases = {
        {"group with its own item", {group, member.get()}, 1, {memberIdentity}},
        {"item and the item it owns", {member.get(), outer.get()}, 0, {outerIdentity}},
        {"the same item twice", {outer.get(), outer.get()}, 0, {outerIdentity}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CtqComPtr<CTQComObject<CvxwDropData>> data;
        data.Attach(tqCreateObject<CvxwDropData>());
        data->InitForItems(task.get(), c.dragged.data(), static_cast<ULONG>(c.dragged.size()));
        EXPECT_EQ(data->m_Groups.size(), c.groups);
        EXPECT_EQ(Items(*data), c.items);
        EXPECT_EQ(data->GetElementCount(), c.groups + c.items.size());
        IUnknown** elements = nullptr;
        ULONG count = 0;
        ASSERT_EQ(data->GetElements(&elements, &count), S_OK);
        ASSERT_EQ(count, c.groups + c.items.size());
        if (c.groups) {
            EXPECT_TRUE(tqIsSameComObject(elements[0], group));
        }
        for (ULONG i = 0; i < count; ++i)
            elements[i]->Release();
        CoTaskMemFree(elements);
        EXPECT_EQ(data->GetSourceOfflineDataManager(), task->GetOfflineDataManager());
        data->ClearLists();
        EXPECT_TRUE(data->m_Items.empty());
        EXPECT_TRUE(data->m_Groups.empty());
    }
    log->m_DataList.clear();
}

// An element's text form as its views give it: kind 2 listed, the query of kind 0x20002 answered.
class TextViews : public IvxwElementViews {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == tq::uuidof<IvxwElementViews>()) {
            *out = static_cast<IvxwElementViews*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(GetViewList)(vxwViewRecord** records, ULONG* count) override
    {
        *records = static_cast<vxwViewRecord*>(CoTaskMemAlloc(2 * sizeof(vxwViewRecord)));
        (*records)[0] = vxwViewRecord{16, 1, {}};
        (*records)[1] = vxwViewRecord{16, 2, {}};
        *count = 2;
        return S_OK;
    }
    STDMETHOD(QueryView)(const vxwViewRequest* request, vxwViewAnswer* answer) override
    {
        if (request->size != 16 || request->kind != 0x20002 || answer->size != 32)
            return E_INVALIDARG;
        answer->text = SysAllocString(u"Sch\u00f6n \u4e2d");
        return S_OK;
    }
};

std::vector<uint8_t> GlobalBytes(HGLOBAL block)
{
    const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
    std::vector<uint8_t> bytes(p, p + GlobalSize(block));
    GlobalUnlock(block);
    return bytes;
}

// The text of the first item, from its views: both text formats in global memory only, the ANSI
// form with a blank for what the code page cannot hold.
TEST_F(DropItemsTest, TextComesFromTheFirstItemsViewsInGlobalMemory)
{
    CtqComPtr<CvxwEData> data = Free(u"Texty");
    ASSERT_TRUE(data);
    TextViews views;
    // The element asks its plug-in object for what it does not answer itself.
    IUnknown* plugin = data->m_PluginObject;
    data->m_PluginObject = &views;
    IUnknown* dragged[] = {AsEData(data.get())};
    CtqComPtr<CTQComObject<CvxwDropData>> object;
    object.Attach(tqCreateObject<CvxwDropData>());
    object->InitForItems(task.get(), dragged, 1);
    struct Case {
        UINT format;
        DWORD tymed;
        HRESULT result;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {CF_TEXT, TYMED_ISTREAM, DV_E_TYMED, {}},
        {CF_UNICODETEXT, TYMED_ISTORAGE, DV_E_TYMED, {}},
        {CF_TEXT, TYMED_HGLOBAL, S_OK, {'S', 'c', 'h', 0xF6, 'n', ' ', ' ', 0}},
        {CF_UNICODETEXT, TYMED_HGLOBAL, S_OK, {'S', 0, 'c', 0, 'h', 0, 0xF6, 0, 'n', 0, ' ', 0, 0x2D, 0x4E, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format * 100 + c.tymed);
        FORMATETC asked = {static_cast<CLIPFORMAT>(c.format), nullptr, DVASPECT_CONTENT, -1, c.tymed};
        STGMEDIUM here{};
        ASSERT_EQ(object->GetDataHere(&asked, &here), c.result);
        STGMEDIUM got{};
        ASSERT_EQ(object->GetData(&asked, &got), c.result);
        if (c.result != S_OK)
            continue;
        ASSERT_EQ(here.tymed, static_cast<DWORD>(TYMED_HGLOBAL));
        EXPECT_EQ(GlobalBytes(here.hGlobal), c.bytes);
        EXPECT_EQ(GlobalBytes(got.hGlobal), c.bytes);
        ReleaseStgMedium(&here);
        ReleaseStgMedium(&got);
    }
    object->ClearLists();
    data->m_PluginObject = plugin;
}

}  // namespace
