// The task's code-generation command on a real task with the code generator of CodeGenKit.vxw and
// the real engine: the state of the command, one generation per command with the views told and
// the host window given back, a second request while a generation runs refused with the message
// (from the host's message loop during the wait, and from a frame on another thread), an id that
// names no generator, and the ways out when the options or a hint cannot be made.
//
// A kit session item of the page takes part in every generation; its callback on the pool thread
// is where a test acts while the generation runs.
#include "../codegenrun/common.h"

#include <cstdlib>
#include <functional>
#include <new>
#include <thread>

#include <Hosts/Include/vxExplorerSite.h>
#include <PluginInterface/GenerateCodeOptions.h>
#include <Task/Commands/TaskCommandIds.h>
#include <Task/Core/Language.h>
#include <Task/Plugins/ECodeGenerator.h>
#include <Task/Plugins/PluginManager.h>
#include <Task/Styles/SessionManager.h>

#include "../stylerules/stylerulekit.h"
#include "../taskrequests/codegenkit.h"

namespace {

using Lines = std::vector<std::string>;

constexpr uint32_t kEnabled = 0x2;
// An id no registered type or generator carries.
constexpr uint32_t kNoSuchId = 0x7FFFFF00;

// What a kit session item calls on the pool thread when a generation begins.
struct DuringGeneration {
    std::function<void()> action;
    static void Call(void* context)
    {
        auto* self = static_cast<DuringGeneration*>(context);
        if (self->action)
            self->action();
    }
};

class CodeGenCommandTest : public codegenrun::CodeGenTest {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::InstallPlugin(u"CodeGenKit.vxw");
        codegenrun::CodeGenTest::SetUp();
        if (HasFatalFailure())
            return;
        {
            CtqSingleLock lock(Manager()->m_Lock);
            generatorId = Manager()->GetIDFromType(codegenkit::kGenerator);
        }
        ASSERT_GE(generatorId, 0x8000u);
        tqhost::ClearSiteCalls();
    }
    void TearDown() override
    {
        if (task)
            task->SetServerSite(nullptr);
        site = nullptr;
        codegenrun::CodeGenTest::TearDown();
    }

    // A recording explorer site with a window of this thread, handed to the task.
    HWND UseSite()
    {
        site = tqhost::CreateHostSite();
        task->SetServerSite(site.get());
        return tqhost::HostWindow(site.get());
    }
    // A session item of the page whose generation-start callback runs the action.
    void WhileGenerating(DuringGeneration& during)
    {
        CtqComPtr<IvxwKitSessionItemControl> item = AddSessionItem("I1");
        ASSERT_TRUE(item);
        ASSERT_EQ(item->SetCallback("BeginCodeGeneration", &DuringGeneration::Call, &during), S_OK);
    }

    HRESULT Exec(uint32_t id) { return task->Execute(vxwCommandKey{CMDID_GenerateCode, id}); }
    bool Enabled(uint32_t id)
    {
        vxCommandState record{};
        record.Key = vxwCommandKey{CMDID_GenerateCode, id};
        task->UpdateState(&record);
        SysFreeString(record.Text);
        return (record.StateFlags & kEnabled) != 0;
    }

    // The generations the generator ran, and the starts the views heard of.
    static size_t Generations()
    {
        size_t n = 0;
        for (const auto& call : tqkit::CallsOf("generator"))
            n += call.rfind("Generate(", 0) == 0;
        return n;
    }
    size_t StartHints() { return HintsWith(&CvxwUpdateHint::m_CodeGenerationStarted).size(); }
    size_t EndHints() { return HintsWith(&CvxwUpdateHint::m_CodeGenerationEnded).size(); }
    std::vector<CtqComPtr<CvxwUpdateHint>> HintsWith(bool CvxwUpdateHint::*flag)
    {
        std::vector<CtqComPtr<CvxwUpdateHint>> out;
        for (const auto& hint : listener.Hints())
            if ((*hint).*flag)
                out.push_back(hint);
        return out;
    }
    // The refusals the host showed: the texts of the resource module, OK button and topmost.
    static size_t Refusals()
    {
        const std::string refusal = "ShowMessageBox(style=0x40000,caption=" + tqkit::U8(vxwLoadResourceString(685)) +
                                    ",text=" + tqkit::U8(vxwLoadResourceString(686)) + ")";
        size_t n = 0;
        for (const auto& line : tqhost::SiteCalls())
            n += line == refusal;
        return n;
    }
    // The generator object's set-up interface.
    CtqComPtr<IvxwKitGeneratorControl> GeneratorControl()
    {
        CvxwECodeGenerator* generator = nullptr;
        {
            CtqSingleLock lock(Manager()->m_Lock);
            generator = Manager()->GetCodeGenerator(codegenkit::kGenerator);
        }
        CtqComPtr<IvxwKitGeneratorControl> control;
        if (IUnknown* object = generator ? generator->operator*() : nullptr)
            object->QueryInterface(tq::uuidof<IvxwKitGeneratorControl>(), reinterpret_cast<void**>(&control));
        return control;
    }

