// The framework blocklet on its own: what its creation job does, the identities it answers, its
// stream with and without the disabled byte, the forwarded slots and their defaults, its cleanup
// and last release, and an owner that died before it.
#include "common.h"

#include <functional>
#include <optional>

#include <Task/Core/ValidUnknowns.h>
#include <Task/Plugins/BaseContainer.h>

using namespace blocklets;
using tqkit::Bytes;

namespace {

using tqkit::operator+;
using blocks::Capture;
using blocks::Side;
using blocks::Tree;

class BlockletUnit : public BlockletTest {
protected:
    void SetUp() override
    {
        BlockletTest::SetUp();
        block = AddBlock("Block");
        ASSERT_TRUE(block);
        tqkit::ClearCalls();
    }
    CvxwEBlock* block = nullptr;
};

Bytes HeaderOf(uint32_t major, uint32_t minor, uint32_t build)
{
    return Bytes{0} + tqkit::U32(major) + tqkit::U32(minor) + tqkit::U32(build);
}

// A blocklet's stream as written under the given version: the element base's name, parameters
// and plug-in data, then the disabled byte from 2.0.0 on.
Tree StoredBlocklet(const std::string& name, const Bytes& header, std::optional<uint8_t> disabled)
{
    Bytes own = header + blocks::Narrow(name);
    if (disabled)
        own.push_back(*disabled);
    return Tree{own,
                {{"UnicodeStringStream", Tree{header + blocks::Wide(name), {}}},
                 {"vxwConfigParameters", Tree{header + tqkit::U32(0), {}}},
                 {"vxwPluginData", Tree{kBlockletData, {}}}}};
}

}  // namespace

TEST_F(BlockletUnit, TheCreationJobBindsTheBlockletAndRefusesAnObjectThatIsNoBlocklet)
{
    const size_t live = vxwGetValidUnknownCount();
    {
        Blocklet blocklet = Make(block, kBlocklet);
        ASSERT_TRUE(blocklet);
        EXPECT_EQ(tqkit::CallsOf("element:L"),
                  (std::vector<std::string>{"SetContainer", "SetBlock(block)", "UpdateInUseData"}));
        EXPECT_EQ(vxwIsValidUnknown(blocklet->GetUnknown(), nullptr), S_OK);
        CtqComPtr<IvxwEBlock> owner;
        EXPECT_EQ(blocklet->GetOwnerBlock(&owner), S_OK);
        EXPECT_EQ(CvxwEBlock::FromUnknown(owner).get(), block);
        GUID type = GUID_NULL;
        EXPECT_EQ(blocklet->GetTypeGUID(&type), S_OK);
        EXPECT_EQ(type, kBlocklet);
        BSTR name = nullptr;
        EXPECT_EQ(static_cast<IvxwEBlocklet*>(blocklet.get())->GetName(&name), S_OK);
        EXPECT_EQ(tq::ToUtf8(name), "Blocklet L");
        SysFreeString(name);
    }
    EXPECT_EQ(vxwGetValidUnknownCount(), live);
    // Without IvxwBlocklet the object is dropped with the blocklet that wrapped it.
    tqkit::ClearCalls();
    EXPECT_FALSE(Make(block, kNotBlocklet));
    EXPECT_EQ(tqkit::CallsOf("element:N"), (std::vector<std::string>{"released", "destroyed"}));
    EXPECT_EQ(vxwGetValidUnknownCount(), live);
    // A type that is no blocklet type makes nothing.
    EXPECT_FALSE(vxwRunCreateBlockletJob(block, Info(blocks::kFull)));
}

