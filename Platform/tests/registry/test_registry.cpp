/*
 * Exercises a registry kept in an SQLite file under the sandbox folder, through the Win32 calls
 * alone, and looks at the files only to check how they are stored. The first tests cover values,
 * enumeration, deletion, access rights and the 32-bit view in one process. The later ones start
 * this same executable again as a child, choosing its part through environment variables, or point
 * the process at another sandbox root. Parent and child must agree on the key they use, so the
 * parent passes its own on.
 */
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>
#include <tqsim/tqsim.h>

namespace {

// Each test works under a key of its own, so that the tests of one process do not meet.
tq::wstring BaseKey()
{
    // A child runs under a different test name, so the key it shares with its parent has to come
    // from the environment.
    if (const char* base = std::getenv("TQ_REGISTRY_BASE"))
        return tq::FromUtf8(base);
    // Needs a running test: outside one there is no current test info to take the name from.
    return u"Software\\Quorvane\\" + tq::FromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name());
}

// Owns one registry handle and closes it at the end of the scope, also when an ASSERT leaves the
// test early. Its address operator hands out the inner handle for the API to fill and closes
// nothing, so give it only a Key that holds no open handle.
class Key {
public:
    Key() = default;
    explicit Key(HKEY h) : m_Key(h) {}
    ~Key()
    {
        if (m_Key)
            RegCloseKey(m_Key);
    }
    // A copy would close the same handle a second time.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY* operator&() { return &m_Key; }
    // Lets a Key be passed wherever an HKEY is wanted; ownership stays here, so the result must
    // not be closed or kept beyond the Key.
    operator HKEY() const { return m_Key; }

private:
    HKEY m_Key = nullptr;
};

// Stores the terminator as well: "hello" is passed as 12 bytes. Tests of unterminated data call
// RegSetValueExW directly.
LONG SetString(HKEY key, const char16_t* name, const tq::wstring& value, DWORD type = REG_SZ)
{
    return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * 2));
}

LONG SetDword(HKEY key, const char16_t* name, DWORD value)
{
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

std::string Query(HKEY key, const char16_t* name, DWORD* type = nullptr)
{
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS)
        return "<none>";
    std::string data(size, '\0');
    EXPECT_EQ(RegQueryValueExW(key, name, nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size), ERROR_SUCCESS);
    // The second call reports the size again; the string is cut to it so that comparisons cover
    // exactly the bytes returned.
    data.resize(size);
    return data;
}

// The bytes that Query should give for a text stored with SetString, terminator included.
std::string Bytes(const tq::wstring& s)
{
    return std::string(reinterpret_cast<const char*>(s.c_str()), (s.size() + 1) * 2);
}

