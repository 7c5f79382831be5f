// The framework tool around the kit's tool objects: its identities in their order (own, element
// base, plug-in object, sub-objects), the refused plug-in objects, the dispatch through the
// plug-in sub-objects with the answers of missing versions, unique names, the one shutdown and
// the run's entries.
#include <functional>

#include "common.h"

#include <Task/Styles/RunNotificationItem.h>

using namespace tooltest;
using tqkit::CallsOf;

namespace {

// An identity that neither the framework's tool nor the kit's objects answer. It also serves as a
// filler value that a call has to overwrite.
constexpr GUID kUnknownIid = {0x700117FF, 0x7A11, 0x4C0E, {0x80, 0x03, 0, 0, 0, 0, 0, 0xFF}};

}  // namespace

// Uses kShy because its plug-in object does not answer IvxwKitToolControl, so a query for that
// interface has to travel on to the one sub-object.
TEST_F(ToolTest, QueriesAskTheToolThenThePluginObjectThenTheSubObjectsAndAnUnknownIdentityFails)
{
    Tool tool = Make(kShy);
    ASSERT_TRUE(tool);
    ASSERT_EQ(tool->m_SubObjects.size(), 1u);
    // The element's own interfaces are base parts of the complete object, so their addresses lie
    // within its memory. An interface of the plug-in object or of a sub-object would point
    // outside, which tells who answered a query.
    const auto* begin = reinterpret_cast<const unsigned char*>(tool.get());
    const auto inside = [&](const void* p) {
        const auto* at = static_cast<const unsigned char*>(p);
        return at >= begin && at < begin + sizeof(CTQComObject<CvxwETool>);
    };
    // The framework's identities are the element's, also those the plug-in object answers too.
    for (const IID* iid : {&IID_IvxwBase, &IID_IvxwTool, &IID_IvxwTool2, &IID_IvxwTool3, &IID_IvxwETool,
                           &IID_IvxwETool2, &IID_IvxwETool3, &IID_IvxwETool4, &IID_IvxwBase2, &IID_IvxwBase4,
                           &IID_IvxwEBase5, &IID_IvxwRunNotificationItem}) {
        void* out = nullptr;
        ASSERT_EQ(tool->GetUnknown()->QueryInterface(*iid, &out), S_OK);
        EXPECT_TRUE(inside(out));
        static_cast<IUnknown*>(out)->Release();
    }
    // The plug-in object keeps its set-up interface: the sub-object's answers.
    CtqComPtr<IvxwKitToolControl> control = Control(tool->GetUnknown());
    ASSERT_TRUE(control);
    // Asked of the sub-object directly, for comparison with the pointer that came through the
    // tool. Equal pointers prove that the tool passed the query on.
    CtqComPtr<IvxwKitToolControl> first = Control(tool->m_SubObjects[0].Object.get());
    EXPECT_EQ(control.get(), first.get());
    // Nobody answers: the query fails instead of going round between the tool and its parts.
    void* none = reinterpret_cast<void*>(1);
    // The pointer starts as 1, so the null below must have been written by the failing query.
    EXPECT_EQ(tool->GetUnknown()->QueryInterface(kUnknownIid, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // The element answers its own, never a stranger.
    EXPECT_EQ(CvxwETool::FromUnknown(As<IvxwTool3>(tool->GetUnknown())).get(), static_cast<CvxwETool*>(tool.get()));
    // The task is a framework object too, but not a tool: the result is empty, as it is for null.
    EXPECT_FALSE(CvxwETool::FromUnknown(task->GetUnknown()));
    EXPECT_FALSE(CvxwETool::FromUnknown(nullptr));
}

TEST_F(ToolTest, APluginObjectWithoutIvxwBaseOrIvxwToolIsRefusedAndGoesWithTheElement)
{
    // Taken before the loop, so the checks after each refusal show that neither a plug-in object
    // nor a registration was left behind.
    const int live = tqkit::LiveObjects(kModule);
    const size_t registered = vxwGetValidUnknownCount();
    for (const auto& [type, tag] : {std::pair{kNoBase, "element:NB"}, std::pair{kNoTool, "element:NT"}}) {
        SCOPED_TRACE(tag);
        tqkit::ClearCalls();
        HRESULT refused = S_OK;
        // Make catches the code thrown by Init and returns null. Its local tool is gone by then,
        // and the plug-in object with it, so the calls and counts below are final.
        EXPECT_FALSE(Make(type, false, &refused));
        EXPECT_EQ(refused, E_NOINTERFACE);
        // No "Shutdown" is recorded: a refused plug-in object is released without being shut down,
        // unlike an accepted one.
        EXPECT_EQ(CallsOf(tag), (std::vector<std::string>{"released"}));
        EXPECT_EQ(tqkit::LiveObjects(kModule), live);
        EXPECT_EQ(vxwGetValidUnknownCount(), registered);
    }
}

// Each case builds a fresh tool, scripts the answers of its objects, makes one call and checks
// both the result and who was asked. The sub-objects are asked in the tool's order and the plug-in
// object last. An answer other than "not handled", even a failure, ends the round; Shutdown is the
// exception and reaches the plug-in object in any case.
TEST_F(ToolTest, CallsPassThroughTheSubObjectsToThePlugin)
{
    using Results = std::map<std::string, HRESULT>;
    using Calls = std::vector<std::string>;
    struct Case {
        const char* name;
        GUID type;
        // An operation that is not listed answers S_OK, which counts as handled. That is why the
        // first case, with nothing scripted, stops at the first sub-object.
        Results first, second, plugin;  // scripted answers by operation
        std::function<HRESULT(CvxwETool*)> call;
        HRESULT result;
        // The calls each object must have recorded, with their arguments. An empty list means the
        // object must not have been asked.
        Calls firstCalls, secondCalls, pluginCalls;
    };
    // This is a success code, so a test for failure does not tell it from S_OK; it has to be
    // compared by value.
    const HRESULT pass = kvxwToolNotHandled;
    const GUID* none = nullptr;
    // Some methods don't return the answer they got. Those numbered 19 to 22 give S_OK even when
    // an object fails, though the failure still ends the round: with E_FAIL from the first
    // sub-object, Reserved20 asks nobody else. Where the plug-in object lacks the interface, the
    // fallback depends on the method: 11 to 14 keep the "not handled" code, 16 and 19 give S_OK,
    // 18, the pop-up menu and the XML give S_FALSE, and creating views gives E_FAIL.
    const std::vector<Case> cases = {
        {"the first handles it", kParts, {}, {}, {}, [](CvxwETool* t) { return t->NotifyPreExecute(3); }, S_OK,
         {"NotifyPreExecute(3)"}, {}, {}},
        {"0x40213 passes on, the next answer wins", kParts, {{"NotifyPreExecute", pass}},
         {{"NotifyPreExecute", E_ACCESSDENIED}}, {}, [](CvxwETool* t) { return t->NotifyPreExecute(3); },
         E_ACCESSDENIED, {"NotifyPreExecute(3)"}, {"NotifyPreExecute(3)"}, {}},
        {"all pass: the plug-in answers", kParts, {{"InitTool", pass}}, {{"InitTool", pass}}, {{"InitTool", 7}},
         [](CvxwETool* t) { return t->InitTool(); }, 7, {"InitTool"}, {"InitTool"}, {"InitTool"}},
        {"create views: the handler's answer", kParts, {{"CreateViews", pass}}, {{"CreateViews", E_OUTOFMEMORY}}, {},
         [&](CvxwETool* t) {
             // Starts as a non-null value to show that the out pointer is cleared even though the
             // sub-object that handled the call failed.
             IUnknown* inner = reinterpret_cast<IUnknown*>(1);
             const HRESULT hr = t->CreateViews(none, nullptr, nullptr, &inner);
             EXPECT_EQ(inner, nullptr);
             return hr;
         },
         E_OUTOFMEMORY, {"CreateViews"}, {"CreateViews"}, {}},
        {"shutdown reaches the plug-in after a sub-object answered", kParts, {}, {}, {{"Shutdown", E_ABORT}},
         [](CvxwETool* t) { return t->Shutdown(); }, E_ABORT, {"Shutdown"}, {}, {"Shutdown"}},
        {"19 gives 0 when the plug-in fails", kParts, {{"NotifyExecutionStarting", pass}},
         {{"NotifyExecutionStarting", pass}}, {{"NotifyExecutionStarting", E_FAIL}},
         [](CvxwETool* t) { return t->NotifyExecutionStarting(5); }, S_OK, {"NotifyExecutionStarting(5)"},
         {"NotifyExecutionStarting(5)"}, {"NotifyExecutionStarting(5)"}},
        {"20 gives 0 when a sub-object fails", kParts, {{"Reserved20", E_FAIL}}, {}, {},
         [](CvxwETool* t) { return t->Reserved20(1); }, S_OK, {"Reserved20(1)"}, {}, {}},
        {"21 gives 0", kParts, {{"Reserved21", pass}}, {{"Reserved21", pass}}, {{"Reserved21", E_FAIL}},
         [](CvxwETool* t) { return t->Reserved21(2); }, S_OK, {"Reserved21(2)"}, {"Reserved21(2)"}, {"Reserved21(2)"}},
        {"22 gives 0", kParts, {{"NotifyExecutionStopped", pass}}, {{"NotifyExecutionStopped", pass}},
         {{"NotifyExecutionStopped", E_FAIL}}, [](CvxwETool* t) { return t->NotifyExecutionStopped(6); }, S_OK,
         {"NotifyExecutionStopped(6)"}, {"NotifyExecutionStopped(6)"}, {"NotifyExecutionStopped(6)"}},
        // The plug-in object without IvxwTool2, IvxwTool3 and IvxwBase2 to IvxwBase4, one sub-object.
        {"11 unhandled", kMinimalParts, {{"NotifyPreExecuteQuery", pass}}, {}, {},
         [](CvxwETool* t) { return t->NotifyPreExecuteQuery(1); }, pass, {"NotifyPreExecuteQuery(1)"}, {}, {}},
        {"12 unhandled", kMinimalParts, {{"NotifyPreExecute", pass}}, {}, {},
         [](CvxwETool* t) { return t->NotifyPreExecute(1); }, pass, {"NotifyPreExecute(1)"}, {}, {}},
        {"13 unhandled", kMinimalParts, {{"NotifyExecutePass", pass}}, {}, {},
         [](CvxwETool* t) { return t->NotifyExecutePass(1); }, pass, {"NotifyExecutePass(1)"}, {}, {}},
        {"14 unhandled", kMinimalParts, {{"NotifyLoopComplete", pass}}, {}, {},
         [](CvxwETool* t) { return t->NotifyLoopComplete(4); }, pass, {"NotifyLoopComplete(4)"}, {}, {}},
        {"13 handled by the sub-object", kMinimalParts, {}, {}, {},
         [](CvxwETool* t) { return t->NotifyExecutePass(1); }, S_OK, {"NotifyExecutePass(1)"}, {}, {}},
        {"19 without IvxwTool3", kMinimalParts, {{"NotifyExecutionStarting", pass}}, {}, {},
         [](CvxwETool* t) { return t->NotifyExecutionStarting(1); }, S_OK, {"NotifyExecutionStarting(1)"}, {}, {}},
        {"create views without IvxwTool2", kMinimalParts, {{"CreateViews", pass}}, {}, {},
         [&](CvxwETool* t) { return t->CreateViews(none, nullptr, nullptr, nullptr); }, E_FAIL, {"CreateViews"}, {},
         {}},
        {"16 without IvxwTool2", kMinimalParts, {{"Reserved16", pass}}, {}, {},
         [](CvxwETool* t) { return t->Reserved16(); }, S_OK, {"Reserved16"}, {}, {}},
        {"18 without IvxwTool2", kMinimalParts, {{"Reserved18", pass}}, {}, {},
         [](CvxwETool* t) { return t->Reserved18(nullptr, 9); }, S_FALSE, {"Reserved18(9)"}, {}, {}},
        {"the pop-up menu is the plug-in's alone", kMinimalParts, {}, {}, {},
         [](CvxwETool* t) {
             // The sub-object would handle any call, as nothing is scripted, yet its list of calls
             // stays empty: the menu is not offered to it. The out pointer must be null along with
             // S_FALSE.
             IUnknown* menu = reinterpret_cast<IUnknown*>(1);
             const HRESULT hr = t->GetPopupMenu(nullptr, &menu);
             EXPECT_EQ(menu, nullptr);
             return hr;
         },
         S_FALSE, {}, {}, {}},
        {"XML without IvxwBase4", kMinimalParts, {{"GetPluginXml", pass}}, {}, {},
         [](CvxwETool* t) {
             BSTR xml = nullptr;
             const HRESULT hr = t->GetPluginXml(&xml);
             EXPECT_EQ(xml, nullptr);
             return hr;
         },
         S_FALSE, {"GetPluginXml"}, {}, {}},
        {"pass 1 without IvxwBase2 stays unhandled", kMinimalParts, {{"PostLoadFromStorage2", pass}}, {}, {},
         [](CvxwETool* t) { return t->PostLoadFromStorage2(1, nullptr, 0); }, pass, {"PostLoadFromStorage2(1)"}, {},
         {}},
        {"pass 0 without IvxwBase2 is the older post-load", kMinimalParts, {{"PostLoadFromStorage2", pass}}, {},
         {{"PostLoadFromStorage", 3}}, [](CvxwETool* t) { return t->PostLoadFromStorage2(0, nullptr, 0); }, 3,
         {"PostLoadFromStorage2(0)"}, {}, {"PostLoadFromStorage"}},
        {"post-commit without IvxwBase2 is the older one", kMinimalParts, {{"PostCommitToStorage2", pass}}, {}, {},
         [](CvxwETool* t) { return t->PostCommitToStorage(nullptr, 8); }, S_OK, {"PostCommitToStorage2(8)"}, {},
         {"PostCommitToStorage"}},
        {"a plug-in's own version", kMinimal, {}, {}, {{"Serialize", E_ACCESSDENIED}},
         [](CvxwETool* t) { return t->Serialize(nullptr, 0x2); }, E_ACCESSDENIED, {}, {}, {"Serialize(write)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Not held by the task's manager, so the tool is destroyed at the end of each round and
        // the next case starts with new objects and no scripts.
        Tool tool = Make(c.type, false);
        ASSERT_TRUE(tool);
        // PartTags finds each sub-object's tag by calling InitTool on it and looking who recorded
        // the call. It has to run before the answers are scripted and before the call under test;
        // it clears the records when done, so its own calls are not counted.
        const std::vector<std::string> tags = PartTags(tool.get());
        // The index is used for both the tags and the sub-objects below, so every sub-object must
        // have been recognised by exactly one tag.
        ASSERT_EQ(tags.size(), tool->m_SubObjects.size());
        const std::string pluginTag = IsEqualGUID(c.type, kParts)     ? std::string("element:P")
                                      : IsEqualGUID(c.type, kMinimal) ? std::string("element:M")
                                                                      : std::string("element:MP");
        // Has room for two sub-objects, the most that a type in the table has. For a type with
        // one, the second script and the second list of calls are not looked at.
        const Results* scripts[] = {&c.first, &c.second};
        for (size_t i = 0; i < tags.size(); ++i)
            for (const auto& [operation, result] : *scripts[i])
                Control(tool->m_SubObjects[i].Object.get())->SetResult(operation.c_str(), result);
        // Asked of the plug-in object itself. A query through the tool is for the tool to route,
        // and the script must land on this object and no other.
        for (const auto& [operation, result] : c.plugin)
            Control(tool->m_PluginObject)->SetResult(operation.c_str(), result);
        EXPECT_EQ(c.call(tool.get()), c.result);
        const Calls* expected[] = {&c.firstCalls, &c.secondCalls};
        for (size_t i = 0; i < tags.size(); ++i)
            EXPECT_EQ(CallsOf(tags[i]), *expected[i]) << tags[i];
        EXPECT_EQ(CallsOf(pluginTag), c.pluginCalls);
        // What the destruction records is not the case's.
        tqkit::ClearCalls();
    }
}

TEST_F(ToolTest, ANewToolTakesTheFirstFreeNameOfItsType)
{
    // Keeps all the tools alive, so a name can't become free just because its tool was destroyed.
    std::vector<Tool> tools;
    for (const char16_t* expected : {u"X", u"X 1", u"X 2"}) {
        tools.push_back(Make(kFull));
        ASSERT_TRUE(tools.back());
        EXPECT_EQ(tools.back()->GetNameText(), tq::wstring(expected));
    }
    // A freed name is taken again; tools of another type do not count.
    Drop(tools[1].get());
    // Drop took the second tool only out of the manager; the tool still exists and still has its
    // name. "X 1" is free again because the names in use are those of the tools the manager holds.
    // The gap is filled before "X 3" would be tried.
    Tool again = Make(kFull);
    EXPECT_EQ(again->GetNameText(), tq::wstring(u"X 1"));
    Tool other = Make(kMinimal);
    EXPECT_EQ(other->GetNameText(), tq::wstring(u"Minimal"));
    // Identities are the tool's own.
    EXPECT_FALSE(IsEqualGUID(tools[0]->GetID(), tools[2]->GetID()));
}

TEST_F(ToolTest, ThePluginShutsDownOnceByDestroyOrAtTheLastRelease)
{
    const size_t registered = vxwGetValidUnknownCount();
    {
        // Not held, so the end of the block is the last release.
        Tool tool = Make(kFull, false);
        ASSERT_TRUE(tool);
        EXPECT_EQ(vxwGetValidUnknownCount(), registered + 1);
        tqkit::ClearCalls();
    }
    // Without a call to Destroy, the last release does the shutdown itself, and it comes before
    // the plug-in object is released.
    EXPECT_EQ(CallsOf(kFullTag), (std::vector<std::string>{"Shutdown", "released"}));
    EXPECT_EQ(vxwGetValidUnknownCount(), registered);
    {
        Tool tool = Make(kParts, false);
        ASSERT_TRUE(tool);
        tqkit::ClearCalls();
        // Shuts the plug-in object down while the tool is still referenced. The last release at
        // the end of the block must not do it again, hence the single "Shutdown" expected below.
        tool->Destroy();
        EXPECT_TRUE(tool->IsShutDown());
    }
    EXPECT_EQ(CallsOf("element:P"), (std::vector<std::string>{"Shutdown", "released"}));
    // The sub-objects heard of it until one answered, and went with the tool.
    EXPECT_EQ(CallsOf("element:PA").back(), "released");
    // Just the last record is compared. Which sub-object is asked first, and so hears of the
    // shutdown, depends on the tool's order.
    EXPECT_EQ(CallsOf("element:PB").back(), "released");
    EXPECT_EQ(vxwGetValidUnknownCount(), registered);
    EXPECT_TRUE(Problems().empty());
}

TEST_F(ToolTest, TheElementSlotsAnswerFromTheToolAndItsType)
{
    Tool tool = Make(kFull);
    ASSERT_TRUE(tool);
    // The variable for the replaced tool and the activation below start with values other than the
    // expected ones, so GUID_NULL and 0 have to come from the call.
    GUID type = GUID_NULL, id = GUID_NULL, replaced = kUnknownIid;
    ULONG activation = 7;
    EXPECT_EQ(tool->GetTypeID(&type), S_OK);
    EXPECT_TRUE(IsEqualGUID(type, kFull));
    EXPECT_EQ(tool->GetInstanceGuid(&id), S_OK);
    EXPECT_TRUE(IsEqualGUID(id, tool->GetID()));
    EXPECT_EQ(tool->GetReplacedTool(&replaced, &activation), S_OK);
    EXPECT_TRUE(IsEqualGUID(replaced, GUID_NULL));
    EXPECT_EQ(activation, 0u);
    BSTR name = nullptr;
    // The name through the registry's view of a tool (IvxwETool slot 13).
    ASSERT_EQ(As<IvxwETool>(tool->GetUnknown())->GetName(&name), S_OK);
    // Built with the length stored in the BSTR, so the comparison covers the whole string and
    // would notice characters after an embedded null.
    EXPECT_EQ(tq::wstring(name, SysStringLen(name)), u"X");
    SysFreeString(name);
    // The name of the kind of element, "Tool", not the display name "X" of this plug-in type.
    EXPECT_EQ(tool->GetTypeName(&name), S_OK);
    EXPECT_EQ(tq::wstring(name, SysStringLen(name)), u"Tool");
    SysFreeString(name);
    EXPECT_EQ(tool->Reserved11(), S_OK);
    EXPECT_EQ(tool->CreateDefaultViews(nullptr, nullptr, nullptr), E_NOTIMPL);
    // Hidden and visible.
    EXPECT_EQ(tool->IsVisible(), S_FALSE);
    tool->SetHidden(5);
    // S_OK is the answer once the hidden value is non-zero, and S_FALSE while it is 0. Both are
    // success codes, so a caller has to compare with S_OK instead of testing for success.
    EXPECT_EQ(tool->IsVisible(), S_OK);
    // The kit's tool makes no views object unless asked to: none is made, none is listed.
    IUnknown* views = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(tool->GetCustomView(&kFull, &views), E_FAIL);
    EXPECT_EQ(views, nullptr);
    IUnknown** list = reinterpret_cast<IUnknown**>(1);
    ULONG count = 3;
    // Having no views is not an error here: the list is null and the count 0, so there is nothing
    // to release or free. Asking for one certain view, as above, fails instead.
    EXPECT_EQ(tool->GetViewInterfaces(&list, &count), S_OK);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0u);
    // A user's name is kept; the attached object is handed out counted.
    EXPECT_EQ(tool->SetUserName(u"Mine"), S_OK);
    // Setting a name also marks it as the user's.
    EXPECT_EQ(tool->m_NameSet.load(), 1);
    IUnknown* attached = reinterpret_cast<IUnknown*>(1);
    // S_FALSE tells that nothing is attached, and the out pointer is cleared.
    EXPECT_EQ(tool->GetAttachedObject(&attached), S_FALSE);
    EXPECT_EQ(attached, nullptr);
    Tool other = Make(kMinimal);
    EXPECT_EQ(tool->AttachObject(other->GetUnknown()), S_OK);
    // S_OK does not promise a pointer: something is attached, but it is not of the kind handed out
    // here, so the result is null. A caller has to check the pointer as well as the code.
    EXPECT_EQ(tool->GetAttachedObject(&attached), S_OK);
    EXPECT_EQ(attached, nullptr);  // a tool is not an attached object's kind
    EXPECT_EQ(tool->AttachObject(nullptr), S_OK);
}

TEST_F(ToolTest, TheRunsEntriesAreTheToolsNotificationsAndOnlyAFailureRefusesARun)
{
    Tool tool = Make(kMinimal, false);
    ASSERT_TRUE(tool);
    CtqComPtr<IvxwRunNotificationItem> entry = As<IvxwRunNotificationItem>(tool->GetUnknown());
    ASSERT_TRUE(entry);
    // Without IvxwTool2 the question is not handled: that lets the run start.
    EXPECT_EQ(tool->NotifyPreExecuteQuery(1), kvxwToolNotHandled);
    // The same question has two answers: the tool's own method returns the "not handled" code,
    // while the run's entry turns it into S_OK.
    EXPECT_EQ(entry->NotifyPreExecuteQuery(1), S_OK);
    Tool full = Make(kFull, false);
    CtqComPtr<IvxwRunNotificationItem> fullEntry = As<IvxwRunNotificationItem>(full->GetUnknown());
    // Reaches the plug-in object through the tool, as this type answers the set-up interface and
    // has no sub-objects.
    Control(full->GetUnknown())->SetResult("NotifyPreExecuteQuery", E_ABORT);
    Control(full->GetUnknown())->SetResult("NotifyPreExecute", E_FAIL);
    tqkit::ClearCalls();
    EXPECT_EQ(fullEntry->NotifyPreExecuteQuery(2), E_ABORT);
    // The plug-in object fails this call, but the entry still gives S_OK. Of the entries called
    // here, the question before the run is the one whose failure comes through.
    EXPECT_EQ(fullEntry->NotifyPreExecute(2), S_OK);
    EXPECT_EQ(fullEntry->NotifyExecutePass(2), S_OK);
    EXPECT_EQ(fullEntry->NotifyLoopComplete(9), S_OK);
    EXPECT_EQ(fullEntry->NotifyExecutionStarting(2), S_OK);
    EXPECT_EQ(fullEntry->NotifyExecutionStopped(2), S_OK);
    EXPECT_EQ(fullEntry->NotifyBlockPreExecuteQuery(2, nullptr), S_OK);
    // Seven calls leave six records: NotifyBlockPreExecuteQuery is answered with S_OK without
    // reaching the plug-in object.
    EXPECT_EQ(CallsOf(kFullTag),
              (std::vector<std::string>{"NotifyPreExecuteQuery(2)", "NotifyPreExecute(2)", "NotifyExecutePass(2)",
                                        "NotifyLoopComplete(9)", "NotifyExecutionStarting(2)",
                                        "NotifyExecutionStopped(2)"}));
}

TEST_F(ToolTest, TheTaskInterfaceOfAnObject)
{
    // The function reports failure by throwing an HRESULT; this turns it back into a value, so
    // that the cases can be compared.
    const auto code = [](IUnknown* object) {
        try {
            vxwQueryTaskInterface(object);
            return S_OK;
        } catch (HRESULT hr) {
            return hr;
        }
    };
    EXPECT_EQ(code(nullptr), E_FAIL);
    // The temporary tool lives until the end of the full expression, so the pointer stays valid
    // during the call. An object that is not a task gives E_NOINTERFACE, while null gives E_FAIL.
    EXPECT_EQ(code(Make(kFull, false)->GetUnknown()), E_NOINTERFACE);
    CtqComPtr<IvxwTask> found = vxwQueryTaskInterface(task->GetUnknown());
    EXPECT_TRUE(found);
}