    uint32_t generatorId = 0;
    CtqComPtr<IUnknown> site;
};

#ifndef TASKCOMMANDS_CODEGEN_THREADS

// The host window's procedure, wrapped: a registered message runs a function on the window's
// thread, as a message the host dispatches during the generation's wait; WM_ENABLE with FALSE
// runs another.
WNDPROC g_HostProc = nullptr;
std::function<void()> g_OnMessage;
std::function<void()> g_OnDisable;
UINT g_Message = 0;

LRESULT CALLBACK WrappedHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == g_Message && g_OnMessage)
        g_OnMessage();
    if (message == WM_ENABLE && !wParam && g_OnDisable)
        g_OnDisable();
    return CallWindowProcW(g_HostProc, window, message, wParam, lParam);
}

// The one allocation of this size that fails next (0: none), see operator new below.
std::atomic<size_t> g_FailSize{0};

class CodeGenCommand : public CodeGenCommandTest {
protected:
    void SetUp() override
    {
        CodeGenCommandTest::SetUp();
        if (HasFatalFailure())
            return;
        window = UseSite();
        ASSERT_NE(window, nullptr);
        g_Message = RegisterWindowMessageW(u"CodeGenCommandTest.During");
        g_HostProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WrappedHostProc)));
    }
    void TearDown() override
    {
        g_FailSize = 0;
        if (g_HostProc) {
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_HostProc));
            g_HostProc = nullptr;
        }
        g_OnMessage = nullptr;
        g_OnDisable = nullptr;
        CodeGenCommandTest::TearDown();
    }

    // The task is as a generation leaves it: unlocked, the window enabled, nothing running.
    void ExpectTaskFree()
    {
        EXPECT_FALSE(task->IsLocked());
        EXPECT_TRUE(IsWindowEnabled(window));
        EXPECT_FALSE(task->IsGeneratingCode());
    }

    HWND window = nullptr;
};

TEST_F(CodeGenCommand, TheCommandGeneratesOnceWithTheViewsToldAndTheWindowGivenBack)
{
    bool disabledDuring = false;
    bool enabledDuring = true;
    DuringGeneration during{[&] {
        disabledDuring = !IsWindowEnabled(window);
        // Sent to the user-interface thread, which serves it while it waits.
        SendMessageW(window, g_Message, 0, 0);
    }};
    g_OnMessage = [&] { enabledDuring = Enabled(generatorId); };
    // The task's lock counts as busy only for a task that may not change while it executes.
    task->m_AllowModificationWhileExecuting = false;
    WhileGenerating(during);
    // The generator runs with the options it is bound to, so that their output path shows.
    const CtqComPtr<IvxwKitGeneratorControl> control = GeneratorControl();
    ASSERT_TRUE(control);
    ASSERT_EQ(control->SetGivesRunOptions(2), S_OK);
    EXPECT_TRUE(Enabled(generatorId));

    EXPECT_EQ(Exec(generatorId), S_OK);
    EXPECT_EQ(Generations(), 1u);
    // The options the command made, with no output path, not the defaults' "MyOutput".
    const Lines calls = tqkit::CallsOf("generator");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "Bind(options=set)");
    EXPECT_EQ(calls[1], "Generate(size=96 items=0 options=mine path=)");
    const auto starts = HintsWith(&CvxwUpdateHint::m_CodeGenerationStarted);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]->m_GeneratorName, tq::wstring(codegenkit::kGeneratorName));
    EXPECT_EQ(EndHints(), 1u);
    EXPECT_TRUE(disabledDuring);
    EXPECT_FALSE(enabledDuring) << "a busy task offers no generation";
    ExpectTaskFree();
    EXPECT_EQ(Refusals(), 0u);
    EXPECT_TRUE(Enabled(generatorId));
}