std::vector<tq::wstring> SubKeys(HKEY key)
{
    std::vector<tq::wstring> out;
    for (DWORD i = 0;; ++i) {
        char16_t name[256];
        // On input the room in the buffer, on return the length without terminator. It is set anew
        // for each key, or a short name would shrink the room for the next.
        DWORD n = 256;
        const LONG r = RegEnumKeyExW(key, i, name, &n, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        EXPECT_EQ(r, ERROR_SUCCESS);
        // Any other error would come back for every index, so the loop has to end here and not
        // wait for the last item.
        if (r != ERROR_SUCCESS)
            break;
        out.emplace_back(name, n);
    }
    return out;
}

// Runs a test of this executable in a new process (the environment selects what it does) and
// answers its exit code.
int RunInOtherProcess(const char* test, const char* mode)
{
    // Taken before the fork, while the name of the current test is still the parent's.
    const tq::wstring base = BaseKey();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("TQ_REGISTRY_CHILD", mode, 1);
        setenv("TQ_REGISTRY_BASE", tq::ToUtf8(base).c_str(), 1);
        const std::string filter = std::string("--gtest_filter=") + test;
        // A fresh image rather than just a fork: the new process opens the database itself and
        // inherits no connection or lock state in memory.
        execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), static_cast<char*>(nullptr));
        // Reached only if the exec failed. _exit leaves without running the exit handlers copied
        // from the parent, and 127 becomes a failure there.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code; 128 keeps it from passing as success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST(Registry, ValuesOfEveryTypeComeBackAsStored)
{
    Key key;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, BaseKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    // Handles must fit in 32 bits, even where a pointer is wider.
    EXPECT_LE(reinterpret_cast<uintptr_t>(static_cast<HKEY>(key)), 0xFFFFFFFFu);

    ASSERT_EQ(SetString(key, u"Path", u"C:\\apps\\x"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, u"Expand", u"%TEMP%\\y", REG_EXPAND_SZ), ERROR_SUCCESS);
    // With the literal's own terminator this is nine units, 18 bytes: two strings, each ended by a
    // zero, and the zero that ends the list.
    const char16_t multi[] = u"one\0two\0";
    ASSERT_EQ(RegSetValueExW(key, u"Multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi),
              ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, u"Level", 3), ERROR_SUCCESS);
    const BYTE blob[] = {0, 1, 2, 0xFF};
    ASSERT_EQ(RegSetValueExW(key, u"Blob", 0, REG_BINARY, blob, 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    // A null name means the key's default value; the cases below read it back under both a null
    // and an empty name.
    ASSERT_EQ(SetString(key, nullptr, u"default"), ERROR_SUCCESS);

    // Some names are spelled in another case than they were set, since the lookup ignores case.
    const struct {
        const char16_t* name;
        DWORD type;
        std::string data;
    } cases[] = {
        {u"Path", REG_SZ, Bytes(u"C:\\apps\\x")},
        {u"EXPAND", REG_EXPAND_SZ, Bytes(u"%TEMP%\\y")},
        {u"multi", REG_MULTI_SZ, std::string(reinterpret_cast<const char*>(multi), sizeof multi)},
        {u"Level", REG_DWORD, std::string("\x03\0\0\0", 4)},
        {u"Blob", REG_BINARY, std::string("\x00\x01\x02\xFF", 4)},
        {u"Empty", REG_BINARY, std::string()},
        {u"", REG_SZ, Bytes(u"default")},
        {nullptr, REG_SZ, Bytes(u"default")},
    };
    for (const auto& c : cases) {
        DWORD type = 0;
        EXPECT_EQ(Query(key, c.name, &type), c.data) << tq::ToUtf8(c.name);
        EXPECT_EQ(type, c.type);
    }

    // The buffer rules: no buffer gives the size, a small one ERROR_MORE_DATA with the size.
    DWORD size = 2, type = 0;
    BYTE small[2];
    // Two bytes of room for a value of four: the call fails, yet the size comes back as 4 so that
    // the caller can try again.
    EXPECT_EQ(RegQueryValueExW(key, u"Blob", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    // A data buffer without a size is an error, because its room is unknown. With neither, as in
    // the last call of this group, the query only tells whether the value exists.
    EXPECT_EQ(RegQueryValueExW(key, u"Blob", nullptr, nullptr, small, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExW(key, u"Level", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);

    // Setting again replaces the data and type and keeps the first spelling of the name.
    ASSERT_EQ(SetDword(key, u"LEVEL", 4), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, u"level"), std::string("\x04\0\0\0", 4));
    char16_t name[32];
    DWORD n = 32;
    // Level was the fourth value set, after Path, Expand and Multi, so it still has index 3:
    // setting it again neither moves nor renames it.
    ASSERT_EQ(RegEnumValueW(key, 3, name, &n, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(tq::wstring(name, n), u"Level");

    ASSERT_EQ(RegDeleteValueW(key, u"BLOB"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, u"Blob"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Query(key, u"Blob"), "<none>");

    Key again;
    // The same path in upper case with a trailing backslash must lead to the existing key.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, tq::ToUpper(BaseKey() + u"\\").c_str(), 0, nullptr, 0, KEY_READ,
                              nullptr, &again, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    EXPECT_EQ(Query(again, u"path"), Bytes(u"C:\\apps\\x"));

    Key missing;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvane\\Nothing", 0, KEY_READ, &missing),
              ERROR_FILE_NOT_FOUND);
    // A failed open leaves a null handle, so the Key has nothing to close.
    EXPECT_EQ(static_cast<HKEY>(missing), nullptr);
    Key other;  // the two hives are apart
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, BaseKey().c_str(), 0, KEY_READ, &other), ERROR_FILE_NOT_FOUND);
}

// A string value always reads back terminated: what the writer left out is added, and counted.
TEST(Registry, StringValuesAreStoredTerminated)
{
    Key key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, BaseKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Counts units, zeros included, and may reach the literal's own terminator: u"a\0b\0" with 5
    // gives a, 0, b, 0, 0, which is 10 bytes.
    const auto bytes = [](const char16_t* units, size_t n) {
        return std::string(reinterpret_cast<const char*>(units), n * 2);
    };
    // An odd size is first cut to whole units, then the missing terminators are added. Seven bytes
    // of "abc" become six, then eight; five bytes become "ab" and end as six.
    const struct {
        DWORD type;
        const char16_t* data;
        DWORD size;          // bytes handed to RegSetValueExW
        std::string stored;  // what reads back
    } cases[] = {
        {REG_SZ, u"abc", 6, bytes(u"abc", 4)},
        {REG_SZ, u"abc", 8, bytes(u"abc", 4)},
        {REG_SZ, u"abc", 7, bytes(u"abc", 4)},  // the stray byte of a unit is dropped
        {REG_SZ, u"abc", 5, bytes(u"ab", 3)},
        {REG_SZ, u"", 0, bytes(u"", 1)},
        {REG_EXPAND_SZ, u"%TEMP%", 12, bytes(u"%TEMP%", 7)},
        {REG_MULTI_SZ, u"a\0b\0", 8, bytes(u"a\0b\0", 5)},  // one terminator of two
        {REG_MULTI_SZ, u"a\0b", 6, bytes(u"a\0b\0", 5)},     // neither
        {REG_MULTI_SZ, u"a\0b\0", 10, bytes(u"a\0b\0", 5)}, // both
        {REG_MULTI_SZ, u"", 0, bytes(u"\0", 2)},
        {REG_BINARY, u"ab", 4, bytes(u"ab", 2)},  // other types are kept as they are
    };
    for (const auto& c : cases) {
        // Each case overwrites the same value, so the key holds a single value and index 0 below
        // is the one just set.
        ASSERT_EQ(RegSetValueExW(key, u"v", 0, c.type, reinterpret_cast<const BYTE*>(c.data), c.size), ERROR_SUCCESS);
        DWORD type = 0, size = 0;
        ASSERT_EQ(RegQueryValueExW(key, u"v", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(size, c.stored.size()) << c.type << " " << c.size;
        EXPECT_EQ(Query(key, u"v"), c.stored) << c.type << " " << c.size;
        char16_t name[4];
        DWORD nameLength = 4, enumSize = 0;
        ASSERT_EQ(RegEnumValueW(key, 0, name, &nameLength, nullptr, nullptr, nullptr, &enumSize), ERROR_SUCCESS);
        // Enumeration has to report the completed size too, not the size the writer passed.
        EXPECT_EQ(enumSize, c.stored.size());
    }
}

TEST(Registry, EnumerationOrderAndBuffers)
{
    Key base;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, BaseKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &base, nullptr),
              ERROR_SUCCESS);
    // Created out of order and in mixed case, so that the sorted result below cannot come from the
    // order of creation.
    for (const char16_t* name : {u"b", u"Ab", u"C", u"a", u"\u00e9t\u00e9", u"Zed"}) {
        Key k;
        ASSERT_EQ(RegCreateKeyExW(base, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
    }
    Key dup;  // the same key, named in another case
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(base, u"AB", 0, nullptr, 0, KEY_READ, nullptr, &dup, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    // Sorted without regard to case, with the accented name after "Zed". "AB" added nothing: the
    // key keeps its first spelling, "Ab".
    EXPECT_EQ(SubKeys(base), (std::vector<tq::wstring>{u"a", u"Ab", u"b", u"C", u"Zed", u"\u00e9t\u00e9"}));

    char16_t name[3];
    DWORD n = 3;  // "Zed" needs 4 with its terminator
    EXPECT_EQ(RegEnumKeyExW(base, 4, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    n = 3;
    // Six subkeys have the indexes 0 to 5. The end is reported even though the buffer is a small
    // one.
    EXPECT_EQ(RegEnumKeyExW(base, 6, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    // Values come in the order they were first set.
    for (const char16_t* v : {u"zz", u"aa", u"mm"})
        ASSERT_EQ(SetDword(base, v, 1), ERROR_SUCCESS);
    std::vector<tq::wstring> values;
    for (DWORD i = 0;; ++i) {
        char16_t vn[16];
        DWORD vl = 16, type = 0, size = 0;
        // Any failure ends the loop; one that comes too early shows in the list compared
        // afterwards.
        if (RegEnumValueW(base, i, vn, &vl, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(size, 4u);
        values.emplace_back(vn, vl);
    }
    EXPECT_EQ(values, (std::vector<tq::wstring>{u"zz", u"aa", u"mm"}));
    BYTE small[2];
    DWORD vl = 16, size = 2;
    char16_t vn[16];
    EXPECT_EQ(RegEnumValueW(base, 0, vn, &vl, nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);

    // ERROR_MORE_DATA reports the type and the data size, so that callers can size their buffers
    // from them; a name that does not fit leaves the name count as it was.
    ASSERT_EQ(SetString(base, u"text", u"a longer value"), ERROR_SUCCESS);
    // "text" needs 5 units with its terminator and its data 30 bytes, 15 units of 2. In the first
    // row the name fits and its count becomes 4; in the second it misses by one unit and the count
    // stays at the 4 passed in; in the third neither fits and the count stays 2.
    const struct {
        DWORD nameUnits;  // room for the name
        DWORD dataBytes;  // room for the data
        DWORD nameCount;  // the name count afterwards
    } tooSmall[] = {{16, 2, 4}, {4, 64, 4}, {2, 2, 2}};
    for (const auto& c : tooSmall) {
        BYTE data[64];
        DWORD nameLength = c.nameUnits, type = 0, dataSize = c.dataBytes;
        // Index 3, because the three DWORD values were set before it.
        EXPECT_EQ(RegEnumValueW(base, 3, vn, &nameLength, nullptr, &type, data, &dataSize), ERROR_MORE_DATA)
            << c.nameUnits << " " << c.dataBytes;
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(dataSize, 30u);
        EXPECT_EQ(nameLength, c.nameCount);
    }
    DWORD nameLength = 16, type = 0, dataSize = 0;
    EXPECT_EQ(RegEnumValueW(base, 3, vn, &nameLength, nullptr, &type, nullptr, &dataSize), ERROR_SUCCESS);
    EXPECT_EQ(dataSize, 30u);
    // Removed again so that the maxima below describe the three DWORD values alone.
    ASSERT_EQ(RegDeleteValueW(base, u"text"), ERROR_SUCCESS);

    DWORD subKeys = 0, maxSub = 0, valueCount = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKeyW(base, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &valueCount, &maxName,
                               &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 6u);
    // The longest names are counted without a terminator: 3 for "Zed", 2 for the values. A caller
    // has to add one unit when it sizes a buffer.
    EXPECT_EQ(maxSub, 3u);
    EXPECT_EQ(valueCount, 3u);
    EXPECT_EQ(maxName, 2u);
    EXPECT_EQ(maxData, 4u);
}

TEST(Registry, DeletingKeys)
{
    Key base;
    // Creates the whole path in one call, missing parents included, and returns a handle to the
    // last key only. The path is fixed, so no other test may use this branch.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvane\\Del\\Child\\Grandchild", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &base, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(SetDword(base, u"v", 1), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Quorvane\\Del\\Child"), ERROR_ACCESS_DENIED);  // has a subkey
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Quorvane\\Del\\Child\\Grandchild"), ERROR_SUCCESS);
    // The open handle now names a deleted key.
    EXPECT_EQ(SetDword(base, u"v", 2), ERROR_KEY_DELETED);
    EXPECT_EQ(Query(base, u"v"), "<none>");
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Quorvane\\Del\\Child\\Grandchild"), ERROR_FILE_NOT_FOUND);

    Key tree;
    // "Child" survived the deletion of its subkey; this hangs two more levels below it, so that
    // the tree deletion has something deep to remove.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvane\\Del\\Child\\x\\y", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &tree, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(SetDword(tree, u"deep", 1), ERROR_SUCCESS);
    // Removes the named key along with everything below it, and nothing above: the parent still
    // opens afterwards.
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Quorvane\\Del"), ERROR_SUCCESS);
    Key gone;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvane\\Del", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    Key parent;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvane", 0, KEY_READ, &parent), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED);  // a hive stays
}

TEST(Registry, HandlesAllowWhatTheyWereOpenedFor)
{
    Key writable;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, BaseKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &writable, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(SetDword(writable, u"x", 1), ERROR_SUCCESS);
    Key reader;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, BaseKey().c_str(), 0, KEY_READ, &reader), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(reader, u"x", 2), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(reader, u"x"), ERROR_ACCESS_DENIED);
    // Creating below a handle is not bound by what that handle allows; the new key's handle
    // allows what was asked for it.
    for (REGSAM parentAccess : {REGSAM(KEY_READ), REGSAM(KEY_NOTIFY)}) {
        Key parent;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, BaseKey().c_str(), 0, parentAccess, &parent), ERROR_SUCCESS);
        // The access mask is part of the name, so each round creates a key of its own: KEY_READ
        // gives "New131097" and KEY_NOTIFY gives "New16".
        const tq::wstring name = u"New" + tq::FromUtf8(std::to_string(parentAccess));
        Key readOnly, full;
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyExW(parent, name.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &readOnly, &disposition),
                  ERROR_SUCCESS)
            << parentAccess;
        EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
        // Having just created the key gives no extra rights: the handle was asked for with
        // KEY_READ and can only read.
        EXPECT_EQ(SetDword(readOnly, u"y", 1), ERROR_ACCESS_DENIED);
        ASSERT_EQ(RegCreateKeyExW(parent, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &full, &disposition),
                  ERROR_SUCCESS);
        EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
        EXPECT_EQ(SetDword(full, u"y", 2), ERROR_SUCCESS);
        // The read-only handle sees what was written through the other one, so a handle holds no
        // snapshot of the key.
        EXPECT_EQ(Query(readOnly, u"y"), std::string("\x02\0\0\0", 4));
    }
    Key setOnly;
    // The right to set values includes neither listing subkeys nor reading values, so both calls
    // below are refused.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, BaseKey().c_str(), 0, KEY_SET_VALUE, &setOnly), ERROR_SUCCESS);
    char16_t name[8];
    DWORD n = 8;
    EXPECT_EQ(RegEnumKeyExW(setOnly, 0, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Query(setOnly, u"x"), "<none>");

    HKEY bogus = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234));
    EXPECT_EQ(SetDword(bogus, u"x", 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);  // the roots cannot be closed away
    // A plain HKEY, since it is closed by hand here, and a Key would close it once more.
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, BaseKey().c_str(), 0, KEY_READ, &h), ERROR_SUCCESS);
    EXPECT_FALSE(CloseHandle(h));  // not a kernel handle
    EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
}

TEST(Registry, The32BitViewOfTheMachineSoftwareKey)
{
    Key wow;
    // KEY_WOW64_32KEY leads this path to the separate 32-bit branch, so the key made without the
    // flag a few lines below is a different one and has no "Path".
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Quorvane\\Assistants", 0, nullptr, 0,
                              KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &wow, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(SetString(wow, u"Path", u"C:\\x86"), ERROR_SUCCESS);
    Key native;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Quorvane\\Assistants", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &native, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(Query(native, u"Path"), "<none>");
    Key where;
    // The 32-bit branch can also be reached without the flag, by its real place under WOW6432Node.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\WOW6432Node\\Quorvane\\Assistants", 0, KEY_READ, &where),
              ERROR_SUCCESS);
    EXPECT_EQ(Query(where, u"Path"), Bytes(u"C:\\x86"));
    // Opening relative to a key of the view stays in it; HKEY_CURRENT_USER has one view.
    Key software;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ | KEY_WOW64_32KEY, &software), ERROR_SUCCESS);
    Key relative;
    // No flag is passed here; the view comes from the handle the path is relative to.
    ASSERT_EQ(RegOpenKeyExW(software, u"Quorvane\\Assistants", 0, KEY_READ, &relative), ERROR_SUCCESS);
    EXPECT_EQ(Query(relative, u"Path"), Bytes(u"C:\\x86"));
    Key user;
    // The user hive is not split: a value set with the flag is read back below without it.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, BaseKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                              &user, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(SetDword(user, u"same", 7), ERROR_SUCCESS);
    Key user64;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, BaseKey().c_str(), 0, KEY_READ, &user64), ERROR_SUCCESS);
    EXPECT_EQ(Query(user64, u"same"), std::string("\x07\0\0\0", 4));
}

TEST(Registry, StoredInThePrivateDatabaseOfTheSandbox)
{
    Key key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, BaseKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, u"x", 1), ERROR_SUCCESS);
    const std::string path = tqsim::RegistryFilePath();
    EXPECT_EQ(path, std::string(std::getenv("TQ_SANDBOX")) + "/registry.sqlite");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Only the owner may read or write the database.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Checked while the key is still open, because SQLite normally removes the log when the last
    // connection closes.
    ASSERT_EQ(::stat((path + "-wal").c_str(), &st), 0);  // write-ahead logging
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The other side of the tests below, run in a process of its own.
TEST(RegistryOtherProcess, Child)
{
    const char* mode = std::getenv("TQ_REGISTRY_CHILD");
    // In an ordinary run of all tests the variable is not set, and this test has no part to play.
    if (!mode)
        GTEST_SKIP() << "runs only as the second process of another test";
    if (std::strcmp(mode, "read") == 0) {
        Key key;
        // Opened, not created: the key must already be visible from the parent, whose own handle
        // is still open.
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, BaseKey().c_str(), 0, KEY_READ | KEY_SET_VALUE, &key), ERROR_SUCCESS);
        EXPECT_EQ(Query(key, u"FromParent"), Bytes(u"hello"));
        ASSERT_EQ(SetDword(key, u"FromChild", 42), ERROR_SUCCESS);
    } else if (std::strcmp(mode, "write") == 0) {
        Key key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, BaseKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The parent counts exactly 200 values on this key afterwards, so the two numbers belong
        // together.
        for (int i = 0; i < 200; ++i) {
            const tq::wstring name = u"child" + tq::FromUtf8(std::to_string(i));
            ASSERT_EQ(SetDword(key, name.c_str(), static_cast<DWORD>(i)), ERROR_SUCCESS);
        }
    } else if (std::strcmp(mode, "first-use") == 0) {
        // One of many processes that start together on a fresh database.
        const int ready = std::atoi(std::getenv("TQ_REGISTRY_READY_FD"));
        const int go = std::atoi(std::getenv("TQ_REGISTRY_GO_FD"));
        char c = 0;
        // One byte tells the parent that this process is up and about to wait.
        ASSERT_EQ(write(ready, &c, 1), 1);
        close(ready);
        // The parent sends nothing; it closes its end, and the read returns 0 in all waiting
        // children at about the same time. This works only if no process still holds the write
        // end, which is why each child closes its inherited copy.
        ASSERT_EQ(read(go, &c, 1), 0);
        const int index = std::atoi(std::getenv("TQ_REGISTRY_INDEX"));
        // Every process writes to a subkey of its own, so a missing one points to the process that
        // failed.
        const tq::wstring sub = BaseKey() + u"\\P" + tq::FromUtf8(std::to_string(index));
        Key key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(SetDword(key, u"v", static_cast<DWORD>(index)), ERROR_SUCCESS);
    } else if (std::strcmp(mode, "write-exit") == 0 || std::strcmp(mode, "write-kill") == 0) {
        Key key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, BaseKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        for (int i = 0; i < 50; ++i) {
            const tq::wstring name = u"v" + tq::FromUtf8(std::to_string(i));
            ASSERT_EQ(SetDword(key, name.c_str(), static_cast<DWORD>(i)), ERROR_SUCCESS);
        }
        // SIGKILL ends the process with the key still open: no destructor and no exit handler gets
        // a chance to tidy the database.
        if (std::strcmp(mode, "write-kill") == 0)
            kill(getpid(), SIGKILL);
    } else {
        FAIL() << mode;
    }
}

