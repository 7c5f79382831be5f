// Single tool references in a caller's stream: the record of a shared tool, the byte 0 of the
// task's manager followed by the work area's record, references that share the tools' chunk names
// in one stream, the ones refused for it, and references whose type cannot be made.
#include "common.h"

#include <Utility/tqUtilities.h>

using namespace tmpersist;

namespace {

// Writes tool references through the task's manager, checks the bytes and sub-streams they leave
// in the caller's stream, and reads them back as new tools. WriteRef and ReadRef wrap the one call
// that serves both directions, and the mode passed decides which way it goes. A stream has to be
// rewound between writing and reading. Because a tool's chunks are sub-streams with fixed names,
// several references in one stream share those names, and that decides which combinations are
// accepted.
constexpr DWORD kWrite = kvxwStreamWriting;
constexpr DWORD kRead = kvxwStreamReading;

// The expected form of a text in a record: the length in UTF-8 bytes, not characters, then the
// bytes. For u"why" that is U32(3) and three bytes, and an empty text is U32(0) alone.
Bytes Narrow(const tq::wstring& text)
{
    const std::string narrow = tq::ToUtf8(text);
    return U32(static_cast<uint32_t>(narrow.size())) + tqkit::Text(narrow);
}

void GiveViewData(CvxwETool* tool)
{
    tool->m_ViewData.Attach(tqCreateMemoryStream(false));
    WriteRaw(tool->m_ViewData, Bytes{1, 2, 3});
}

}  // namespace

class ToolReferences : public PersistenceTest {
protected:
    HRESULT WriteRef(CvxwToolManager& manager, ItqStream* stream, CvxwETool* tool)
    {
        // A null tool becomes a null reference, which is still written as a record of its own. The
        // address of this local is passed because the call takes a pointer to the reference in
        // both directions.
        IvxwETool* ref = tool ? static_cast<IvxwETool*>(static_cast<IvxwETool4*>(tool)) : nullptr;
        return manager.SerializeToolReference(&ref, stream, kWrite);
    }
    // The tool read, with the manager's own reference dropped into the result.
    Tool ReadRef(CvxwToolManager& manager, ItqStream* stream, HRESULT expected = S_OK)
    {
        IvxwETool* ref = nullptr;
        // The result is checked even when no tool comes back, so a caller that expects an empty
        // Tool still requires S_OK unless it says otherwise.
        EXPECT_EQ(manager.SerializeToolReference(&ref, stream, kRead), expected);
        // The Tool is built before the returned reference is released, so the object stays alive
        // in between.
        const Tool tool = ref ? CvxwETool::FromUnknown(ref) : Tool();
        if (ref)
            ref->Release();
        return tool;
    }
};

