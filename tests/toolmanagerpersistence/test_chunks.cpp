// The tools chunk of the task and of a work area byte by byte: the types, the create reasons, each
// tool's sub-stream and the shown-tools chunk in its three forms (6.5.0 with numbers, 4.8.0 with
// ordinals by type, older with ordinals from the first tool), the copy flag's new numbers, the
// missing chunks and the bounded counts; the XML fragment and a save and load of the task.
#include <functional>
#include <thread>

#include "common.h"

#include <Task/Model/TaskPersistence.h>

using namespace tmpersist;

namespace {

constexpr uint32_t kNoNumber = 0xFFFFFFFF;

// Builds the expected bytes of a "vxwCreateReasons" stream: the header, then for each text its
// character count as a U32 and the text itself. An empty reason still takes its zero count, so the
// n-th entry belongs to the n-th stored tool.
Bytes ReasonBytes(const std::vector<std::string>& texts)
{
    Bytes out = Header();
    for (const std::string& text : texts)
        out = out + U32(static_cast<uint32_t>(text.size())) + tqkit::Text(text);
    return out;
}

}  // namespace

class ToolChunks : public PersistenceTest {};

// Runs the same checks on the task's manager and on a work area's, which differ in the names of
// their streams. Without tools the chunk and both of its fixed sub-streams are still created, so a
// reader can tell an empty manager from one that was not saved.
TEST_F(ToolChunks, AnEmptyManagerWritesItsCountsAndAnEmptyShownList)
{
    struct Case {
        const char* what;
        bool shared;
        std::string chunk, shown;
    };
    const Case cases[] = {
        {"the task", true, "vxwSharedTools", "vxwActiveSharedTools"},
        {"a work area", false, "vxwTools", "vxwActiveTools"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes saved = Save(c.shared ? Shared() : Local());
        // An empty path addresses the parent itself: the manager adds a sub-stream to it and
        // leaves its own bytes at the bare header.
        EXPECT_EQ(OwnBytes(saved, {}), Header());
        EXPECT_EQ(Names(saved, {}), (std::vector<std::string>{c.chunk}));
        // The two zeros are the number of tool types and the number of entries in the older list
        // of active types.
        EXPECT_EQ(OwnBytes(saved, {c.chunk}), Header() + U32(0) + U32(0));
        EXPECT_EQ(Names(saved, {c.chunk}), (std::vector<std::string>{c.shown, "vxwCreateReasons"}));
        EXPECT_EQ(OwnBytes(saved, {c.chunk, "vxwCreateReasons"}), Header());
        EXPECT_EQ(OwnBytes(saved, {c.chunk, c.shown}), Header() + U32(0));
    }
}

// Saves four tools, compares each stream with bytes built by hand, then reads the result back. The
// expected bytes follow key order (both kAlpha tools, then both kBeta tools, each pair as
// created), while the shown list follows display order.
TEST_F(ToolChunks, ThreeToolsWriteTheirTypesReasonsDataAndTheShownOnesByOrdinal)
{
    // The tools are made out of key order on purpose. Their data equals their place in that order
    // plus one, so a correct read gives 1, 2, 3, 4 although they were created as 3, 1, 2, 4.
    const Tool b1 = Make(Shared(), kBeta, 3, u"third");
    const Tool a1 = Make(Shared(), kAlpha, 1, u"first");
    const Tool a2 = Make(Shared(), kAlpha, 2);
    const Tool hidden = Make(Shared(), kBeta, 4);
    // Display order comes from these calls: a2, hidden, b1. Once hidden is taken out again, a2 and
    // b1 remain in that order, which is the order of the shown records below.
    Shared().ShowTool(a2.get(), true);
    Shared().ShowTool(hidden.get(), true);
    Shared().ShowTool(b1.get(), true);
    // Hidden again: its entry stays but is neither counted nor written.
    Shared().ShowTool(hidden.get(), false);
    // The returned numbers are kept because the saved records and the tools read back must both
    // carry them.
    const uint32_t n2 = Shared().ActivateTool(a2.get());
    const uint32_t n3 = Shared().ActivateTool(b1.get());

    const Bytes saved = Save(Shared());
    // The type list has one GUID per tool, so a type with two tools appears twice. The older
    // active list after it names just the types of the shown tools, in display order.
    EXPECT_EQ(OwnBytes(saved, {"vxwSharedTools"}), Header() + U32(4) + Guid(kAlpha) + Guid(kAlpha) + Guid(kBeta) +
                                                     Guid(kBeta) + U32(2) + Guid(kAlpha) + Guid(kBeta));
    EXPECT_EQ(Names(saved, {"vxwSharedTools"}),
              (std::vector<std::string>{"vxwActiveSharedTools", "vxwCreateReasons", "vxwTool:0", "vxwTool:1",
                                        "vxwTool:2", "vxwTool:3"}));
    EXPECT_EQ(OwnBytes(saved, {"vxwSharedTools", "vxwCreateReasons"}), ReasonBytes({"first", "", "third", ""}));
    // An ordinal counts within the tool's own type: a2 is the second kAlpha tool and gets 1, b1 is
    // the first kBeta tool and gets 0, although it is third among all tools.
    EXPECT_EQ(OwnBytes(saved, {"vxwSharedTools", "vxwActiveSharedTools"}),
              Header() + U32(2) + Guid(kAlpha) + U32(1) + U32(n2) + Guid(kBeta) + U32(0) + U32(n3));
    // Each sub-stream holds what the tool writes of itself.
    const std::vector<Tool> order = {a1, a2, b1, hidden};
    // The order vector repeats key order, so index i matches the "vxwTool:i" sub-stream. Own bytes
    // and child names are compared separately because OwnBytes does not cover what a tool keeps in
    // streams of its own.
    for (size_t i = 0; i < order.size(); ++i) {
        CtqComPtr<CtqMemoryStream> own;
        own.Attach(tqCreateMemoryStream(false));
        {
            CvxwOutStream out(own, nullptr, kvxwStreamWriting);
            order[i]->Write(out);
        }
        const Bytes expected = tqkit::PluginKitTest::Committed(own);
        const std::string name = "vxwTool:" + std::to_string(i);
        EXPECT_EQ(OwnBytes(saved, {"vxwSharedTools", name}), OwnBytes(expected, {})) << name;
        EXPECT_EQ(Names(saved, {"vxwSharedTools", name}), Names(expected, {})) << name;
    }
    // The stream index is back at -1 once a write has ended; the tests also check this after reads
    // and after failures.
    EXPECT_EQ(Shared().m_StreamIndex, -1);

    // Read back: the same tools, reasons and data; A2 and B1 shown with their numbers.
    for (CvxwToolManager* into : {&Shared(), &Other()}) {
        SCOPED_TRACE(into == &Shared() ? "the same manager" : "a work area's manager");
        if (into == &Other()) {
            // A work area's manager reads its own chunk names: the task's are not its.
            EXPECT_EQ(Load(*into, saved), S_FALSE);
            continue;
        }
        // The manager still holds its four tools here. The result is four and not eight, so a
        // successful read replaces the tools rather than adding to them.
        ASSERT_EQ(Load(*into, saved), S_OK);
        EXPECT_EQ(Data(*into), (std::vector<ULONG>{1, 2, 3, 4}));
        EXPECT_EQ(Reasons(*into), (std::vector<tq::wstring>{u"first", u"", u"third", u""}));
        EXPECT_EQ(ShownData(*into), (std::vector<std::pair<ULONG, uint32_t>>{{2, n2}, {3, n3}}));
        // The entry that hiding a tool left behind is gone after the read, since it was not among
        // the records written.
        EXPECT_EQ(into->m_ActiveTools.size(), 2u);
        EXPECT_EQ(into->m_StreamIndex, -1);
    }
}

// Stores the same three tools with shown lists of different header versions. The version in the
// shown chunk's header decides how an ordinal is resolved and whether a record carries a number.
TEST_F(ToolChunks, TheShownListOfEachFormatVersionResolvesToTheToolsRead)
{
    // By position the tools are kAlpha 0, kAlpha 1 and kBeta 2, with data 0x100, 0x101 and 0x102.
    // An ordinal within the type and one from the first tool therefore differ for kBeta: 0 in the
    // first form, 2 in the second.
    const std::vector<GUID> types = {kAlpha, kAlpha, kBeta};
    struct Case {
        const char* what;
        Bytes header;
        bool numbered;
        std::vector<ShownRecord> records;
        // data of the shown tools in display order; fresh numbers when not kept
        std::vector<ULONG> shown;
        // Set when the file's numbers are expected back; otherwise the numbers are drawn from the
        // counter.
        bool keepsNumbers;
    };
    // With 4.8.0, {kBeta, 0} is the first kBeta tool, data 0x102. With 4.7.9 the same tool is
    // {kBeta, 2}, and {kBeta, 0} lands on a kAlpha tool, so nothing is shown for it. Of two
    // records for one tool the first wins: the number stays 60, not 61.
    const Case cases[] = {
        {"6.5.0 keeps its numbers", HeaderAt(6, 5, 0), true, {{kAlpha, 1, 40}, {kBeta, 0, 41}}, {0x101, 0x102}, true},
        {"6.4.9 has none: new ones", HeaderAt(6, 4, 9), false, {{kAlpha, 1, 0}, {kBeta, 0, 0}}, {0x101, 0x102}, false},
        {"4.8.0 counts within the type", HeaderAt(4, 8, 0), false, {{kBeta, 0, 0}, {kAlpha, 0, 0}}, {0x102, 0x100},
         false},
        {"4.7.9 counts from the first tool", HeaderAt(4, 7, 9), false, {{kBeta, 2, 0}, {kAlpha, 1, 0}},
         {0x102, 0x101}, false},
        {"4.7.9: an ordinal that meets another type is passed over", HeaderAt(4, 7, 9), false, {{kBeta, 0, 0}}, {},
         false},
        {"past the tools of the type, or of an unknown type, nothing", HeaderAt(7, 0, 30), true,
         {{kAlpha, 2, 50}, {kUnregistered, 0, 51}, {kBeta, 9, 52}}, {}, true},
        {"a record naming a shown tool again is passed over", HeaderAt(7, 0, 30), true,
         {{kBeta, 0, 60}, {kBeta, 0, 61}}, {0x102}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChunkLayout layout;
        layout.types = types;
        layout.shownHeader = c.header;
        layout.numbered = c.numbered;
        layout.shown = c.records;
        const Bytes input = Chunk(layout);
        // Set after the chunk is built, so that nothing done with the donor tools can shift the
        // start. Tools without stored numbers then get 1000, 1001 and so on in display order.
        vxwSetToolActivationNumber(1000);
        ASSERT_EQ(Load(Shared(), input), S_OK);
        // A shown record that is passed over does not fail the read or cost a tool: all three are
        // there in each case.
        EXPECT_EQ(Data(Shared()), (std::vector<ULONG>{0x100, 0x101, 0x102}));
        const auto shown = ShownData(Shared());
        // The sizes must agree before the loop indexes the expected values and the records.
        ASSERT_EQ(shown.size(), c.shown.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].first, c.shown[i]) << i;
            if (c.keepsNumbers)
                EXPECT_EQ(shown[i].second, c.records[i].number) << i;
            else
                EXPECT_EQ(shown[i].second, 1000 + i) << i;
        }
    }
}

