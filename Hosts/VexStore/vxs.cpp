// The configuration store stand-in with real state: one SQLite file in the sandbox, shared by
// its processes. Configurations are known by address (or an alias, ignoring case); objects have
// an identity, a container, a class and properties (name, style, blob). Each configuration object
// handed out is a client whose writes stay pending in this process until it commits; a commit
// stores what is ready in one transaction with one change record per object and property, and
// one notifying thread per process hands committed changes to the observers of this process.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
// The C library's lock flag of the same name is not used; the storage interfaces define their own.
#undef LOCK_WRITE

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <tq/paths.h>
#include <tq/wcs.h>
#include <tq/wstring.h>

#include <Hosts/Include/StandInScripts.h>
#include <Hosts/Include/vxs.h>

#define VXS_API TQ_EXTERN_C __attribute__((visibility("default")))

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kBusyTimeoutMs = 10000;
// How often the notifying thread looks for the commits of other processes.
constexpr auto kPollInterval = std::chrono::milliseconds(20);
const char16_t kDefaultLocal[] = u"\\\\VEXLOCAL" VXS_ADDRESS_END;

std::atomic<uint32_t> g_Calls{0};
std::atomic<uint32_t> g_Commits{0};
std::atomic<uint32_t> g_Reverts{0};
std::atomic<uint32_t> g_Deliveries{0};
std::atomic<uint32_t> g_Opened{0};
std::atomic<uint32_t> g_LiveConfigurations{0};

// ---- Injected failures ------------------------------------------------------------------------

struct Fault {
    std::atomic<HRESULT> code{S_OK};
    std::atomic<uint32_t> times{0};
};
Fault g_Faults[vxsSimOpCount];

// True when the operation's call is to answer *code.
bool Injected(vxsSimOperation op, HRESULT* code)
{
    Fault& f = g_Faults[op];
    uint32_t t = f.times.load();
    while (t != 0) {
        if (t == ~0u || f.times.compare_exchange_weak(t, t - 1)) {
            *code = f.code.load();
            return true;
        }
    }
    return false;
}

#define VXS_FAULT(op)                   \
    do {                                \
        HRESULT injected_ = S_OK;       \
        if (Injected(op, &injected_))   \
            return injected_;           \
    } while (0)

// ---- Helpers ----------------------------------------------------------------------------------

HRESULT TaskMemoryCopy(const tq::wstring& text, LPWSTR* out)
{
    if (!out)
        return E_POINTER;
    const size_t bytes = (text.size() + 1) * sizeof(WCHAR);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*out)
        return E_OUTOFMEMORY;
    std::memcpy(*out, text.c_str(), bytes);
    return S_OK;
}

std::string Fold(tq::wstring_view address)
{
    return tq::ToUtf8(tq::ToUpper(address));
}

struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};
using Key = std::pair<GUID, DWORD>;
struct KeyLess {
    bool operator()(const Key& a, const Key& b) const
    {
        const int c = std::memcmp(&a.first, &b.first, sizeof(GUID));
        return c < 0 || (c == 0 && a.second < b.second);
    }
};

