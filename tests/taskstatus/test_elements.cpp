// Tools, the application personality and user-defined steps through the task interface.
#include "common.h"

#include <PluginInterface/vxwPersonality.h>
#include <PluginInterface/vxwUserDefinedInfo.h>
#include <Task/Plugins/EAppPersonality.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Plugins/UserDefinedBlockInfo.h>
#include <Task/Model/TaskPersistence.h>
#include <Task/Styles/ToolManager.h>

using namespace taskstatus;

namespace {

// The three differ in the last byte alone, so a comparison that stops short of it would mix them
// up. The third is not given to Register in these tests, which makes it the unknown ID.
constexpr GUID kFirst = {0xA9900001, 0x1234, 0x4321, {0x81, 0, 0, 0, 0, 0, 0, 1}};
constexpr GUID kSecond = {0xA9900001, 0x1234, 0x4321, {0x81, 0, 0, 0, 0, 0, 0, 2}};
constexpr GUID kUnregistered = {0xA9900001, 0x1234, 0x4321, {0x81, 0, 0, 0, 0, 0, 0, 3}};

// A plug-in's personality object: its ID, nothing else.
class PluginPersonality : public IvxwAppPersonality {
public:
    explicit PluginPersonality(const GUID& id) : m_ID(id) {}
    virtual ~PluginPersonality() = default;
    // The out place is emptied before the ID is looked at, so a refusal hands back null. Both
    // accepted IDs yield the same pointer, with a reference the caller must release.
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IvxwAppPersonality))
            return E_NOINTERFACE;
        *out = static_cast<IvxwAppPersonality*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    // The count is copied first because the member is gone once the object has deleted itself.
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG left = --m_Refs;
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHOD(GetID)(GUID* id) override
    {
        *id = m_ID;
        return S_OK;
    }
    // This and the five methods below refuse and leave their out places as they were, so a caller
    // has to check the result before it reads them.
    STDMETHOD(GetVersion)(vxwVersion*) override { return E_NOTIMPL; }
    STDMETHOD(GetStyleType)(GUID*) override { return E_NOTIMPL; }
    STDMETHOD(Personality6)() override { return E_NOTIMPL; }
    STDMETHOD(GetIconKey)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(GetBlockMenuText)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(GetPaletteEntries)(vxwPaletteEntry**, ULONG*) override { return E_NOTIMPL; }

private:
    GUID m_ID;
    // The creator owns this first reference, so new objects are either attached to a smart
    // pointer, which adds none, or released by hand.
    ULONG m_Refs = 1;
};

// Puts personalities straight into the plug-in manager's list and reads back, through the task
// interface, which one the task holds.
class ElementTest : public StatusTest {
protected:
    // A personality the plug-in manager lists (its list holds one reference), bound to a plug-in
    // object of the ID, which is handed back.
    CtqComPtr<IUnknown> Register(const GUID& id, CvxwEAppPersonality** registered = nullptr)
    {
        CtqComPtr<CTQComObject<CvxwEAppPersonality>> personality;
        personality.Attach(tqCreateObject<CvxwEAppPersonality>());
        CtqComPtr<IUnknown> object;
        // Attach takes over the reference the object is born with; an ordinary assignment would
        // add a second one that nobody releases.
        object.Attach(new PluginPersonality(id));
        personality->Init(object.get(), GUID_NULL);
        // This reference belongs to the list entry. The local pointer gives up its own on return,
        // so without this one the list and the pointer in registered could be left with a
        // destroyed object.
        static_cast<IvxwAppPersonality*>(personality.get())->AddRef();
        {
            // The list is changed under the manager's own lock, which the inner block gives back
            // before the function goes on.
            CtqSingleLock lock(Manager()->m_Lock);
            Manager()->m_AppPersonalities.push_back(personality.get());
        }
        // The pointer is borrowed: no reference is added for the caller, who relies on the one the
        // list holds.
        if (registered)
            *registered = personality.get();
        return object;
    }
    // The ID of the task's personality, GUID_NULL when it has none.
    GUID Present()
    {
        // Starts non-null so that a call which leaves the out place alone is noticed: S_FALSE with
        // this pointer still in place fails the check of the answer below.
        IUnknown* held = &listener;
        const HRESULT answer = api().GetAppPersonality(&held);
        GUID id = GUID_NULL;
        CtqComPtr<IvxwAppPersonality> personality;
        // The object comes back as IUnknown, so it is asked for the personality interface before
        // its ID can be read. Where that fails, the ID stays GUID_NULL.
        if (held)
            held->QueryInterface(IID_IvxwAppPersonality, reinterpret_cast<void**>(&personality));
        if (personality)
            personality->GetID(&id);
        if (held)
            held->Release();
        // The pointer has been released by now and is only tested for null, not followed. An
        // object must come with S_OK, an empty place with S_FALSE.
        EXPECT_EQ(answer, held ? S_OK : S_FALSE);
        return id;
    }
};

}  // namespace