// Points the registry of this process at another sandbox root for a scope.
class SandboxAt {
public:
    // The old value is copied before setenv replaces it, because the pointer from getenv may not
    // outlive the change. The variable must already be set.
    explicit SandboxAt(const std::string& root) : m_Old(std::getenv("TQ_SANDBOX"))
    {
        setenv("TQ_SANDBOX", root.c_str(), 1);
    }
    // The variable counts for the whole process, so declare a Key after the SandboxAt: it is then
    // destroyed, and its handle closed, before the root changes back.
    ~SandboxAt() { setenv("TQ_SANDBOX", m_Old.c_str(), 1); }
    SandboxAt(const SandboxAt&) = delete;
    SandboxAt& operator=(const SandboxAt&) = delete;

private:
    std::string m_Old;
};

// A new empty folder in the test's sandbox, its path without links (as the registry traces it).
std::string NewFolder()
{
    // mkdtemp replaces the X characters in this string itself, so it has to be writable and
    // afterwards holds the real name.
    std::string pattern = std::string(std::getenv("TQ_SANDBOX")) + "/dirXXXXXX";
    char real[PATH_MAX];
    // An empty string means that the folder could not be made or resolved.
    return mkdtemp(pattern.data()) && realpath(pattern.c_str(), real) ? std::string(real) : std::string();
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Its ASSERTs leave only this function: the test records the failure but carries on after the
// call.
void WriteFile(const std::string& path, const std::string& bytes, mode_t mode)
{
    // The umask may take bits away from the mode given to open, so the fchmod below sets it
    // exactly; the test with links compares the mode afterwards.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::fchmod(fd, mode);
    ::close(fd);
}

// A folder that cannot be opened gives an empty set, the same as an empty one.
std::set<std::string> FolderEntries(const std::string& folder)
{
    std::set<std::string> out;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                out.insert(e->d_name);
        closedir(d);
    }
    return out;
}

