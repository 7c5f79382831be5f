// User preferences: kept per application in the current user's registry, read once, announced to
// the loaded tasks when they change, written back when the manager goes, shared with every other
// process of the user, and safe against whatever the registry value holds.
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "kit/fixture.h"
#include "kit/hints.h"

#include <Task/Model/UpdateHint.h>

// RunChild walks this null-terminated array because posix_spawn takes a complete environment for
// the child, not a list of changes to the current one.
extern char** environ;

using namespace tqkit;

namespace {

// Two application ids give two separate stored values. The tests set the same group and name under
// both to show that an entry of one application is not found under the other.
constexpr GUID kApp = tq::MakeGuid("6F0B2A61-9C1D-4E57-8A2B-1C3D4E5F6071");
constexpr GUID kOtherApp = tq::MakeGuid("7A1C3B72-AD2E-4F68-9B3C-2D4E5F607182");
// The groups of the committed corpus files (fuzz/gen_preferences_corpus.py).
constexpr GUID kGroupA = tq::MakeGuid("0A0A0A0A-1111-2222-0102-030405060708");
constexpr GUID kGroupB = tq::MakeGuid("0B0B0B0B-3333-4444-1112-131415161718");

// A BSTR for the length of a statement.
class Bstr {
public:
    // A null text stays a null BSTR instead of becoming an empty string, so Text can pass a null
    // default through. SysFreeString accepts null, so the destructor needs no check.
    explicit Bstr(const char16_t* text) : m_Text(text ? SysAllocString(text) : nullptr) {}
    ~Bstr() { SysFreeString(m_Text); }
    // The string still belongs to the temporary, which lives until the end of the full expression.
    // The pointer is good for the call it is passed to and not after it.
    operator BSTR() const { return m_Text; }

private:
    BSTR m_Text;
};

// What is kept of one hint after its broadcast. A set is expected to give named without reset, and
// a reset of all preferences gives reset without named.
struct Notice {
    tq::wstring name;
    GUID group;
    bool named;
    bool reset;
};

// The context must point to a std::vector<Notice>. One element is added for each hint, in order of
// arrival, so tests can compare positions as well as counts.
void RecordNotice(CvxwUpdateHint* hint, void* context)
{
    // Both outputs get a defined value first, because a hint that carries no registry notice is
    // recorded too.
    BSTR name = nullptr;
    GUID group = GUID_NULL;
    const bool named = hint->GetRegistryNotice(&name, &group) == S_OK;
    static_cast<std::vector<Notice>*>(context)->push_back(
        {TakeBstr(name), group, named, hint->IsElementTypesChanged() == S_OK});
}

std::vector<uint8_t> CorpusFile(const char* name)
{
    // A file that cannot be opened gives an empty vector and no error, so the caller has to check
    // the size.
    std::ifstream f(std::string(TQ_PREFERENCES_CORPUS_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

tq::wstring FullKey(const GUID& application)
{
    // The manager's key is relative, so direct registry calls need this prefix. StoredObjectNames
    // passes the key without it, since the registry stream takes the relative form.
    return u"Software\\Quorvane\\" + CvxwPluginManager::UserPreferencesKey(application);
}

// Puts bytes into the registry behind the manager's back. The type is a parameter so that valid
// bytes can also be stored under a type the manager does not accept. ASSERT_EQ needs a void
// function, and a failure leaves only this helper, not the calling test.
void StoreValue(const GUID& application, DWORD type, const std::vector<uint8_t>& bytes)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, FullKey(application).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, CvxwPluginManager::kUserPreferencesValue, 0, type, bytes.data(),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The names of the sub-streams of the stored value, but the side stream of wide strings.
std::vector<tq::wstring> StoredObjectNames(const GUID& application)
{
    // Opens the stored value directly and not through the manager, so the names are those last
    // written to the registry.
    CtqComPtr<CtqRegistryStream> stream;
    stream.Attach(tqCreateRegistryStream(CvxwPluginManager::UserPreferencesKey(application),
                                         CvxwPluginManager::kUserPreferencesValue));
    BSTR* names = nullptr;
    ULONG count = 0;
    std::vector<tq::wstring> out;
    // A value that cannot be listed gives an empty result, which the callers notice by checking
    // the size.
    if (FAILED(stream->GetSubStreamNames(&names, &count)))
        return out;
    for (ULONG i = 0; i < count; ++i) {
        tq::wstring name = TakeBstr(names[i]);
        // This stream does not belong to an object entry. Counted, it would make two names out of
        // a value with one stored object.
        if (name != u"UnicodeStringStream")
            out.push_back(name);
    }
    CoTaskMemFree(names);
    return out;
}

// Reads from the current position to the end and leaves the stream there. "payload" arrives in one
// read with got = 7, below 64, which ends the loop. A content of exactly 64 bytes takes a second
// read.
std::string ReadAll(ItqStream* stream)
{
    std::string out;
    char buffer[64];
    ULONG got = 0;
    // A read that meets the end copies what is there and says so.
    for (;;) {
        // Cleared for each round, so a failing read that leaves the count alone does not append
        // the previous chunk again.
        got = 0;
        const HRESULT hr = stream->Read(buffer, sizeof buffer, &got);
        out.append(buffer, got);
        if (hr != S_OK || got < sizeof buffer)
            break;
    }
    return out;
}

// Fixture for tests that set values, call Restart and read them back. Since Restart destroys the
// manager, a value found afterwards has come from the registry and not from memory. The tap
// records hints into m_Notices throughout, including those of a test's preparation, so a test that
// counts has to clear the list first.
class Preferences : public PluginKitTest {
public:
    void SetUp() override
    {
        PluginKitTest::SetUp();
        // The tap goes in after the base set-up and out before the base tear-down, so it exists
        // only while the kit's environment does. Its callback writes into this fixture.
        m_Tap.emplace([this](CvxwUpdateHint* hint) { RecordNotice(hint, &m_Notices); });
    }
    void TearDown() override
    {
        m_Tap.reset();
        PluginKitTest::TearDown();
    }

    // Asks for the manager at each call. A pointer kept across Restart would refer to a destroyed
    // manager.
    static IvxwPluginManager8* Lookup() { return static_cast<IvxwPluginManager8*>(Manager()); }
    // The manager goes (writing every application's preferences) and the next one starts afresh.
    static void Restart() { CvxwPluginManager::DestroyManager(); }

    // Goes through the public getter and hands out the HRESULT only on request. A fallback equal
    // to the stored value, or to the initial 0, can be told apart only by hr: S_OK for a found
    // entry, S_FALSE for the default.
    static ULONG UInt(const GUID& app, const GUID& group, const char16_t* name, ULONG fallback, HRESULT* hr = nullptr)
    {
        ULONG value = 0;
        const HRESULT r = Lookup()->GetPreferenceUInt(&app, &group, Bstr(name), fallback, &value);
        if (hr)
            *hr = r;
        return value;
    }
    static tq::wstring Text(const GUID& app, const GUID& group, const char16_t* name, const char16_t* fallback,
                            HRESULT* hr = nullptr)
    {
        // Starts as null so that the check below notices a getter that gives no string, even when
        // it reports the default with S_FALSE.
        BSTR value = nullptr;
        const HRESULT r = Lookup()->GetPreferenceString(&app, &group, Bstr(name), Bstr(fallback), &value);
        if (hr)
            *hr = r;
        EXPECT_NE(value, nullptr) << "always a new string";
        return TakeBstr(value);
    }

    std::vector<Notice> m_Notices;
    std::optional<BroadcastTap> m_Tap;
};

// ---- Values, defaults and notices --------------------------------------------------------------

TEST_F(Preferences, EveryKindRoundTripsThroughTheRegistry)
{
    const GUID group = kGroupA;
    EXPECT_EQ(Lookup()->SetPreferenceUInt(&kApp, &group, Bstr(u"count"), 42), S_OK);
    EXPECT_EQ(Lookup()->SetPreferenceDouble(&kApp, &group, Bstr(u"ratio"), -0.125), S_OK);
    EXPECT_EQ(Lookup()->SetPreferenceString(&kApp, &group, Bstr(u"title"), Bstr(u"Gr\u00fc\u00dfe \u4e2d")), S_OK);
    // A null string is a stored entry, not a removal: after the restart it reads as an empty
    // string with S_OK, and the default "x" is not used.
    EXPECT_EQ(Lookup()->SetPreferenceString(&kApp, &kGroupB, Bstr(u"none"), nullptr), S_OK);
    // Same group and name as the 42 above with another value, so applications that shared a table
    // would show up as a wrong number.
    EXPECT_EQ(Lookup()->SetPreferenceUInt(&kOtherApp, &group, Bstr(u"count"), 7), S_OK);

    // A data object: its data and its sub-streams.
    CtqComPtr<CtqMemoryStream> object;
    object.Attach(tqCreateMemoryStream(false));
    object->Write("payload", 7, nullptr);
    {
        // The block releases the sub-stream before its parent is handed to the manager.
        CtqComPtr<ItqStream> inner;
        ASSERT_EQ(object->CreateSubStream(u"inner", &inner), S_OK);
        inner->Write("abc", 3, nullptr);
    }
    EXPECT_EQ(Lookup()->SetPreferenceObject(&kApp, &kGroupB, Bstr(u"blob"), static_cast<ItqStream*>(object.p), 0),
              S_OK);
    EXPECT_EQ(Lookup()->SetPreferenceObject(&kApp, &kGroupB, Bstr(u"empty"), nullptr, 0), S_OK);
    // The test drops its own reference before the restart, so writing the entry relies on the
    // reference the manager holds.
    object = nullptr;

    Restart();
    HRESULT hr = E_FAIL;
    EXPECT_EQ(UInt(kApp, group, u"count", 0, &hr), 42u);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(UInt(kOtherApp, group, u"count", 0, &hr), 7u);
    EXPECT_EQ(hr, S_OK);
    double ratio = 0;
    EXPECT_EQ(Lookup()->GetPreferenceDouble(&kApp, &group, Bstr(u"ratio"), 1.0, &ratio), S_OK);
    // An exact comparison is right here, as -0.125 is a power of two and has an exact binary form.
    EXPECT_EQ(ratio, -0.125);
    EXPECT_EQ(Text(kApp, group, u"title", u"x", &hr), u"Gr\u00fc\u00dfe \u4e2d");
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(Text(kApp, kGroupB, u"none", u"x", &hr), u"");
    EXPECT_EQ(hr, S_OK);

    ItqStream* back = nullptr;
    ASSERT_EQ(Lookup()->GetPreferenceObject(&kApp, &kGroupB, Bstr(u"blob"), &back), S_OK);
    ASSERT_NE(back, nullptr);
    CtqComPtr<ItqStream> held;
    held.Attach(back);
    // Moves the stream three bytes into "payload". If the next get did not rewind it, ReadAll
    // would return "load".
    back->Seek(3, TQSTREAM_SEEK_SET, nullptr);
    // Asked again, it comes positioned at its start, with its sub-stream.
    back = nullptr;
    ASSERT_EQ(Lookup()->GetPreferenceObject(&kApp, &kGroupB, Bstr(u"blob"), &back), S_OK);
    CtqComPtr<ItqStream> again;
    again.Attach(back);
    // Both gets return the same object, so the position is shared, and the rewind also moves it
    // for whoever still holds the earlier pointer.
    EXPECT_TRUE(again.IsEqualObject(held.p));
    EXPECT_EQ(ReadAll(again), "payload");
    CtqComPtr<ItqStream> inner;
    inner.Attach(CtqStreamBase::OpenSubStream(again, u"inner"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(ReadAll(inner), "abc");

    // An entry set without an object gives a null object, and says so with S_OK.
    back = reinterpret_cast<ItqStream*>(uintptr_t{1});
    // The output was preset to a non-null address, so a null result proves that it was written.
    // For a missing entry the output stays as it was, which the next test checks.
    EXPECT_EQ(Lookup()->GetPreferenceObject(&kApp, &kGroupB, Bstr(u"empty"), &back), S_OK);
    EXPECT_EQ(back, nullptr);
}

TEST_F(Preferences, GetsGiveTheirDefaultForAMissingEntryOrAnotherType)
{
    const GUID group = kGroupA;
    ASSERT_EQ(Lookup()->SetPreferenceString(&kApp, &group, Bstr(u"text"), Bstr(u"value")), S_OK);
    ASSERT_EQ(Lookup()->SetPreferenceUInt(&kApp, &group, Bstr(u"number"), 5), S_OK);

    struct Case {
        const GUID* app;
        const GUID* group;
        const char16_t* name;
    };
    // The four ways to miss: an entry of another type, an unknown name, the right name in another
    // group, and the right name under another application.
    for (const Case& c : {Case{&kApp, &group, u"text"}, Case{&kApp, &group, u"missing"},
                          Case{&kApp, &kGroupB, u"number"}, Case{&kOtherApp, &group, u"number"}}) {
        SCOPED_TRACE(U8(c.name));
        ULONG number = 0;
        EXPECT_EQ(Lookup()->GetPreferenceUInt(c.app, c.group, Bstr(c.name), 99, &number), S_FALSE);
        EXPECT_EQ(number, 99u);
        double d = 0;
        EXPECT_EQ(Lookup()->GetPreferenceDouble(c.app, c.group, Bstr(c.name), 1.5, &d), S_FALSE);
        EXPECT_EQ(d, 1.5);
        // A marker address that is compared and not dereferenced. The object getter takes no
        // default, so on S_FALSE it leaves the caller's variable untouched.
        ItqStream* stream = reinterpret_cast<ItqStream*>(uintptr_t{1});
        EXPECT_EQ(Lookup()->GetPreferenceObject(c.app, c.group, Bstr(c.name), &stream), S_FALSE);
        EXPECT_EQ(stream, reinterpret_cast<ItqStream*>(uintptr_t{1})) << "not written";
    }
    HRESULT hr = S_OK;
    EXPECT_EQ(Text(kApp, group, u"number", u"fallback", &hr), u"fallback");
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_EQ(Text(kApp, group, u"number", nullptr, &hr), u"") << "a null default gives an empty string";
    EXPECT_EQ(hr, S_FALSE);

    // A set of another type takes the entry over.
    ASSERT_EQ(Lookup()->SetPreferenceDouble(&kApp, &group, Bstr(u"number"), 2.0), S_OK);
    EXPECT_EQ(UInt(kApp, group, u"number", 99, &hr), 99u);
    EXPECT_EQ(hr, S_FALSE);

    ULONG number = 0;
    // "text" exists in this group, so the failures come from the null pointers and not from a
    // failed lookup.
    EXPECT_EQ(Lookup()->GetPreferenceUInt(nullptr, &group, Bstr(u"text"), 0, &number), E_POINTER);
    EXPECT_EQ(Lookup()->GetPreferenceUInt(&kApp, &group, Bstr(u"text"), 0, nullptr), E_POINTER);
    EXPECT_EQ(Lookup()->SetPreferenceUInt(&kApp, nullptr, Bstr(u"text"), 0), E_POINTER);
}

TEST_F(Preferences, EverySetIsAnnouncedButOneThatFindsTheEntryWithOnlyIfAbsent)
{
    const GUID group = kGroupA;
    // The last argument 1 means set only if absent. This call finds nothing and stores 1; the
    // following ones find the entry, return S_FALSE and leave it alone.
    EXPECT_EQ(Lookup()->SetPreferenceUIntEx(&kApp, &group, Bstr(u"count"), 1, 1), S_OK);
    EXPECT_EQ(Lookup()->SetPreferenceUIntEx(&kApp, &group, Bstr(u"count"), 2, 1), S_FALSE);
    // The flag looks at the name and not at the type: a string and an object are refused although
    // the entry holds a number.
    EXPECT_EQ(Lookup()->SetPreferenceStringEx(&kApp, &group, Bstr(u"count"), Bstr(u"x"), 1), S_FALSE);
    EXPECT_EQ(Lookup()->SetPreferenceObject(&kApp, &group, Bstr(u"count"), nullptr, 1), S_FALSE);
    EXPECT_EQ(UInt(kApp, group, u"count", 0), 1u);
    EXPECT_EQ(Lookup()->SetPreferenceDoubleEx(&kApp, &kGroupB, Bstr(u"ratio"), 0.5, 0), S_OK);
    EXPECT_EQ(Lookup()->SetPreferenceDoubleEx(&kApp, &kGroupB, Bstr(u"ratio"), 0.75, 0), S_OK);
    EXPECT_EQ(Lookup()->SetPreferenceString(&kApp, &group, Bstr(u"title"), Bstr(u"t")), S_OK);

    // Of seven sets three were refused, which leaves four notices. ratio appears twice, since
    // replacing an existing entry is announced like creating one. The assertion also keeps the
    // loop within expected.
    ASSERT_EQ(m_Notices.size(), 4u);
    const std::pair<tq::wstring, GUID> expected[] = {
        {u"count", kGroupA}, {u"ratio", kGroupB}, {u"ratio", kGroupB}, {u"title", kGroupA}};
    for (size_t i = 0; i < m_Notices.size(); ++i) {
        EXPECT_TRUE(m_Notices[i].named);
        EXPECT_FALSE(m_Notices[i].reset);
        EXPECT_EQ(m_Notices[i].name, expected[i].first);
        EXPECT_TRUE(IsEqualGUID(m_Notices[i].group, expected[i].second));
    }
}

TEST_F(Preferences, AResetEmptiesMemoryAndTheStoredValuesAndIsAnnounced)
{
    const GUID group = kGroupA;
    ASSERT_EQ(Lookup()->SetPreferenceUInt(&kApp, &group, Bstr(u"count"), 3), S_OK);
    ASSERT_EQ(Lookup()->SetPreferenceUInt(&kOtherApp, &group, Bstr(u"count"), 4), S_OK);
    // Writes both applications and empties memory, so the next get loads kApp alone.
    Restart();
    // One application read back from the registry, the other not asked for in this run.
    EXPECT_EQ(UInt(kApp, group, u"count", 0), 3u);
    // Drops the notices of the two sets above, so that the count below is that of the reset alone.
    m_Notices.clear();
    EXPECT_EQ(Lookup()->ResetUserPreferences(), S_OK);
    ASSERT_EQ(m_Notices.size(), 1u);
    EXPECT_TRUE(m_Notices[0].reset);
    EXPECT_FALSE(m_Notices[0].named);
    HRESULT hr = S_OK;
    EXPECT_EQ(UInt(kApp, group, u"count", 0, &hr), 0u);
    EXPECT_EQ(hr, S_FALSE);

    Restart();
    EXPECT_EQ(UInt(kApp, group, u"count", 0, &hr), 0u);
    EXPECT_EQ(hr, S_FALSE) << "the stored value was emptied";
    EXPECT_EQ(UInt(kOtherApp, group, u"count", 0, &hr), 4u) << "only what was loaded is reset";
}

TEST_F(Preferences, EachWriteNamesTheObjectsSubStreamAfresh)
{
    CtqComPtr<CtqMemoryStream> object;
    object.Attach(tqCreateMemoryStream(false));
    object->Write("data", 4, nullptr);
    ASSERT_EQ(Lookup()->SetPreferenceObject(&kApp, &kGroupA, Bstr(u"blob"), static_cast<ItqStream*>(object.p), 0),
              S_OK);
    // The registry value is written when the manager goes, so the names can be listed only after
    // this.
    Restart();
    const std::vector<tq::wstring> first = StoredObjectNames(kApp);
    ItqStream* stream = nullptr;
    // The get loads the preferences again, which gives the next restart something to write. The
    // returned reference is not needed and is released at once.
    ASSERT_EQ(Lookup()->GetPreferenceObject(&kApp, &kGroupA, Bstr(u"blob"), &stream), S_OK);
    stream->Release();
    Restart();
    const std::vector<tq::wstring> second = StoredObjectNames(kApp);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // The names differ between two writes of the same object, so nothing may rely on a stored
    // sub-stream name staying the same. Each is a GUID in text form, and the entry still finds its
    // data under the new one.
    EXPECT_NE(first[0], second[0]);
    GUID parsed;
    EXPECT_TRUE(tq::ParseGuid(second[0], &parsed));
    ASSERT_EQ(Lookup()->GetPreferenceObject(&kApp, &kGroupA, Bstr(u"blob"), &stream), S_OK);
    CtqComPtr<ItqStream> held;
    held.Attach(stream);
    EXPECT_EQ(ReadAll(stream), "data");
}

// ---- The stored value as outside input ----------------------------------------------------------

TEST_F(Preferences, WhatTheRegistryHoldsIsReadSafelyAndOverwrittenAtTheNextWrite)
{
    struct Case {
        const char* file;
        DWORD type;
        // Zero stands for an absent entry: the expected HRESULT is derived from it as well, so a
        // row cannot describe a stored count of 0.
        ULONG count;        // group A "count" (0: absent)
        bool title;         // group A "title" read
        int blob;           // group B "blob": 0 absent, 1 with an object, 2 without one
    };
    // Damage does not always cost the whole value. With unknown_type.bin and
    // side_stream_missing.bin the count of 42 is still read while title and blob are absent.
    // missing_substream.bin keeps the blob entry but without its object, which gives S_OK and a
    // null stream. Valid bytes stored as REG_SZ are ignored altogether.
    const Case cases[] = {
        {"good.bin", REG_BINARY, 42, true, 1},
        {"foreign.bin", REG_BINARY, 42, true, 1},
        {"good.bin", REG_SZ, 0, false, 0},
        {"empty.bin", REG_BINARY, 0, false, 0},
        {"header_only.bin", REG_BINARY, 0, false, 0},
        {"no_groups.bin", REG_BINARY, 0, false, 0},
        {"group_count_huge.bin", REG_BINARY, 0, false, 0},
        {"entry_count_huge.bin", REG_BINARY, 0, false, 0},
        {"cut_in_entry.bin", REG_BINARY, 0, false, 0},
        {"unknown_type.bin", REG_BINARY, 42, false, 0},
        {"missing_substream.bin", REG_BINARY, 0, false, 2},
        {"duplicate_name.bin", REG_BINARY, 2, false, 0},
        {"side_stream_missing.bin", REG_BINARY, 42, false, 0},
        {"directory_broken.bin", REG_BINARY, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = CorpusFile(c.file);
        // CorpusFile returns nothing for a file it cannot open, which would otherwise pass in the
        // rows that expect all entries to be absent.
        ASSERT_TRUE(bytes.size() || std::string(c.file) == "empty.bin");
        Restart();  // the manager would write its own preferences over the value
        // Has to come before the first get of this round, since that get loads the value and later
        // changes to the registry are not looked at.
        StoreValue(kApp, c.type, bytes);
        HRESULT hr = E_FAIL;
        EXPECT_EQ(UInt(kApp, kGroupA, u"count", 0, &hr), c.count);
        EXPECT_EQ(hr, c.count ? S_OK : S_FALSE);
        EXPECT_EQ(Text(kApp, kGroupA, u"title", u"-", &hr), c.title ? u"Gr\u00fc\u00dfe \u4e2d" : u"-");
        ItqStream* stream = nullptr;
        hr = Lookup()->GetPreferenceObject(&kApp, &kGroupB, Bstr(u"blob"), &stream);
        EXPECT_EQ(hr, c.blob ? S_OK : S_FALSE);
        EXPECT_EQ(stream != nullptr, c.blob == 1);
        if (stream) {
            EXPECT_EQ(ReadAll(stream), "payload");
            stream->Release();
        }

        // The next write replaces whatever was there.
        ASSERT_EQ(Lookup()->SetPreferenceUInt(&kApp, &kGroupA, Bstr(u"fresh"), 11), S_OK);
        Restart();
        EXPECT_EQ(UInt(kApp, kGroupA, u"fresh", 0, &hr), 11u);
        EXPECT_EQ(hr, S_OK);
    }
}

// ---- Another process -----------------------------------------------------------------------

// The test body again in a child process with the same sandbox (so the same registry) and
// framework folder; TQPREFS_CHILD tells it which side it plays.
int RunChild(const char* role)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::vector<std::string> env;
    // Leaves out a role this process may have inherited, so the child finds just the one added
    // below. 14 is the length of "TQPREFS_CHILD=" with its equals sign.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TQPREFS_CHILD=", 14) != 0)
            env.emplace_back(*e);
    env.push_back(std::string("TQPREFS_CHILD=") + role);
    std::vector<char*> envp;
    // Taken only after the last push_back into env, because growth of that vector moves its
    // strings and would leave these pointers dangling.
    for (auto& e : env)
        envp.push_back(e.data());
    // posix_spawn finds the end of the array by this null; argv ends the same way.
    envp.push_back(nullptr);
    // Names the running test binary wherever it was started from. An array, since argv wants
    // modifiable characters.
    char exe[] = "/proc/self/exe";
    std::vector<char*> argv = {exe, const_cast<char*>(filter.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, exe, nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(Preferences, AnotherProcessSeesWhatWasWrittenAndWritesBack)
{
    const GUID group = kGroupA;
    // Only the child has the variable set. It takes this branch and returns before RunChild, so it
    // does not start a further process.
    if (const char* role = std::getenv("TQPREFS_CHILD")) {
        ASSERT_STREQ(role, "reader");
        HRESULT hr = E_FAIL;
        EXPECT_EQ(UInt(kApp, group, u"count", 0, &hr), 21u);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(Text(kApp, group, u"title", u"-"), u"from the parent");
        EXPECT_EQ(Lookup()->SetPreferenceUInt(&kApp, &kGroupB, Bstr(u"child"), 5), S_OK);
        return;  // TearDown destroys the manager, which writes
    }
    ASSERT_EQ(Lookup()->SetPreferenceUInt(&kApp, &group, Bstr(u"count"), 21), S_OK);
    ASSERT_EQ(Lookup()->SetPreferenceString(&kApp, &group, Bstr(u"title"), Bstr(u"from the parent")), S_OK);
    // Writes the two values for the child and leaves this process with nothing loaded. A get
    // between here and the child's end would load the old value, and the child's entry would then
    // not be seen.
    Restart();
    ASSERT_EQ(RunChild("reader"), 0);
    HRESULT hr = E_FAIL;
    EXPECT_EQ(UInt(kApp, kGroupB, u"child", 0, &hr), 5u);
    EXPECT_EQ(hr, S_OK);
    // The parent's entry outlives the child's write, because the child had loaded the existing
    // entries before it added its own.
    EXPECT_EQ(UInt(kApp, group, u"count", 0), 21u);
}

}  // namespace
