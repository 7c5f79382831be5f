// An update hint of code generation that cannot be made (memory runs out for the record): the
// operation ends with the failure, and the host window and the modified flag are restored as on
// every other way out. The allocation of one hint record is made to fail by this executable's own
// operator new, armed with the record's size at the moment the test chooses.
#include "common.h"

#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> g_FailSize{0};

// The next allocation of a hint record fails.
void FailNextHint()
{
    g_FailSize = sizeof(CTQComObject<CvxwUpdateHint>);
}

WNDPROC g_HostProc = nullptr;

// The host window's procedure, wrapped: disabling the window arms the failure, so that the start
// hint that follows is the record that cannot be made.
LRESULT CALLBACK ArmOnDisable(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ENABLE && !wParam)
        FailNextHint();
    return CallWindowProcW(g_HostProc, window, message, wParam, lParam);
}

using taskrequests::RequestTest;

class HintFailure : public RequestTest {
protected:
    void SetUp() override
    {
        RequestTest::SetUp();
        GiveSite();
        window = tqhost::HostWindow(site.get());
        ASSERT_NE(window, nullptr);
        engine.generateCodeResult = S_OK;
    }
    void TearDown() override
    {
        g_FailSize = 0;
        if (g_HostProc) {
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_HostProc));
            g_HostProc = nullptr;
        }
        RequestTest::TearDown();
    }
    HWND window = nullptr;
};

TEST_F(HintFailure, AStartHintThatCannotBeMadeLeavesTheHostWindowEnabled)
{
    g_HostProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ArmOnDisable)));
    task->m_Modified = true;
    vxwCodeGenerationRecipe* recipe = nullptr;
    EXPECT_EQ(chain->GenerateCode2(&GUID_NULL, nullptr, &recipe), E_OUTOFMEMORY);
    EXPECT_EQ(g_FailSize.load(), 0u) << "the armed allocation was the start hint's";
    EXPECT_TRUE(IsWindowEnabled(window));
    EXPECT_TRUE(task->IsModified());
    EXPECT_TRUE(engine.generateCalls.empty()) << "the operation ended where the hint failed";
    EXPECT_FALSE(task->IsLocked());
}

TEST_F(HintFailure, AnEndHintThatCannotBeMadeLeavesTheHostWindowEnabled)
{
    bool disabledDuring = false;
    engine.duringGenerateCode = [&] {
        disabledDuring = !IsWindowEnabled(window);
        task->m_Modified = false;
        FailNextHint();
    };
    task->m_Modified = true;
    vxwCodeGenerationRecipe* recipe = nullptr;
    EXPECT_EQ(chain->GetCodeGenerationRecipe(&GUID_NULL, &recipe), E_OUTOFMEMORY);
    EXPECT_TRUE(disabledDuring);
    EXPECT_TRUE(IsWindowEnabled(window));
    EXPECT_TRUE(task->IsModified());
    EXPECT_FALSE(task->IsLocked());
}

}  // namespace

// This executable's allocation: the C heap, with the one armed failure. Kept out of line, so that
// the compiler pairs the callers' new and delete, not malloc and free.
__attribute__((noinline)) void* operator new(std::size_t size)
{
    size_t armed = g_FailSize.load();
    if (armed != 0 && size == armed && g_FailSize.compare_exchange_strong(armed, 0))
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

__attribute__((noinline)) void operator delete(void* p) noexcept
{
    std::free(p);
}

__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