// Bytes that look random but are the same in every run, since the seed is fixed. The top byte of
// the state is used because the low bits of such a generator repeat after few steps.
std::string Garbage(size_t n)
{
    std::string out(n, '\0');
    uint32_t x = 0x12345678;
    for (char& c : out) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

// Starts a child of this executable in mode with a sandbox root of its own; answers its pid.
pid_t StartChild(const char* mode, const std::string& root, const std::vector<std::pair<std::string, std::string>>& env,
                 const std::vector<int>& closeInChild = {})
{
    const tq::wstring base = BaseKey();
    const pid_t pid = fork();
    if (pid == 0) {
        // Pipe ends meant for the parent have to go, or this child would keep them open and the
        // others would never see the end of the data.
        for (int fd : closeInChild)
            close(fd);
        setenv("TQ_REGISTRY_CHILD", mode, 1);
        setenv("TQ_REGISTRY_BASE", tq::ToUtf8(base).c_str(), 1);
        setenv("TQ_SANDBOX", root.c_str(), 1);
        // Set last, so an entry here wins over the variables above.
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=RegistryOtherProcess.Child", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The caller has to pass the pid to ExitCode, which also reaps the child.
    return pid;
}

int ExitCode(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    // A signal is reported as 128 plus its number, as shells do: SIGKILL, 9, gives 137. Tests can
    // thus tell an intended kill from a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Many processes meeting a database that does not exist yet: each makes and configures it or
// waits for the one that does, and none fails.
TEST(Registry, FirstUseOfAFreshDatabaseByManyProcessesAtOnce)
{
    constexpr int kProcesses = 32;
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        const std::string root = NewFolder();
        // The children report on one pipe and wait on the other; "go" carries no data and serves
        // only by being closed.
        int ready[2], go[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(go), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < kProcesses; ++i)
            children.push_back(StartChild("first-use", root,
                                          {{"TQ_REGISTRY_READY_FD", std::to_string(ready[1])},
                                           {"TQ_REGISTRY_GO_FD", std::to_string(go[0])},
                                           {"TQ_REGISTRY_INDEX", std::to_string(i)}},
                                          {ready[0], go[1]}));
        // With the parent's copy closed, the read below returns 0 once every child has written or
        // died, so a child that fails early cannot leave the parent waiting for its byte.
        close(ready[1]);
        close(go[0]);
        // All are at the start line (or one died, and the rest go at once) before they go.
        for (int i = 0; i < kProcesses; ++i) {
            // The limit of 60 seconds covers a child that hangs without closing its end.
            pollfd p{ready[0], POLLIN, 0};
            char c = 0;
            if (poll(&p, 1, 60000) != 1 || read(ready[0], &c, 1) != 1)
                break;
        }
        // The start signal. It is given after an early end of the loop as well, since children
        // still waiting would otherwise never finish.
        close(go[1]);
        close(ready[0]);
        int failed = 0;
        // Waits for every child before the check, so no process of this round is still at work on
        // the database.
        for (pid_t pid : children)
            failed += ExitCode(pid) != 0;
        EXPECT_EQ(failed, 0) << "round " << round;

        // From here this process reads the children's database, and each of the 32 subkeys must
        // hold the index of its writer.
        SandboxAt at(root);
        for (int i = 0; i < kProcesses; ++i) {
            const tq::wstring sub = BaseKey() + u"\\P" + tq::FromUtf8(std::to_string(i));
            Key key;
            ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, sub.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS) << i;
            EXPECT_EQ(Query(key, u"v"), std::string(reinterpret_cast<const char*>(&i), 4)) << i;
        }
    }
}

// A link in place of a file of the store: every call fails with ERROR_ACCESS_DENIED and nothing
// outside the sandbox is written, made or has its mode changed.
TEST(Registry, LinksInPlaceOfTheStoreAreNotFollowed)
{
    // Besides the database itself, the log, the shared-memory file and the lock file are covered,
    // as writing through any of them would reach the target as well.
    const struct {
        const char* name;    // what is a link, in the sandbox root
        bool dangling;       // to a file that does not exist
    } cases[] = {
        {"registry.sqlite", false},
        {"registry.sqlite", true},
        {"registry.sqlite-wal", false},
        {"registry.sqlite-shm", false},
        {"registry.sqlite.lock", false},
        {"registry.sqlite.lock", true},
    };
    const std::string precious = "precious bytes of another file";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.dangling ? " (dangling)" : ""));
        const std::string root = NewFolder();
        const std::string outside = NewFolder();
        // In a folder of its own, so the listing afterwards also shows any file made next to the
        // target.
        const std::string target = outside + "/target.sqlite";
        if (!c.dangling)
            WriteFile(target, precious, 0644);
        ASSERT_EQ(symlink(target.c_str(), (root + "/" + c.name).c_str()), 0);
        {
            SandboxAt at(root);
            Key key;
            EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, BaseKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                      nullptr),
                      ERROR_ACCESS_DENIED);
            EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &key), ERROR_ACCESS_DENIED);
            // Uses the root handle directly, with no key opened before it, so this call too must
            // look at the store and fail.
            EXPECT_EQ(RegQueryValueExW(HKEY_CURRENT_USER, u"x", nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
        }
        if (c.dangling) {
            // Opening a dangling link in order to create a file would create its target; an empty
            // folder shows that this did not happen.
            EXPECT_EQ(FolderEntries(outside), std::set<std::string>{});
        } else {
            EXPECT_EQ(FolderEntries(outside), std::set<std::string>{"target.sqlite"});
            EXPECT_EQ(ReadFile(target), precious);
            struct stat st;
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            // The store gives its own files 0600, so a mode still at 0644 shows that it was not
            // applied through the link.
            EXPECT_EQ(st.st_mode & 07777, 0644u);
        }
    }
    // The registry of the test's own sandbox is unharmed.
    Key key;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, BaseKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
}

