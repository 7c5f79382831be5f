// The framework session item around the kit's session item objects, made as the session manager
// makes one: its identities (the framework's own and the plug-in object's), the refused plug-in
// objects, the forwarding by version with the answers of missing versions, the one shutdown of
// the plug-in object, the instance identity's chunk, the XML form, the views list, the work
// areas, the explorer glue and the engine's entries.
#include <functional>

#include "common.h"

#include <Hosts/Include/vxExplorerUI.h>
#include <Hosts/Include/vxHostMenu.h>
#include <Hosts/Include/vxItemUI.h>
#include <Task/Styles/CodeGenerationItem.h>
#include <Task/Styles/RunNotificationItem.h>

using namespace sessionitem;
using tqkit::CallsOf;
using tqkit::Guid;
using tqkit::Header;
using tqkit::operator+;

namespace {

constexpr GUID kUnknownIid = {0x5E5517FF, 0x7A11, 0x4C0E, {0x80, 0x02, 0, 0, 0, 0, 0, 0xFF}};
constexpr const char* kFullTag = "element:I";
constexpr const char* kMinimalTag = "element:M";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Identities

TEST_F(SessionItemTest, EveryFrameworkIdentityIsTheElementsAndAnyOtherThePluginObjects)
{
    Item item = Make(kFull);
    ASSERT_TRUE(item);
    // The group is the base of the element that answers: identities of one group share a pointer.
    struct Case {
        const char* name;
        IID iid;
        int group;
    };
    const Case cases[] = {
        {"IvxwBase", IID_IvxwBase, 4},
        {"IvxwBase2", IID_IvxwBase2, 3},
        {"IvxwBase3", IID_IvxwBase3, 3},
        {"IvxwBase4", IID_IvxwBase4, 3},
        {"IvxwSessionItem", IID_IvxwSessionItem, 4},
        {"IvxwSessionItem2", IID_IvxwSessionItem2, 5},
        {"IvxwSessionItem3", IID_IvxwSessionItem3, 5},
        {"IvxwSessionItem4", IID_IvxwSessionItem4, 5},
        {"IvxwSessionItem5", IID_IvxwSessionItem5, 5},
        {"IvxwSessionItem6", IID_IvxwSessionItem6, 5},
        {"IvxwESessionItem", IID_IvxwESessionItem, 4},
        {"IvxwESessionItem2", IID_IvxwESessionItem2, 4},
        {"IvxwEBase5", IID_IvxwEBase5, 1},
        {"IvxwEBase", IID_IvxwEBase, 1},
        {"IvxwDebugInfo", tq::uuidof<IvxwDebugInfo>(), 0},
        {"IvxwTaskElement", tq::uuidof<IvxwTaskElement>(), 0},
        {"IvxCommand2", IID_IvxCommand2, 2},
        {"IvxCommand", IID_IvxCommand, 2},
        {"IvxStatusbar", IID_IvxStatusbar, 0},
        {"IvxMenu", IID_IvxMenu, 0},
        {"IvxPopupMenu", IID_IvxPopupMenu, 0},
        {"IvxToolbar", IID_IvxToolbar, 0},
        {"code generation entries", IID_IvxwCodeGenerationItem, 0},
        {"run entries", IID_IvxwRunNotificationItem, 0},
    };
    std::map<int, void*> groups;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* out = nullptr;
        ASSERT_EQ(item->GetUnknown()->QueryInterface(c.iid, &out), S_OK);
        EXPECT_TRUE(InsideElement(item.get(), out));
        static_cast<IUnknown*>(out)->Release();
        if (c.group == 0)
            continue;
        if (groups.count(c.group)) {
            EXPECT_EQ(groups[c.group], out);
        }
        groups.emplace(c.group, out);
    }
    EXPECT_NE(groups[3], groups[4]);
    EXPECT_NE(groups[4], groups[5]);
    EXPECT_NE(groups[3], groups[5]);
    // The identity is the first entry's.
    CtqComPtr<IUnknown> identity = As<IUnknown>(item->GetUnknown());
    EXPECT_EQ(static_cast<void*>(identity.get()), groups[4]);

    // The plug-in object's own identity passes through the element: the same pointer the plug-in
    // object gives, not the element's.
    void* control = nullptr;
    ASSERT_EQ(item->GetUnknown()->QueryInterface(IID_IvxwKitSessionItemControl, &control), S_OK);
    EXPECT_FALSE(InsideElement(item.get(), control));
    void* direct = nullptr;
    ASSERT_EQ(item->m_PluginObject->QueryInterface(IID_IvxwKitSessionItemControl, &direct), S_OK);
    EXPECT_EQ(control, direct);
    static_cast<IUnknown*>(control)->Release();
    static_cast<IUnknown*>(direct)->Release();
    // The plug-in object's refusal is the answer.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(item->GetUnknown()->QueryInterface(kUnknownIid, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // The element answers its own: FromUnknown over any of its interfaces, null for others.
    EXPECT_EQ(CvxwESessionItem::FromUnknown(As<IvxwSessionItem6>(item->GetUnknown())).get(),
              static_cast<CvxwESessionItem*>(item.get()));
    EXPECT_FALSE(CvxwESessionItem::FromUnknown(task->GetUnknown()));
    EXPECT_FALSE(CvxwESessionItem::FromUnknown(nullptr));
}