// The steps run in order on one task, each starting from the personality the one before it left,
// so moving a step changes what the later ones must expect.
TEST_F(ElementTest, PersonalityIsSetReplacedAndCleared)
{
    // Borrowed from the list entry. It lets the first step pass the framework's own object, where
    // the second passes the plug-in's object behind it; both must count as the same personality.
    CvxwEAppPersonality* first = nullptr;
    const CtqComPtr<IUnknown> firstObject = Register(kFirst, &first);
    const CtqComPtr<IUnknown> secondObject = Register(kSecond);
    // A real personality object that is not registered, so its refusal cannot be blamed on a
    // missing interface. The test holds its first reference and releases it after the steps.
    PluginPersonality* stray = new PluginPersonality(kUnregistered);
    Host();
    struct Step {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT result;
        // The personality held after the step, which need not be the one passed: the two refused
        // objects leave kSecond in place.
        GUID present;
        bool changed;  // one hint and one host notice with 1024
    };
    // An unlisted object and an unknown GUID are treated differently: the object gives
    // E_INVALIDARG and changes nothing, the GUID gives S_OK and clears. Clearing counts as a
    // change only when something was set, so the null right after the unknown GUID expects no
    // hint, while the last null, which follows kSecond, expects one.
    const std::vector<Step> steps = {
        {"the framework's object", [&] { return api().SetAppPersonality(static_cast<IvxwAppPersonality*>(first)); },
         S_OK, kFirst, true},
        {"the same one again", [&] { return api().SetAppPersonality(firstObject.get()); }, S_OK, kFirst, false},
        {"another one takes its place", [&] { return api().SetAppPersonality(secondObject.get()); }, S_OK, kSecond,
         true},
        {"one the manager does not list", [&] { return api().SetAppPersonality(stray); }, E_INVALIDARG, kSecond,
         false},
        {"an object that is none", [&] { return api().SetAppPersonality(&listener); }, E_INVALIDARG, kSecond, false},
        {"an unknown GUID clears", [&] { return api().SetAppPersonalityById(&kUnregistered); }, S_OK, GUID_NULL,
         true},
        {"clearing with none set", [&] { return api().SetAppPersonality(nullptr); }, S_OK, GUID_NULL, false},
        {"by its GUID", [&] { return api().SetAppPersonalityById(&kFirst); }, S_OK, kFirst, true},
        {"the null GUID clears", [&] { return api().SetAppPersonalityById(&GUID_NULL); }, S_OK, GUID_NULL, true},
        {"by GUID again", [&] { return api().SetAppPersonalityById(&kSecond); }, S_OK, kSecond, true},
        {"null clears", [&] { return api().SetAppPersonality(nullptr); }, S_OK, GUID_NULL, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Hints and host records are both emptied before each step, so the counts below belong to
        // this step alone and can only be 0 or 1.
        listener.Clear();
        tqkit::ClearCalls();
        EXPECT_EQ(step.call(), step.result);
        // The read also checks GetAppPersonality itself, since Present compares its answer with
        // the object handed out.
        EXPECT_TRUE(IsEqualGUID(Present(), step.present));
        EXPECT_EQ(CountHints([](CvxwUpdateHint* h) { return h->m_AppPersonalityChanged; }), step.changed ? 1u : 0u);
        EXPECT_EQ(Notices(1024), step.changed ? 1u : 0u);
    }
    stray->Release();
    EXPECT_EQ(api().GetAppPersonality(nullptr), E_POINTER);
}

// Tries to make a user step from B under different loop flags, then deletes the one step that came
// of it.
TEST_F(ElementTest, UserStepsRefuseLoopControllers)
{
    Host();
    // The manager's list may already hold steps, so the checks compare with this size and not with
    // fixed numbers.
    const size_t before = Manager()->m_MySteps.size();
    struct Case {
        const char* name;
        ULONG flags;
        HRESULT result;
    };
    // The ordinary block has to come last. Its step stays in the list, so a refused case after it
    // would find one more than the starting size, and the deletion below expects that step at the
    // end of the list.
    const Case cases[] = {
        {"a pre-structure loop controller", 0x10000, S_FALSE},
        {"a post-structure loop controller", 0x20000, S_FALSE},
        {"an ordinary block", 0, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tqkit::ClearCalls();
        // The flag word is set on B's plug-in object and overwritten in each pass, so nothing
        // carries over from the case before.
        Control(b->m_PluginObject)->SetFlagWord("LoopController", c.flags);
        // Non-null at the start, so a refusal passes only if the call itself empties the place.
        IUnknown* step = &listener;
        EXPECT_EQ(api().AddBlockAsUserStep(Api(b), &step), c.result);
        // S_FALSE is a success code, so the refusal has to show elsewhere too: the list keeps its
        // size, no notice goes out and no step is handed back.
        EXPECT_EQ(Manager()->m_MySteps.size(), before + (c.result == S_OK ? 1 : 0));
        EXPECT_EQ(Notices(1024), c.result == S_OK ? 1u : 0u);
        EXPECT_EQ(step != nullptr, c.result == S_OK);
        // Written as a step, the block itself keeps its place in its loop when it is saved.
        EXPECT_FALSE(b->m_SavedAsUserStep);
        // Gives back the caller's reference only; the step stays in the manager's list, where the
        // deletion below finds it.
        if (step)
            step->Release();
    }
    EXPECT_EQ(api().AddBlockAsUserStep(nullptr, nullptr), E_POINTER);
    // The cast merely gets the listener past the compiler. The call has to find out that the
    // object is no block before using it as one.
    EXPECT_EQ(api().AddBlockAsUserStep(reinterpret_cast<IvxwEBlock*>(&listener), nullptr), E_INVALIDARG);

    // The step made from B goes again by its GUID; an unknown GUID changes nothing.
    ASSERT_EQ(Manager()->m_MySteps.size(), before + 1);
    // The GUID is copied by value, because the entry it is read from goes away with the deletion.
    const GUID made = Manager()->m_MySteps.back()->m_Type;
    // Known and unknown GUIDs both answer S_OK, so only the size of the list shows whether a step
    // was deleted.
    EXPECT_EQ(api().DeleteUserStep(&kUnregistered), S_OK);
    EXPECT_EQ(Manager()->m_MySteps.size(), before + 1);
    EXPECT_EQ(api().DeleteUserStep(&made), S_OK);
    EXPECT_EQ(Manager()->m_MySteps.size(), before);
}

// Runs the tool calls in their failing, empty and successful forms against a manager that starts
// with one tool put in by hand.
TEST_F(ElementTest, ToolsOfTheToolManager)
{
    CtqComPtr<IUnknown> held;
    // The personality object stands in as a tool here; what counts is its identity, since
    // DestroyTool is later given this same pointer.
    held.Attach(new PluginPersonality(kFirst));
    {
        // The record goes directly into the map, under the tool manager's lock, and is filed under
        // GUID_NULL.
        CtqSingleLock lock(task->GetToolManager().m_Lock);
        CvxwToolManager::ToolRecord record;
        record.Tool = held;
        task->GetToolManager().m_Tools.emplace(GUID_NULL, std::move(record));
    }
    IUnknown* tool = &listener;
    IUnknown** tools = &tool;
    ULONG count = 7;
    // Each call with the out places it leaves empty.
    const auto noTool = [&](HRESULT result) {
        EXPECT_EQ(tool, nullptr);
        return result;
    };
    const auto noTools = [&](HRESULT result) {
        EXPECT_EQ(tools, nullptr);
        EXPECT_EQ(count, 0u);
        return result;
    };
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT result;
    };
    // The order matters at the top: the held tool is destroyed before GetTools asks for GUID_NULL,
    // the key it was filed under, so that call can expect an empty list.
    const std::vector<Case> cases = {
        {"destroy no tool", [&] { return api().DestroyTool(nullptr); }, E_POINTER},
        {"destroy a tool the manager does not hold", [&] { return api().DestroyTool(&listener); }, S_FALSE},
        {"destroy a held tool", [&] { return api().DestroyTool(held.get()); }, S_OK},
        {"destroy it again", [&] { return api().DestroyTool(held.get()); }, S_FALSE},
        {"no tool of an unknown type is made", [&] { return noTool(api().CreateTool(&kUnregistered, &tool)); },
         E_FAIL},
        {"nor for an object",
         [&] { return noTool(api().CreateToolForObject(&kUnregistered, held.get(), &tool)); }, E_FAIL},
        {"no active tool", [&] { return noTool(api().GetActiveTool(0, &tool)); }, S_OK},
        {"no tool of an id", [&] { return noTool(api().FindTool(&kFirst, &tool)); }, S_FALSE},
        {"the tools, none", [&] { return noTools(api().GetTools(&GUID_NULL, &tools, &count)); }, S_OK},
        {"tool descriptors of no type", [&] { return noTools(api().GetToolInfos2(&kUnregistered, &tools, &count)); },
         S_OK},
        {"tool descriptors without out places", [&] { return api().GetToolInfos(nullptr, nullptr); }, E_POINTER},
        {"a tool tree from no stream", [&] { return api().ReadToolTree(nullptr); }, E_POINTER},
        {"a stream that holds no tool tree", [&] { return api().ReadToolTree(tqkit::NewStream().get()); }, S_FALSE},
        {"a tool tree cut short",
         [&] {
             const CtqComPtr<ItqStream> written = tqkit::NewStream();
             {
                 // The inner block ends the chunk and then the writer before the stream is rewound
                 // and read.
                 CvxwOutStream out(written.get(), nullptr, kvxwStreamWriting);
                 // The chunk is opened under its name and given no contents. The reader therefore
                 // gets past the start and fails with E_FAIL, where the wholly empty stream of the
                 // case before gives S_FALSE.
                 CvxwOutChunk chunk(out, u"vxwSharedTools");
             }
             // Writing leaves the position behind the data, so without the rewind the reader would
             // start at the end and find nothing.
             CtqStreamBase::RewindAll(written.get());
             return api().ReadToolTree(written.get());
         },
         E_FAIL},
        {"the tool tree the task writes",
         [&] {
             const CtqComPtr<ItqStream> written = tqkit::NewStream();
             {
                 CvxwOutStream out(written.get(), nullptr, kvxwStreamWriting);
                 // A round trip: what the task's own writer produces must be accepted by
                 // ReadToolTree. The held tool is destroyed by then, so reading the tree back adds
                 // none, as the count at the end confirms.
                 EXPECT_EQ(task->GetPersistenceParts().WriteTools(*task, out), S_OK);
             }
             CtqStreamBase::RewindAll(written.get());
             return api().ReadToolTree(written.get());
         },
         S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The places are filled again for each case. Left empty by an earlier call, they would
        // satisfy the checks even if this call never touched them.
        tool = &listener;
        tools = &tool;
        count = 7;
        EXPECT_EQ(c.call(), c.result);
        // Every call leaves the task lock free.
        EXPECT_FALSE(task->InCommand());
    }
    EXPECT_EQ(task->GetToolManager().GetToolCount(), 0u);
}