// A write that returned success is kept when its process ends by any means; one that ends
// normally leaves everything in the database file itself, so a damaged or lost log loses nothing.
TEST(Registry, WritesSurviveTheEndOfTheirProcess)
{
    // Only the normal end must leave all values in the database file. After the kill, 128 + 9 =
    // 137, they may still be in the log, so that case is read with the log in place.
    const struct {
        const char* mode;
        int exitCode;
        bool inDatabaseFile;  // the database file alone holds the values
    } cases[] = {
        {"write-exit", 0, true},
        {"write-kill", 128 + SIGKILL, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string root = NewFolder();
        ASSERT_EQ(ExitCode(StartChild(c.mode, root, {})), c.exitCode);
        std::vector<std::string> roots = {root};
        if (c.inDatabaseFile) {
            struct stat st;
            // The log is either gone or empty, so it holds nothing that the database file lacks.
            EXPECT_TRUE(::stat((root + "/registry.sqlite-wal").c_str(), &st) != 0 || st.st_size == 0);
            const std::string copy = NewFolder();
            // Copies the database without its log; reading the copy proves that the file is
            // complete by itself.
            WriteFile(copy + "/registry.sqlite", ReadFile(root + "/registry.sqlite"), 0600);
            roots.push_back(copy);
        }
        for (const std::string& at : roots) {
            SandboxAt sandbox(at);
            Key key;
            ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, BaseKey().c_str(), 0, KEY_READ, &key), ERROR_SUCCESS) << at;
            // The child stored i under "v" and i, so the expected data are the four bytes of the
            // loop variable.
            for (DWORD i = 0; i < 50; ++i) {
                const tq::wstring name = u"v" + tq::FromUtf8(std::to_string(i));
                EXPECT_EQ(Query(key, name.c_str()), std::string(reinterpret_cast<const char*>(&i), 4)) << at;
            }
        }
    }
}