// ---- The database -----------------------------------------------------------------------------

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS configuration(id INTEGER PRIMARY KEY, address TEXT NOT NULL,"
    " fold TEXT NOT NULL UNIQUE);"
    "CREATE TABLE IF NOT EXISTS alias(fold TEXT PRIMARY KEY, configuration INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS local(one INTEGER PRIMARY KEY CHECK(one = 1), configuration INTEGER);"
    "CREATE TABLE IF NOT EXISTS object(configuration INTEGER NOT NULL, id BLOB NOT NULL, container BLOB,"
    " class BLOB NOT NULL, PRIMARY KEY(configuration, id));"
    "CREATE TABLE IF NOT EXISTS property(configuration INTEGER NOT NULL, object BLOB NOT NULL,"
    " property INTEGER NOT NULL, value BLOB NOT NULL, PRIMARY KEY(configuration, object, property));"
    "CREATE TABLE IF NOT EXISTS changeset(id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " configuration INTEGER NOT NULL, client BLOB NOT NULL, process BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS change(changeset INTEGER NOT NULL, object BLOB NOT NULL,"
    " property INTEGER NOT NULL);";

// A prepared statement, finalised at the end of its scope.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) { m_Rc = sqlite3_prepare_v2(db, sql, -1, &m_Stmt, nullptr); }
    ~Stmt() { sqlite3_finalize(m_Stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& Int(int i, int64_t v)
    {
        sqlite3_bind_int64(m_Stmt, i, v);
        return *this;
    }
    Stmt& Text(int i, const std::string& v)
    {
        sqlite3_bind_text(m_Stmt, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& Blob(int i, const void* data, size_t size)
    {
        if (size == 0)
            sqlite3_bind_zeroblob(m_Stmt, i, 0);  // a null pointer would bind NULL
        else
            sqlite3_bind_blob(m_Stmt, i, data, static_cast<int>(size), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& Guid(int i, const GUID& g) { return Blob(i, &g, sizeof g); }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() { return m_Rc == SQLITE_OK ? sqlite3_step(m_Stmt) : m_Rc; }
    bool Null(int c) const { return sqlite3_column_type(m_Stmt, c) == SQLITE_NULL; }
    int64_t ColInt(int c) const { return sqlite3_column_int64(m_Stmt, c); }
    std::string ColText(int c) const
    {
        const unsigned char* t = sqlite3_column_text(m_Stmt, c);
        return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(m_Stmt, c)) : std::string();
    }
    Bytes ColBlob(int c) const
    {
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(m_Stmt, c));
        const int n = sqlite3_column_bytes(m_Stmt, c);
        return p && n > 0 ? Bytes(p, p + n) : Bytes();
    }
    GUID ColGuid(int c) const
    {
        GUID g = GUID_NULL;
        const Bytes b = ColBlob(c);
        if (b.size() == sizeof g)
            std::memcpy(&g, b.data(), sizeof g);
        return g;
    }

private:
    sqlite3_stmt* m_Stmt = nullptr;
    int m_Rc;
};

HRESULT FromSqlite(int rc)
{
    return rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW ? S_OK : STG_E_ACCESSDENIED;
}

// One connection per process, open while someone uses it (configuration objects, test controls,
// the notifying thread): when the last use ends it is closed, so "close all and reopen" is a real
// restart from the file. Every statement runs under the one lock.
class Database {
public:
    // Opens on the first use; answers a failure code when the file cannot be used.
    HRESULT Acquire()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Users == 0) {
            const HRESULT hr = Open();
            if (FAILED(hr))
                return hr;
        }
        ++m_Users;
        return S_OK;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (--m_Users == 0)
            Close();
    }

    // Runs work on the connection under the lock.
    template <class F>
    auto With(F&& work)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return work(m_Db);
    }

    // Runs work in one write transaction; a failing work or commit rolls back.
    HRESULT Transaction(const std::function<int(sqlite3*)>& work)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        int rc = sqlite3_exec(m_Db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return FromSqlite(rc);
        rc = work(m_Db);
        if (rc == SQLITE_OK || rc == SQLITE_DONE)
            rc = sqlite3_exec(m_Db, "COMMIT;", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK && rc != SQLITE_DONE)
            sqlite3_exec(m_Db, "ROLLBACK;", nullptr, nullptr, nullptr);
        return FromSqlite(rc);
    }

private:
    // The files are made private (0600) and never followed through a link, as the registry's.
    static bool MakePrivate(const std::string& path, int* keep = nullptr)
    {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        ::fchmod(fd, 0600);
        if (keep)
            *keep = fd;
        else
            ::close(fd);
        return true;
    }

    static void LockFile(int fd, short type)
    {
        struct flock range = {};
        range.l_type = type;
        range.l_whence = SEEK_SET;
        while (::fcntl(fd, F_SETLKW, &range) != 0 && errno == EINTR) {
        }
    }

    HRESULT Open()
    {
        const std::string path = tq::SandboxRoot() + "/vexstore.sqlite";
        int lockFd = -1;
        if (!MakePrivate(path + ".lock", &lockFd))
            return STG_E_ACCESSDENIED;
        // Making the file and switching it to WAL is serialised between the processes.
        LockFile(lockFd, F_WRLCK);
        bool made = true;
        for (const char* suffix : {"", "-wal", "-shm"})
            made = made && MakePrivate(path + suffix);
        int rc = made ? sqlite3_open_v2(path.c_str(), &m_Db,
                                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW |
                                            SQLITE_OPEN_NOMUTEX,
                                        nullptr)
                      : SQLITE_CANTOPEN;
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(m_Db, kBusyTimeoutMs);
            rc = sqlite3_exec(m_Db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
        }
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(m_Db, kSchema, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            // A new store has its local configuration.
            Stmt seed(m_Db, "INSERT OR IGNORE INTO configuration(id, address, fold) VALUES(1, ?, ?);");
            rc = seed.Text(1, tq::ToUtf8(kDefaultLocal)).Text(2, Fold(kDefaultLocal)).Step();
            if (rc == SQLITE_DONE)
                rc = sqlite3_exec(m_Db, "INSERT OR IGNORE INTO local(one, configuration) VALUES(1, 1);", nullptr,
                                  nullptr, nullptr);
        }
        LockFile(lockFd, F_UNLCK);
        ::close(lockFd);
        if (rc != SQLITE_OK && rc != SQLITE_DONE) {
            sqlite3_close(m_Db);
            m_Db = nullptr;
            return STG_E_ACCESSDENIED;
        }
        return S_OK;
    }

    void Close()
    {
        sqlite3_close(m_Db);
        m_Db = nullptr;
    }

    std::mutex m_Lock;
    sqlite3* m_Db = nullptr;
    int m_Users = 0;
};

Database g_Db;

// A use of the database for a scope.
class DbUse {
public:
    DbUse() : m_Status(g_Db.Acquire()) {}
    ~DbUse()
    {
        if (SUCCEEDED(m_Status))
            g_Db.Release();
    }
    DbUse(const DbUse&) = delete;
    DbUse& operator=(const DbUse&) = delete;
    HRESULT Status() const { return m_Status; }

private:
    HRESULT m_Status;
};

struct ConfigurationRow {
    int64_t id = 0;
    tq::wstring address;
};

// The configuration of an address or alias, ignoring case.
std::optional<ConfigurationRow> FindConfiguration(tq::wstring_view name)
{
    return g_Db.With([&](sqlite3* db) -> std::optional<ConfigurationRow> {
        Stmt s(db,
               "SELECT id, address FROM configuration WHERE fold = ?1 UNION ALL "
               "SELECT c.id, c.address FROM alias a JOIN configuration c ON c.id = a.configuration WHERE a.fold = ?1 "
               "LIMIT 1;");
        s.Text(1, Fold(name));
        if (s.Step() != SQLITE_ROW)
            return std::nullopt;
        return ConfigurationRow{s.ColInt(0), tq::FromUtf8(s.ColText(1))};
    });
}

std::optional<ConfigurationRow> LocalConfiguration()
{
    return g_Db.With([&](sqlite3* db) -> std::optional<ConfigurationRow> {
        Stmt s(db, "SELECT c.id, c.address FROM local l JOIN configuration c ON c.id = l.configuration;");
        if (s.Step() != SQLITE_ROW)
            return std::nullopt;
        return ConfigurationRow{s.ColInt(0), tq::FromUtf8(s.ColText(1))};
    });
}

// The configuration of an address, made when missing.
std::optional<ConfigurationRow> EnsureConfiguration(const tq::wstring& address)
{
    if (auto found = FindConfiguration(address))
        return found;
    const HRESULT hr = g_Db.Transaction([&](sqlite3* db) {
        Stmt s(db, "INSERT OR IGNORE INTO configuration(address, fold) VALUES(?, ?);");
        return s.Text(1, tq::ToUtf8(address)).Text(2, Fold(address)).Step();
    });
    if (FAILED(hr))
        return std::nullopt;
    return FindConfiguration(address);
}

bool ObjectExists(int64_t configuration, const GUID& id)
{
    return g_Db.With([&](sqlite3* db) {
        Stmt s(db, "SELECT 1 FROM object WHERE configuration = ? AND id = ?;");
        return s.Int(1, configuration).Guid(2, id).Step() == SQLITE_ROW;
    });
}

std::optional<Bytes> StoredProperty(int64_t configuration, const GUID& id, DWORD property)
{
    return g_Db.With([&](sqlite3* db) -> std::optional<Bytes> {
        Stmt s(db, "SELECT value FROM property WHERE configuration = ? AND object = ? AND property = ?;");
        if (s.Int(1, configuration).Guid(2, id).Int(3, property).Step() != SQLITE_ROW)
            return std::nullopt;
        return s.ColBlob(0);
    });
}

HRESULT ReadInto(const std::optional<Bytes>& value, void* buffer, DWORD capacity, DWORD* length)
{
    if (!length)
        return E_POINTER;
    if (!value) {
        *length = 0;
        return S_FALSE;
    }
    if (!buffer) {
        *length = static_cast<DWORD>(value->size());
        return S_OK;
    }
    *length = static_cast<DWORD>(std::min<size_t>(capacity, value->size()));
    if (*length)
        std::memcpy(buffer, value->data(), *length);
    return S_OK;
}

// ---- Committed changes and their delivery -----------------------------------------------------

// One commit of one client: its objects in order, each with its changed properties.
struct Batch {
    int64_t changeset = 0;
    int64_t configuration = 0;
    GUID client = GUID_NULL;
    std::vector<std::pair<GUID, std::vector<DWORD>>> objects;
};

void AddChange(Batch& batch, const GUID& object, DWORD property)
{
    for (auto& entry : batch.objects) {
        if (entry.first == object) {
            entry.second.push_back(property);
            return;
        }
    }
    batch.objects.push_back({object, {property}});
}

class Configuration;

struct Registration {
    Configuration* configuration;  // not counted: a configuration's end removes its registrations
    int64_t configurationId;
    IvxsStorageObserver3* observer;  // counted
    IUnknown* identity;              // the observer's identity, compared by removals
    int64_t since = 0;               // the last change set stored before it registered
    std::atomic<bool> removed{false};
};

// The notifying thread of the process and the observers registered here.
class Notifier {
public:
    ~Notifier()
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Stop = true;
        }
        m_Wake.notify_all();
        if (m_Thread.joinable())
            m_Thread.join();
    }

    void Add(Configuration* configuration, int64_t configurationId, IvxsStorageObserver3* observer);
    // Removes the registrations of the configuration (of that observer only, when given); false
    // when there were none.
    bool Remove(Configuration* configuration, IUnknown* observer);
    void Post(Batch batch)
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Posted.push_back(std::move(batch));
        }
        m_Wake.notify_all();
    }
    uint32_t Live()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return static_cast<uint32_t>(m_Registrations.size());
    }
    const GUID& Process() const { return m_Process; }

