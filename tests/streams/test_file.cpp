/*
 * Runs file-backed streams against real files in the temporary folder. A root opened for writing
 * keeps its sub-streams apart from the file and appends the directory when its last reference
 * goes, so the tests put roots in inner scopes and look at the file after the scope ends. Roots
 * opened for reading give their sub-streams out as windows onto the same file. The helpers look at
 * the disk without going through the stream classes, so a stream's own view is never its only
 * witness.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include <tq/paths.h>
#include <tqsim/tqsim.h>

#include "streamtest.h"

namespace {

// The path ends with a backslash, so the tests append file names directly.
tq::wstring TempFolder()
{
    char16_t buf[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, buf);
    return tq::wstring(buf, n);
}

// The streams take Windows paths, while the checks use host calls such as stat and opendir.
std::string Host(const tq::wstring& path)
{
    std::string host;
    tq::WindowsPathToHost(path, &host);
    return host;
}

// A file that is missing reads as empty, so a comparison with no bytes does not prove that the
// file exists.
Bytes FileBytes(const tq::wstring& path)
{
    std::ifstream f(Host(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool Exists(const tq::wstring& path)
{
    struct stat st;
    return ::stat(Host(path).c_str(), &st) == 0;
}

// The names of the files that sub-streams use as temporary storage, known by their prefix. The
// folder must exist.
std::vector<std::string> TemporaryFilesIn(const tq::wstring& folder)
{
    std::vector<std::string> out;
    DIR* dir = opendir(Host(folder).c_str());
    while (dirent* e = readdir(dir))
        if (std::string(e->d_name).rfind("TQS", 0) == 0)
            out.push_back(e->d_name);
    closedir(dir);
    return out;
}

// The figure includes the entries "." and ".." and the descriptor of this listing itself. That
// surplus is the same in each call, so compare two results and do not use one alone.
int OpenDescriptors()
{
    int n = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (readdir(dir))
        ++n;
    closedir(dir);
    return n;
}

// i * 7 alone repeats every 256 bytes, so a read from a wrong block could go unnoticed. The second
// term shifts the values every 512 bytes: byte 0 is 0, byte 512 is 1.
Bytes Pattern(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(i * 7 + (i >> 9));
    return b;
}

TEST(FileStream, ARootCommitsItsTreeWhenReleased)
{
    const tq::wstring path = TempFolder() + u"tree.vxb";
    {
        Held<CtqFileStream> root(tqCreateFileStream(path, true, false, true, false));
        ASSERT_NE(root.p, nullptr);
        WriteBytes(root, {0xDE, 0xAD, 0xBE, 0xEF});
        WriteBytes(Create(root, u"a"), {1, 2, 3});
        EXPECT_EQ(FileBytes(path).size(), 4u);  // the tree reaches the file at the end
    }
    EXPECT_EQ(FileBytes(path), Fixture57());
    // Opening does not create: a missing file gives null.
    EXPECT_EQ(tqCreateFileStream(TempFolder() + u"missing.vxb", false, true, false, false), nullptr);
}

// Each test starts from a freshly committed file, because the root made in SetUp is released when
// that function returns.
class FileRoot : public testing::Test {
protected:
    // "root" data, "big" (1 MiB), and "small" with a sub-stream "inner" of its own.
    void SetUp() override
    {
        Held<CtqFileStream> root(tqCreateFileStream(m_Path, true, true, true, false));
        WriteBytes(root, Text("root"));
        WriteBytes(Create(root, u"big"), Pattern(1 << 20));
        // Kept in a variable because it is needed twice, for its data and as the parent of
        // "inner". Declared after the root, it is released before it.
        CtqComPtr<ItqStream> small = Create(root, u"small");
        WriteBytes(small, Text("small data"));
        WriteBytes(Create(small, u"inner"), Text("inner"));
    }

    const tq::wstring m_Path = TempFolder() + u"root.vxb";
};

TEST_F(FileRoot, ReadingLoadsOnlyTheDirectoryUntilAWindowIsRead)
{
    const Bytes before = FileBytes(m_Path);
    // Leaves out what SetUp read, so that the figure below belongs to the opening alone.
    tqsim::ResetFileCounters();
    {
        Held<CtqFileStream> root(tqCreateFileStream(m_Path, false, true, false, false));
        ASSERT_NE(root.p, nullptr);
        // Trailers and directories only: nothing of the megabyte.
        EXPECT_LT(tqsim::FileBytesRead(), 512u);
        EXPECT_EQ(AllBytes(root).size(), before.size());  // not writable: the directory stays
        ULONGLONG dataEnd = 0;
        root->Seek(0, TQSTREAM_SEEK_DATAEND, &dataEnd);
        EXPECT_EQ(dataEnd, 4u);

        tqsim::ResetFileCounters();
        CtqComPtr<ItqStream> big = Open(root, u"big");
        ASSERT_NE(big, nullptr);
        // Opening a sub-stream makes a window from the directory already in memory and does not
        // touch the file.
        EXPECT_EQ(tqsim::FileBytesRead(), 0u);
        Bytes data(2 << 20);
        ULONG got = 0;
        // Asks for 2 MiB of a 1 MiB window. The bytes that exist are delivered together with the
        // end-of-stream result, so a caller has to look at the count as well; reading on into the
        // next entry would be wrong.
        EXPECT_EQ(big->Read(data.data(), 2 << 20, &got), TQ_E_ENDOFSTREAM);  // a window ends with its image
        EXPECT_EQ(got, 1u << 20);
        data.resize(got);
        EXPECT_EQ(data, Pattern(1 << 20));
        EXPECT_GE(tqsim::FileBytesRead(), 1u << 20);

        CtqComPtr<ItqStream> small = Open(root, u"small");
        ULONGLONG end = 0;
        small->Seek(0, TQSTREAM_SEEK_END, &end);
        small->Seek(0, TQSTREAM_SEEK_DATAEND, &dataEnd);
        // The window covers the whole image, and for "small" that includes the directory with
        // "inner" behind its 10 bytes of data.
        EXPECT_GT(end, 10u);
        EXPECT_EQ(dataEnd, 10u);
        unsigned char head[10];
        // The seeks above moved the position, and a read starts wherever it stands.
        small->Seek(0, TQSTREAM_SEEK_SET, nullptr);
        ASSERT_EQ(small->Read(head, 10, &got), S_OK);
        EXPECT_EQ(Bytes(head, head + 10), Text("small data"));
        EXPECT_EQ(AllBytes(Open(small, u"inner")), Text("inner"));

        // Opened for reading only: writes are refused and nothing is committed.
        EXPECT_EQ(root->Write("x", 1, &got), E_ACCESSDENIED);
        EXPECT_EQ(root->SetSize(1), E_ACCESSDENIED);
        EXPECT_EQ(big->Write("x", 1, &got), E_ACCESSDENIED);
        WriteBytes(Create(root, u"memory only"), {1});
    }
    EXPECT_EQ(FileBytes(m_Path), before);
}

// The copy has to come out equal to the file byte for byte, with the windows' data and the nested
// directory of "small" included.
TEST_F(FileRoot, CopiesOfAFileTreeAreWhole)
{
    Held<CtqFileStream> root(tqCreateFileStream(m_Path, false, true, false, false));
    Held<CtqMemoryStream> copy(tqCreateMemoryStream(false));
    ASSERT_EQ(root->CopyTo(copy), S_OK);
    const Bytes blob = Committed(copy);
    EXPECT_EQ(blob, FileBytes(m_Path));
}

TEST_F(FileRoot, OpenedForReadingAndWritingItsSubStreamsStayReadable)
{
    const Bytes before = FileBytes(m_Path);
    {
        Held<CtqFileStream> root(tqCreateFileStream(m_Path, false, true, true, false));
        ASSERT_NE(root.p, nullptr);
        // The cut happens in the file itself at opening. From here until the root is released the
        // sub-streams exist only outside this file, so the reads below cannot come from it.
        EXPECT_EQ(FileBytes(m_Path), Text("root"));  // cut back to its data
        EXPECT_EQ(AllBytes(Open(root, u"big")), Pattern(1 << 20));
        EXPECT_EQ(AllBytes(Open(Open(root, u"small"), u"inner")), Text("inner"));
        // Puts the position behind the root's own 4 bytes before the release that writes the
        // directory.
        root->Seek(0, TQSTREAM_SEEK_END, nullptr);
    }
    EXPECT_EQ(FileBytes(m_Path), before);  // and written back whole
}

TEST_F(FileRoot, ManySubStreamsShareOneReadHandle)
{
    {
        // Creating over the fixture's file drops its content, which is why the count below is
        // exactly 3000, without "big" and "small".
        Held<CtqFileStream> root(tqCreateFileStream(m_Path, true, true, true, false));
        for (int i = 0; i < 3000; ++i)
            WriteBytes(Create(root, tq::FromUtf8("s" + std::to_string(i)).c_str()), Text("0123456789012345678901234567"));
    }
    const int before = OpenDescriptors();
    Held<CtqFileStream> root(tqCreateFileStream(m_Path, false, true, false, false));
    ULONG count = 0;
    root->GetSubStreamCount(&count);
    EXPECT_EQ(count, 3000u);
    // A handle for each sub-stream would need 3000 descriptors and run into the limit of the
    // process; the windows share the root's.
    EXPECT_LE(OpenDescriptors(), before + 2);
    EXPECT_EQ(AllBytes(Open(root, u"s2999")), Text("0123456789012345678901234567"));
    EXPECT_EQ(AllBytes(Open(root, u"s17")), Text("0123456789012345678901234567"));
}

TEST(FileStream, ALargeSubStreamInATemporaryFile)
{
    // A folder of its own, so that the listings see no temporary files of other tests.
    const tq::wstring folder = TempFolder() + u"work\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const tq::wstring path = folder + u"project.vxb";
    const Bytes big = Pattern(3 << 20);
    {
        Held<CtqFileStream> root(tqCreateFileStream(path, true, false, true, false));
        WriteBytes(root, Text("head"));
        // The flag puts the sub-stream's data into a file beside the root's until the commit
        // copies them into the tree.
        CtqComPtr<ItqStream> sub = Create(root, u"logged", TQSTREAM_CREATE_TEMPFILE);
        ASSERT_NE(sub, nullptr);
        WriteBytes(sub, big);
        const auto temps = TemporaryFilesIn(folder);  // beside the root's file
        ASSERT_EQ(temps.size(), 1u);
        EXPECT_EQ(temps[0].substr(temps[0].size() - 4), ".TMP");
        EXPECT_EQ(AllBytes(sub).size(), big.size());
        // Gives up the test's reference; the root's own keeps the temporary file alive until it
        // has been committed.
        sub.Release();
    }
    EXPECT_TRUE(TemporaryFilesIn(folder).empty());  // gone with its handle
    {
        Held<CtqFileStream> back(tqCreateFileStream(path, false, true, false, false));
        EXPECT_EQ(AllBytes(Open(back, u"logged")), big);
        // While it is open for reading, it is not replaced.
        EXPECT_EQ(tqCreateFileStream(path, true, false, true, false), nullptr);
    }

    // A root without a folder in its name keeps them in the temporary folder, and a sub-stream
    // released before its root leaves no file behind.
    {
        Held<CtqMemoryStream> memoryRoot(tqCreateMemoryStream(false));
        CtqComPtr<ItqStream> inMemory = Create(memoryRoot, u"x", TQSTREAM_CREATE_TEMPFILE);
        WriteBytes(inMemory, {1});
        EXPECT_TRUE(TemporaryFilesIn(TempFolder()).empty());  // a memory root ignores the flag
    }
    {
        Held<CtqFileStream> root(tqCreateFileStream(path, true, false, true, false));
        ASSERT_NE(root.p, nullptr);
        CtqComPtr<ItqStream2> root2;
        root->QueryInterface(&root2);
        // The test's reference is gone after this line, so the deletion below drops the last one
        // and the file goes at once, before the root is released.
        WriteBytes(Create(root, u"t", TQSTREAM_CREATE_TEMPFILE), {5});
        EXPECT_EQ(TemporaryFilesIn(folder).size(), 1u);
        EXPECT_EQ(root2->DeleteSubStream(u"t"), S_OK);
        EXPECT_TRUE(TemporaryFilesIn(folder).empty());
    }
    // With no data and no sub-streams left, not even an empty directory is written.
    EXPECT_EQ(FileBytes(path), Bytes());  // the deleted sub-stream was never appended
}

// Under a file root, with sub-streams in temporary files and read back as windows: as deep as the
// loader goes, and a refused level leaves no temporary file behind.
TEST(FileStream, SubStreamsInTemporaryFilesNestAsDeepAsTheyLoad)
{
    const tq::wstring folder = TempFolder() + u"deep\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const tq::wstring path = folder + u"deep.vxb";
    const ULONG levels = CtqStreamBaseImp::kMaxDepth;
    {
        Held<CtqFileStream> root(tqCreateFileStream(path, true, false, true, false));
        ASSERT_NE(root.p, nullptr);
        WriteBytes(root, Text("R"));
        CtqComPtr<ItqStream> deepest = MakeChain(root, levels, 1, TQSTREAM_CREATE_TEMPFILE);
        ASSERT_NE(deepest, nullptr);
        const size_t temporaries = TemporaryFilesIn(folder).size();
        // One file for each level, all of them open at the same time until the root commits.
        EXPECT_EQ(temporaries, levels);
        EXPECT_EQ(Create(deepest, u"n", TQSTREAM_CREATE_TEMPFILE), nullptr);
        // The refusal must not leave a file that was made before the depth was checked.
        EXPECT_EQ(TemporaryFilesIn(folder).size(), temporaries);
    }
    // The commit folds the files into one another, giving the same bytes as a chain built in
    // memory.
    EXPECT_EQ(FileBytes(path), Chain(levels));
    Held<CtqFileStream> back(tqCreateFileStream(path, false, true, false, false));
    ASSERT_NE(back.p, nullptr);
    CheckChain(back, levels);
}

TEST(FileStream, DeleteOnCloseAndSizes)
{
    const tq::wstring path = TempFolder() + u"scratch.bin";
    {
        // The last argument asks for the file to be deleted when the stream closes; until then it
        // is an ordinary file on disk.
        Held<CtqFileStream> s(tqCreateFileStream(path, true, true, true, true));
        ASSERT_NE(s.p, nullptr);
        EXPECT_TRUE(Exists(path));
        WriteBytes(s, Text("abcdef"));
        ASSERT_EQ(s->SetSize(3), S_OK);
        EXPECT_EQ(AllBytes(s), Text("abc"));
        ASSERT_EQ(s->SetSize(0), S_OK);
        EXPECT_EQ(AllBytes(s), Bytes());
        WriteBytes(s, Text("again"));  // still writable
        EXPECT_EQ(s->Commit(), S_OK);
        ULONGLONG pos = 0;
        EXPECT_EQ(s->Seek(100, TQSTREAM_SEEK_SET, &pos), S_OK);
        // Position 100 is brought back to the end of the 5 bytes of "again", and the call still
        // succeeds.
        EXPECT_EQ(pos, 5u);  // seeking never grows a stream

        // Streams hold less than 4 GiB.
        ASSERT_EQ(s->SetSize(0xFFFFFFF0u), S_OK);
        s->Seek(0, TQSTREAM_SEEK_END, &pos);
        EXPECT_EQ(pos, 0xFFFFFFF0u);
        ULONG written = 1;
        unsigned char bytes[32] = {};
        EXPECT_EQ(s->Write(bytes, 32, &written), E_FAIL);
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(s->SetSize(0x100000000ull), E_FAIL);
        // Shrinks the huge file again before it is closed.
        s->SetSize(0);
    }
    EXPECT_FALSE(Exists(path));
}

TEST(FileStream, TypedChunksThroughWindows)
{
    // A static setting shared by all streams, so it is put back to zeros at the end of the test.
    CtqStreamBase::SetStreamVersion(7, 0, 30);
    const tq::wstring path = TempFolder() + u"typed.vxb";
    {
        Held<CtqFileStream> root(tqCreateFileStream(path, true, false, true, false));
        CvxwOutStream out(root, nullptr, 2);
        out << tq::wstring(u"t\u00e4sk \u4e2d");
        // Declared last and so destroyed first: the chunk is closed before the writer, and the
        // writer before the root commits the file.
        CvxwOutChunk chunk(out, u"vxwTask:5.0.0");
        chunk.Out() << uint32_t(77) << tq::wstring(u"inside");
    }
    Held<CtqFileStream> root(tqCreateFileStream(path, false, true, false, false));
    CvxwInStream in(root, nullptr, 1);
    tq::wstring name;
    in >> name;
    EXPECT_EQ(name, u"t\u00e4sk \u4e2d");
    CvxwInChunk chunk(in, u"vxwTask:5.0.0");
    // The chunk tests false when no sub-stream of that name could be opened, and nothing may be
    // read from it then.
    ASSERT_TRUE(chunk);
    uint32_t v = 0;
    tq::wstring inside;
    chunk.In() >> v >> inside;
    EXPECT_EQ(v, 77u);
    EXPECT_EQ(inside, u"inside");
    CtqStreamBase::SetStreamVersion(0, 0, 0);
}

}  // namespace