// Loads one saved chunk several times with different counters and flags. Each case sets the
// counter itself and each load replaces the tools, so the cases don't depend on one another.
TEST_F(ToolChunks, StoredNumbersAreKeptOrRenewedByTheCopyFlag)
{
    const Tool a = Make(Shared(), kAlpha, 1);
    const Tool b = Make(Shared(), kBeta, 2);
    vxwSetToolActivationNumber(500);
    const uint32_t na = Shared().ActivateTool(a.get());
    const uint32_t nb = Shared().ActivateTool(b.get());
    const Bytes saved = Save(Shared());
    struct Case {
        const char* what;
        DWORD flags;
        uint32_t counterBefore;
    };
    // If the saved numbers are 500 and 501, a counter at 7 must end at 502, so that the next
    // activation ranks above the loaded tools, while a counter at 900 stays. In the last case the
    // two tools get 0x7FFFFFFF and 0x80000000 and the counter ends at 0x80000001, which works
    // because the numbers are unsigned.
    const Case cases[] = {
        {"kept, the counter moves past the highest", kvxwStreamReading, 7},
        {"kept again, the counter stays above", kvxwStreamReading, 900},
        {"a copy draws new numbers", kvxwStreamReading | kvxwStreamNewCopy, 900},
        {"and new ones again", kvxwStreamReading | kvxwStreamNewCopy, 902},
        {"a copy past the top of the counter's signed range", kvxwStreamReading | kvxwStreamNewCopy, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vxwSetToolActivationNumber(c.counterBefore);
        const uint32_t before = vxwPeekToolActivationNumber();
        ASSERT_EQ(Load(Shared(), saved, c.flags), S_OK);
        const auto shown = ShownData(Shared());
        ASSERT_EQ(shown.size(), 2u);
        // With the copy flag the stored numbers are ignored, and each of the two shown tools draws
        // one from the counter in display order.
        if (c.flags & kvxwStreamNewCopy) {
            EXPECT_EQ(shown[0].second, before);
            EXPECT_EQ(shown[1].second, before + 1);
            EXPECT_EQ(vxwPeekToolActivationNumber(), before + 2);
        } else {
            EXPECT_EQ(shown[0].second, na);
            EXPECT_EQ(shown[1].second, nb);
            // A plain load does not move the counter backwards; it is raised just when the highest
            // stored number has reached it.
            EXPECT_EQ(vxwPeekToolActivationNumber(), std::max(before, nb + 1));
        }
    }
}

// Each case leaves out or alters one part of the chunk and checks the result code and what the
// manager holds afterwards.
TEST_F(ToolChunks, MissingPiecesOfTheChunkKeepWhatWasRead)
{
    // The first case relies on this tool still being there, so it has to stay first: the later
    // loads replace it.
    const Tool kept = Make(Shared(), kBeta, 77);
    struct Case {
        const char* what;
        // Alters the default layout of one kAlpha and one kBeta tool; null leaves it as it is.
        std::function<void(ChunkLayout&)> change;
        bool noChunk;
        HRESULT result;
        std::vector<ULONG> data;
        std::vector<tq::wstring> reasons;
        std::vector<ULONG> shown;
    };
    const Case cases[] = {
        {"no chunk: the tools stay", nullptr, true, S_FALSE, {77}, {u""}, {}},
        {"no reasons: all empty", [](ChunkLayout& s) { s.withReasons = false; }, false, S_OK, {0x100, 0x101},
         {u"", u""}, {}},
        {"reasons as stored", [](ChunkLayout& s) { s.reasons = {u"x", u"y z"}; }, false, S_OK,
         {0x100, 0x101}, {u"x", u"y z"}, {}},
        {"a tool's sub-stream missing: the ones before stay", [](ChunkLayout& s) { s.missingTools = {1}; }, false,
         E_FAIL, {0x100, 0}, {u"", u""}, {}},
        {"no shown chunk: the first tool of each listed type", [](ChunkLayout& s) {
             // Without the shown chunk the older type list is used, in its own order: kBeta gives
             // 0x101, then kAlpha gives 0x100, and the unregistered type has no tool to show.
             s.shownChunk = false;
             s.activeTypes = {kBeta, kAlpha, kUnregistered};
         },
         false, S_OK, {0x100, 0x101}, {u"", u""}, {0x101, 0x100}},
        {"a type that cannot be made is skipped with its data", [](ChunkLayout& s) {
             // Sub-streams and reasons are found by stored position, not by the number of tools
             // made. The tools at 1 and 3 thus keep data 0x101 and 0x103 and reasons "a" and "b",
             // though they end up first and second in the manager.
             s.types = {kRefused, kAlpha, kUnregistered, kBeta};
             // No donor tool can be made for these two types, so their sub-streams are left out.
             // The read still succeeds because it does not need data for a tool it could not make.
             s.missingTools = {0, 2};
             s.reasons = {u"r", u"a", u"u", u"b"};
             s.shown = {{kAlpha, 0, 5}, {kBeta, 0, 6}};
         },
         false, S_OK, {0x101, 0x103}, {u"a", u"b"}, {0x101, 0x103}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChunkLayout layout;
        layout.types = {kAlpha, kBeta};
        if (c.change)
            c.change(layout);
        // The other manager belongs to a work area and writes "vxwTools", so the task's manager
        // finds no chunk under its own name.
        Bytes input = c.noChunk ? Save(Other()) : Chunk(layout);
        EXPECT_EQ(Load(Shared(), input), c.result);
        std::vector<ULONG> data = Data(Shared());
        // A tool made but not read keeps the kit's initial data.
        EXPECT_EQ(data, c.data);
        EXPECT_EQ(Reasons(Shared()), c.reasons);
        std::vector<ULONG> shown;
        for (const auto& entry : ShownData(Shared()))
            shown.push_back(entry.first);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(Shared().m_StreamIndex, -1);
    }
}

// Overwrites one stored count at a time with a value too large for the bytes behind it and expects
// the read to end with the end-of-stream exception.
TEST_F(ToolChunks, StoredCountsAreBoundedByTheBytesThatRemain)
{
    ChunkLayout good;
    good.types = {kAlpha};
    good.shown = {{kAlpha, 0, 3}};
    const Bytes input = Chunk(good);
    struct Case {
        const char* what;
        std::vector<std::string> path;
        size_t at;  // where the count lies in that stream's own bytes
    };
    // A header takes 13 bytes, one byte and three U32, so the first count lies at 13. In the tools
    // chunk that count (4 bytes) and the single GUID (16 bytes) follow, which puts the old list's
    // count at 33.
    const Case cases[] = {
        {"N", {"vxwSharedTools"}, 13},
        {"M of the shown chunk", {"vxwSharedTools", "vxwActiveSharedTools"}, 13},
        {"M of the old list", {"vxwSharedTools"}, 13 + 4 + 16},
    };
    for (const Case& c : cases) {
        // The large count would overflow 32 bits when multiplied by the size of a GUID. The count
        // of 2 is just one too many: with N at 2, the second GUID needs 16 bytes and only the 4 of
        // the next count are left.
        for (const uint32_t count : {0x7FFFFFFFu, 2u}) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(count));
            // Each round starts from the unchanged bytes, so an earlier overwritten count does not
            // carry over.
            CtqComPtr<CtqMemoryStream> root = tqkit::PluginKitTest::Loaded(input);
            CtqComPtr<ItqStream> at(root.get());
            for (const std::string& name : c.path)
                at = tqkit::Child(at, name);
            ASSERT_TRUE(at);
            if (c.path.size() == 1 && c.at != 13) {
                // The old list is read only without the shown chunk.
                CtqComPtr<ItqStream2> tree;
                at->QueryInterface(tq::uuidof<ItqStream2>(), reinterpret_cast<void**>(&tree));
                ASSERT_TRUE(tree);
                tree->DeleteSubStream(u"vxwActiveSharedTools");
            }
            // The own bytes include the header, which is why the offsets count from its start. The
            // stream is emptied and written again with the four bytes replaced; its sub-streams
            // are left alone.
            Bytes own = tqkit::AllBytes(at);
            const Bytes value = U32(count);
            std::copy(value.begin(), value.end(), own.begin() + static_cast<std::ptrdiff_t>(c.at));
            at->SetSize(0);
            WriteRaw(at, own);
            const Bytes changed = tqkit::PluginKitTest::Committed(root);
            bool ended = false;
            try {
                Load(Shared(), changed);
            } catch (const CtqEndOfStreamException&) {
                ended = true;
            }
            EXPECT_TRUE(ended);
            // The read ended without a lock held or an index left behind.
            EXPECT_EQ(Shared().m_StreamIndex, -1);
            // The lock is tried from a second thread, because a lock that its owner may take again
            // would let this thread in even if the read had left it held.
            std::thread probe([&] {
                EXPECT_TRUE(Shared().m_Lock.Lock(0));
                Shared().m_Lock.Unlock();
            });
            probe.join();
        }
    }
}