private:
    void Run();
    std::vector<Batch> Poll(int64_t after, int64_t* last);
    void Deliver(const Batch& batch);

    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::vector<std::shared_ptr<Registration>> m_Registrations;
    std::vector<Batch> m_Posted;
    int64_t m_LastSeen = 0;
    bool m_Stop = false;
    std::thread m_Thread;
    GUID m_Process = [] {
        GUID g = GUID_NULL;
        CoCreateGuid(&g);
        return g;
    }();
};

Notifier g_Notifier;

// ---- Clients ----------------------------------------------------------------------------------

// A configuration object: a client with its pending changes.
class Configuration final : public IvxsConfiguration, public IvxsStorage {
public:
    Configuration(ConfigurationRow row, bool counted) : m_Row(std::move(row)), m_Counted(counted)
    {
        CoCreateGuid(&m_Client);
        if (m_Counted) {
            ++g_Opened;
            ++g_LiveConfigurations;
        }
    }

    // IUnknown
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IvxsConfiguration)
            *out = static_cast<IvxsConfiguration*>(this);
        else if (iid == IID_IvxsStorage)
            *out = static_cast<IvxsStorage*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG count = --m_Refs;
        if (count == 0)
            delete this;
        return count;
    }
    // A reference unless the configuration is already on its way out.
    bool TryAddRef()
    {
        ULONG count = m_Refs.load();
        while (count != 0) {
            if (m_Refs.compare_exchange_weak(count, count + 1))
                return true;
        }
        return false;
    }

    // IvxsConfiguration
    STDMETHOD(GetName)(LPWSTR* name) override
    {
        VXS_FAULT(vxsSimOpConfigurationName);
        return TaskMemoryCopy(m_Row.address, name);
    }
    STDMETHOD(GetObject)(REFGUID id, IvxsObject** object) override;
    STDMETHOD(Commit)(DWORD, DWORD) override
    {
        VXS_FAULT(vxsSimOpConfigurationCommit);
        return DoCommit();
    }
    STDMETHOD(Revert)() override
    {
        VXS_FAULT(vxsSimOpConfigurationRevert);
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Pending.clear();
        }
        ++g_Reverts;
        return S_OK;
    }
    STDMETHOD(RemoveObserver)(IUnknown* observer) override
    {
        VXS_FAULT(vxsSimOpRemoveObserver);
        if (!observer)
            return E_POINTER;
        return g_Notifier.Remove(this, observer) ? S_OK : VXS_E_NOTFOUND;
    }

    // IvxsStorage
    STDMETHOD(RegisterObserver)(DWORD, REFGUID key, IUnknown* observer, GUID* identifier) override
    {
        VXS_FAULT(vxsSimOpRegisterObserver);
        if (!observer || !identifier)
            return E_POINTER;
        if (key != VXS_OBSERVER_KEY)
            return E_INVALIDARG;
        IvxsStorageObserver3* chain = nullptr;
        const HRESULT hr = observer->QueryInterface(IID_IvxsStorageObserver3, reinterpret_cast<void**>(&chain));
        if (FAILED(hr))
            return hr;
        g_Notifier.Add(this, m_Row.id, chain);  // takes the reference
        *identifier = m_Client;
        return S_OK;
    }

    // The client's view: its pending value, or else the stored one.
    std::optional<Bytes> View(const GUID& object, DWORD property)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        const auto found = m_Pending.find({object, property});
        if (found != m_Pending.end())
            return found->second.bytes;
        return StoredProperty(m_Row.id, object, property);
    }
    // A pending change: edit gets the present view (empty without a value).
    void Write(const GUID& object, DWORD property, const std::function<void(Bytes&)>& edit)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        const auto found = m_Pending.find({object, property});
        Pending next;
        if (found != m_Pending.end())
            next.bytes = found->second.bytes;
        else if (auto stored = StoredProperty(m_Row.id, object, property))
            next.bytes = std::move(*stored);
        edit(next.bytes);
        m_Pending[{object, property}] = std::move(next);
    }
    void ReadyObject(const GUID& object)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (auto& entry : m_Pending)
            if (entry.first.first == object)
                entry.second.ready = true;
    }
    void DropObject(const GUID& object)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (auto it = m_Pending.begin(); it != m_Pending.end();)
            it = it->first.first == object ? m_Pending.erase(it) : std::next(it);
    }

    HRESULT DoCommit();

    const ConfigurationRow& Row() const { return m_Row; }
    const GUID& Client() const { return m_Client; }
    HRESULT DbStatus() const { return m_Use.Status(); }