// The log is folded into the database as it grows, while the connection stays open.
TEST(Registry, TheLogStaysBounded)
{
    const std::string root = NewFolder();
    const std::string copy = NewFolder();
    {
        SandboxAt at(root);
        Key key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, BaseKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        // Each value is a write of its own, which makes the log grow by many small steps over one
        // open connection.
        for (int i = 0; i < 1500; ++i) {
            const tq::wstring name = u"v" + tq::FromUtf8(std::to_string(i));
            ASSERT_EQ(SetString(key, name.c_str(), u"some text to fill the pages of the log"), ERROR_SUCCESS);
        }
        struct stat st;
        ASSERT_EQ(::stat((root + "/registry.sqlite-wal").c_str(), &st), 0);
        // The limit is 8 MiB, 8,388,608 bytes.
        EXPECT_LT(st.st_size, 8 << 20);
        // The copy has to be made inside this scope: closing could fold the log by itself and hide
        // a log that was never folded while in use.
        WriteFile(copy + "/registry.sqlite", ReadFile(root + "/registry.sqlite"), 0600);  // while still open
    }
    SandboxAt at(copy);
    Key key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, BaseKey().c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    // The first value written must have reached the database file by then; later ones may still be
    // in the log that was not copied.
    EXPECT_EQ(Query(key, u"v0"), Bytes(u"some text to fill the pages of the log"));
}

