// The fixture of the store tests: the staged "vxs.dll" loaded by its path with its test
// controls, clients of the local configuration, a recording observer, and a second process (this
// test started again to run one test of the suite "Child" with a role).
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <tq/paths.h>
#include <tq/wstring.h>

#include <Hosts/Include/StandInScripts.h>
#include <Hosts/Include/vxs.h>

#include "../support/child.h"

namespace vxstest {

// Loads the module, builds a local configuration with two objects, and reaches the store by two
// routes: client interfaces, and exported controls that take an address instead of a client. SetUp
// fills m_Module, through which Proc looks up the exports, and m_Local, the address passed to the
// controls, so both must be set before the other helpers run. Read gives one client's view and
// Stored gives what is kept, so comparing them shows whether a change is still pending. Observer
// is called on another thread and shares its lines with the test under a lock, so tests wait for
// lines.
inline const GUID kTask = tq::MakeGuid("5B8C2D1E-0F3A-4C6B-9D7E-1A2B3C4D5E01");
inline const GUID kOther = tq::MakeGuid("5B8C2D1E-0F3A-4C6B-9D7E-1A2B3C4D5E02");
inline const GUID kClass = tq::MakeGuid("5B8C2D1E-0F3A-4C6B-9D7E-1A2B3C4D5E03");

using Bytes = std::vector<uint8_t>;
inline Bytes B(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Owns one reference and gives it up on Reset or destruction. Setting p directly takes over a
// reference the caller already holds, without AddRef; copying is deleted because two owners would
// release the same reference twice.
template <class T>
struct Ptr {
    T* p = nullptr;
    Ptr() = default;
    Ptr(const Ptr&) = delete;
    Ptr& operator=(const Ptr&) = delete;
    ~Ptr() { Reset(); }
    void Reset()
    {
        if (p)
            p->Release();
        p = nullptr;
    }
    // Hands out the raw slot without releasing what it holds, so use it only while the pointer is
    // empty; a call that overwrote a held pointer would lose that reference.
    T** operator&() { return &p; }
    T* operator->() const { return p; }
    operator T*() const { return p; }
};

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Module = LoadLibraryW(tq::HostPathToWindows(std::string(VXS_STAGE_DIR) + "/VexStore/vxs.dll").c_str());
        ASSERT_NE(m_Module, nullptr);
        WCHAR address[512];
        ASSERT_EQ(Proc<vxsSimMakeConfigurationProc>("vxsSimMakeConfiguration")(vxsSimLocal, nullptr, address, 512),
                  S_OK);
        m_Local = address;
        // SetUp runs in the second process too, where ReadsTheBlob still expects the blob stored
        // by the first, so making an object that already exists has to keep its stored value.
        ASSERT_EQ(Proc<vxsSimMakeObjectProc>("vxsSimMakeObject")(m_Local.c_str(), kTask, nullptr, kClass, u"Task"),
                  S_OK);
        ASSERT_EQ(Proc<vxsSimMakeObjectProc>("vxsSimMakeObject")(m_Local.c_str(), kOther, nullptr, kClass, u"Other"),
                  S_OK);
    }
    void TearDown() override
    {
        // A test that stops midway can leave a failure armed, so each operation is disarmed here.
        // The count of 0 is what disarms: S_OK with a count of 1 is itself an injection.
        for (DWORD op = 0; op < vxsSimOpCount; ++op)
            Proc<vxsSimFailProc>("vxsSimFail")(op, S_OK, 0);
    }

    template <class P>
    P Proc(const char* name)
    {
        // The cast checks nothing, so P must match the export's real signature. EXPECT is used
        // because gtest's ASSERT needs a function returning void.
        P p = reinterpret_cast<P>(GetProcAddress(m_Module, name));
        EXPECT_NE(p, nullptr) << name;
        return p;
    }

    // A new client of the local configuration, as the framework gets one.
    IvxsConfiguration* Local()
    {
        IvxsConfiguration* c = nullptr;
        EXPECT_EQ(Proc<vxsGetConfigurationProc>("vxsGetConfiguration")(0, 0, &c), S_OK);
        return c;
    }
    static GUID ClientOf(IvxsConfiguration* c);