private:
    ~Configuration()
    {
        g_Notifier.Remove(this, nullptr);
        if (m_Counted)
            --g_LiveConfigurations;
    }

    struct Pending {
        Bytes bytes;
        bool ready = false;
    };

    DbUse m_Use;  // the file stays open while a client lives
    std::atomic<ULONG> m_Refs{1};
    const ConfigurationRow m_Row;
    const bool m_Counted;
    GUID m_Client = GUID_NULL;
    std::mutex m_Lock;
    std::map<Key, Pending, KeyLess> m_Pending;
};

HRESULT Configuration::DoCommit()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    Batch batch;
    batch.configuration = m_Row.id;
    batch.client = m_Client;
    for (const auto& entry : m_Pending)
        if (entry.second.ready)
            AddChange(batch, entry.first.first, entry.first.second);
    if (!batch.objects.empty()) {
        const HRESULT hr = g_Db.Transaction([&](sqlite3* db) {
            Stmt set(db, "INSERT INTO changeset(configuration, client, process) VALUES(?, ?, ?);");
            int rc = set.Int(1, m_Row.id).Guid(2, m_Client).Guid(3, g_Notifier.Process()).Step();
            if (rc != SQLITE_DONE)
                return rc;
            batch.changeset = sqlite3_last_insert_rowid(db);
            for (const auto& entry : m_Pending) {
                if (!entry.second.ready)
                    continue;
                const Bytes& value = entry.second.bytes;
                Stmt put(db, "INSERT OR REPLACE INTO property(configuration, object, property, value) "
                             "VALUES(?, ?, ?, ?);");
                rc = put.Int(1, m_Row.id).Guid(2, entry.first.first).Int(3, entry.first.second)
                         .Blob(4, value.data(), value.size()).Step();
                if (rc != SQLITE_DONE)
                    return rc;
                Stmt change(db, "INSERT INTO change(changeset, object, property) VALUES(?, ?, ?);");
                rc = change.Int(1, batch.changeset).Guid(2, entry.first.first).Int(3, entry.first.second).Step();
                if (rc != SQLITE_DONE)
                    return rc;
            }
            return SQLITE_OK;
        });
        if (FAILED(hr))
            return hr;
        for (auto it = m_Pending.begin(); it != m_Pending.end();)
            it = it->second.ready ? m_Pending.erase(it) : std::next(it);
        g_Notifier.Post(std::move(batch));
    }
    ++g_Commits;
    return S_OK;
}

// ---- Objects ----------------------------------------------------------------------------------

// The reference count of the stand-in's simple objects, which answer IUnknown and interface I
// alone (answersInterface false: IUnknown only).
template <class I>
class Counted : public I {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || (m_AnswersInterface && iid == tq::uuidof<I>())) {
            *out = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG count = --m_Refs;
        if (count == 0)
            delete this;
        return count;
    }

protected:
    explicit Counted(bool answersInterface = true) : m_AnswersInterface(answersInterface) {}
    virtual ~Counted() = default;

private:
    std::atomic<ULONG> m_Refs{1};
    bool m_AnswersInterface;
};

// A host object of the explorer; it answers the item text interface when it has a text.
class HostObject : public Counted<IvxItemText> {
public:
    HostObject(tq::wstring text, bool answersText) : Counted(answersText), m_Text(std::move(text)) {}
    STDMETHOD(GetText)(LPWSTR* text) override { return TaskMemoryCopy(m_Text, text); }

private:
    tq::wstring m_Text;
};

