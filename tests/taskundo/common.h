// The undo tests' fixture: the task-core fixture with the task lock held, and an action of the
// test's own that counts how often it was performed.
#pragma once

#include <Task/Model/ActionTransaction.h>

#include "../taskcore/common.h"

namespace taskundo {

class Counting : public CtqAction {
public:
    Counting(int* performed, const tq::wstring& description = u"Count") : CtqAction(description), m_Performed(performed)
    {
    }
    void Do(bool redo) override { *m_Performed += redo ? 1 : -1; }

private:
    int* m_Performed;
};

class UndoTest : public taskcore::TaskCoreTest {
protected:
    void SetUp() override
    {
        taskcore::TaskCoreTest::SetUp();
        ASSERT_TRUE(Enter());
        locked = true;
    }
    void TearDown() override
    {
        if (locked)
            Exit();
        taskcore::TaskCoreTest::TearDown();
    }
    // One command: its transaction and one counting action.
    void Command(const tq::wstring& name, int* performed)
    {
        CvxwActionTransaction transaction(task, name);
        task->GetCurrentActionStack()->AddAction(new Counting(performed));
    }
    bool locked = false;
};

}  // namespace taskundo