TEST_F(SessionItemTest, APluginObjectWithoutIvxwBaseOrIvxwSessionItemIsRefusedAndGoesWithTheElement)
{
    struct Case {
        const char* name;
        GUID type;
        const char* tag;
    };
    const Case cases[] = {
        {"without IvxwBase", kNoBase, "element:NB"},
        {"without IvxwSessionItem", kNoItem, "element:NS"},
    };
    const int live = tqkit::LiveObjects(kModule);
    const size_t registered = vxwGetValidUnknownCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tqkit::ClearCalls();
        HRESULT refused = S_OK;
        EXPECT_FALSE(Make(c.type, area.get(), &refused));
        EXPECT_EQ(refused, E_NOINTERFACE);
        // Released with the element, never told to shut down; the registry forgot the element.
        EXPECT_EQ(CallsOf(c.tag), (std::vector<std::string>{"released"}));
        EXPECT_EQ(tqkit::LiveObjects(kModule), live);
        EXPECT_EQ(vxwGetValidUnknownCount(), registered);
    }
    EXPECT_TRUE(Problems().empty());
}

TEST_F(SessionItemTest, InitBindsTheElement)
{
    const size_t registered = vxwGetValidUnknownCount();
    Item item = Make(kFull);
    ASSERT_TRUE(item);
    EXPECT_EQ(vxwGetValidUnknownCount(), registered + 1);
    EXPECT_EQ(vxwIsValidUnknown(item->GetUnknown(), nullptr), S_OK);
    EXPECT_FALSE(IsEqualGUID(item->GetID(), GUID_NULL));
    EXPECT_EQ(item->GetOwningWorkArea(), area.get());
    EXPECT_EQ(item->m_Task, task.get());
    EXPECT_EQ(item->m_Info, Info(kFull));
    EXPECT_TRUE(item->GetNameText().empty());
    EXPECT_NE(item->m_PlugInItem, nullptr);
    EXPECT_NE(item->m_PlugInItem4, nullptr);
    EXPECT_NE(item->m_PlugInItem5, nullptr);
    EXPECT_NE(item->m_PlugInItem6, nullptr);
    EXPECT_FALSE(item->IsShutDown());
    // Two items, two identities.
    Item other = Make(kFull);
    ASSERT_TRUE(other);
    EXPECT_FALSE(IsEqualGUID(item->GetID(), other->GetID()));
    // Versions the plug-in lacks stay null.
    Item minimal = Make(kMinimal);
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->m_PlugInItem4, nullptr);
    EXPECT_EQ(minimal->m_PlugInItem5, nullptr);
    EXPECT_EQ(minimal->m_PlugInItem6, nullptr);
    // Nothing was asked of the plug-in object but its interfaces.
    EXPECT_TRUE(CallsOf(kFullTag).empty());
}

// ---------------------------------------------------------------------------------------------
// Forwarding