// The operations of a store object that an object outside the store does not serve.
#define VXS_OBJECT_RESERVED                                                                      \
    VXS_NOT_SERVED(11) VXS_NOT_SERVED(12) VXS_NOT_SERVED(13) VXS_NOT_SERVED(14) VXS_NOT_SERVED(15) \
    VXS_NOT_SERVED(16) VXS_NOT_SERVED(17) VXS_NOT_SERVED(18) VXS_NOT_SERVED(19) VXS_NOT_SERVED(20) \
    VXS_NOT_SERVED(21) VXS_NOT_SERVED(22) VXS_NOT_SERVED(23) VXS_NOT_SERVED(24) VXS_NOT_SERVED(25) \
    VXS_NOT_SERVED(26) VXS_NOT_SERVED(27) VXS_NOT_SERVED(28) VXS_NOT_SERVED(29) VXS_NOT_SERVED(30) \
    VXS_NOT_SERVED(31) VXS_NOT_SERVED(32) VXS_NOT_SERVED(33) VXS_NOT_SERVED(34) VXS_NOT_SERVED(35) \
    VXS_NOT_SERVED(36) VXS_NOT_SERVED(37) VXS_NOT_SERVED(38) VXS_NOT_SERVED(39) VXS_NOT_SERVED(40) \
    VXS_NOT_SERVED(41)
#define VXS_NOT_SERVED(n) \
    STDMETHOD(Reserved##n)() override { return E_NOTIMPL; }

// A property value bound to its client; a blob value also answers ILockBytes.
class Value final : public IvxsPropertyValue, public ILockBytes {
public:
    Value(Configuration* client, const GUID& object, DWORD property)
        : m_Client(client), m_Object(object), m_Property(property)
    {
        m_Client->AddRef();
    }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IvxsPropertyValue)
            *out = static_cast<IvxsPropertyValue*>(this);
        else if (iid == IID_ILockBytes && m_Property == VXS_PROP_BLOB)
            *out = static_cast<ILockBytes*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_Refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG count = --m_Refs;
        if (count == 0)
            delete this;
        return count;
    }

    STDMETHOD(Read)(void* buffer, DWORD capacity, DWORD* length) override
    {
        VXS_FAULT(vxsSimOpValueRead);
        const HRESULT hr = ReadInto(m_Client->View(m_Object, m_Property), buffer, capacity, length);
        return hr == S_FALSE ? S_OK : hr;  // a value read after its property went away: empty
    }

    STDMETHOD(ReadAt)(ULARGE_INTEGER offset, void* pv, ULONG cb, ULONG* read) override
    {
        VXS_FAULT(vxsSimOpReadAt);
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        const Bytes bytes = m_Client->View(m_Object, m_Property).value_or(Bytes());
        ULONG n = 0;
        if (offset.QuadPart < bytes.size())
            n = static_cast<ULONG>(std::min<ULONGLONG>(cb, bytes.size() - offset.QuadPart));
        if (n)
            std::memcpy(pv, bytes.data() + offset.QuadPart, n);
        if (read)
            *read = n;
        return S_OK;
    }
    STDMETHOD(WriteAt)(ULARGE_INTEGER offset, const void* pv, ULONG cb, ULONG* written) override
    {
        HRESULT injected = S_OK;
        const bool fault = Injected(vxsSimOpWriteAt, &injected);
        if (fault && FAILED(injected))
            return injected;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        const ULONG n = fault ? cb / 2 : cb;  // an injected success: a short write
        m_Client->Write(m_Object, m_Property, [&](Bytes& bytes) {
            if (bytes.size() < offset.QuadPart + n)
                bytes.resize(offset.QuadPart + n);
            if (n)
                std::memcpy(bytes.data() + offset.QuadPart, pv, n);
        });
        if (written)
            *written = n;
        return fault ? injected : S_OK;
    }
    STDMETHOD(Flush)() override { return S_OK; }
    STDMETHOD(SetSize)(ULARGE_INTEGER cb) override
    {
        VXS_FAULT(vxsSimOpSetSize);
        m_Client->Write(m_Object, m_Property, [&](Bytes& bytes) { bytes.resize(cb.QuadPart); });
        return S_OK;
    }
    STDMETHOD(LockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHOD(UnlockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHOD(Stat)(STATSTG* stat, DWORD flags) override
    {
        VXS_FAULT(vxsSimOpStat);
        if (!stat)
            return STG_E_INVALIDPOINTER;
        std::memset(stat, 0, sizeof *stat);
        stat->type = STGTY_LOCKBYTES;
        stat->cbSize.QuadPart = m_Client->View(m_Object, m_Property).value_or(Bytes()).size();
        if (!(flags & STATFLAG_NONAME))
            return TaskMemoryCopy(u"", &stat->pwcsName);
        return S_OK;
    }

private:
    ~Value() { m_Client->Release(); }

    std::atomic<ULONG> m_Refs{1};
    Configuration* m_Client;
    GUID m_Object;
    DWORD m_Property;
};

// An object of the store, read and written through its client.
class StoreObject : public Counted<IvxsObject> {
public:
    StoreObject(Configuration* client, const GUID& id) : m_Client(client), m_Id(id) { m_Client->AddRef(); }

    STDMETHOD(GetID)(GUID* id) override
    {
        VXS_FAULT(vxsSimOpObjectID);
        if (!id)
            return E_POINTER;
        *id = m_Id;
        return S_OK;
    }
    STDMETHOD(GetContainer)(IvxsObject** container) override
    {
        VXS_FAULT(vxsSimOpObjectContainer);
        if (!container)
            return E_POINTER;
        *container = nullptr;
        const auto row = g_Db.With([&](sqlite3* db) -> std::optional<std::optional<GUID>> {
            Stmt s(db, "SELECT container FROM object WHERE configuration = ? AND id = ?;");
            if (s.Int(1, m_Client->Row().id).Guid(2, m_Id).Step() != SQLITE_ROW)
                return std::nullopt;
            return s.Null(0) ? std::optional<GUID>() : std::optional<GUID>(s.ColGuid(0));
        });
        if (!row)
            return VXS_E_NOTFOUND;
        if (!*row)
            return S_FALSE;
        if (!ObjectExists(m_Client->Row().id, **row))
            return VXS_E_NOTFOUND;
        *container = new StoreObject(m_Client, **row);
        return S_OK;
    }
    STDMETHOD(GetName)(LPWSTR* name) override
    {
        VXS_FAULT(vxsSimOpObjectName);
        const Bytes bytes = m_Client->View(m_Id, VXS_PROP_NAME).value_or(Bytes());
        tq::wstring text(bytes.size() / sizeof(WCHAR), u'\0');
        if (!text.empty())
            std::memcpy(text.data(), bytes.data(), text.size() * sizeof(WCHAR));
        return TaskMemoryCopy(text, name);
    }
    STDMETHOD(Commit)(DWORD) override
    {
        VXS_FAULT(vxsSimOpObjectCommit);
        m_Client->ReadyObject(m_Id);
        return S_OK;
    }
    STDMETHOD(Revert)() override
    {
        VXS_FAULT(vxsSimOpObjectRevert);
        m_Client->DropObject(m_Id);
        return S_OK;
    }
    STDMETHOD(GetProperty)(DWORD property, IvxsPropertyValue** value) override
    {
        VXS_FAULT(vxsSimOpGetProperty);
        if (!value)
            return E_POINTER;
        *value = nullptr;
        if (!m_Client->View(m_Id, property))
            return S_FALSE;
        *value = new Value(m_Client, m_Id, property);
        return S_OK;
    }
    STDMETHOD(SetProperty)(DWORD property, const void* data, DWORD size) override
    {
        VXS_FAULT(vxsSimOpSetProperty);
        if (!data && size)
            return E_POINTER;
        const auto* p = static_cast<const uint8_t*>(data);
        m_Client->Write(m_Id, property, [&](Bytes& bytes) { bytes.assign(p, p + size); });
        return S_OK;
    }
    STDMETHOD(GetClass)(GUID* classId) override
    {
        if (!classId)
            return E_POINTER;
        const auto found = g_Db.With([&](sqlite3* db) -> std::optional<GUID> {
            Stmt s(db, "SELECT class FROM object WHERE configuration = ? AND id = ?;");
            if (s.Int(1, m_Client->Row().id).Guid(2, m_Id).Step() != SQLITE_ROW)
                return std::nullopt;
            return s.ColGuid(0);
        });
        if (!found)
            return VXS_E_NOTFOUND;
        *classId = *found;
        return S_OK;
    }
    VXS_OBJECT_RESERVED
    // The host object's text is the location of the object: its configuration's address.
    STDMETHOD(GetHostObject)(IUnknown** object) override
    {
        if (!object)
            return E_POINTER;
        *object = new HostObject(m_Client->Row().address, true);
        return S_OK;
    }

private:
    ~StoreObject() override { m_Client->Release(); }
    Configuration* m_Client;
    GUID m_Id;
};

// An object made by a test outside any store: only its host object is served.
class LooseObject : public Counted<IvxsObject> {
public:
    explicit LooseObject(IUnknown* host) : m_Host(host) {}

    STDMETHOD(GetID)(GUID*) override { return E_NOTIMPL; }
    STDMETHOD(GetContainer)(IvxsObject**) override { return E_NOTIMPL; }
    STDMETHOD(GetName)(LPWSTR*) override { return E_NOTIMPL; }
    STDMETHOD(Commit)(DWORD) override { return E_NOTIMPL; }
    STDMETHOD(Revert)() override { return E_NOTIMPL; }
    STDMETHOD(GetProperty)(DWORD, IvxsPropertyValue**) override { return E_NOTIMPL; }
    STDMETHOD(SetProperty)(DWORD, const void*, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetClass)(GUID*) override { return E_NOTIMPL; }
    VXS_OBJECT_RESERVED
    STDMETHOD(GetHostObject)(IUnknown** object) override
    {
        if (!object)
            return E_POINTER;
        *object = m_Host;
        if (m_Host)
            m_Host->AddRef();
        return S_OK;
    }

private:
    ~LooseObject() override
    {
        if (m_Host)
            m_Host->Release();
    }
    IUnknown* m_Host;
};
#undef VXS_NOT_SERVED

STDMETHODIMP Configuration::GetObject(REFGUID id, IvxsObject** object)
{
    VXS_FAULT(vxsSimOpGetObject);
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!ObjectExists(m_Row.id, id))
        return VXS_E_NOTFOUND;
    *object = new StoreObject(this, id);
    return S_OK;
}