TEST_F(BlockletUnit, TheFrameworkAnswersItsOwnIdentitiesAndPassesEveryOtherToThePlugin)
{
    Blocklet blocklet = Make(block, kBlocklet);
    ASSERT_TRUE(blocklet);
    CvxwEBlocklet* b = blocklet.get();
    IUnknown* chain2 = static_cast<IvxwBlocklet*>(static_cast<IvxwBlocklet2*>(b));
    const struct {
        const char* name;
        IID iid;
        void* expected;
    } rows[] = {
        {"IvxwBase", IID_IvxwBase, static_cast<IvxwEBlocklet*>(b)},
        {"IvxwBase2", IID_IvxwBase2, static_cast<IvxwBase4*>(b)},
        {"IvxwBase3", IID_IvxwBase3, static_cast<IvxwBase4*>(b)},
        {"IvxwBase4", IID_IvxwBase4, static_cast<IvxwBase4*>(b)},
        {"IvxwBlocklet2", IID_IvxwBlocklet2, static_cast<IvxwBlocklet2*>(b)},
        {"IvxwEBlocklet", IID_IvxwEBlocklet, static_cast<IvxwEBlocklet*>(b)},
        {"IvxwBlocklet", IID_IvxwBlocklet, chain2},
        {"IvxwEBase5", IID_IvxwEBase5, static_cast<IvxwEBase5*>(b)},
        {"IvxwEBase4", IID_IvxwEBase4, static_cast<IvxwEBase5*>(b)},
        {"IvxwEBase3", IID_IvxwEBase3, static_cast<IvxwEBase5*>(b)},
        {"IvxwEBase2", IID_IvxwEBase2, static_cast<IvxwEBase5*>(b)},
        {"IvxwEBase", IID_IvxwEBase, static_cast<IvxwEBase5*>(b)},
        {"IvxwDebugInfo", IID_IvxwDebugInfo, static_cast<IvxwDebugInfo*>(b)},
    };
    for (const auto& row : rows) {
        void* out = nullptr;
        EXPECT_EQ(b->GetUnknown()->QueryInterface(row.iid, &out), S_OK) << row.name;
        EXPECT_EQ(out, row.expected) << row.name;
        if (out)
            static_cast<IUnknown*>(out)->Release();
    }
    // Any other identity is the plug-in object's answer.
    void* fromPlugin = nullptr;
    ASSERT_EQ(b->m_PluginObject->QueryInterface(IID_IvxwKitBlockControl, &fromPlugin), S_OK);
    void* control = nullptr;
    EXPECT_EQ(b->GetUnknown()->QueryInterface(IID_IvxwKitBlockControl, &control), S_OK);
    EXPECT_EQ(control, fromPlugin);
    static_cast<IUnknown*>(fromPlugin)->Release();
    if (control)
        static_cast<IUnknown*>(control)->Release();
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(b->GetUnknown()->QueryInterface(blocks::kUnknown, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    // Without a plug-in object the framework's identities remain and every other is refused.
    Blocklet bare;
    bare.Attach(tqCreateObject<CvxwEBlocklet>());
    void* eblocklet = nullptr;
    EXPECT_EQ(bare->GetUnknown()->QueryInterface(IID_IvxwEBlocklet, &eblocklet), S_OK);
    if (eblocklet)
        static_cast<IUnknown*>(eblocklet)->Release();
    EXPECT_EQ(bare->GetUnknown()->QueryInterface(IID_IvxwKitBlockControl, &control), E_NOINTERFACE);
}

TEST_F(BlockletUnit, TheStreamHoldsTheDisabledByteFromVersionTwoOn)
{
    const struct {
        const char* name;
        uint32_t version[3];
        uint8_t disabled;
        bool withByte;
    } rows[] = {
        {"current, enabled", {7, 0, 30}, 0, true},
        {"current, disabled", {7, 0, 30}, 1, true},
        {"2.0.0", {2, 0, 0}, 1, true},
        {"below 2.0.0", {1, 9, 99}, 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CtqStreamBase::SetStreamVersion(row.version[0], row.version[1], row.version[2]);
        Blocklet written = Make(block, kBlocklet);
        ASSERT_TRUE(written);
        written->SetNameRaw(u"Gate");
        written->m_IsDisabled = row.disabled;
        CtqComPtr<ItqStream> s = tqkit::NewStream();
        {
            CvxwOutStream out(s, nullptr, kvxwStreamWriting);
            EXPECT_EQ(written->Write(out), S_OK);
        }
        const Bytes header = HeaderOf(row.version[0], row.version[1], row.version[2]);
        EXPECT_EQ(Capture(s), StoredBlocklet("Gate", header,
                                             row.withByte ? std::optional<uint8_t>(row.disabled) : std::nullopt));

        // Read back into a blocklet whose flag is the other value: without the byte it stays.
        Blocklet read = Make(block, kBlocklet);
        ASSERT_TRUE(read);
        read->m_IsDisabled = row.disabled ? 0 : 1;
        CtqStreamBase::RewindAll(s);
        CvxwInStream in(s, nullptr, kvxwStreamReading);
        EXPECT_EQ(read->Read(in), S_OK);
        EXPECT_EQ(read->m_IsDisabled, row.withByte ? row.disabled : (row.disabled ? 0 : 1));
        EXPECT_EQ(read->GetNameText(), u"Gate");
    }
    CtqStreamBase::SetStreamVersion(7, 0, 30);
}

TEST_F(BlockletUnit, AStreamThatEndsBeforeTheDisabledByteIsThrownAndTheFlagStays)
{
    Tree stored = StoredBlocklet("Gate", tqkit::Header(), std::nullopt);
    CtqComPtr<ItqStream> s = blocks::Build(stored);
    Blocklet read = Make(block, kBlocklet);
    ASSERT_TRUE(read);
    read->m_IsDisabled = 1;
    CvxwInStream in(s, nullptr, kvxwStreamReading);
    EXPECT_THROW(read->Read(in), CtqEndOfStreamException);
    EXPECT_EQ(read->m_IsDisabled, 1);
}

TEST_F(BlockletUnit, ForwardedSlotsAndTheirDefaults)
{
    Blocklet full = Make(block, kBlocklet, "Full");
    Blocklet old = Make(block, kOldBlocklet, "Old");
    ASSERT_TRUE(full && old);
    Control(full->m_PluginObject)->SetFlagWord("ExecutionContext", 0x80);
    size_t hints = 0;
    const auto hintsSent = [&] {
        const size_t now = listener.Hints().size();
        const size_t sent = now - hints;
        hints = now;
        return sent;
    };
    const struct Row {
        const char* name;
        CvxwEBlocklet* blocklet;
        std::function<HRESULT(CvxwEBlocklet*)> call;
        HRESULT result;
        std::vector<std::string> calls;
        size_t hints;
    } rows[] = {
        {"SetDisabled(1) on 0", full.get(), [](CvxwEBlocklet* b) { return b->SetDisabled(1); }, S_OK, {}, 1},
        {"SetDisabled(1) again", full.get(), [](CvxwEBlocklet* b) { return b->SetDisabled(1); }, S_OK, {}, 0},
        {"SetDisabled(2) on 1", full.get(),
         [](CvxwEBlocklet* b) {
             const HRESULT hr = b->SetDisabled(2);
             return b->m_IsDisabled == 1 ? hr : E_UNEXPECTED;
         },
         S_OK, {}, 1},
        {"GetDisabled, disabled", full.get(), [](CvxwEBlocklet* b) { return b->GetDisabled(); }, S_OK, {}, 0},
        {"GetDisabled, enabled", old.get(), [](CvxwEBlocklet* b) { return b->GetDisabled(); }, S_FALSE, {}, 0},
        {"NotifyExecutionEvent(2)", full.get(), [](CvxwEBlocklet* b) { return b->NotifyExecutionEvent(2, nullptr, 7); },
         S_OK, {"NotifyExecutionEvent(2)"}, 0},
        {"NotifyExecutionEvent(4)", full.get(), [](CvxwEBlocklet* b) { return b->NotifyExecutionEvent(4, nullptr, 7); },
         S_OK, {"NotifyExecutionEvent(4)"}, 0},
        {"NotifyExecutionEvent(2), old", old.get(),
         [](CvxwEBlocklet* b) { return b->NotifyExecutionEvent(2, nullptr, 7); }, S_OK, {"ExecutionComplete(7)"}, 0},
        {"NotifyExecutionEvent(4), old", old.get(),
         [](CvxwEBlocklet* b) { return b->NotifyExecutionEvent(4, nullptr, 7); }, S_OK, {}, 0},
        {"GetExecutionContext", full.get(),
         [](CvxwEBlocklet* b) {
             ULONG context = 0;
             const HRESULT hr = b->GetExecutionContext(&context);
             return context == 0x80 ? hr : E_UNEXPECTED;
         },
         S_OK, {"GetExecutionContext"}, 0},
        {"GetExecutionContext, old", old.get(),
         [](CvxwEBlocklet* b) {
             ULONG context = 5;
             const HRESULT hr = b->GetExecutionContext(&context);
             return context == 0 ? hr : E_UNEXPECTED;
         },
         S_OK, {}, 0},
        {"PostLoadFromStorage2, pass 1", old.get(),
         [](CvxwEBlocklet* b) { return b->PostLoadFromStorage2(1, nullptr, 0); }, S_OK, {}, 0},
        {"PostLoadFromStorage2, pass 0", old.get(),
         [](CvxwEBlocklet* b) { return b->PostLoadFromStorage2(0, nullptr, 0); }, S_OK, {"PostLoadFromStorage"}, 0},
        {"PostCommitToStorage", old.get(), [](CvxwEBlocklet* b) { return b->PostCommitToStorage(nullptr, 3); }, S_OK,
         {"PostCommitToStorage"}, 0},
        {"GetPluginXml", old.get(),
         [](CvxwEBlocklet* b) {
             BSTR xml = reinterpret_cast<BSTR>(1);
             const HRESULT hr = b->GetPluginXml(&xml);
             return xml == nullptr ? hr : E_UNEXPECTED;
         },
         S_FALSE, {}, 0},
        {"slot 10", old.get(), [](CvxwEBlocklet* b) { return b->Reserved10(); }, E_FAIL, {}, 0},
        {"slot 11", old.get(), [](CvxwEBlocklet* b) { return b->PluginSlot11(1, 2); }, S_OK, {"PluginSlot11(1,2)"}, 0},
        {"slot 16", old.get(), [](CvxwEBlocklet* b) { return b->PluginSlot16(3, 4); }, S_OK, {"PluginSlot16(3,4)"}, 0},
        {"PreExecute", old.get(), [](CvxwEBlocklet* b) { return b->PreExecute(2, nullptr, nullptr); }, S_OK,
         {"PreExecute(2)"}, 0},
        {"Cleanup", old.get(), [](CvxwEBlocklet* b) { return b->Cleanup(); }, S_OK, {"Cleanup"}, 0},
        {"Cleanup again", old.get(), [](CvxwEBlocklet* b) { return b->Cleanup(); }, S_OK, {"Cleanup"}, 0},
        {"GetTypeName", old.get(),
         [](CvxwEBlocklet* b) {
             BSTR name = nullptr;
             const HRESULT hr = b->GetTypeName(&name);
             const bool right = name && tq::wstring(name) == u"Blocklet";
             SysFreeString(name);
             return right ? hr : E_UNEXPECTED;
         },
         S_OK, {}, 0},
    };
    hintsSent();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tqkit::ClearCalls();
        EXPECT_EQ(row.call(row.blocklet), row.result);
        EXPECT_EQ(tqkit::CallsOf(row.blocklet == full.get() ? "Full" : "Old"), row.calls);
        EXPECT_EQ(hintsSent(), row.hints);
    }
    // Cleaned up twice already: the last release does not reach the plug-in a third time.
    tqkit::ClearCalls();
    old = nullptr;
    EXPECT_EQ(tqkit::CallsOf("Old"), std::vector<std::string>{});
    EXPECT_EQ(tqkit::CallsOf("element:O"), (std::vector<std::string>{"released", "destroyed"}));
    // Not cleaned up: the last release does it (the hints that named it are gone).
    listener.Clear();
    tqkit::ClearCalls();
    full = nullptr;
    EXPECT_EQ(tqkit::CallsOf("Full"), (std::vector<std::string>{"Cleanup"}));
}

TEST_F(BlockletUnit, ABlockletWhoseCleanupTakesAReferenceSurvivesItsLastRelease)
{
    Blocklet blocklet = Make(block, kHoldingBlocklet);
    ASSERT_TRUE(blocklet);
    IUnknown* identity = blocklet->GetUnknown();
    tqkit::ClearCalls();
    blocklet = nullptr;
    EXPECT_EQ(tqkit::CallsOf("element:H"), (std::vector<std::string>{"Cleanup"}));
    // Alive and still registered: the reference the cleanup took keeps it.
    CtqComPtr<IUnknown> again;
    ASSERT_EQ(vxwIsValidUnknown(identity, &again), S_OK);
    again = nullptr;
    tqkit::ClearCalls();
    identity->Release();
    EXPECT_EQ(tqkit::CallsOf("element:H"), (std::vector<std::string>{"released", "destroyed"}));
    EXPECT_EQ(vxwIsValidUnknown(identity, nullptr), S_FALSE);
}

TEST_F(BlockletUnit, SetBlockWithAnObjectThatIsNoBlockStillReachesThePlugin)
{
    Blocklet blocklet = Make(block, kBlocklet);
    ASSERT_TRUE(blocklet);
    tqkit::ClearCalls();
    Blocklet other = Make(block, kOldBlocklet);
    tqkit::ClearCalls();
    EXPECT_EQ(blocklet->SetBlock(other->GetUnknown()), S_OK);
    EXPECT_EQ(tqkit::CallsOf("element:L"), (std::vector<std::string>{"SetBlock(block)"}));
    CtqComPtr<IvxwEBlock> owner;
    EXPECT_EQ(blocklet->GetOwnerBlock(&owner), S_OK);
    EXPECT_FALSE(owner);
    // The plug-in's block (aggregated in the framework block) names the framework block.
    EXPECT_EQ(blocklet->SetBlock(block->m_PluginBlock), S_OK);
    EXPECT_EQ(blocklet->GetOwnerBlock(&owner), S_OK);
    EXPECT_EQ(CvxwEBlock::FromUnknown(owner).get(), block);
}

TEST_F(BlockletUnit, ABlockletKeptAfterItsBlockDiedAnswersNoOwner)
{
    // The undo action of a delete keeps the blocklet; the block then goes for good.
    Blocklet kept = Make(block, kBlocklet, "Kept");
    ASSERT_TRUE(kept);
    ASSERT_EQ(block->AddBlocklet(kept->GetUnknown()), S_OK);
    ASSERT_EQ(block->RemoveBlocklet(kept->GetUnknown()), S_OK);
    IUnknown* blockIdentity = block->GetElementIdentity();
    list->Clear();
    // The task gives up its users of invalid data at the end of a command.
    task->m_InvalidDataUsers.clear();
    block = nullptr;
    ASSERT_EQ(vxwIsValidUnknown(blockIdentity, nullptr), S_FALSE);
    CtqComPtr<IvxwEBlock> owner;
    EXPECT_EQ(kept->GetOwnerBlock(&owner), S_OK);
    EXPECT_FALSE(owner);
    CtqComPtr<IUnknown> workArea;
    EXPECT_EQ(kept->GetWorkArea(workArea), S_OK);
    EXPECT_FALSE(workArea);
    EXPECT_EQ(kept->GetOwnWorkArea(workArea), S_OK);
    EXPECT_FALSE(workArea);
    IUnknown* views = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(kept->CreateViews(&GUID_NULL, TRUE, &views), E_FAIL);
    EXPECT_EQ(views, nullptr);
    EXPECT_EQ(kept->SetCurrentViews(nullptr), E_FAIL);
    // Its container no longer acts on the block either.
    CtqComPtr<IvxwBlockletContainer> container;
    ASSERT_TRUE(kept->m_Container);
    kept->m_Container->ContainerIdentity()->QueryInterface(IID_IvxwBlockletContainer,
                                                           reinterpret_cast<void**>(&container));
    ASSERT_TRUE(container);
    EXPECT_EQ(container->SerializeData(nullptr, nullptr, 0), E_UNEXPECTED);
}

TEST_F(BlockletUnit, TheBlocksCleanupCleansUpItsBlockletsAndTheyForgetIt)
{
    Blocklet held = Make(block, kBlocklet, "Held");
    ASSERT_TRUE(held);
    ASSERT_EQ(block->AddBlocklet(held->GetUnknown()), S_OK);
    tqkit::ClearCalls();
    block->Cleanup();
    EXPECT_EQ(tqkit::CallsOf("Held"), (std::vector<std::string>{"Cleanup"}));
    EXPECT_EQ(block->HasBlocklets(), S_FALSE);
    CtqComPtr<IvxwEBlock> owner;
    EXPECT_EQ(held->GetOwnerBlock(&owner), S_OK);
    EXPECT_FALSE(owner);
    // Cleaned up by the block: its last release does not call the plug-in again.
    tqkit::ClearCalls();
    held = nullptr;
    EXPECT_EQ(tqkit::CallsOf("Held"), std::vector<std::string>{});
}