namespace {

struct Forwarded {
    const char* name;
    // The plug-in's record of the call.
    const char* record;
    std::function<HRESULT(IvxwESessionItem2*, IvxwSessionItem6*, IvxwBase4*)> call;
    // Whether the element returns the plug-in's answer (else its own 0).
    bool passesResult;
};

std::vector<Forwarded> ForwardedOperations()
{
    static const GUID engine = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    return {
        {"SetContainer", "SetContainer(null)", [](auto* e, auto*, auto*) { return e->SetContainer(nullptr); }, true},
        {"PostLoadFromStorage", "PostLoadFromStorage", [](auto*, auto* s, auto*) { return s->PostLoadFromStorage(nullptr); }, true},
        {"PostCommitToStorage", "PostCommitToStorage", [](auto* e, auto*, auto*) { return e->PostCommitToStorage(nullptr); }, true},
        {"InitSessionItem", "InitSessionItem(null)", [](auto*, auto* s, auto*) { return s->InitSessionItem(nullptr); }, true},
        {"MatchesContext", "MatchesContext(null)", [](auto* e, auto*, auto*) { return e->MatchesContext(nullptr); }, true},
        {"NotifyPreExecuteQuery", "NotifyPreExecuteQuery(3)", [](auto* e, auto*, auto*) { return e->NotifyPreExecuteQuery(3); }, true},
        {"NotifyPreExecuteBlock", "NotifyPreExecuteBlock(4,null)", [](auto*, auto* s, auto*) { return s->NotifyPreExecuteBlock(4, nullptr); }, true},
        {"NotifyPreExecute", "NotifyPreExecute(5)", [](auto* e, auto*, auto*) { return e->NotifyPreExecute(5); }, true},
        {"NotifyExecutePass", "NotifyExecutePass(6)", [](auto*, auto* s, auto*) { return s->NotifyExecutePass(6); }, true},
        {"NotifyExecuteReserved", "NotifyExecuteReserved(7)", [](auto* e, auto*, auto*) { return e->NotifyExecuteReserved(7); }, true},
        {"GetCodeGenerationText", "GetCodeGenerationText(0)",
         [](auto* e, auto*, auto*) {
             BSTR text = nullptr;
             const HRESULT hr = e->GetCodeGenerationText(&engine, 0, &text);
             SysFreeString(text);
             return hr;
         },
         true},
        {"BeginCodeGeneration", "BeginCodeGeneration", [](auto*, auto* s, auto*) { return s->BeginCodeGeneration(&engine, nullptr); }, true},
        {"EndCodeGeneration", "EndCodeGeneration", [](auto* e, auto*, auto*) { return e->EndCodeGeneration(&engine, nullptr); }, true},
        {"IsNonPersistent", "IsNonPersistent", [](auto*, auto* s, auto*) { return s->IsNonPersistent(); }, true},
        {"GenerateCode", "GenerateCode(0)", [](auto*, auto* s, auto*) { return s->GenerateCode(nullptr, 0); }, true},
        {"NotifyClustersRebuilt", "NotifyClustersRebuilt", [](auto*, auto* s, auto*) { return s->NotifyClustersRebuilt(); }, true},
        {"GenerateCodePhase", "GenerateCodePhase(8)", [](auto*, auto* s, auto*) { return s->GenerateCodePhase(8, &engine, nullptr); }, true},
        {"CreateViews", "CreateViews",
         [](auto*, auto* s, auto*) {
             IUnknown* inner = nullptr;
             return s->CreateViews(0, nullptr, nullptr, &inner);
         },
         true},
        {"GetPopupMenuContributor", "GetPopupMenuContributor",
         [](auto*, auto* s, auto*) {
             IUnknown* contributor = nullptr;
             const HRESULT hr = s->GetPopupMenuContributor(nullptr, &contributor);
             if (contributor)
                 contributor->Release();
             return hr;
         },
         true},
        {"NotifyAddRemove", "NotifyAddRemove(2)", [](auto*, auto* s, auto*) { return s->NotifyAddRemove(2); }, true},
        {"NotifyExecutionStarting", "NotifyExecutionStarting(9)", [](auto*, auto* s, auto*) { return s->NotifyExecutionStarting(9); }, false},
        {"Reserved26", "Reserved26", [](auto*, auto* s, auto*) { return s->Reserved26(); }, false},
        {"Reserved27", "Reserved27", [](auto*, auto* s, auto*) { return s->Reserved27(); }, false},
        {"NotifyExecutionStopped", "NotifyExecutionStopped(10)", [](auto*, auto* s, auto*) { return s->NotifyExecutionStopped(10); }, false},
        {"ReuseOnLoad", "ReuseOnLoad", [](auto*, auto* s, auto*) { return s->ReuseOnLoad(); }, true},
        {"PostLoadFromStorage2", "PostLoadFromStorage2(1)", [](auto*, auto*, auto* b) { return b->PostLoadFromStorage2(1, nullptr, 0); }, true},
        {"PostCommitToStorage2", "PostCommitToStorage2(11)", [](auto*, auto*, auto* b) { return b->PostCommitToStorage(nullptr, 11); }, true},
        {"NotifyPluginBase3", "NotifyPluginBase3", [](auto*, auto*, auto* b) { return b->NotifyPluginBase3(); }, false},
        {"GetPluginXml", "GetPluginXml",
         [](auto*, auto*, auto* b) {
             BSTR xml = nullptr;
             const HRESULT hr = b->GetPluginXml(&xml);
             SysFreeString(xml);
             return hr;
         },
         true},
        {"PassToPluginXml", "PassToPluginXml(12)", [](auto*, auto*, auto* b) { return b->PassToPluginXml(0, 12); }, false},
    };
}

}  // namespace

TEST_F(SessionItemTest, EachOperationReachesThePluginsVersionThatIntroducedIt)
{
    Item item = Make(kFull);
    ASSERT_TRUE(item);
    auto element = As<IvxwESessionItem2>(item->GetUnknown());
    auto plugin = As<IvxwSessionItem6>(item->GetUnknown());
    auto base = As<IvxwBase4>(item->GetUnknown());
    auto control = Control(item->GetUnknown());
    ASSERT_TRUE(element && plugin && base && control);
    // A result no operation gives by itself.
    constexpr HRESULT kAnswer = 0x00040213;
    for (const Forwarded& op : ForwardedOperations()) {
        SCOPED_TRACE(op.name);
        tqkit::ClearCalls();
        control->SetResult(op.name, kAnswer);
        EXPECT_EQ(op.call(element, plugin, base), op.passesResult ? kAnswer : S_OK);
        EXPECT_EQ(CallsOf(kFullTag), (std::vector<std::string>{op.record}));
    }
}