// A database that cannot be read gives ERROR_REGISTRY_CORRUPT from every call, never success
// with nothing in it, is left as it is, and is traced once with its path.
TEST(Registry, ADamagedDatabaseGivesFailureCodes)
{
    const struct {
        const char* what;
        bool fromWrites;  // a real database, its pages after the first overwritten
    } cases[] = {
        {"garbage", false},
        {"damaged pages", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string root = NewFolder();
        const std::string file = root + "/registry.sqlite";
        if (c.fromWrites) {
            // A child makes the database, so this process has not opened it before it is damaged.
            ASSERT_EQ(ExitCode(StartChild("write-exit", root, {})), 0);
            std::string bytes = ReadFile(file);
            ASSERT_GT(bytes.size(), 4096u);
            // Keeps the first 4096 bytes and replaces the rest with the same amount of garbage, so
            // the size is unchanged and the beginning still looks like a database.
            bytes.replace(4096, std::string::npos, Garbage(bytes.size() - 4096));
            WriteFile(file, bytes, 0600);
        } else {
            WriteFile(file, Garbage(16384), 0600);
        }
        // Kept to show that none of the failing calls repairs, replaces or extends the file.
        const std::string before = ReadFile(file);
        // Starts before the first call on the damaged file, so the trace of the first failure is
        // caught.
        tqsim::DebugCapture capture;
        {
            SandboxAt at(root);
            Key key;
            EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, BaseKey().c_str(), 0, KEY_READ, &key), ERROR_REGISTRY_CORRUPT);
            EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Quorvane\\Assistants", 0, nullptr, 0,
                                      KEY_ALL_ACCESS, nullptr, &key, nullptr),
                      ERROR_REGISTRY_CORRUPT);
            EXPECT_EQ(RegQueryValueExW(HKEY_LOCAL_MACHINE, u"Path", nullptr, nullptr, nullptr, nullptr),
                      ERROR_REGISTRY_CORRUPT);
            // A write straight to a root handle must report the damage as well, and must not start
            // a new database.
            EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"x", 1), ERROR_REGISTRY_CORRUPT);
            char16_t name[64];
            DWORD n = 64;
            EXPECT_EQ(RegEnumKeyExW(HKEY_CURRENT_USER, 0, name, &n, nullptr, nullptr, nullptr, nullptr),
                      ERROR_REGISTRY_CORRUPT);
        }
        EXPECT_EQ(ReadFile(file), before);
        const std::string text = tq::ToUtf8(capture.Text());
        size_t traces = 0;
        // Counts how often the path occurs in the captured text. Five calls fail in each case, but
        // only one of them may trace it.
        for (size_t at = text.find(file); at != std::string::npos; at = text.find(file, at + 1))
            ++traces;
        EXPECT_EQ(traces, 1u) << text;
        EXPECT_NE(text.find("cannot be read"), std::string::npos) << text;
    }
}