// ---- The notifying thread ---------------------------------------------------------------------

void Notifier::Add(Configuration* configuration, int64_t configurationId, IvxsStorageObserver3* observer)
{
    auto registration = std::make_shared<Registration>();
    registration->configuration = configuration;
    registration->configurationId = configurationId;
    registration->observer = observer;
    observer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&registration->identity));
    registration->identity->Release();  // held through the observer's reference
    // Commits stored before the observer registered are not news to it (this process's may still
    // wait to be delivered to earlier observers).
    registration->since = g_Db.With([](sqlite3* db) {
        Stmt s(db, "SELECT COALESCE(MAX(id), 0) FROM changeset;");
        return s.Step() == SQLITE_ROW ? s.ColInt(0) : 0;
    });
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Registrations.empty())
        m_LastSeen = registration->since;
    m_Registrations.push_back(std::move(registration));
    if (!m_Thread.joinable())
        m_Thread = std::thread([this] { Run(); });
}

bool Notifier::Remove(Configuration* configuration, IUnknown* observer)
{
    IUnknown* identity = nullptr;
    if (observer)
        observer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    std::vector<IvxsStorageObserver3*> released;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (auto it = m_Registrations.begin(); it != m_Registrations.end();) {
            if ((*it)->configuration != configuration || (identity && (*it)->identity != identity)) {
                ++it;
                continue;
            }
            (*it)->removed = true;
            released.push_back((*it)->observer);
            it = m_Registrations.erase(it);
        }
    }
    if (identity)
        identity->Release();
    // A delivery in progress holds its own reference; the removal never waits for it.
    for (IvxsStorageObserver3* o : released)
        o->Release();
    return !released.empty();
}

