// Helpers of the session item tests: the kit's session item types loaded from KitAlpha.vxw, a
// task with its first work area, and items made as the session manager makes them (the
// descriptor's CreateNew with the element as outer object, then Init).
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <objbase.h>
#include <oleauto.h>
#include <tqstream/tqstream.h>
#include <tq/hresult.h>

#include <PluginInterface/vxwBaseInterfaces.h>
#include <PluginInterface/vxwSessionItemInterfaces.h>
#include <Task/Core/ValidUnknowns.h>
#include <Task/Model/Task.h>
#include <Task/Plugins/ESessionItemInfo.h>
#include <Task/Styles/ESessionItem.h>
#include <Task/Workspace/WorkArea.h>
#include <Task/Workspace/WorkAreaManager.h>

#include "kit/bytes.h"
#include "kit/fixture.h"
#include "kit/kitsessionitem.h"

namespace sessionitem {

using tqkit::Bytes;
using Item = CtqComPtr<CTQComObject<CvxwESessionItem>>;

constexpr const char* kModule = "KitAlpha.vxw";

// Every version of every interface.
constexpr GUID kFull = {0x5E551701, 0x7A11, 0x4C0E, {0x80, 0x02, 0, 0, 0, 0, 0, 1}};
// IvxwBase and IvxwSessionItem only.
constexpr GUID kMinimal = {0x5E551702, 0x7A11, 0x4C0E, {0x80, 0x02, 0, 0, 0, 0, 0, 2}};
// Objects that cannot be session items.
constexpr GUID kNoBase = {0x5E551703, 0x7A11, 0x4C0E, {0x80, 0x02, 0, 0, 0, 0, 0, 3}};
constexpr GUID kNoItem = {0x5E551704, 0x7A11, 0x4C0E, {0x80, 0x02, 0, 0, 0, 0, 0, 4}};
// Versions 2 and 3 (asked at each call) without 4 to 6 (taken at Init), and the reverse.
constexpr GUID kEarly = {0x5E551705, 0x7A11, 0x4C0E, {0x80, 0x02, 0, 0, 0, 0, 0, 5}};
constexpr GUID kLate = {0x5E551706, 0x7A11, 0x4C0E, {0x80, 0x02, 0, 0, 0, 0, 0, 6}};

inline const std::set<std::string> kAllOptional = {"IvxwSessionItem2", "IvxwSessionItem3", "IvxwSessionItem4",
                                                   "IvxwSessionItem5", "IvxwSessionItem6", "IvxwBase2",
                                                   "IvxwBase3",        "IvxwBase4",        "IvxCommand2",
                                                   "IvxMenu"};

inline tqkit::TypeDesc ItemType(const char* tag, const GUID& type, std::set<std::string> failing = {})
{
    tqkit::TypeDesc desc;
    desc.tag = tag;
    desc.kind = tqkit::Kind::SessionItem;
    desc.type = type;
    desc.failing = std::move(failing);
    return desc;
}

inline tqkit::Scenario KitItemTypes()
{
    tqkit::Scenario scenario;
    scenario.Type(ItemType("I", kFull))
        .Type(ItemType("M", kMinimal, kAllOptional))
        .Type(ItemType("NB", kNoBase, {"IvxwBase"}))
        .Type(ItemType("NS", kNoItem, {"IvxwSessionItem"}))
        .Type(ItemType("E", kEarly, {"IvxwSessionItem4", "IvxwSessionItem5", "IvxwSessionItem6"}))
        .Type(ItemType("L", kLate, {"IvxwSessionItem2", "IvxwSessionItem3"}));
    return scenario;
}

template <class I>
CtqComPtr<I> As(IUnknown* object)
{
    CtqComPtr<I> out;
    if (object)
        object->QueryInterface(tq::uuidof<I>(), reinterpret_cast<void**>(&out));
    return out;
}

// A view of an item that counts what it is told.
class CountingView : public IvxwSessionItemView {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IvxwSessionItemView)) {
            *out = static_cast<IvxwSessionItemView*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(Reserved3)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved4)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved5)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved6)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved7)() override { return E_NOTIMPL; }
    STDMETHOD(Notify)(ULONG what) override
    {
        told.push_back(what);
        return S_OK;
    }
    ULONG refs = 1;
    std::vector<ULONG> told;
};

class SessionItemTest : public tqkit::PluginKitTest {
protected:
    // The types the kit module registers; the manager's fixtures add their own.
    virtual tqkit::Scenario Types() { return KitItemTypes(); }

    void SetUp() override
    {
        tqkit::PluginKitTest::SetUp();
        CtqStreamBase::SetStreamVersion(7, 0, 30);
        tqkit::SetScenario(u"KitAlpha.vxw", Types());
        tqkit::PluginKitTest::InstallPlugin(u"KitAlpha.vxw");
        ASSERT_NE(Manager(), nullptr);
        task = tqCreateObject<CvxwTask>();
        task->Release();  // tqCreateObject's reference now belongs to the holder
        area = task->GetWorkAreaManager()->GetWorkArea(0);
        ASSERT_TRUE(area);
        tqkit::ClearCalls();
    }
    void TearDown() override
    {
        area = nullptr;
        task = nullptr;
        CtqStreamBase::SetStreamVersion(0, 0, 0);
        tqkit::PluginKitTest::TearDown();
    }

    static CvxwESessionItemInfo* Info(const GUID& type)
    {
        return dynamic_cast<CvxwESessionItemInfo*>(Manager()->GetInfoByType(type, false, false));
    }

    // An item of the type as the manager makes one; null when Init refused the plug-in object
    // (its code in *refused).
    Item Make(const GUID& type, CvxwWorkArea* where, HRESULT* refused = nullptr)
    {
        CvxwESessionItemInfo* info = Info(type);
        EXPECT_NE(info, nullptr);
        if (!info)
            return nullptr;
        CTQComObject<CvxwESessionItem>* made = nullptr;
        EXPECT_EQ(CTQComObject<CvxwESessionItem>::CreateInstance(&made), S_OK);
        Item item(made);
        IUnknown* plugin = nullptr;
        EXPECT_EQ(Base(info)->CreateNew(item->GetUnknown(), &plugin, nullptr), S_OK);
        EXPECT_NE(plugin, nullptr);
        try {
            item->Init(plugin, info, where, task.get());
        } catch (HRESULT hr) {
            if (refused)
                *refused = hr;
            return nullptr;
        }
        if (refused)
            *refused = S_OK;
        return item;
    }
    Item Make(const GUID& type) { return Make(type, area.get()); }

    // The kit object's set-up interface, through the element.
    static CtqComPtr<IvxwKitSessionItemControl> Control(IUnknown* item)
    {
        return As<IvxwKitSessionItemControl>(item);
    }

    // Whether a pointer lies inside the element object: an interface the framework answers.
    static bool InsideElement(CTQComObject<CvxwESessionItem>* item, const void* pointer)
    {
        const auto* begin = reinterpret_cast<const unsigned char*>(item);
        const auto* at = static_cast<const unsigned char*>(pointer);
        return at >= begin && at < begin + sizeof(CTQComObject<CvxwESessionItem>);
    }

    CtqComPtr<CTQComObject<CvxwTask>> task;
    CtqComPtr<CTQComObject<CvxwWorkArea>> area;
};

}  // namespace sessionitem
