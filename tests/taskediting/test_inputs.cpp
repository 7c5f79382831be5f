// External inputs with undo: the refusal of no type, delete and its undo, and a replacement whose
// pair is looked up while its command is open and whose redo lists the new input once.
#include <algorithm>

#include "../dataelement/common.h"
#include "kit/undo.h"

#include <Task/Model/ActionTransaction.h>

using namespace dataelement;

namespace {

class InputEditTest : public DataElementTest {
protected:
    bool Enter() { return task->DoModifyEnter(false, false, INFINITE, false, true, true, 0, false); }
    void Exit() { task->DoModifyExit(0, 0, true); }
    void Undo() { ASSERT_TRUE(tqkit::UndoInLock(*task)); }
    void Redo() { ASSERT_TRUE(tqkit::UndoInLock(*task, true)); }
    CtqComPtr<CvxwEData> Create(const tq::wstring& name)
    {
        IvxwEData* made = nullptr;
        EXPECT_TRUE(Enter());
        EXPECT_EQ(task->DoCreateExternalInputData(datakit::kTypePlain, name, tq::wstring(), nullptr, &made), S_OK);
        Exit();
        CtqComPtr<IvxwEData> held;
        held.Attach(made);
        return CvxwEData::FromUnknown(held.get());
    }
    size_t Listed(CvxwEData* data)
    {
        const auto inputs = task->GetExternalInputs();
        return static_cast<size_t>(std::count_if(inputs.begin(), inputs.end(),
                                                 [&](const CtqComPtr<CvxwEData>& input) { return input.get() == data; }));
    }
    size_t Entries() { return task->GetUndoStack()->GetCount(); }
};

}  // namespace

TEST_F(InputEditTest, NoTypeIsRefusedWithoutATransaction)
{
    const size_t entries = Entries();
    IvxwEData* made = reinterpret_cast<IvxwEData*>(this);
    EXPECT_EQ(task->DoCreateExternalInputData(GUID_NULL, u"In", tq::wstring(), nullptr, &made), E_FAIL);
    EXPECT_EQ(made, nullptr);
    EXPECT_FALSE(task->IsTransactionOpen());
    EXPECT_EQ(Entries(), entries);
}

TEST_F(InputEditTest, ACreationIsOneEntryAndADeleteUndoesBackIntoTheList)
{
    const size_t entries = Entries();
    const CtqComPtr<CvxwEData> input = Create(u"In");
    ASSERT_TRUE(input);
    EXPECT_EQ(Entries(), entries + 1);
    EXPECT_EQ(Listed(input.get()), 1u);
    ASSERT_TRUE(Enter());
    EXPECT_EQ(task->DoDeleteExternalInputData(input.get()), S_OK);
    Exit();
    EXPECT_EQ(Listed(input.get()), 0u);
    EXPECT_TRUE(input->m_IsDeleted);
    Undo();
    EXPECT_EQ(Listed(input.get()), 1u);
    EXPECT_FALSE(input->m_IsDeleted);
    // Undoing the creation too takes it out again.
    Undo();
    EXPECT_EQ(Listed(input.get()), 0u);
    EXPECT_TRUE(input->m_IsDeleted);
}

TEST_F(InputEditTest, AReplacementIsLookedUpWhileOpenAndItsRedoListsTheNewInputOnce)
{
    const CtqComPtr<CvxwEData> old = Create(u"In");
    ASSERT_TRUE(old);
    const size_t entries = Entries();
    CtqComPtr<CvxwEData> replacement;
    ASSERT_TRUE(Enter());
    {
        // The command's transaction stays open past the replacement.
        CvxwActionTransaction command(task.get(), u"Replace");
        IvxwEData* made = nullptr;
        ASSERT_TRUE(task->DoReplaceExternalInputData(old.get(), datakit::kTypePlain, &made));
        CtqComPtr<IvxwEData> held;
        held.Attach(made);
        replacement = CvxwEData::FromUnknown(held.get());
        ASSERT_TRUE(replacement);
        const CtqComPtr<IUnknown> found = task->LookupDataCache(nullptr, old->GetElementIdentity());
        EXPECT_TRUE(tqIsSameComObject(found.get(), replacement->GetElementIdentity()));
    }
    EXPECT_FALSE(task->LookupDataCache(nullptr, old->GetElementIdentity()));
    Exit();
    EXPECT_FALSE(task->LookupDataCache(nullptr, old->GetElementIdentity()));
    EXPECT_EQ(Entries(), entries + 1);
    EXPECT_EQ(Listed(old.get()), 0u);
    EXPECT_EQ(Listed(replacement.get()), 1u);
    Undo();
    EXPECT_EQ(Listed(old.get()), 1u);
    EXPECT_EQ(Listed(replacement.get()), 0u);
    Redo();
    EXPECT_EQ(Listed(old.get()), 0u);
    EXPECT_EQ(Listed(replacement.get()), 1u);
}