    // Writes the blob as the framework does (through its lock bytes), readies and commits.
    static void WriteBlob(IvxsConfiguration* c, const GUID& id, const Bytes& bytes, bool ready = true,
                          bool commit = true)
    {
        Ptr<IvxsObject> o;
        ASSERT_EQ(c->GetObject(id, &o), S_OK);
        Ptr<IvxsPropertyValue> v;
        ASSERT_EQ(o->GetProperty(VXS_PROP_BLOB, &v), S_OK);
        Ptr<ILockBytes> lb;
        ASSERT_EQ(v->QueryInterface(IID_ILockBytes, reinterpret_cast<void**>(&lb)), S_OK);
        ULARGE_INTEGER zero = {};
        // Emptying first keeps the tail of a longer old value out: three bytes written over "kept"
        // without this would leave its "t" behind.
        ASSERT_EQ(lb->SetSize(zero), S_OK);
        ULONG written = 0;
        ASSERT_EQ(lb->WriteAt(zero, bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
        // S_OK alone does not prove a full write, since an injected short write returns it too.
        ASSERT_EQ(written, bytes.size());
        // Readying has to come before the configuration's commit, which stores nothing of a change
        // that was only written.
        if (ready) {
            ASSERT_EQ(o->Commit(0), S_OK);
        }
        if (commit) {
            ASSERT_EQ(c->Commit(0, 0), S_OK);
        }
    }
    // A property as the client reads it; "<none>" without a value.
    static std::string Read(IvxsConfiguration* c, const GUID& id, DWORD property)
    {
        Ptr<IvxsObject> o;
        if (c->GetObject(id, &o) != S_OK)
            return "<no object>";
        Ptr<IvxsPropertyValue> v;
        // A property without a value answers S_FALSE, which is a success code, so the comparison
        // is with S_OK exactly.
        if (o->GetProperty(property, &v) != S_OK)
            return "<none>";
        DWORD length = 0;
        // The first read, without a buffer, only asks for the length in bytes. A name therefore
        // comes back as raw UTF-16, 14 bytes for "Renamed".
        EXPECT_EQ(v->Read(nullptr, 0, &length), S_OK);
        std::string text(length, '\0');
        EXPECT_EQ(v->Read(text.data(), length, &length), S_OK);
        text.resize(length);
        return text;
    }
    // What is stored.
    std::string Stored(const GUID& id, DWORD property = VXS_PROP_BLOB)
    {
        DWORD length = 0;
        const auto read = Proc<vxsSimReadProc>("vxsSimRead");
        if (read(m_Local.c_str(), id, property, nullptr, 0, &length) != S_OK)
            return "<none>";
        std::string text(length, '\0');
        EXPECT_EQ(read(m_Local.c_str(), id, property, text.data(), length, &length), S_OK);
        return text;
    }
    HRESULT SimWrite(const GUID& id, const std::string& text, GUID* client = nullptr)
    {
        return Proc<vxsSimWriteProc>("vxsSimWrite")(m_Local.c_str(), id, VXS_PROP_BLOB, text.data(),
                                                     static_cast<DWORD>(text.size()), client);
    }
    vxsSimCounts Counts()
    {
        vxsSimCounts c = {};
        Proc<vxsSimGetCountsProc>("vxsSimGetCounts")(&c);
        return c;
    }

    static int RunChild(const std::string& role, const std::string& argument = std::string())
    {
        return testchild::RunChild(role, argument);
    }
    // Child tests belong to the same program as the others and skip themselves unless this answers
    // true.
    static bool IsChild(const char* role) { return testchild::IsChild(role); }
    static std::string Argument() { return testchild::ChildArgument(); }

    HMODULE m_Module = nullptr;
    tq::wstring m_Local;
};

// An observer that records each batch as text ("begin", "events <object index> <codes>", "end")
// with the clients of the batches; hook runs inside OnStorageEvents.
class Observer : public IvxsStorageObserver3 {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IvxsStorageObserver || iid == IID_IvxsStorageObserver2 ||
            iid == IID_IvxsStorageObserver3) {
            *out = static_cast<IvxsStorageObserver3*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override { return --m_Refs; }  // owned by the test
#define VXS_IGNORED(n) \
    STDMETHOD(OnNotification##n)(IUnknown*) override { return S_OK; }
    VXS_IGNORED(1) VXS_IGNORED(2) VXS_IGNORED(3) VXS_IGNORED(4) VXS_IGNORED(5) VXS_IGNORED(7) VXS_IGNORED(8)
    VXS_IGNORED(9)
#undef VXS_IGNORED
    STDMETHOD(OnStorageEvents)(DWORD, IvxsObject* object, ULONG count, const DWORD* codes) override
    {
        GUID id = GUID_NULL;
        object->GetID(&id);
        std::string line = id == kTask ? "events task" : id == kOther ? "events other" : "events ?";
        for (ULONG i = 0; i < count; ++i)
            line += codes[i] == VXS_PROP_BLOB ? " blob" : codes[i] == VXS_PROP_NAME ? " name" : " ?";
        // Recorded before the hook runs and with m_Lock free, so a test can read this line while
        // the hook is still blocking.
        Add(line);
        if (hook)
            hook(object);
        return S_OK;
    }
    STDMETHOD(BeginNotifications)(const GUID* client) override
    {
        {
            // The client is stored before "begin" appears, so whoever has seen that line finds its
            // client. The inner scope frees m_Lock because Add locks it again, and std::mutex is
            // not recursive.
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Clients.push_back(*client);
        }
        Add("begin");
        return S_OK;
    }
    STDMETHOD(EndNotifications)() override
    {
        Add("end");
        return S_OK;
    }

    // Waits until at least count lines arrived; the lines.
    std::vector<std::string> Wait(size_t count, int ms = 10000)
    {
        // Returns what has arrived even when the time runs out. Asking for one line more than
        // expected, as with Wait(3, 300) after two lines, checks that nothing further came in that
        // time.
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_Lines.size() >= count; });
        return m_Lines;
    }
    std::vector<GUID> Clients()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Clients;
    }

    std::function<void(IvxsObject*)> hook;
    // Starts at 0 because the test's own hold is not counted, so 0 means no reference taken
    // through AddRef is left.
    std::atomic<ULONG> m_Refs{0};

private:
    void Add(const std::string& line)
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Lines.push_back(line);
        }
        m_Changed.notify_all();
    }
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::vector<std::string> m_Lines;
    std::vector<GUID> m_Clients;
};

// The client identifier of a configuration object: the one its registration answers.
inline GUID StoreTest::ClientOf(IvxsConfiguration* c)
{
    // The probe lives on the stack and Release does not delete it, so it must be unregistered
    // before this function returns.
    Observer probe;
    Ptr<IvxsStorage> storage;
    EXPECT_EQ(c->QueryInterface(IID_IvxsStorage, reinterpret_cast<void**>(&storage)), S_OK);
    GUID id = GUID_NULL;
    EXPECT_EQ(storage->RegisterObserver(0, VXS_OBSERVER_KEY, &probe, &id), S_OK);
    EXPECT_EQ(c->RemoveObserver(&probe), S_OK);
    return id;
}

inline std::string GuidText(const GUID& g)
{
    return std::string(reinterpret_cast<const char*>(&g), sizeof g);
}

}  // namespace vxstest