TEST_F(ToolReferences, EachScopeWritesItsRecordAndReadsItBackIntoTheSameScope)
{
    const Tool shared = Make(Shared(), kAlpha, 11, u"why");
    const Tool local = Local().CreateTool(&kBeta, false, true, false, nullptr);
    SetData(local.get(), 12);
    struct Case {
        const char* what;
        CvxwETool* tool;
        Bytes lead;  // what comes before the record
        const GUID* type;
        tq::wstring reason;
        CvxwToolManager* into;
    };
    // The task's manager writes and reads in all three cases. Its byte 0 means that the tool is
    // not its own, and the work area's part follows. With no tool at all the work area writes 0 as
    // well, which gives two headers and two zero bytes.
    const Case cases[] = {
        {"a shared tool", shared.get(), Header(), &kAlpha, u"why", &Shared()},
        {"a work area's tool: the task's byte 0 first", local.get(), Header() + Bytes{0} + Header(), &kBeta, u"",
         &Local()},
        {"no tool at all", nullptr, Header() + Bytes{0} + Header() + Bytes{0}, nullptr, u"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CtqComPtr<ItqStream> stream = tqkit::NewStream();
        ASSERT_EQ(WriteRef(Shared(), stream, c.tool), S_OK);
        Bytes expected = c.lead;
        if (c.type)
            expected = expected + Bytes{1} + Guid(*c.type) + Narrow(c.reason) + Narrow(c.tool->GetNameText());
        // This compares only the stream's own bytes; the tool's chunks do not show up here and are
        // looked for by name below.
        EXPECT_EQ(tqkit::AllBytes(stream), expected);
        if (c.tool) {
            // The tool's chunks are sub-streams of the caller's stream.
            std::vector<std::string> names = tqkit::ChildNames(stream);
            for (const char* chunk : {"vxwCore:5.0.0", "vxwPluginData", "vxwConfigParameters"})
                EXPECT_NE(std::find(names.begin(), names.end(), chunk), names.end()) << chunk;
        }
        const size_t before = c.into ? Tools(*c.into).size() : 0;
        // Writing left the position at the end, and the read has to start at the first header.
        CtqStreamBase::RewindAll(stream);
        const Tool read = ReadRef(Shared(), stream);
        if (!c.tool) {
            EXPECT_FALSE(read);
            // Without a tool there is no target manager, so the checks below would follow a null
            // pointer.
            continue;
        }
        ASSERT_TRUE(read);
        // Reading makes a second tool with equal data and does not find the original again, which
        // is why the manager's count grows by one.
        EXPECT_NE(read.get(), c.tool);
        EXPECT_EQ(read->m_ToolManager, c.into);
        EXPECT_EQ(Tools(*c.into).size(), before + 1);
        EXPECT_EQ(DataOf(read.get()), DataOf(c.tool));
        EXPECT_TRUE(IsEqualGUID(read->GetID(), c.tool->GetID()));
        EXPECT_EQ(Reasons(*c.into).back(), c.reason);
    }
}

TEST_F(ToolReferences, PlainReferencesInOneStreamReadBackInOrder)
{
    const Tool a = Make(Shared(), kAlpha, 1);
    const Tool b = Make(Shared(), kBeta, 2);
    const Tool c = Make(Shared(), kAlpha, 3);
    a->SetUserName(u"first");
    const CtqComPtr<ItqStream> stream = tqkit::NewStream();
    // Types alternate and the first tool alone has a user name, so a reader that mixed up the
    // records would show it in the data or the names.
    for (CvxwETool* tool : {a.get(), b.get(), c.get()})
        ASSERT_EQ(WriteRef(Shared(), stream, tool), S_OK);
    CtqStreamBase::RewindAll(stream);
    std::vector<ULONG> data;
    std::vector<tq::wstring> names;
    for (int i = 0; i < 3; ++i) {
        const Tool read = ReadRef(Shared(), stream);
        ASSERT_TRUE(read);
        data.push_back(DataOf(read.get()));
        names.push_back(read->GetNameText());
    }
    EXPECT_EQ(data, (std::vector<ULONG>{1, 2, 3}));
    // A name that was never set is the type's again.
    EXPECT_EQ(names, (std::vector<tq::wstring>{u"first", u"Beta", u"Alpha"}));
}

TEST_F(ToolReferences, ASecondReferenceIsRefusedWhenEitherWritesAChunkTheOtherLeavesOut)
{
    enum class Extra { None, SubTools, ViewData };
    struct Case {
        const char* what;
        Extra first, second;
        HRESULT result;
    };
    const Case cases[] = {
        {"plain, plain", Extra::None, Extra::None, S_OK},
        {"sub-tools first", Extra::SubTools, Extra::None, E_FAIL},
        {"sub-tools second", Extra::None, Extra::SubTools, E_FAIL},
        {"view data first", Extra::ViewData, Extra::None, E_FAIL},
        {"view data second", Extra::None, Extra::ViewData, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps a reference to each sub-tool for as long as its parent is in use.
        std::vector<Tool> subs;
        auto make = [&](Extra extra, ULONG data) {
            const Tool tool = Make(Shared(), kAlpha, data);
            if (extra == Extra::SubTools) {
                subs.push_back(Make(Shared(), kBeta, data + 100));
                tool->AddSubTool(subs.back()->GetUnknown());
            } else if (extra == Extra::ViewData) {
                GiveViewData(tool.get());
            }
            return tool;
        };
        const Tool first = make(c.first, 1);
        // The second is a work area's: the task's manager refuses before its byte 0.
        const Tool second = Local().CreateTool(&kAlpha, false, true, false, nullptr);
        if (c.second == Extra::SubTools) {
            subs.push_back(Local().CreateTool(&kBeta, false, true, false, nullptr));
            second->AddSubTool(subs.back()->GetUnknown());
        } else if (c.second == Extra::ViewData) {
            GiveViewData(second.get());
        }
        SetData(second.get(), 2);
        const CtqComPtr<ItqStream> stream = tqkit::NewStream();
        ASSERT_EQ(WriteRef(Shared(), stream, first.get()), S_OK);
        // The bytes and child names are noted before the second write, so that a refused write can
        // be shown to have left no trace.
        const Bytes own = tqkit::AllBytes(stream);
        const std::vector<std::string> names = tqkit::ChildNames(stream);
        // Moves back to the end so that the second record is appended, wherever the look at the
        // bytes left the position.
        stream->Seek(0, TQSTREAM_SEEK_END, nullptr);
        EXPECT_EQ(WriteRef(Shared(), stream, second.get()), c.result);
        if (FAILED(c.result)) {
            EXPECT_EQ(tqkit::AllBytes(stream), own);
            EXPECT_EQ(tqkit::ChildNames(stream), names);
        } else {
            // Two plain references are accepted, and their data come back as 1 and then 2, the
            // order of writing.
            CtqStreamBase::RewindAll(stream);
            EXPECT_EQ(DataOf(ReadRef(Shared(), stream).get()), 1u);
            EXPECT_EQ(DataOf(ReadRef(Shared(), stream).get()), 2u);
        }
        // Alone in its stream, every one of them is written.
        for (CvxwETool* tool : {first.get(), second.get()})
            EXPECT_EQ(WriteRef(Shared(), tqkit::NewStream(), tool), S_OK);
    }
}

TEST_F(ToolReferences, AReferenceWhoseTypeCannotBeMadeLeavesTheCallersStreamInStep)
{
    struct Case {
        const char* what;
        GUID type;
    };
    const Case cases[] = {{"a type nobody registered", kUnregistered}, {"a plug-in object that is refused", kRefused}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Tool tool = Make(Shared(), kAlpha, 5);
        tool->SetUserName(u"some name");
        const CtqComPtr<ItqStream> stream = tqkit::NewStream();
        ASSERT_EQ(WriteRef(Shared(), stream, tool.get()), S_OK);
        {
            // The marker follows the record directly. It can be read back correctly only if the
            // failed reference was consumed to its last byte.
            CvxwOutStream after(stream, nullptr, kWrite);
            after << uint32_t{0xC0FFEE};
        }
        // The record's type, in place after the header and the present byte.
        ULONGLONG at = 0;
        // The header takes 13 bytes and the present byte one, so the type starts at offset 14. A
        // GUID has a fixed size, so overwriting it moves nothing that follows.
        stream->Seek(14, TQSTREAM_SEEK_SET, &at);
        const Bytes type = Guid(c.type);
        WriteRaw(stream, type);
        CtqStreamBase::RewindAll(stream);
        const size_t before = Tools(Shared()).size();
        // A type that cannot be made is no error for the caller: ReadRef still expects S_OK and
        // gets no tool, and the manager gains none.
        EXPECT_FALSE(ReadRef(Shared(), stream));
        EXPECT_EQ(Tools(Shared()).size(), before);
        CvxwInStream in(stream, nullptr, kRead);
        uint32_t marker = 0;
        in >> marker;
        EXPECT_EQ(marker, 0xC0FFEEu);
    }
}

TEST_F(ToolReferences, BadArgumentsAndShortStreams)
{
    IvxwETool* ref = nullptr;
    // Either pointer being null is answered with E_POINTER, whether the call reads or writes.
    EXPECT_EQ(Shared().SerializeToolReference(nullptr, tqkit::NewStream(), kRead), E_POINTER);
    EXPECT_EQ(Shared().SerializeToolReference(&ref, nullptr, kWrite), E_POINTER);
    const Tool tool = Make(Shared(), kAlpha, 5);
    const CtqComPtr<ItqStream> stream = tqkit::NewStream();
    ASSERT_EQ(WriteRef(Shared(), stream, tool.get()), S_OK);
    // Cut inside the type: the end of the data travels as the stream's exception.
    stream->SetSize(20);
    CtqStreamBase::RewindAll(stream);
    // The type covers bytes 14 to 29, so a stream of 20 bytes ends after six of its sixteen. The
    // exception passes through ReadRef before its own check of the result is reached.
    EXPECT_THROW(ReadRef(Shared(), stream), CtqEndOfStreamException);
    EXPECT_EQ(ref, nullptr);
}