TEST(Registry, ASecondProcessSeesWritesAtOnce)
{
    Key key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, BaseKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Must be written before the child starts, since the child checks it first and fails without
    // it.
    ASSERT_EQ(SetString(key, u"FromParent", u"hello"), ERROR_SUCCESS);
    // The handle stays open; the other process reads the value and writes one back.
    ASSERT_EQ(RunInOtherProcess("RegistryOtherProcess.Child", "read"), 0);
    // The child stored 42, which is 0x2A in the lowest byte. It is read through the handle opened
    // before the child ran.
    EXPECT_EQ(Query(key, u"FromChild"), std::string("\x2A\0\0\0", 4));
}

TEST(Registry, ConcurrentWritersFromThreadsAndProcesses)
{
    Key key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, BaseKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const tq::wstring base = BaseKey();
    // Forked before any thread is started, so the child is copied from a process with no other
    // thread of this test in the middle of a call.
    pid_t pid = fork();
    if (pid == 0) {
        setenv("TQ_REGISTRY_CHILD", "write", 1);
        setenv("TQ_REGISTRY_BASE", tq::ToUtf8(base).c_str(), 1);
        execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=RegistryOtherProcess.Child", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The base path is captured by value and every thread opens its own handle, so the threads
        // share nothing here but the registry itself.
        threads.emplace_back([t, base] {
            Key k;
            const tq::wstring sub = base + u"\\T" + tq::FromUtf8(std::to_string(t));
            // A failed ASSERT ends only this thread's function; the failure is still recorded for
            // the test.
            ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                      ERROR_SUCCESS);
            for (int i = 0; i < 50; ++i) {
                const tq::wstring name = u"v" + tq::FromUtf8(std::to_string(i));
                ASSERT_EQ(SetDword(k, name.c_str(), static_cast<DWORD>(i)), ERROR_SUCCESS);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    int status = 0;
    waitpid(pid, &status, 0);
    // Checked first, because the exit code has a meaning only after a normal end.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    DWORD values = 0, subKeys = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    // The child's 200 values sit on the base key and the threads' values in T0 to T3, so a write
    // lost on either side shows in the counts or in the last value, checked below.
    EXPECT_EQ(values, 200u);
    EXPECT_EQ(subKeys, 4u);
    for (int t = 0; t < 4; ++t) {
        Key k;
        const tq::wstring sub = u"T" + tq::FromUtf8(std::to_string(t));
        ASSERT_EQ(RegOpenKeyExW(key, sub.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
        // The last value of each thread is 49, which is 0x31.
        EXPECT_EQ(Query(k, u"v49"), std::string("\x31\0\0\0", 4));
    }
}

}  // namespace
