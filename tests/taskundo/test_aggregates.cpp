// A plug-in's own undoable actions, added to the aggregate the task hands it.
#include <stdexcept>
#include <string>
#include <vector>

#include <Task/Model/AggregateAction.h>

#include "common.h"

using namespace taskundo;

namespace {

// Records each call as "<name> TRUE" or "<name> FALSE"; throws when asked to.
class PluginAction : public IvxwPluginAction {
public:
    PluginAction(std::vector<std::string>& log, std::string name, bool throws = false)
        : m_Log(log), m_Name(std::move(name)), m_Throws(throws)
    {
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, tq::uuidof<IvxwPluginAction>())) {
            *out = static_cast<IvxwPluginAction*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    // Only counts and deletes nothing, because the tests make these actions as local objects; a
    // wrapper that lets go must not free them.
    STDMETHOD_(ULONG, Release)() override { return --m_Refs; }
    STDMETHOD(Do)(BOOL redo) override
    {
        // Logged before the throw, so a failing action still shows up in the log at its place in
        // the order.
        m_Log.push_back(m_Name + (redo ? " TRUE" : " FALSE"));
        if (m_Throws)
            throw std::runtime_error("plug-in");
        return S_OK;
    }
    // Starts at 1 for the test itself; public so that a test can see whether a wrapper still holds
    // the action (2) or has let go (1).
    ULONG m_Refs = 1;

private:
    // Shared by the actions of one test, which is what shows the order between them; it must
    // outlive them.
    std::vector<std::string>& m_Log;
    std::string m_Name;
    bool m_Throws;
};

using Log = std::vector<std::string>;

}  // namespace

TEST_F(UndoTest, APluginsActionsAreMadeAsTheyArriveAndUndoneAndRedoneWithTheEntry)
{
    Log log;
    PluginAction made(log, "made");
    PluginAction now(log, "now");
    {
        CvxwActionTransaction command(task, u"Plug-in edit");
        CtqComPtr<CTQComObject<CvxwAggregateAction>> aggregate = vxwAddAggregateAction(task->GetCurrentActionStack());
        ASSERT_TRUE(aggregate);
        IvxwAggregateAction* plugin = aggregate;
        EXPECT_EQ(plugin->AddAction(nullptr, TRUE), E_POINTER);
        EXPECT_EQ(plugin->AddAction(&made, FALSE), S_OK);  // already made by the plug-in
        EXPECT_EQ(plugin->AddAction(&now, TRUE), S_OK);
        EXPECT_EQ(plugin->Placeholder4(), E_NOTIMPL);
    }
    EXPECT_EQ(log, (Log{"now TRUE"}));
    EXPECT_EQ(made.m_Refs, 2u) << "the wrapper holds one reference";
    ASSERT_EQ(task->GetUndoStack()->GetCount(), 1u);

    task->GetUndoStack()->Undo();
    task->GetUndoStack()->Redo();
    // Undo goes through the aggregate backwards and redo forwards: made was added first, so it is
    // undone last and redone first. The leading "now TRUE" is the call from AddAction itself.
    EXPECT_EQ(log, (Log{"now TRUE", "now FALSE", "made FALSE", "made TRUE", "now TRUE"}));

    // The entry goes with its aggregate, its wrappers and their references.
    task->GetUndoStack()->Clear();
    EXPECT_EQ(made.m_Refs, 1u);
    EXPECT_EQ(now.m_Refs, 1u);
}

TEST_F(UndoTest, AThrowingPluginActionIsReportedAndTheUndoGoesOn)
{
    Log log;
    PluginAction first(log, "first");
    PluginAction failing(log, "failing", true);
    PluginAction last(log, "last");
    {
        CvxwActionTransaction command(task, u"Plug-in edit");
        CtqComPtr<CTQComObject<CvxwAggregateAction>> aggregate = vxwAddAggregateAction(task->GetCurrentActionStack());
        for (PluginAction* action : {&first, &failing, &last})
            ASSERT_EQ(aggregate->AddAction(action, FALSE), S_OK);
    }
    task->GetUndoStack()->Undo();
    // Adding with FALSE performed nothing, so the log holds just the undo; first was still undone
    // although failing threw before it.
    EXPECT_EQ(log, (Log{"last FALSE", "failing FALSE", "first FALSE"}));
    EXPECT_TRUE(task->GetUndoStack()->CanRedo());
    EXPECT_FALSE(task->IsInUndoRedo());
    task->GetUndoStack()->Redo();
    EXPECT_EQ(log.size(), 6u);
    EXPECT_EQ(log.back(), "last TRUE");
    size_t reports = 0;
    for (const tq::wstring& line : Problems())
        reports += line.find(u"A plug-in action failed") != tq::wstring::npos ? 1 : 0;
    // One report from the undo and one from the redo, since failing throws both times.
    EXPECT_EQ(reports, 2u);
    // Has to come before the test returns: the wrappers hold references to the local actions,
    // which are gone when the fixture is torn down.
    task->GetUndoStack()->Clear();
}
