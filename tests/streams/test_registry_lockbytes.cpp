/*
 * Checks streams that load from and store back to a registry value or an ILockBytes object.
 * Storing happens when the stream is released, so the tests put it in an inner block and inspect
 * the registry or memory block after that block closes. The helpers reach the stored bytes without
 * going through a stream, which keeps the check independent of the code under test. One test
 * starts this same executable twice to show that a value outlives its process.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "streamtest.h"

namespace {

// Relative to the prefix that RegistryValue and SetRegistryValue put in front, just as the stream
// factory takes it.
const char16_t kPreferences[] = u"Assistants\\StreamTest";

// Reads a value directly. A missing key or value comes back as a marker text, so a test can tell
// either one from a value that exists but is empty.
Bytes RegistryValue(const char16_t* subKey, const char16_t* name, DWORD* type = nullptr)
{
    HKEY key = nullptr;
    const tq::wstring path = tq::wstring(u"Software\\Quorvane\\") + subKey;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return Text("<no key>");
    DWORD size = 0;
    Bytes out;
    // The first query passes no buffer and only learns the size; the second fills the vector sized
    // from it.
    if (RegQueryValueExW(key, name, nullptr, type, nullptr, &size) == ERROR_SUCCESS) {
        out.resize(size);
        RegQueryValueExW(key, name, nullptr, type, out.data(), &size);
    } else {
        out = Text("<no value>");
    }
    RegCloseKey(key);
    return out;
}

// Creates the key when it is absent. It returns void because the ASSERT macros can only be used in
// such functions.
void SetRegistryValue(const char16_t* subKey, const char16_t* name, DWORD type, const Bytes& data)
{
    HKEY key = nullptr;
    const tq::wstring path = tq::wstring(u"Software\\Quorvane\\") + subKey;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(RegistryStream, StoresWhatWasWrittenUpToTheFinalPosition)
{
    {
        Held<CtqRegistryStream> s(tqCreateRegistryStream(kPreferences, u"short"));
        EXPECT_EQ(AllBytes(s), Bytes());  // no such value: empty
        WriteBytes(s, {0xDE, 0xAD, 0xBE, 0xEF, 0x55, 0x66});
        // Six bytes are written, but the position is moved back to 4, so the release stores the
        // first four and drops 0x55 and 0x66.
        s->Seek(4, TQSTREAM_SEEK_SET, nullptr);
    }
    DWORD type = 0;
    EXPECT_EQ(RegistryValue(kPreferences, u"short", &type), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    {
        Held<CtqRegistryStream> s(tqCreateRegistryStream(kPreferences, u"vxwUserPreferences"));
        WriteBytes(s, {0xDE, 0xAD, 0xBE, 0xEF});
        WriteBytes(Create(s, u"a"), {1, 2, 3});
    }
    // The stream's own four bytes and the sub-stream are stored together in a single value.
    EXPECT_EQ(RegistryValue(kPreferences, u"vxwUserPreferences"), Fixture57());

    // Registry value names ignore case, so this finds the value stored in mixed case above.
    Held<CtqRegistryStream> back(tqCreateRegistryStream(kPreferences, u"VXWUSERPREFERENCES"));
    EXPECT_EQ(AllBytes(back), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(AllBytes(Open(back, u"a")), (Bytes{1, 2, 3}));
}

TEST(RegistryStream, IsNotWrittenBackWhenOnlyReadOrWhenOnlyItsSubStreamsWereWritten)
{
    SetRegistryValue(kPreferences, u"prefs", REG_BINARY, Fixture57());
    {
        Held<CtqRegistryStream> s(tqCreateRegistryStream(kPreferences, u"prefs"));
        EXPECT_EQ(AllBytes(Open(s, u"a")), (Bytes{1, 2, 3}));
        // Writing to a sub-stream does not mark its root as changed, so these bytes are gone once
        // the root is released.
        WriteBytes(Open(s, u"a"), {9, 9, 9, 9});
    }
    EXPECT_EQ(RegistryValue(kPreferences, u"prefs"), Fixture57());

    Held<CtqRegistryStream> missingKey(tqCreateRegistryStream(u"Nowhere", u"x"));
    EXPECT_EQ(AllBytes(missingKey), Bytes());
    // Ends the stream now instead of at the end of the test, so that the check below sees whatever
    // a release would have stored.
    missingKey.release()->Release();
    EXPECT_EQ(RegistryValue(u"Nowhere", u"x"), Text("<no key>"));  // nothing was made either

    // Six bytes of UTF-16 text under a type other than REG_BINARY: the stream ignores them and
    // starts empty.
    SetRegistryValue(kPreferences, u"text", REG_SZ, Bytes{'h', 0, 'i', 0, 0, 0});
    Held<CtqRegistryStream> notBinary(tqCreateRegistryStream(kPreferences, u"text"));
    EXPECT_EQ(AllBytes(notBinary), Bytes());
}

// The other side of the cross-process test, run in a process of its own.
TEST(RegistryStreamOtherProcess, Child)
{
    // RunChild sets this variable; in an ordinary run it is absent and the test is skipped. Any
    // mode other than "write" takes the reading branch.
    const char* mode = std::getenv("TQ_STREAM_CHILD");
    if (!mode)
        GTEST_SKIP() << "runs only as the second process of another test";
    if (std::strcmp(mode, "write") == 0) {
        Held<CtqRegistryStream> s(tqCreateRegistryStream(kPreferences, u"shared"));
        CtqOutStream out(s);
        // Locals are destroyed in reverse order, so out goes before the stream it writes to, and
        // the release of s then stores the value.
        out << tq::wstring(u"from the first process") << uint32_t(1234);
    } else {
        Held<CtqRegistryStream> s(tqCreateRegistryStream(kPreferences, u"shared"));
        CtqInStream in(s);
        tq::wstring text;
        uint32_t number = 0;
        in >> text >> number;
        EXPECT_EQ(text, u"from the first process");
        EXPECT_EQ(number, 1234u);
        // Answer through the registry, for the parent.
        Held<CtqRegistryStream> reply(tqCreateRegistryStream(kPreferences, u"reply"));
        CtqOutStream out(reply);
        out << tq::wstring(u"seen");
    }
}

// Runs the Child test in a fresh process and returns its exit code, which is 0 when the test
// passed. A child that did not exit normally, for example one ended by a signal, gives 128.
int RunChild(const char* mode)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // Set after the fork, so the parent's environment stays as it was.
        setenv("TQ_STREAM_CHILD", mode, 1);
        execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=RegistryStreamOtherProcess.Child",
              static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit skips the exit handlers and stdio flushing that the
        // child inherited from the parent.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST(RegistryStream, SurvivesTheProcessAndIsSeenByAnother)
{
    // The order matters: the reader needs the value the writer stored when it was released, and
    // the check below needs the reader's reply.
    ASSERT_EQ(RunChild("write"), 0);  // one process writes and ends
    ASSERT_EQ(RunChild("read"), 0);   // a new one reads it and replies
    Held<CtqRegistryStream> reply(tqCreateRegistryStream(kPreferences, u"reply"));
    CtqInStream in(reply);
    tq::wstring text;
    in >> text;
    EXPECT_EQ(text, u"seen");
}

// ---------------------------------------------------------------------------------------------

ILockBytes* LockBytesOf(const Bytes& b, HGLOBAL* block)
{
    *block = GlobalAlloc(GMEM_MOVEABLE, b.size());
    std::memcpy(GlobalLock(*block), b.data(), b.size());
    GlobalUnlock(*block);
    ILockBytes* lb = nullptr;
    // TRUE makes the lock bytes object own the block: its last Release frees it, so tests must not
    // free the block or read it after that.
    EXPECT_EQ(CreateILockBytesOnHGlobal(*block, TRUE, &lb), S_OK);
    return lb;
}

// Copies the whole block by its allocated size, so bytes left behind an earlier, longer image
// would make a comparison fail.
Bytes BlockBytes(HGLOBAL block)
{
    const auto* p = static_cast<const unsigned char*>(GlobalLock(block));
    Bytes out(p, p + GlobalSize(block));
    GlobalUnlock(block);
    return out;
}

TEST(LockBytesStream, OpenedWritableAndOnlyReadLeavesTheStoredSubStreams)
{
    HGLOBAL block = nullptr;
    ILockBytes* lb = LockBytesOf(Fixture57(), &block);
    {
        Held<CtqLockBytesStream> s(tqCreateLockBytesStream(lb, false));
        EXPECT_EQ(AllBytes(s), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
        EXPECT_EQ(AllBytes(Open(s, u"a")), (Bytes{1, 2, 3}));
        ULONGLONG loaded = 0;
        s->GetLoadedSize(&loaded);
        EXPECT_EQ(loaded, 57u);
    }
    EXPECT_EQ(BlockBytes(block), Fixture57());

    // Written, it commits its tree again; what lay beyond the new end goes.
    {
        Held<CtqLockBytesStream> s(tqCreateLockBytesStream(lb, false));
        s->Seek(0, TQSTREAM_SEEK_SET, nullptr);
        WriteBytes(s, {0xDE, 0xAD});
        // Cuts the data to the two bytes just written. With the sub-stream deleted as well, no
        // directory is stored and the block shrinks from 57 bytes to 2.
        s->SetSize(2);
        CtqComPtr<ItqStream2> s2;
        s->QueryInterface(&s2);
        s2->DeleteSubStream(u"a");
    }
    EXPECT_EQ(BlockBytes(block), (Bytes{0xDE, 0xAD}));
    {
        Held<CtqLockBytesStream> s(tqCreateLockBytesStream(lb, false));
        // Appends after the two remaining bytes, which together with the new sub-stream rebuilds
        // the starting image exactly.
        s->Seek(0, TQSTREAM_SEEK_END, nullptr);
        WriteBytes(s, {0xBE, 0xEF});
        WriteBytes(Create(s, u"a"), {1, 2, 3});
    }
    EXPECT_EQ(BlockBytes(block), Fixture57());
    lb->Release();
}

// Lock bytes that refuse writes, over a fixed image.
class ReadOnlyLockBytes : public ILockBytes {
public:
    explicit ReadOnlyLockBytes(Bytes b) : m_Bytes(std::move(b)) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** pp) override
    {
        *pp = (iid == IID_IUnknown || iid == IID_ILockBytes) ? this : nullptr;
        return *pp ? S_OK : E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    // Only counts and does not delete, because the object lives on the test's stack.
    STDMETHOD_(ULONG, Release)() override { return --m_Refs; }
    STDMETHOD(ReadAt)(ULARGE_INTEGER at, void* pv, ULONG cb, ULONG* read) override
    {
        // Testing the offset first keeps the unsigned subtraction from wrapping. Offset 50 with
        // 100 bytes asked of 57 gives min(100, 7) = 7; a short read is still S_OK, so callers must
        // look at the count.
        const ULONGLONG n = at.QuadPart >= m_Bytes.size() ? 0 : std::min<ULONGLONG>(cb, m_Bytes.size() - at.QuadPart);
        if (n)
            std::memcpy(pv, m_Bytes.data() + at.QuadPart, n);
        *read = static_cast<ULONG>(n);
        return S_OK;
    }
    STDMETHOD(WriteAt)(ULARGE_INTEGER, const void*, ULONG, ULONG* written) override
    {
        *written = 0;
        return STG_E_ACCESSDENIED;
    }
    STDMETHOD(Flush)() override { return S_OK; }
    STDMETHOD(SetSize)(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
    STDMETHOD(LockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHOD(UnlockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHOD(Stat)(STATSTG* st, DWORD) override
    {
        // Clears every field, the name pointer included, before the type and size are filled in.
        std::memset(st, 0, sizeof *st);
        st->type = STGTY_LOCKBYTES;
        st->cbSize.QuadPart = m_Bytes.size();
        return S_OK;
    }
    // Starts at 1 for the test's own reference and is public so that the test can see what the
    // stream adds and gives back.
    ULONG m_Refs = 1;

private:
    Bytes m_Bytes;
};

TEST(LockBytesStream, ReadOnlyLockBytes)
{
    ReadOnlyLockBytes lb(Fixture57());
    {
        Held<CtqLockBytesStream> s(tqCreateLockBytesStream(&lb, true));
        EXPECT_EQ(lb.m_Refs, 2u);
        EXPECT_EQ(AllBytes(s).size(), 57u);  // not writable: every byte stays
        EXPECT_EQ(AllBytes(Open(s, u"a")), (Bytes{1, 2, 3}));
        // SetSize passes on the error of the lock bytes, while Write below answers with E_FAIL
        // instead of WriteAt's code.
        EXPECT_EQ(s->SetSize(1), STG_E_ACCESSDENIED);  // the object's own code
        ULONG written = 0;
        EXPECT_EQ(s->Write("x", 1, &written), E_FAIL);
        unsigned char buf[100];
        ULONG got = 0;
        // Seven of the 57 bytes remain after position 50; they are delivered together with the
        // end-of-stream code.
        s->Seek(50, TQSTREAM_SEEK_SET, nullptr);
        EXPECT_EQ(s->Read(buf, 100, &got), TQ_E_ENDOFSTREAM);
        EXPECT_EQ(got, 7u);
    }
    // The stream returned the reference it had taken, leaving the test's own.
    EXPECT_EQ(lb.m_Refs, 1u);
}

}  // namespace