TEST_F(SessionItemTest, APluginWithOnlyIvxwSessionItemGetsTheFixedAnswers)
{
    Item item = Make(kMinimal);
    ASSERT_TRUE(item);
    auto plugin = As<IvxwSessionItem6>(item->GetUnknown());
    auto base = As<IvxwBase4>(item->GetUnknown());
    ASSERT_TRUE(plugin && base);
    auto* sentinel = reinterpret_cast<IUnknown*>(1);
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT answer;
        // What the plug-in object hears instead (an older operation), or nothing.
        std::vector<std::string> records;
    };
    IUnknown* inner = sentinel;
    IUnknown* contributor = sentinel;
    const Case cases[] = {
        {"CreateViews", [&] { return plugin->CreateViews(0, nullptr, item->GetUnknown(), &inner); }, S_FALSE, {}},
        {"GetPopupMenuContributor", [&] { return plugin->GetPopupMenuContributor(nullptr, &contributor); }, S_FALSE, {}},
        {"NotifyAddRemove", [&] { return plugin->NotifyAddRemove(1); }, S_OK, {}},
        {"NotifyExecutionStarting", [&] { return plugin->NotifyExecutionStarting(1); }, S_OK, {}},
        {"Reserved26", [&] { return plugin->Reserved26(); }, S_OK, {}},
        {"Reserved27", [&] { return plugin->Reserved27(); }, S_OK, {}},
        {"NotifyExecutionStopped", [&] { return plugin->NotifyExecutionStopped(1); }, S_OK, {}},
        {"ReuseOnLoad", [&] { return plugin->ReuseOnLoad(); }, S_OK, {}},
        {"GenerateCode", [&] { return plugin->GenerateCode(nullptr, 0); }, S_OK, {}},
        {"NotifyClustersRebuilt", [&] { return plugin->NotifyClustersRebuilt(); }, S_OK, {}},
        {"GenerateCodePhase", [&] { return plugin->GenerateCodePhase(8, nullptr, nullptr); }, S_OK, {}},
        {"GetXmlDescription", [&] {
             BSTR xml = nullptr;
             const HRESULT hr = base->GetPluginXml(&xml);
             EXPECT_EQ(xml, nullptr);
             return hr;
         }, S_FALSE, {}},
        {"NotifyPluginBase3", [&] { return base->NotifyPluginBase3(); }, S_OK, {}},
        {"PassToPluginXml", [&] { return base->PassToPluginXml(0, 1); }, S_OK, {}},
        {"PostLoadFromStorage2 pass 1", [&] { return base->PostLoadFromStorage2(1, nullptr, 0); }, S_OK, {}},
        {"PostLoadFromStorage2 pass 0", [&] { return base->PostLoadFromStorage2(0, nullptr, 0); }, S_OK,
         {"PostLoadFromStorage"}},
        {"PostCommitToStorage2", [&] { return base->PostCommitToStorage(nullptr, 5); }, S_OK, {"PostCommitToStorage"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tqkit::ClearCalls();
        EXPECT_EQ(c.call(), c.answer);
        EXPECT_EQ(CallsOf(kMinimalTag), c.records);
    }
    EXPECT_EQ(inner, nullptr);
    EXPECT_EQ(contributor, nullptr);
    // The older operation's answer is the newer one's.
    Control(item->GetUnknown())->SetResult("PostLoadFromStorage", E_ACCESSDENIED);
    EXPECT_EQ(base->PostLoadFromStorage2(0, nullptr, 0), E_ACCESSDENIED);
    EXPECT_EQ(base->PostLoadFromStorage2(2, nullptr, 0), S_OK);
    // The XML form has no plug-in text.
    tq::wstring xml;
    item->WriteXml(xml);
    EXPECT_EQ(xml.find(u"</ID>\n</SessionItem>\n"), xml.size() - 21);
}

TEST_F(SessionItemTest, VersionsTwoAndThreeAreAskedAtEachCallAndFourToSixAtInit)
{
    // Versions 2 and 3 without 4 to 6: the late operations answer their defaults.
    Item early = Make(kEarly);
    ASSERT_TRUE(early);
    auto plugin = As<IvxwSessionItem6>(early->GetUnknown());
    Control(early->GetUnknown())->SetResult("GenerateCode", E_ABORT);
    Control(early->GetUnknown())->SetResult("NotifyAddRemove", E_ABORT);
    EXPECT_EQ(plugin->GenerateCode(nullptr, 3), E_ABORT);
    EXPECT_EQ(plugin->NotifyClustersRebuilt(), S_OK);
    EXPECT_EQ(plugin->NotifyAddRemove(1), S_OK);
    EXPECT_EQ(plugin->ReuseOnLoad(), S_OK);
    EXPECT_EQ(CallsOf("element:E"), (std::vector<std::string>{"GenerateCode(3)", "NotifyClustersRebuilt"}));

    // 4 to 6 without 2 and 3.
    Item late = Make(kLate);
    ASSERT_TRUE(late);
    plugin = As<IvxwSessionItem6>(late->GetUnknown());
    Control(late->GetUnknown())->SetResult("GenerateCode", E_ABORT);
    Control(late->GetUnknown())->SetResult("ReuseOnLoad", S_FALSE);
    EXPECT_EQ(plugin->GenerateCode(nullptr, 3), S_OK);
    EXPECT_EQ(plugin->GenerateCodePhase(9, nullptr, nullptr), S_OK);
    EXPECT_EQ(plugin->ReuseOnLoad(), S_FALSE);
    EXPECT_EQ(plugin->NotifyAddRemove(2), S_OK);
    EXPECT_EQ(CallsOf("element:L"), (std::vector<std::string>{"ReuseOnLoad", "NotifyAddRemove(2)"}));
}

// ---------------------------------------------------------------------------------------------
// The element operations

TEST_F(SessionItemTest, TheElementAnswersItsTypeTaskPackageViewAndWorkAreas)
{
    struct Case {
        const char* name;
        bool withArea;
    };
    for (const Case& c : {Case{"in a work area", true}, Case{"without a work area", false}}) {
        SCOPED_TRACE(c.name);
        Item item = Make(kFull, c.withArea ? area.get() : nullptr);
        ASSERT_TRUE(item);
        auto element = As<IvxwESessionItem2>(item->GetUnknown());
        ASSERT_TRUE(element);

        GUID type = GUID_NULL;
        EXPECT_EQ(element->GetTypeID(&type), S_OK);
        EXPECT_TRUE(IsEqualGUID(type, kFull));
        EXPECT_EQ(element->GetTypeID(nullptr), E_POINTER);

        CtqComPtr<IvxwTask> fromItem;
        EXPECT_EQ(element->GetTask(&fromItem), S_OK);
        EXPECT_EQ(fromItem.get(), As<IvxwTask>(task->GetUnknown()).get());

        // The kit types name the default package, which the manager knows.
        CtqComPtr<IvxwPackageInfo> package;
        EXPECT_EQ(element->GetPackageInfo(&package), S_OK);
        CtqComPtr<IvxwPackageInfo> expected;
        vxwGetTypePackageInfo(Info(kFull), &expected);
        EXPECT_EQ(package.get(), expected.get());
        EXPECT_EQ(element->GetPackageInfo(nullptr), E_POINTER);

        // The kit's item makes no view unless asked to: no views object is handed out.
        IvxwESessionItemView* view = reinterpret_cast<IvxwESessionItemView*>(1);
        EXPECT_EQ(element->GetView(0, &view), E_FAIL);
        EXPECT_EQ(view, nullptr);

        // The plug-in interface's work area: the item's own one, null without it.
        IvxwWorkArea* workArea = reinterpret_cast<IvxwWorkArea*>(1);
        EXPECT_EQ(element->GetWorkArea(&workArea), S_OK);
        if (c.withArea) {
            EXPECT_NE(workArea, nullptr);
            EXPECT_EQ(workArea, As<IvxwWorkArea>(area->GetUnknown()).get());
        } else {
            EXPECT_EQ(workArea, nullptr);
        }
        if (workArea)
            workArea->Release();
        EXPECT_EQ(element->GetWorkArea(nullptr), E_POINTER);

        // The element base's: the own work area, else the task's active one.
        CtqComPtr<IUnknown> own, any;
        EXPECT_EQ(item->GetOwnWorkArea(own), S_OK);
        EXPECT_EQ(item->GetWorkArea(any), S_OK);
        EXPECT_EQ(own.get(), c.withArea ? area->GetUnknown() : nullptr);
        EXPECT_EQ(any.get(), c.withArea ? area->GetUnknown() : task->GetActiveWorkArea().get());
        EXPECT_NE(any.get(), nullptr);

        BSTR name = nullptr;
        EXPECT_EQ(item->GetTypeName(&name), S_OK);
        EXPECT_EQ(tqkit::TakeBstr(name), u"SessionItem");
    }
}

// ---------------------------------------------------------------------------------------------
// Shut down once

TEST_F(SessionItemTest, ThePluginObjectIsToldToShutDownExactlyOnce)
{
    struct Case {
        const char* name;
        bool shutDownFirst;
        bool pluginKeepsReference;
    };
    const Case cases[] = {
        {"shut down, then the last release", true, false},
        {"the last release only", false, false},
        {"the plug-in keeps a reference in its shutdown", false, true},
        {"shut down keeping a reference, then the last releases", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int live = tqkit::LiveObjects(kModule);
        Item item = Make(kFull);
        ASSERT_TRUE(item);
        tqkit::ClearCalls();
        IUnknown* identity = item->GetUnknown();
        if (c.pluginKeepsReference)
            Control(identity)->KeepReferenceInShutdown(TRUE);
        if (c.shutDownFirst) {
            EXPECT_EQ(As<IvxwSessionItem>(identity)->Shutdown(), S_OK);
            EXPECT_TRUE(item->IsShutDown());
        }
        item = nullptr;
        if (c.pluginKeepsReference) {
            // Alive through the plug-in's reference, still in the registry, and told once.
            ASSERT_EQ(vxwIsValidUnknown(identity, nullptr), S_OK);
            EXPECT_EQ(tqkit::Count(kFullTag, "released"), 0u);
            EXPECT_EQ(tqkit::Count(kFullTag, "Shutdown"), 1u);
            // The plug-in gives its reference back: the element ends without a second call.
            IvxwKitSessionItemControl* control = nullptr;
            ASSERT_EQ(identity->QueryInterface(IID_IvxwKitSessionItemControl, reinterpret_cast<void**>(&control)), S_OK);
            EXPECT_EQ(control->ReleaseKept(), S_OK);
            control->Release();
        }
        EXPECT_EQ(tqkit::Count(kFullTag, "Shutdown"), 1u);
        EXPECT_EQ(tqkit::Count(kFullTag, "released"), 1u);
        EXPECT_EQ(vxwIsValidUnknown(identity, nullptr), S_FALSE);
        EXPECT_EQ(tqkit::LiveObjects(kModule), live);
    }
    EXPECT_TRUE(Problems().empty());
}

TEST_F(SessionItemTest, ShutdownMarksTheItemBeforeThePluginHearsAndPassesItsAnswer)
{
    Item item = Make(kFull);
    ASSERT_TRUE(item);
    Control(item->GetUnknown())->SetResult("Shutdown", E_ABORT);
    EXPECT_EQ(As<IvxwESessionItem>(item->GetUnknown())->Shutdown(), E_ABORT);
    EXPECT_TRUE(item->IsShutDown());
    // A second call from the manager still reaches the plug-in; only the last release is
    // spared.
    EXPECT_EQ(As<IvxwSessionItem6>(item->GetUnknown())->Shutdown(), E_ABORT);
    item = nullptr;
    EXPECT_EQ(tqkit::Count(kFullTag, "Shutdown"), 2u);
}

// ---------------------------------------------------------------------------------------------
// Persistence

namespace {

// The item written by Write, committed.
Bytes Written(CvxwESessionItem* item, DWORD flags = 0x2)
{
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(root, nullptr, flags);
        EXPECT_EQ(item->Write(out), S_OK);
    }
    return tqkit::PluginKitTest::Committed(root);
}

HRESULT ReadInto(CvxwESessionItem* item, const Bytes& bytes, DWORD flags = 0x1)
{
    CtqComPtr<CtqMemoryStream> root = tqkit::PluginKitTest::Loaded(bytes);
    CvxwInStream in(root, nullptr, flags);
    return item->Read(in);
}

}  // namespace

TEST_F(SessionItemTest, TheInstanceIdentityChunkHoldsTheGuidAlone)
{
    Item item = Make(kFull);
    ASSERT_TRUE(item);
    Control(item->GetUnknown())->SetData(0xA1B2C3D4);
    const GUID id = item->GetID();
    const Bytes bytes = Written(item.get());

    CtqComPtr<CtqMemoryStream> root = tqkit::PluginKitTest::Loaded(bytes);
    CtqComPtr<ItqStream> core = tqkit::Child(root, u"vxwCore:4.8.0");
    ASSERT_TRUE(core);
    // The writer's header, then the GUID: 29 bytes.
    EXPECT_EQ(tqkit::AllBytes(core), Header() + Guid(id));
    EXPECT_EQ(tqkit::AllBytes(core).size(), 29u);
    // The element base's chunks beside it: the plug-in's data outside inline mode, the
    // parameters.
    const std::vector<std::string> names = tqkit::ChildNames(root);
    for (const char* name : {"vxwPluginData", "vxwConfigParameters", "vxwCore:4.8.0"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_EQ(tqkit::AllBytes(tqkit::Child(root, u"vxwPluginData")), tqkit::U32(0xA1B2C3D4));

    // Read back into another item: its identity and data are the stored ones.
    Item other = Make(kFull);
    ASSERT_TRUE(other);
    tqkit::ClearCalls();
    EXPECT_EQ(ReadInto(other.get(), bytes), S_OK);
    EXPECT_TRUE(IsEqualGUID(other->GetID(), id));
    ULONG data = 0;
    Control(other->GetUnknown())->GetData(&data);
    EXPECT_EQ(data, 0xA1B2C3D4u);
    EXPECT_EQ(CallsOf(kFullTag), (std::vector<std::string>{"Serialize(read)"}));
}

TEST_F(SessionItemTest, AReadTakesTheStoredIdentityOrKeepsItsOwn)
{
    Item source = Make(kFull);
    ASSERT_TRUE(source);
    // The element base's chunks alone: no identity chunk.
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(root, nullptr, 0x2);
        EXPECT_EQ(source->CvxwEBase::Write(out), S_OK);
    }
    const Bytes withoutChunk = tqkit::PluginKitTest::Committed(root);
    source->m_ID = GUID_NULL;
    const Bytes nullChunk = Written(source.get());
    const GUID stored = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01}};
    source->m_ID = stored;
    const Bytes storedChunk = Written(source.get());

    struct Case {
        const char* name;
        const Bytes* bytes;
        bool keepsOwn;
        GUID expected;
    };
    const Case cases[] = {
        {"no identity chunk", &withoutChunk, true, GUID_NULL},
        {"a null identity", &nullChunk, false, GUID_NULL},
        {"a stored identity", &storedChunk, false, stored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Item item = Make(kFull);
        ASSERT_TRUE(item);
        const GUID own = item->GetID();
        EXPECT_EQ(ReadInto(item.get(), *c.bytes), S_OK);
        EXPECT_TRUE(IsEqualGUID(item->GetID(), c.keepsOwn ? own : c.expected));
    }
}

TEST_F(SessionItemTest, ReadAndWriteFailuresAreGeneric)
{
    Item item = Make(kFull);
    ASSERT_TRUE(item);
    const Bytes bytes = Written(item.get());
    // The plug-in's data fail: the element base fails, and so does the item, with its identity
    // untouched.
    Control(item->GetUnknown())->SetResult("Serialize", E_ACCESSDENIED);
    item->m_ID = GUID_NULL;
    EXPECT_EQ(ReadInto(item.get(), bytes), E_FAIL);
    EXPECT_TRUE(IsEqualGUID(item->GetID(), GUID_NULL));
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(root, nullptr, 0x2);
        EXPECT_EQ(item->Write(out), E_FAIL);
    }
    // A stream that ends after its header.
    Control(item->GetUnknown())->SetResult("Serialize", S_OK);
    CtqComPtr<CtqMemoryStream> empty;
    empty.Attach(tqCreateMemoryStream(false));
    { CvxwOutStream out(empty, nullptr, 0x2); }
    EXPECT_EQ(ReadInto(item.get(), tqkit::PluginKitTest::Committed(empty)), E_FAIL);
}