// Uses the limit on nesting depth to make the creation of sub-streams fail at two different points
// of a write.
TEST_F(ToolChunks, AWriteThatCannotMakeItsChunksFailsGenerically)
{
    Make(Shared(), kAlpha, 1);
    struct Case {
        const char* what;
        ULONG depth;
        bool chunk;
    };
    // At the full depth not even the tools chunk can be created below the stream. One level higher
    // the chunk itself fits, but the streams inside it would be too deep. Both end in E_FAIL.
    const Case cases[] = {
        {"no tools chunk", CtqStreamBaseImp::kMaxDepth, false},
        {"no sub-streams in it", CtqStreamBaseImp::kMaxDepth - 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CtqComPtr<CtqMemoryStream> root;
        root.Attach(tqCreateMemoryStream(false));
        CtqComPtr<ItqStream> nested(root.get());
        for (ULONG i = 0; i < c.depth; ++i)
            nested = tqkit::Child(nested, u"n", true);
        ASSERT_TRUE(nested);
        {
            CvxwOutStream out(nested, nullptr, kvxwStreamWriting);
            EXPECT_EQ(Shared().Write(out), E_FAIL);
        }
        // Without the create argument this only looks the chunk up, so it shows how far the write
        // came.
        EXPECT_EQ(static_cast<bool>(tqkit::Child(nested, u"vxwSharedTools")), c.chunk);
        EXPECT_EQ(Shared().m_StreamIndex, -1);
    }
}

// Checks the fragment of the manager alone, then its place in the project's export.
TEST_F(ToolChunks, TheXmlFragmentListsEachToolInKeyOrder)
{
    tq::wstring empty;
    Shared().WriteXml(empty);
    // Without tools nothing is written, not even an empty ProjectTools element.
    EXPECT_TRUE(empty.empty());

    const Tool b = Make(Shared(), kBeta, 1);
    const Tool a = Make(Shared(), kAlpha, 2);
    a->SetUserName(u"a<b & c>");
    Control(b.get())->SetXml(u"<Own>1</Own>\n");
    // The expected text is put together from what each tool writes itself, kAlpha before kBeta
    // although b was made first.
    tq::wstring expected = u"<ProjectTools>";
    for (CvxwETool* tool : {a.get(), b.get()})
        tool->WriteXml(expected);
    expected += u"</ProjectTools>\n";
    // The text already in the string must survive: WriteXml appends.
    tq::wstring out = u"before";
    Shared().WriteXml(out);
    EXPECT_EQ(out, u"before" + expected);
    // The user name is escaped, whereas the XML set on a tool goes in unchanged, just before the
    // closing Tool tag.
    EXPECT_NE(out.find(u"<Name>a&lt;b &amp; c&gt;</Name>\n"), tq::wstring::npos);
    EXPECT_NE(out.find(u"<Own>1</Own>\n</Tool>\n</ProjectTools>\n"), tq::wstring::npos);

    // The project's export carries the task's fragment once, before the work areas.
    tq::wstring project;
    task->WriteProjectXml(project);
    const size_t at = project.find(expected);
    ASSERT_NE(at, tq::wstring::npos);
    // The search starts one character past the fragment found, so a second one anywhere later
    // would be seen.
    EXPECT_EQ(project.find(u"<ProjectTools>", at + 1), tq::wstring::npos);
    EXPECT_LT(at, project.find(u"<WorkArea"));
}

// Goes through the task's persistence parts instead of calling the manager, then reads the same
// bytes once more through ReadToolTree.
TEST_F(ToolChunks, TheTaskSavesAndLoadsItsSharedToolsThroughItsParts)
{
    Make(Shared(), kBeta, 9, u"b");
    const Tool a = Make(Shared(), kAlpha, 8);
    const uint32_t number = Shared().ActivateTool(a.get());
    CtqComPtr<CtqMemoryStream> root;
    root.Attach(tqCreateMemoryStream(false));
    {
        CvxwOutStream out(root, nullptr, kvxwStreamWriting);
        EXPECT_EQ(task->GetPersistenceParts().WriteTools(*task, out), S_OK);
    }
    const Bytes saved = tqkit::PluginKitTest::Committed(root);
    // Emptied first, so that what is found afterwards can only come from the stream.
    Shared().RemoveAllTools();
    {
        CtqComPtr<CtqMemoryStream> back = tqkit::PluginKitTest::Loaded(saved);
        CtqStreamBase::RewindAll(back);
        CvxwInStream in(back, nullptr, kvxwStreamReading);
        EXPECT_EQ(task->GetPersistenceParts().ReadTools(*task, in), S_OK);
    }
    EXPECT_EQ(Data(Shared()), (std::vector<ULONG>{8, 9}));
    EXPECT_EQ(Reasons(Shared()), (std::vector<tq::wstring>{u"", u"b"}));
    // The kBeta tool was made but not activated, so it is read back without being shown.
    EXPECT_EQ(ShownData(Shared()), (std::vector<std::pair<ULONG, uint32_t>>{{8, number}}));
    // The task interface's tool tree reads the same stream.
    Shared().RemoveAllTools();
    CtqComPtr<CtqMemoryStream> again = tqkit::PluginKitTest::Loaded(saved);
    CtqStreamBase::RewindAll(again);
    EXPECT_EQ(Shared().ReadToolTree(again), S_OK);
    EXPECT_EQ(Data(Shared()), (std::vector<ULONG>{8, 9}));
    // A null stream and a stream without a tools chunk give different results, and both leave the
    // tools already loaded in place.
    EXPECT_EQ(Shared().ReadToolTree(nullptr), E_POINTER);
    EXPECT_EQ(Shared().ReadToolTree(tqkit::NewStream().get()), S_FALSE);
    EXPECT_EQ(Data(Shared()), (std::vector<ULONG>{8, 9}));
}

// Saves and loads the whole task rather than the tools alone, with persistence parts that agree to
// store the tools.
TEST_F(ToolChunks, ATaskSavedWithItsToolsLoadsThemBack)
{
    // The task writes its tools when its parts ask for them.
    struct ToolParts : CvxwTaskPersistenceParts {
        HRESULT ToolPersistenceQuery(CvxwTask&, CvxwEStyle*) override { return S_OK; }
    } parts;
    // The task is given the address of a local object, so the parts have to be taken away again
    // before the test body ends.
    task->SetPersistenceParts(&parts);
    Make(Shared(), kBeta, 9, u"b");
    const Tool a = Make(Shared(), kAlpha, 8);
    const uint32_t number = Shared().ActivateTool(a.get());
    CtqComPtr<CtqMemoryStream> target;
    target.Attach(tqCreateMemoryStream(false));
    // Save and load both run between this call and DoModifyExit. Without the entry the rest makes
    // no sense, hence the ASSERT; the checks that follow are EXPECTs, so a failed one still
    // reaches the exit and the reset of the parts.
    ASSERT_TRUE(task->DoModifyEnter(false, false, INFINITE, false, true, true, 0, false));
    EXPECT_EQ(task->Save(target, u"Doc", 0, 0), S_OK);
    Shared().RemoveAllTools();
    CtqComPtr<CtqMemoryStream> back = tqkit::PluginKitTest::Loaded(tqkit::PluginKitTest::Committed(target));
    CtqStreamBase::RewindAll(back);
    {
        CvxwInStream in(back, nullptr, kvxwStreamReading);
        EXPECT_EQ(task->DoLoad(in, false), S_OK);
    }
    task->DoModifyExit(0, 0, true);
    task->SetPersistenceParts(nullptr);
    EXPECT_EQ(Data(Shared()), (std::vector<ULONG>{8, 9}));
    EXPECT_EQ(Reasons(Shared()), (std::vector<tq::wstring>{u"", u"b"}));
    EXPECT_EQ(ShownData(Shared()), (std::vector<std::pair<ULONG, uint32_t>>{{8, number}}));
}