std::vector<Batch> Notifier::Poll(int64_t after, int64_t* last)
{
    std::vector<Batch> batches;
    DbUse use;
    if (FAILED(use.Status()))
        return batches;
    g_Db.With([&](sqlite3* db) {
        Stmt s(db, "SELECT id, configuration, client FROM changeset WHERE id > ? AND process <> ? ORDER BY id;");
        s.Int(1, after).Guid(2, m_Process);
        while (s.Step() == SQLITE_ROW) {
            Batch b;
            b.changeset = s.ColInt(0);
            b.configuration = s.ColInt(1);
            b.client = s.ColGuid(2);
            batches.push_back(std::move(b));
        }
        for (Batch& b : batches) {
            Stmt c(db, "SELECT object, property FROM change WHERE changeset = ? ORDER BY rowid;");
            c.Int(1, b.changeset);
            while (c.Step() == SQLITE_ROW)
                AddChange(b, c.ColGuid(0), static_cast<DWORD>(c.ColInt(1)));
        }
        return 0;
    });
    if (!batches.empty())
        *last = batches.back().changeset;
    return batches;
}

void Notifier::Run()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    while (!m_Stop) {
        m_Wake.wait_for(lock, kPollInterval, [this] { return m_Stop || !m_Posted.empty(); });
        if (m_Stop)
            break;
        std::vector<Batch> batches;
        batches.swap(m_Posted);
        const bool listening = !m_Registrations.empty();
        const int64_t after = m_LastSeen;
        lock.unlock();
        if (listening) {
            int64_t last = after;
            std::vector<Batch> foreign = Poll(after, &last);
            for (Batch& b : foreign)
                batches.push_back(std::move(b));
            lock.lock();
            m_LastSeen = std::max(m_LastSeen, last);
            lock.unlock();
        }
        std::sort(batches.begin(), batches.end(),
                  [](const Batch& a, const Batch& b) { return a.changeset < b.changeset; });
        for (const Batch& b : batches)
            Deliver(b);
        lock.lock();
    }
}

void Notifier::Deliver(const Batch& batch)
{
    struct Target {
        std::shared_ptr<Registration> registration;
        Configuration* client;
    };
    std::vector<Target> targets;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (const auto& r : m_Registrations) {
            if (r->configurationId != batch.configuration || batch.changeset <= r->since ||
                !r->configuration->TryAddRef())
                continue;
            r->observer->AddRef();
            targets.push_back({r, r->configuration});
        }
    }
    // No store lock is held while observers are called.
    for (const Target& t : targets) {
        Registration& r = *t.registration;
        if (!r.removed) {
            r.observer->BeginNotifications(&batch.client);
            for (const auto& object : batch.objects) {
                if (r.removed)
                    break;
                IvxsObject* changed = new StoreObject(t.client, object.first);
                r.observer->OnStorageEvents(0, changed, static_cast<ULONG>(object.second.size()),
                                            object.second.data());
                changed->Release();
            }
            if (!r.removed)
                r.observer->EndNotifications();
            ++g_Deliveries;
        }
        r.observer->Release();
        t.client->Release();  // may be the last reference: its end removes its registrations
    }
}

// The configuration object of a configuration; *out null when there is none.
HRESULT Hand(const std::optional<ConfigurationRow>& row, IvxsConfiguration** out)
{
    *out = nullptr;
    if (!row)
        return S_OK;
    auto* made = new Configuration(*row, true);
    if (FAILED(made->DbStatus())) {
        const HRESULT hr = made->DbStatus();
        made->Release();
        return hr;
    }
    *out = made;
    return S_OK;
}

// A test control's client of the configuration of an address.
HRESULT TestClient(LPCWSTR address, Configuration** client)
{
    *client = nullptr;
    if (!address)
        return E_POINTER;
    DbUse use;
    if (FAILED(use.Status()))
        return use.Status();
    auto row = FindConfiguration(address);
    if (!row)
        return VXS_E_NOTFOUND;
    *client = new Configuration(*row, false);
    return (*client)->DbStatus();
}

}  // namespace

// ---- The getters ------------------------------------------------------------------------------

VXS_API HRESULT vxsGetConfiguration(UINT_PTR, DWORD, IvxsConfiguration** configuration)
{
    ++g_Calls;
    if (!configuration)
        return E_POINTER;
    *configuration = nullptr;
    VXS_FAULT(vxsSimOpGetConfiguration);
    DbUse use;
    if (FAILED(use.Status()))
        return use.Status();
    return Hand(LocalConfiguration(), configuration);
}

VXS_API HRESULT vxsGetConfigurationEx(const vxsConfigurationRequest* request, IvxsConfiguration** configuration)
{
    ++g_Calls;
    if (!configuration)
        return E_POINTER;
    *configuration = nullptr;
    if (!request || request->cbSize < sizeof(vxsConfigurationRequest) || request->kind != 3 || !request->name)
        return E_INVALIDARG;
    VXS_FAULT(vxsSimOpGetConfigurationEx);
    size_t length = 0;
    while (length < request->nameCapacity && request->name[length])
        ++length;
    DbUse use;
    if (FAILED(use.Status()))
        return use.Status();
    return Hand(FindConfiguration(tq::wstring(request->name, length)), configuration);
}

// ---- Test controls ----------------------------------------------------------------------------

VXS_API void vxsSimAddConfiguration(LPCWSTR name, LPCWSTR canonical)
{
    DbUse use;
    const auto row = SUCCEEDED(use.Status()) && name && canonical ? EnsureConfiguration(canonical) : std::nullopt;
    if (!row)
        return;
    g_Db.Transaction([&](sqlite3* db) {
        Stmt s(db, "INSERT OR REPLACE INTO alias(fold, configuration) VALUES(?, ?);");
        return s.Text(1, Fold(name)).Int(2, row->id).Step();
    });
}