// A task whose active style records every call of its plug-in chain by slot (StyleRulesKit.vxw).
class CodeGenCommandRecordingStyle : public CodeGenCommand {
protected:
    void SetUp() override
    {
        tqkit::PluginKitTest::InstallPlugin(u"StyleRulesKit.vxw");
        CodeGenCommand::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(ActivateStyle(task.get(), stylerulekit::kB), nullptr);
        tqkit::ClearCalls();
    }
};

TEST_F(CodeGenCommandRecordingStyle, TheActiveStyleIsHandedTheOptionsBeforeTheGeneratorIs)
{
    EXPECT_EQ(Exec(generatorId), S_OK);
    // Slot 90: the code-generation options, which the style may change.
    std::vector<std::string> order;
    for (const auto& call : tqkit::Calls())
        if ((call.object == "B" && call.what == "90") || (call.object == "generator" && call.what.rfind("Bind(", 0) == 0))
            order.push_back(call.object);
    EXPECT_EQ(order, (std::vector<std::string>{"B", "generator"}));
}

TEST_F(CodeGenCommand, ARunningEngineOrABusyTaskOffersNoGeneration)
{
    // A run that waits for its block to report.
    CvxwEBlock* held = AddBlock("H", 0);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(Enabled(generatorId));
    RunByRequest();
    // The run's thread reaches the block and waits for its report.
    const ULONGLONG deadline = GetTickCount64() + 20000;
    while (CountOf("H", "Execute(") == 0 && GetTickCount64() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(CountOf("H", "Execute("), 1u);
    ASSERT_TRUE(engine->IsCurrentlyExecuting(false));
    EXPECT_FALSE(Enabled(generatorId));
    engine->SetStopFlag();
    engine->BlockAsyncExecuteComplete(held->GetElementIdentity(), true);
    ASSERT_TRUE(Finish());
    EXPECT_TRUE(Enabled(generatorId));

    // Another command holds the task, which may not change meanwhile.
    task->m_AllowModificationWhileExecuting = false;
    ASSERT_TRUE(Enter());
    EXPECT_FALSE(Enabled(generatorId));
    task->DoModifyExit(0, 0, false);
    EXPECT_TRUE(Enabled(generatorId));
}

TEST_F(CodeGenCommand, ASecondRequestDuringTheWaitIsRefusedWithTheMessage)
{
    HRESULT second = E_UNEXPECTED;
    size_t refusalsDuring = 0;
    bool lockedDuring = false;
    DuringGeneration during{[&] { SendMessageW(window, g_Message, 0, 0); }};
    g_OnMessage = [&] {
        second = Exec(generatorId);
        refusalsDuring = Refusals();
        lockedDuring = task->IsLocked();
    };
    WhileGenerating(during);

    EXPECT_EQ(Exec(generatorId), S_OK);
    EXPECT_EQ(second, S_OK);
    EXPECT_EQ(refusalsDuring, 1u) << "the second request was refused at once";
    EXPECT_TRUE(lockedDuring) << "the running generation was not disturbed";
    EXPECT_EQ(Generations(), 1u);
    EXPECT_EQ(StartHints(), 1u);
    EXPECT_EQ(EndHints(), 1u);
    ExpectTaskFree();

    // The mark went with the generation: the next one runs.
    g_OnMessage = nullptr;
    EXPECT_EQ(Exec(generatorId), S_OK);
    EXPECT_EQ(Generations(), 2u);
    EXPECT_EQ(Refusals(), 1u);
}

TEST_F(CodeGenCommand, WithoutAServerSiteTheRefusalShowsNothingAndChangesNothing)
{
    size_t generationsDuring = 0;
    bool modifiedDuring = true;
    DuringGeneration during{[&] { SendMessageW(window, g_Message, 0, 0); }};
    g_OnMessage = [&] {
        // A frame without a site asks at the same time.
        CtqComPtr<CTQComObject<CvxwTask>> other = tqCreateObject<CvxwTask>();
        other->Release();
        other->Execute(vxwCommandKey{CMDID_GenerateCode, generatorId});
        generationsDuring = Generations();
        modifiedDuring = other->IsModified() || other->IsLocked();
    };
    WhileGenerating(during);
    EXPECT_EQ(Exec(generatorId), S_OK);
    EXPECT_EQ(generationsDuring, 0u);
    EXPECT_FALSE(modifiedDuring);
    EXPECT_EQ(Generations(), 1u);
    EXPECT_EQ(Refusals(), 0u);
}

TEST_F(CodeGenCommand, AnIdThatNamesNoGeneratorIsDisabledAndExecutedChangesNothing)
{
    uint32_t blockTypeId = 0;
    {
        CtqSingleLock lock(Manager()->m_Lock);
        blockTypeId = Manager()->GetIDFromType(blocks::kFull);
    }
    for (const uint32_t id : {kNoSuchId, blockTypeId}) {
        SCOPED_TRACE(id);
        tqhost::ClearSiteCalls();
        Monitor().Clear();
        listener.Clear();
        EXPECT_FALSE(Enabled(id));
        for (const bool modified : {false, true}) {
            task->m_Modified = modified;
            EXPECT_EQ(Exec(id), S_OK);
            EXPECT_TRUE(Reported(u"Assertion Failed - recipe || codeGenerator - Failure in code generation.  Invalid parameters."));
            EXPECT_EQ(task->IsModified(), modified);
        }
        EXPECT_EQ(StartHints() + EndHints(), 0u);
        for (const auto& line : tqhost::SiteCalls())
            EXPECT_NE(line, "GetHostWindow") << "the window is not touched";
        ExpectTaskFree();
    }
    EXPECT_EQ(Generations(), 0u);
    task->m_Modified = false;
    EXPECT_EQ(Exec(generatorId), S_OK);
    EXPECT_EQ(Generations(), 1u) << "the mark went with the refused generation";
}

TEST_F(CodeGenCommand, AModifiedTaskStaysModifiedWhateverTheGenerationDidToTheFlag)
{
    // The generation saves the task, as a generator may: the flag is clear when it ends.
    DuringGeneration during{[&] { task->m_Modified = false; }};
    WhileGenerating(during);
    task->m_Modified = true;
    tqhost::ClearSiteCalls();
    EXPECT_EQ(Exec(generatorId), S_OK);
    EXPECT_EQ(Generations(), 1u);
    EXPECT_TRUE(task->IsModified());
    bool told = false;
    for (const DWORD flags : tqhost::ChangeFlags())
        told = told || (flags & 0x200) != 0;
    EXPECT_TRUE(told) << "the host heard that the task is modified again";

    // A task that was not modified is left as the generation left it.
    task->m_Modified = false;
    EXPECT_EQ(Exec(generatorId), S_OK);
    EXPECT_FALSE(task->IsModified());
}

TEST_F(CodeGenCommand, OptionsOrAHintThatCannotBeMadeLeaveTheTaskFreeForTheNextGeneration)
{
    const struct {
        const char* what;
        size_t size;
        bool armOnDisable;  // armed once the window is disabled: the start hint is the next record
        size_t generations;
    } cases[] = {
        {"options", sizeof(CTQComObject<CvxwGenericGenerateCodeOptions>), false, 0},
        {"start hint", sizeof(CTQComObject<CvxwUpdateHint>), true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tqkit::ClearCalls();
        listener.Clear();
        task->m_Modified = true;
        if (c.armOnDisable)
            g_OnDisable = [&] { g_FailSize = c.size; };
        else
            g_FailSize = c.size;
        EXPECT_EQ(Exec(generatorId), E_OUTOFMEMORY);
        g_OnDisable = nullptr;
        EXPECT_EQ(g_FailSize.load(), 0u) << "the armed allocation was made";
        EXPECT_EQ(Generations(), c.generations);
        EXPECT_EQ(StartHints(), 0u);
        EXPECT_TRUE(task->IsModified());
        ExpectTaskFree();

        EXPECT_TRUE(Enabled(generatorId));
        EXPECT_EQ(Exec(generatorId), S_OK);
        EXPECT_EQ(Generations(), c.generations + 1);
        EXPECT_EQ(Refusals(), 0u);
    }
}

#else  // TASKCOMMANDS_CODEGEN_THREADS

// Two frames, each with its own task and a site whose window belongs to the frame's thread, ask
// for a generation at the same moment: one generates, the other is refused with the message. The
// one that generates holds its generation until the other's request has returned, so the two
// requests overlap whichever thread comes first.
TEST_F(CodeGenCommandTest, TwoFramesOnTwoThreadsAskAtOnceAndExactlyOneGenerates)
{
    CtqComPtr<CTQComObject<CvxwTask>> second = tqCreateObject<CvxwTask>();
    second->Release();
    CtqComPtr<CTQComObject<CvxwWorkArea>> secondArea = second->GetWorkAreaManager()->GetWorkArea(0);
    ASSERT_TRUE(secondArea);
    CvxwTask* tasks[2] = {task.get(), second.get()};

    HANDLE returned[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<int> heldTooLong{0};
    DuringGeneration during[2];
    for (int i = 0; i < 2; ++i)
        during[i].action = [&, i] {
            if (WaitForSingleObject(returned[1 - i], 20000) != WAIT_OBJECT_0)
                ++heldTooLong;
        };
    WhileGenerating(during[0]);
    {
        const GUID& type = enginerun::kRunItemTypes[1].type;
        CtqComPtr<CvxwESessionItem> item = secondArea->GetSessionManager()->GetSessionItem(nullptr, true, &type, true, false);
        ASSERT_TRUE(item);
        const auto control = sessionitem::As<IvxwKitSessionItemControl>(item->GetUnknown());
        ASSERT_TRUE(control);
        ASSERT_EQ(control->SetCallback("BeginCodeGeneration", &DuringGeneration::Call, &during[1]), S_OK);
    }

    std::atomic<int> ready{0};
    HRESULT results[2] = {E_UNEXPECTED, E_UNEXPECTED};
    std::vector<std::thread> frames;
    for (int i = 0; i < 2; ++i)
        frames.emplace_back([&, i] {
            CtqComPtr<IUnknown> frameSite = tqhost::CreateHostSite();
            tasks[i]->SetServerSite(frameSite.get());
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            results[i] = tasks[i]->Execute(vxwCommandKey{CMDID_GenerateCode, generatorId});
            SetEvent(returned[i]);
            tasks[i]->SetServerSite(nullptr);
        });
    for (auto& frame : frames)
        frame.join();

    EXPECT_EQ(results[0], S_OK);
    EXPECT_EQ(results[1], S_OK);
    EXPECT_EQ(heldTooLong.load(), 0) << "both frames generated";
    EXPECT_EQ(Generations(), 1u);
    EXPECT_EQ(Refusals(), 1u);
    EXPECT_FALSE(task->IsLocked());
    EXPECT_FALSE(second->IsLocked());
    CloseHandle(returned[0]);
    CloseHandle(returned[1]);
    secondArea->GetSessionManager()->RemoveAllItems(true, true);
}

#endif  // TASKCOMMANDS_CODEGEN_THREADS

}  // namespace

#ifndef TASKCOMMANDS_CODEGEN_THREADS

// This executable's allocation: the C heap, with the one armed failure. Every unaligned form is
// replaced, so that each new pairs with a delete of the same heap. Kept out of line, so that the
// compiler pairs the callers' new and delete, not malloc and free.
namespace {
void* Allocate(std::size_t size, bool nothrow)
{
    size_t armed = g_FailSize.load();
    if (armed != 0 && size == armed && g_FailSize.compare_exchange_strong(armed, 0)) {
        if (nothrow)
            return nullptr;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    if (nothrow)
        return nullptr;
    throw std::bad_alloc();
}
}  // namespace

__attribute__((noinline)) void* operator new(std::size_t size) { return Allocate(size, false); }
__attribute__((noinline)) void* operator new[](std::size_t size) { return Allocate(size, false); }
__attribute__((noinline)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size, true);
}
__attribute__((noinline)) void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size, true);
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

#endif