TEST_F(SessionItemTest, ARestoreReadTellsEveryOpenViewOnceAndAnOrdinaryReadNone)
{
    Item item = Make(kFull);
    ASSERT_TRUE(item);
    const Bytes bytes = Written(item.get());
    CountingView first, second, stranger;
    item->AddView(&first);
    item->AddView(&second);
    // A view that is not listed changes nothing.
    item->RemoveView(&stranger);
    ASSERT_EQ(item->m_Views.size(), 2u);

    struct Case {
        const char* name;
        DWORD flags;
        std::vector<ULONG> told;
    };
    const Case cases[] = {
        {"ordinary read", 0x1, {}},
        {"restore read", 0x1 | 0x4, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        first.told.clear();
        second.told.clear();
        EXPECT_EQ(ReadInto(item.get(), bytes, c.flags), S_OK);
        EXPECT_EQ(first.told, c.told);
        EXPECT_EQ(second.told, c.told);
        // The snapshot's references are given back.
        EXPECT_EQ(first.refs, 1u);
        EXPECT_EQ(second.refs, 1u);
    }
    EXPECT_TRUE(stranger.told.empty());
    // A removed view is not told; the other stays in its place.
    item->RemoveView(&first);
    ASSERT_EQ(item->m_Views, (std::vector<IvxwSessionItemView*>{&second}));
    first.told.clear();
    second.told.clear();
    EXPECT_EQ(ReadInto(item.get(), bytes, 0x5), S_OK);
    EXPECT_TRUE(first.told.empty());
    EXPECT_EQ(second.told, (std::vector<ULONG>{4}));
    item->RemoveView(&second);
    EXPECT_TRUE(item->m_Views.empty());
}

TEST_F(SessionItemTest, TheXmlFormNamesTypeAndIdentityWithThePluginsText)
{
    struct Case {
        const char* name;
        const char16_t* pluginXml;
        tq::wstring text;
    };
    const Case cases[] = {
        {"no plug-in text", nullptr, u""},
        {"an empty plug-in text", u"", u""},
        {"a plug-in text, as it is", u"<Kit a=\"1\">&</Kit>\n", u"<Kit a=\"1\">&</Kit>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Item item = Make(kFull);
        ASSERT_TRUE(item);
        Control(item->GetUnknown())->SetXml(c.pluginXml);
        const GUID id = {0xA0B0C0D0, 0x1234, 0xABCD, {1, 2, 3, 4, 5, 6, 7, 8}};
        item->m_ID = id;
        tq::wstring xml = u"before";
        item->WriteXml(xml);
        EXPECT_EQ(tqkit::U8(xml), tqkit::U8(u"before<SessionItem>\n<Type>{5E551701-7A11-4C0E-8002-000000000001}</Type>\n"
                                            u"<ID>{A0B0C0D0-1234-ABCD-0102-030405060708}</ID>\n" +
                                            c.text + u"</SessionItem>\n"));
    }
}

// ---------------------------------------------------------------------------------------------
// The explorer glue and the engine's entries

TEST_F(SessionItemTest, CommandRequestsAndKeyStatesGoToThePluginsCommandInterface)
{
    struct Case {
        const char* name;
        GUID type;
        HRESULT pluginAnswer;
        HRESULT expected;
    };
    const Case cases[] = {
        {"handled", kFull, S_OK, S_OK},
        {"not handled", kFull, S_FALSE, S_FALSE},
        {"a failure is not handled", kFull, E_FAIL, S_FALSE},
        {"no IvxCommand2", kMinimal, S_OK, S_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Item item = Make(c.type);
        ASSERT_TRUE(item);
        auto control = Control(item->GetUnknown());
        control->SetResult("RouteCommandRequest", c.pluginAnswer);
        control->SetResult("RouteKeyState", c.pluginAnswer);
        control = nullptr;
        tqkit::ClearCalls();
        vxwCommandKey key{};
        key.ID = 42;
        EXPECT_EQ(item->CommandRequestHandler(nullptr), c.expected);
        EXPECT_EQ(item->KeyStateHandler(&key), c.expected);
        const std::vector<std::string> heard = IsEqualGUID(c.type, kFull)
                                                   ? std::vector<std::string>{"RouteCommandRequest", "RouteKeyState(42)"}
                                                   : std::vector<std::string>{};
        EXPECT_EQ(CallsOf(IsEqualGUID(c.type, kFull) ? kFullTag : kMinimalTag), heard);
    }
}

TEST_F(SessionItemTest, CommandsGoThroughTheChainToThePluginObject)
{
    // The start-up table built the class's tables: the one chain reaches the plug-in object's
    // IvxCommand; the empty flags map answers as the base does without routers.
    Item item = Make(kFull);
    ASSERT_TRUE(item);
    auto command = As<IvxCommand2>(item->GetUnknown());
    ASSERT_TRUE(command);
    tqkit::ClearCalls();
    vxwCommandKey key{};
    key.ID = 7;
    EXPECT_EQ(command->Execute(key), S_OK);
    EXPECT_EQ(CallsOf(kFullTag), (std::vector<std::string>{"Command(7)"}));
    uint32_t flags = 0xFFFF;
    EXPECT_EQ(command->QueryCommand(key, &flags), S_FALSE);
    EXPECT_EQ(flags, 0u);

    Item minimal = Make(kMinimal);
    ASSERT_TRUE(minimal);
    EXPECT_EQ(As<IvxCommand>(minimal->GetUnknown())->Execute(key), S_FALSE);
}

TEST_F(SessionItemTest, TheEnginesEntriesAreTheElementsOwnOperations)
{
    Item item = Make(kFull);
    ASSERT_TRUE(item);
    static const GUID engine = {9, 9, 9, {9, 9, 9, 9, 9, 9, 9, 9}};
    auto generation = As<IvxwCodeGenerationItem>(item->GetUnknown());
    auto run = As<IvxwRunNotificationItem>(item->GetUnknown());
    ASSERT_TRUE(generation && run);
    // Their identities are the element's.
    EXPECT_EQ(As<IUnknown>(generation).get(), As<IUnknown>(item->GetUnknown()).get());
    EXPECT_EQ(As<IUnknown>(run).get(), As<IUnknown>(item->GetUnknown()).get());
    auto control = Control(item->GetUnknown());
    control->SetResult("GenerateCode", E_ABORT);
    control->SetResult("NotifyPreExecuteQuery", S_FALSE);
    tqkit::ClearCalls();
    BSTR path = nullptr;
    EXPECT_EQ(generation->GetCodePath(&engine, 0, &path), S_OK);
    EXPECT_EQ(tqkit::TakeBstr(path), u"kit code");
    EXPECT_EQ(generation->BeginCodeGeneration(&engine, nullptr), S_OK);
    EXPECT_EQ(generation->GenerateCode(21, &engine, nullptr), S_OK);
    EXPECT_EQ(generation->EndCodeGeneration(&engine, nullptr), S_OK);
    EXPECT_EQ(generation->OrderBlocksForCodeGeneration(nullptr, 0), E_ABORT);
    EXPECT_EQ(run->NotifyPreExecuteQuery(1), S_FALSE);
    EXPECT_EQ(run->NotifyBlockPreExecuteQuery(2, nullptr), S_OK);
    EXPECT_EQ(run->NotifyPreExecute(3), S_OK);
    EXPECT_EQ(run->NotifyExecutePass(4), S_OK);
    EXPECT_EQ(run->NotifyExecutionStarting(5), S_OK);
    EXPECT_EQ(run->NotifyExecutionStopped(6), S_OK);
    EXPECT_EQ(run->NotifyLoopComplete(7), S_OK);
    EXPECT_EQ(CallsOf(kFullTag),
              (std::vector<std::string>{"GetCodeGenerationText(0)", "BeginCodeGeneration", "GenerateCodePhase(21)",
                                        "EndCodeGeneration", "GenerateCode(0)", "NotifyPreExecuteQuery(1)",
                                        "NotifyPreExecuteBlock(2,null)", "NotifyPreExecute(3)", "NotifyExecutePass(4)",
                                        "NotifyExecutionStarting(5)", "NotifyExecutionStopped(6)"}));
}

namespace {

// A host's menu sink (the explorer's, with the menu scope only) whose default parent is key 5;
// the tests compare the IDs of the insertion points set.
class MenuSink : public tqexplorer::RecordingSink {
public:
    MenuSink() : tqexplorer::RecordingSink(tqexplorer::kMenuScope) { Get()->SetDefaultParent({GUID_NULL, 5}); }
    std::vector<uint32_t> ParentIds() const
    {
        std::vector<uint32_t> ids;
        for (const vxwCommandKey& key : Get()->Parents())
            ids.push_back(key.ID);
        return ids;
    }
};

}  // namespace

TEST_F(SessionItemTest, TheBuildersLetThePluginObjectAddItsItemsAtTheTopLevel)
{
    struct Case {
        const char* name;
        GUID type;
        std::function<HRESULT(CvxwESessionItem*, IUnknown*)> build;
        std::vector<std::string> heard;
        std::vector<uint32_t> parents;
    };
    const Case cases[] = {
        {"menu", kFull, [](CvxwESessionItem* i, IUnknown* s) { return i->MenuAddItems(1, s); }, {"MenuAddItems(9)"}, {0, 5}},
        {"menu of a plug-in without IvxMenu", kMinimal,
         [](CvxwESessionItem* i, IUnknown* s) { return i->MenuAddItems(1, s); }, {}, {}},
        {"toolbar of a plug-in without IvxToolbar", kFull,
         [](CvxwESessionItem* i, IUnknown* s) { return i->ToolbarAddItems(0, s); }, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Item item = Make(c.type);
        ASSERT_TRUE(item);
        tqkit::ClearCalls();
        MenuSink sink;
        EXPECT_EQ(c.build(item.get(), sink.Unknown()), S_FALSE);
        EXPECT_EQ(CallsOf(IsEqualGUID(c.type, kFull) ? kFullTag : kMinimalTag), c.heard);
        EXPECT_EQ(sink.ParentIds(), c.parents);
        EXPECT_EQ(sink->Current().ID, 5u);
        EXPECT_EQ(sink->References(), 1u);
    }
}