VXS_API void vxsSimSetLocal(LPCWSTR canonical)
{
    DbUse use;
    if (FAILED(use.Status()))
        return;
    std::optional<ConfigurationRow> row;
    if (canonical && !(row = EnsureConfiguration(canonical)))
        return;
    g_Db.Transaction([&](sqlite3* db) {
        Stmt s(db, "UPDATE local SET configuration = ? WHERE one = 1;");
        if (row)
            s.Int(1, row->id);
        return s.Step();
    });
}

VXS_API uint32_t vxsSimGetCalls()
{
    return g_Calls.load();
}

VXS_API HRESULT vxsSimNewObject(LPCWSTR text, DWORD form, IUnknown** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (form > 2)
        return E_INVALIDARG;
    IUnknown* host = form == 2 ? nullptr : new HostObject(text ? text : u"", form == 0);
    *object = static_cast<IvxsObject*>(new LooseObject(host));
    return S_OK;
}

VXS_API HRESULT vxsSimMakeConfiguration(DWORD kind, LPCWSTR name, LPWSTR address, DWORD capacity)
{
    if (!address || (kind != vxsSimLocal && !name))
        return E_POINTER;
    if (kind > vxsSimOtherSystem)
        return E_INVALIDARG;
    DbUse use;
    if (FAILED(use.Status()))
        return use.Status();
    tq::wstring made;
    if (kind == vxsSimOtherSystem) {
        made = u"\\\\" + tq::wstring(name) + VXS_ADDRESS_END;
    } else {
        const auto local = LocalConfiguration();
        if (!local)
            return VXS_E_NOTFOUND;
        made = local->address;
        if (kind == vxsSimRealTime)
            made += VXS_REALTIME_MARK + tq::wstring(name) + VXS_ADDRESS_END;
        else if (kind == vxsSimOffline)
            made += VXS_OFFLINE_MARK u"::" + tq::wstring(name) + VXS_ADDRESS_END;
    }
    const auto row = EnsureConfiguration(made);
    if (!row)
        return STG_E_ACCESSDENIED;
    if (row->address.size() >= capacity)
        return E_NOT_SUFFICIENT_BUFFER;
    std::memcpy(address, row->address.c_str(), (row->address.size() + 1) * sizeof(WCHAR));
    return S_OK;
}

VXS_API HRESULT vxsSimMakeObject(LPCWSTR address, REFGUID id, const GUID* container, REFGUID classId, LPCWSTR name)
{
    if (!address)
        return E_POINTER;
    DbUse use;
    if (FAILED(use.Status()))
        return use.Status();
    const auto row = FindConfiguration(address);
    if (!row)
        return VXS_E_NOTFOUND;
    return g_Db.Transaction([&](sqlite3* db) {
        Stmt s(db, "INSERT OR REPLACE INTO object(configuration, id, container, class) VALUES(?, ?, ?, ?);");
        s.Int(1, row->id).Guid(2, id).Guid(4, classId);
        if (container)
            s.Guid(3, *container);
        int rc = s.Step();
        if (rc == SQLITE_DONE) {
            // A new object has an empty blob, which its writers fill through its lock bytes.
            Stmt blob(db, "INSERT OR IGNORE INTO property(configuration, object, property, value) VALUES(?, ?, ?, ?);");
            rc = blob.Int(1, row->id).Guid(2, id).Int(3, VXS_PROP_BLOB).Blob(4, nullptr, 0).Step();
        }
        if (rc == SQLITE_DONE && name) {
            Stmt n(db, "INSERT OR REPLACE INTO property(configuration, object, property, value) VALUES(?, ?, ?, ?);");
            rc = n.Int(1, row->id).Guid(2, id).Int(3, VXS_PROP_NAME)
                     .Blob(4, name, tq::wstring_view(name).size() * sizeof(WCHAR)).Step();
        }
        return rc;
    });
}

VXS_API HRESULT vxsSimWrite(LPCWSTR address, REFGUID id, DWORD property, const void* data, DWORD size, GUID* client)
{
    if (!data && size)
        return E_POINTER;
    Configuration* writer = nullptr;
    HRESULT hr = TestClient(address, &writer);
    if (SUCCEEDED(hr) && !ObjectExists(writer->Row().id, id))
        hr = VXS_E_NOTFOUND;
    if (SUCCEEDED(hr)) {
        const auto* p = static_cast<const uint8_t*>(data);
        writer->Write(id, property, [&](Bytes& bytes) { bytes.assign(p, p + size); });
        writer->ReadyObject(id);
        hr = writer->DoCommit();
        if (client)
            *client = writer->Client();
    }
    if (writer)
        writer->Release();
    return hr;
}

VXS_API HRESULT vxsSimRead(LPCWSTR address, REFGUID id, DWORD property, void* buffer, DWORD capacity,
                           DWORD* length)
{
    if (!address || !length)
        return E_POINTER;
    DbUse use;
    if (FAILED(use.Status()))
        return use.Status();
    const auto row = FindConfiguration(address);
    if (!row || !ObjectExists(row->id, id))
        return VXS_E_NOTFOUND;
    return ReadInto(StoredProperty(row->id, id, property), buffer, capacity, length);
}

VXS_API void vxsSimFail(DWORD operation, HRESULT code, DWORD times)
{
    if (operation >= vxsSimOpCount)
        return;
    g_Faults[operation].code = code;
    g_Faults[operation].times = times;
}

VXS_API void vxsSimGetCounts(vxsSimCounts* counts)
{
    if (!counts)
        return;
    counts->liveObservers = g_Notifier.Live();
    counts->commits = g_Commits.load();
    counts->reverts = g_Reverts.load();
    counts->deliveries = g_Deliveries.load();
    counts->configurationsOpened = g_Opened.load();
    counts->liveConfigurations = g_LiveConfigurations.load();
}
