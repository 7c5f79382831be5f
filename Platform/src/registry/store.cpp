#include "store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <winbase.h>
#include <winerror.h>
#include <tq/paths.h>
#include <tq/wcs.h>
#include <tqsim/storage.h>

namespace tqplat::reg {

namespace {

// Names are kept as UTF-16 bytes as given; the folded form (upper case, big-endian UTF-16) is
// what lookups and uniqueness use, and its byte order is the case-insensitive name order.
std::string NameBytes(tq::wstring_view name)
{
    std::string out(name.size() * 2, '\0');
    std::memcpy(out.data(), name.data(), out.size());
    return out;
}

std::string FoldBytes(tq::wstring_view name)
{
    std::string out(name.size() * 2, '\0');
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t c = tq::ToUpper(name[i]);
        out[2 * i] = static_cast<char>(c >> 8);
        out[2 * i + 1] = static_cast<char>(c & 0xFF);
    }
    return out;
}

tq::wstring NameFromBlob(const void* data, int bytes)
{
    tq::wstring out(static_cast<size_t>(bytes) / 2, u'\0');
    if (!out.empty() && data)
        std::memcpy(out.data(), data, out.size() * 2);
    return out;
}

// One connection per process and sandbox, used under one lock. It holds no data of its own, only
// the database handle and its prepared statements, so a second process sees a write at once.
//
// The database and its -wal and -shm files are opened without following a symbolic link in their
// place: the registry must never write outside the sandbox. A link, or anything but a regular
// file of ours, there makes every registry call fail with ERROR_ACCESS_DENIED. A database that
// SQLite cannot read (damaged, or not a database) gives ERROR_REGISTRY_CORRUPT; other failures of
// the store ERROR_REGISTRY_IO_FAILED. Each failure is traced once to the debug output.

constexpr int kBusyTimeoutMs = 15000;
// The write-ahead log is copied into the database when it passes this many pages (4 KiB each),
// and when a process closes its connection, so that the database file itself holds the registry.
constexpr int kCheckpointPages = 1000;

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS keys("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER NOT NULL,"
    "  name BLOB NOT NULL,"
    "  fold BLOB NOT NULL,"
    "  UNIQUE(parent, fold));"
    "CREATE TABLE IF NOT EXISTS vals("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  key INTEGER NOT NULL,"
    "  name BLOB NOT NULL,"
    "  fold BLOB NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  UNIQUE(key, fold));"
    "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES"
    "  (1, 0, CAST('HKEY_CURRENT_USER' AS BLOB), CAST('HKEY_CURRENT_USER' AS BLOB)),"
    "  (2, 0, CAST('HKEY_LOCAL_MACHINE' AS BLOB), CAST('HKEY_LOCAL_MACHINE' AS BLOB));";

#define TQ_REG_BELOW                                                         \
    "WITH RECURSIVE below(id) AS (SELECT id FROM keys WHERE parent = ?1"    \
    "  UNION ALL SELECT keys.id FROM keys JOIN below ON keys.parent = below.id)"

// The statements of the store, prepared once per connection.
enum Sql {
    kBegin,
    kCommit,
    kRollback,
    kExists,
    kChild,
    kInsertKey,
    kHasChildren,
    kDeleteValuesOfKey,
    kDeleteKeyRow,
    kTreeValues,
    kTreeKeys,
    kTreeValuesWithKey,
    kTreeKeysWithKey,
    kQueryValue,
    kSetValue,
    kDeleteValue,
    kEnumKey,
    kEnumValue,
    kInfoKeys,
    kInfoValues,
    kSqlCount
};

const char* const kSqlText[kSqlCount] = {
    "BEGIN IMMEDIATE;",
    "COMMIT;",
    "ROLLBACK;",
    "SELECT 1 FROM keys WHERE id = ?;",
    "SELECT id FROM keys WHERE parent = ? AND fold = ?;",
    "INSERT INTO keys(parent, name, fold) VALUES(?, ?, ?);",
    "SELECT 1 FROM keys WHERE parent = ? LIMIT 1;",
    "DELETE FROM vals WHERE key = ?;",
    "DELETE FROM keys WHERE id = ?;",
    TQ_REG_BELOW " DELETE FROM vals WHERE key IN (SELECT id FROM below);",
    TQ_REG_BELOW " DELETE FROM keys WHERE id IN (SELECT id FROM below);",
    TQ_REG_BELOW " DELETE FROM vals WHERE key IN (SELECT id FROM below) OR key = ?1;",
    TQ_REG_BELOW " DELETE FROM keys WHERE id IN (SELECT id FROM below) OR id = ?1;",
    "SELECT name, type, data FROM vals WHERE key = ? AND fold = ?;",
    // Written only while the key exists (no row changes otherwise); a value set again keeps its
    // place in the enumeration and the case of its first name.
    ("INSERT INTO vals(key, name, fold, type, data) SELECT ?1, ?2, ?3, ?4, ?5 FROM keys WHERE id = ?1"
     " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data;"),
    "DELETE FROM vals WHERE key = ? AND fold = ?;",
    "SELECT name FROM keys WHERE parent = ? ORDER BY fold LIMIT 1 OFFSET ?;",
    "SELECT name, type, data FROM vals WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?;",
    "SELECT count(*), coalesce(max(length(name)), 0) FROM keys WHERE parent = ?;",
    "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(data)), 0) FROM vals WHERE key = ?;",
};

#undef TQ_REG_BELOW

// Holds an exclusive lock on a file for a scope.
class FileLock {
public:
    explicit FileLock(int fd) : m_Fd(fd)
    {
        while (m_Fd >= 0 && ::flock(m_Fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock()
    {
        if (m_Fd >= 0)
            ::flock(m_Fd, LOCK_UN);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_Fd;
};

std::string EnvText(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool EnvIs(const char* name, const std::string& was)
{
    const char* v = std::getenv(name);
    return was == (v ? v : "");
}

class Connection {
public:
    std::mutex lock;

    // The database of the current sandbox, opened (and made) when needed; null with *error set
    // when it cannot be.
    sqlite3* Db(LONG* error)
    {
        const pid_t pid = ::getpid();
        if (pid != m_Pid) {
            // A connection inherited through fork belongs to the parent: never used nor closed.
            m_Db = nullptr;
            for (sqlite3_stmt*& s : m_Stmt)
                s = nullptr;
            if (m_LockFd >= 0)
                ::close(m_LockFd);
            m_LockFd = -1;
            m_Pid = pid;
            m_Env[0] = "\1";  // not a value any variable has: compare afresh
        }
        // The sandbox root follows the environment; the path is worked out again only when it
        // changed, since that also makes the root's folders.
        if (m_Db && EnvIs("TQ_SANDBOX", m_Env[0]) && EnvIs("XDG_STATE_HOME", m_Env[1]) && EnvIs("HOME", m_Env[2]))
            return m_Db;
        Close();
        m_Env[0] = EnvText("TQ_SANDBOX");
        m_Env[1] = EnvText("XDG_STATE_HOME");
        m_Env[2] = EnvText("HOME");
        *error = Open();
        return m_Db;
    }

    sqlite3_stmt* Stmt(Sql id) const { return m_Stmt[id]; }

    // The Win32 code for an SQLite failure, traced once. A database that cannot be read is
    // opened again by the next call, in case it was replaced meanwhile.
    LONG Fail(int rc)
    {
        const int primary = rc & 0xFF;
        const bool corrupt = primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
        std::string text = m_Db ? sqlite3_errmsg(m_Db) : sqlite3_errstr(rc);
        if (corrupt) {
            text = "cannot be read: " + text;
            m_Reopen = true;
        }
        Trace(text);
        return corrupt ? ERROR_REGISTRY_CORRUPT : ERROR_REGISTRY_IO_FAILED;
    }

    // After a call: a connection made while the process ends, or one that found the database
    // unreadable, is closed again.
    void AfterCall()
    {
        if (m_ShutDown || m_Reopen) {
            Close();
            m_Reopen = false;
        }
    }

    // At the end of the process; later calls (from late destructors) still work, each closing
    // the connection it opened.
    void ShutDown()
    {
        std::lock_guard<std::mutex> guard(lock);
        if (m_Pid == ::getpid())
            Close();
        m_ShutDown = true;
    }

private:
    void Trace(const std::string& text)
    {
        const std::string line = "registry: " + m_Path + ": " + text + "\n";
        if (line == m_Traced)
            return;
        m_Traced = line;
        OutputDebugStringW(tq::FromUtf8(line).c_str());
    }

    // Opens a file of the store without following a link in its place and makes it private; a
    // missing file is made when create is set, otherwise *fd is -1.
    LONG OpenPrivate(const std::string& path, bool create, int* fd)
    {
        *fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
        if (*fd < 0) {
            const int e = errno;
            if (e == ENOENT && !create)
                return ERROR_SUCCESS;
            m_Path = path;
            Trace(e == ELOOP ? "is a symbolic link; the registry is not used" : std::strerror(e));
            return e == ELOOP || e == EACCES || e == EISDIR || e == EPERM ? ERROR_ACCESS_DENIED
                                                                           : ERROR_REGISTRY_IO_FAILED;
        }
        struct stat st;
        if (::fstat(*fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            ::close(*fd);
            *fd = -1;
            m_Path = path;
            Trace("is not a regular file of this user; the registry is not used");
            return ERROR_ACCESS_DENIED;
        }
        if ((st.st_mode & 07777) != 0600)
            ::fchmod(*fd, 0600);
        return ERROR_SUCCESS;
    }

    LONG Open()
    {
        const std::string root = tq::SandboxRoot();
        // Links above the sandbox root are the user's choice; SQLite is given the resolved folder
        // so that its own no-follow check sees only what lies in the sandbox.
        char real[PATH_MAX];
        m_Path = root + "/registry.sqlite";
        if (!::realpath(root.c_str(), real)) {
            Trace(std::strerror(errno));
            return ERROR_REGISTRY_IO_FAILED;
        }
        const std::string path = std::string(real) + "/registry.sqlite";
        // The file lock beside the database serialises making and configuring it (switching a
        // new database to WAL does not wait for a busy one) and closing it.
        LONG r = OpenPrivate(path + ".lock", true, &m_LockFd);
        if (r != ERROR_SUCCESS)
            return r;
        m_Path = path;
        {
            FileLock exclusive(m_LockFd);
            r = OpenLocked(path);
            if (r != ERROR_SUCCESS)
                CloseDb();
        }
        if (r != ERROR_SUCCESS)
            CloseLockFile();
        return r;
    }

    LONG OpenLocked(const std::string& path)
    {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            int fd = -1;
            const LONG r = OpenPrivate(path + suffix, *suffix == 0, &fd);
            if (fd >= 0)
                ::close(fd);  // before SQLite opens it: closing a descriptor drops the process's locks
            if (r != ERROR_SUCCESS)
                return r;
        }
        m_Path = path;
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        m_Db = db;
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
            sqlite3_extended_result_codes(db, 1);
            rc = Configure(db);
        }
        for (int i = 0; rc == SQLITE_OK && i < kSqlCount; ++i)
            rc = sqlite3_prepare_v3(db, kSqlText[i], -1, SQLITE_PREPARE_PERSISTENT, &m_Stmt[i], nullptr);
        if (rc == SQLITE_OK)
            return ERROR_SUCCESS;
        const LONG r = Fail(rc);
        m_Reopen = false;
        return r;
    }

    // WAL, synchronous=NORMAL (a write that returned survives the end of its process by any
    // means), the bounded log and the schema.
    static int Configure(sqlite3* db)
    {
        sqlite3_stmt* mode = nullptr;
        int rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL;", -1, &mode, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(mode);
            if (rc == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(mode, 0);
                rc = text && sqlite3_stricmp(reinterpret_cast<const char*>(text), "wal") == 0 ? SQLITE_OK
                                                                                               : SQLITE_CANTOPEN;
            }
        }
        sqlite3_finalize(mode);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_wal_autocheckpoint(db, kCheckpointPages);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
            const int end = sqlite3_exec(db, rc == SQLITE_OK ? "COMMIT;" : "ROLLBACK;", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK)
                rc = end;
        }
        return rc;
    }

    void Close()
    {
        if (!m_Db && m_LockFd < 0)
            return;
        {
            FileLock exclusive(m_LockFd);
            if (m_Db)
                sqlite3_wal_checkpoint_v2(m_Db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            CloseDb();
        }
        CloseLockFile();
    }

    // The last connection of all processes to close also folds the log into the database.
    void CloseDb()
    {
        for (sqlite3_stmt*& s : m_Stmt) {
            sqlite3_finalize(s);
            s = nullptr;
        }
        sqlite3_close(m_Db);
        m_Db = nullptr;
    }

    void CloseLockFile()
    {
        if (m_LockFd >= 0)
            ::close(m_LockFd);
        m_LockFd = -1;
    }

    sqlite3* m_Db = nullptr;
    sqlite3_stmt* m_Stmt[kSqlCount] = {};
    int m_LockFd = -1;
    std::string m_Env[3];
    std::string m_Path;
    std::string m_Traced;
    pid_t m_Pid = 0;
    bool m_Reopen = false;
    bool m_ShutDown = false;
};

Connection& TheConnection()
{
    static Connection* c = new Connection;  // registry calls from late destructors still work
    return *c;
}

// Closes the connection when the platform library is finalised: after the modules that use it
// (the framework, plug-ins) and the program's own destructors.
struct CloseAtExit {
    ~CloseAtExit() { TheConnection().ShutDown(); }
} g_CloseAtExit;

// A prepared statement of the connection for one use; reset when the use ends. Bound blobs are
// not copied: they must outlive the use.
class Use {
public:
    explicit Use(sqlite3_stmt* s) : m_Stmt(s) {}
    ~Use() { sqlite3_reset(m_Stmt); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    Use& Bind(int i, int64_t v)
    {
        sqlite3_bind_int64(m_Stmt, i, v);
        return *this;
    }
    Use& Bind(int i, const std::string& blob)
    {
        sqlite3_bind_blob(m_Stmt, i, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() { return sqlite3_step(m_Stmt); }
    int64_t Int(int col) const { return sqlite3_column_int64(m_Stmt, col); }
    std::string Blob(int col) const
    {
        const void* p = sqlite3_column_blob(m_Stmt, col);
        const int n = sqlite3_column_bytes(m_Stmt, col);
        return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }
    tq::wstring Name(int col) const
    {
        return NameFromBlob(sqlite3_column_blob(m_Stmt, col), sqlite3_column_bytes(m_Stmt, col));
    }

private:
    sqlite3_stmt* m_Stmt;
};

// What a body of a read or write works with.
class Session {
public:
    explicit Session(Connection& c, sqlite3* db) : m_C(c), m_Db(db) {}
    sqlite3* db() const { return m_Db; }
    Use Stmt(Sql id) { return Use(m_C.Stmt(id)); }
    LONG Fail(int rc) { return m_C.Fail(rc); }
    // SQLITE_DONE as success, anything else as the failure it is.
    LONG Done(int rc) { return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc); }

private:
    Connection& m_C;
    sqlite3* m_Db;
};

int Run(Session& s, Sql id)
{
    return s.Stmt(id).Step();
}

// Runs one write as one transaction; body answers a Win32 code, and anything but success rolls
// the transaction back.
template <class Body>
LONG Write(Body body)
{
    Connection& c = TheConnection();
    std::lock_guard<std::mutex> guard(c.lock);
    LONG r = ERROR_REGISTRY_IO_FAILED;
    sqlite3* db = c.Db(&r);
    if (!db)
        return r;
    Session s(c, db);
    int rc = Run(s, kBegin);
    if (rc != SQLITE_DONE) {
        r = s.Fail(rc);
    } else {
        r = body(s);
        if (r == ERROR_SUCCESS) {
            rc = Run(s, kCommit);
            if (rc != SQLITE_DONE) {
                r = s.Fail(rc);
                Run(s, kRollback);
            }
        } else {
            Run(s, kRollback);
        }
    }
    c.AfterCall();
    return r;
}

template <class Body>
LONG Read(Body body)
{
    Connection& c = TheConnection();
    std::lock_guard<std::mutex> guard(c.lock);
    LONG r = ERROR_REGISTRY_IO_FAILED;
    sqlite3* db = c.Db(&r);
    if (!db)
        return r;
    Session s(c, db);
    r = body(s);
    c.AfterCall();
    return r;
}

LONG Exists(Session& s, KeyId key)
{
    Use u = s.Stmt(kExists);
    const int r = u.Bind(1, key).Step();
    return r == SQLITE_ROW ? ERROR_SUCCESS : (r == SQLITE_DONE ? ERROR_KEY_DELETED : s.Fail(r));
}

// After a lookup found nothing: the key itself gone is ERROR_KEY_DELETED, else `missing`.
LONG Missing(Session& s, KeyId key, LONG missing)
{
    const LONG r = Exists(s, key);
    return r == ERROR_SUCCESS ? missing : r;
}

LONG Child(Session& s, KeyId parent, const std::string& fold, KeyId* out)
{
    Use u = s.Stmt(kChild);
    const int r = u.Bind(1, parent).Bind(2, fold).Step();
    if (r == SQLITE_ROW) {
        *out = u.Int(0);
        return ERROR_SUCCESS;
    }
    return r == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : s.Fail(r);
}

LONG Walk(Session& s, KeyId from, const std::vector<tq::wstring>& parts, KeyId* out)
{
    LONG r = Exists(s, from);
    if (r != ERROR_SUCCESS)
        return r;
    KeyId at = from;
    for (const tq::wstring& part : parts) {
        r = Child(s, at, FoldBytes(part), &at);
        if (r != ERROR_SUCCESS)
            return r;
    }
    *out = at;
    return ERROR_SUCCESS;
}

}  // namespace

std::string DatabasePath()
{
    return tq::SandboxRoot() + "/registry.sqlite";
}

LONG KeyExists(KeyId key)
{
    return Read([&](Session& s) { return Exists(s, key); });
}

LONG OpenPath(KeyId from, const std::vector<tq::wstring>& parts, KeyId* out)
{
    return Read([&](Session& s) { return Walk(s, from, parts, out); });
}

LONG CreatePath(KeyId from, const std::vector<tq::wstring>& parts, KeyId* out, bool* created)
{
    *created = false;
    return Write([&](Session& s) {
        LONG r = Exists(s, from);
        if (r != ERROR_SUCCESS)
            return r;
        KeyId at = from;
        for (const tq::wstring& part : parts) {
            const std::string fold = FoldBytes(part);
            KeyId next = 0;
            r = Child(s, at, fold, &next);
            if (r == ERROR_FILE_NOT_FOUND) {
                const std::string name = NameBytes(part);
                Use u = s.Stmt(kInsertKey);
                r = s.Done(u.Bind(1, at).Bind(2, name).Bind(3, fold).Step());
                if (r != ERROR_SUCCESS)
                    return r;
                next = sqlite3_last_insert_rowid(s.db());
                *created = true;
            } else if (r != ERROR_SUCCESS) {
                return r;
            }
            at = next;
        }
        *out = at;
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

LONG DeleteKey(KeyId from, const std::vector<tq::wstring>& parts)
{
    return Write([&](Session& s) {
        KeyId key = 0;
        LONG r = Walk(s, from, parts, &key);
        if (r != ERROR_SUCCESS)
            return r;
        if (key == kCurrentUser || key == kLocalMachine)
            return static_cast<LONG>(ERROR_ACCESS_DENIED);
        {
            Use u = s.Stmt(kHasChildren);
            const int rc = u.Bind(1, key).Step();
            if (rc == SQLITE_ROW)
                return static_cast<LONG>(ERROR_ACCESS_DENIED);
            if (rc != SQLITE_DONE)
                return s.Fail(rc);
        }
        {
            Use u = s.Stmt(kDeleteValuesOfKey);
            r = s.Done(u.Bind(1, key).Step());
            if (r != ERROR_SUCCESS)
                return r;
        }
        Use u = s.Stmt(kDeleteKeyRow);
        return s.Done(u.Bind(1, key).Step());
    });
}

LONG DeleteTree(KeyId key, bool withKey)
{
    return Write([&](Session& s) {
        LONG r = Exists(s, key);
        if (r != ERROR_SUCCESS)
            return r;
        if (withKey && (key == kCurrentUser || key == kLocalMachine))
            return static_cast<LONG>(ERROR_ACCESS_DENIED);
        {
            Use u = s.Stmt(withKey ? kTreeValuesWithKey : kTreeValues);
            r = s.Done(u.Bind(1, key).Step());
            if (r != ERROR_SUCCESS)
                return r;
        }
        Use u = s.Stmt(withKey ? kTreeKeysWithKey : kTreeKeys);
        return s.Done(u.Bind(1, key).Step());
    });
}

// The value of the row a statement stepped to: name, type, data.
LONG TakeValue(Use& u, Value* out)
{
    out->name = u.Name(0);
    out->type = static_cast<DWORD>(u.Int(1));
    out->data = u.Blob(2);
    return ERROR_SUCCESS;
}

LONG QueryValue(KeyId key, tq::wstring_view name, Value* out)
{
    const std::string fold = FoldBytes(name);
    return Read([&](Session& s) {
        {
            Use u = s.Stmt(kQueryValue);
            const int step = u.Bind(1, key).Bind(2, fold).Step();
            if (step == SQLITE_ROW) {
                return TakeValue(u, out);
            }
            if (step != SQLITE_DONE)
                return s.Fail(step);
        }
        return Missing(s, key, ERROR_FILE_NOT_FOUND);
    });
}

LONG SetValue(KeyId key, tq::wstring_view name, DWORD type, const BYTE* data, DWORD size)
{
    const std::string nameBytes = NameBytes(name);
    const std::string fold = FoldBytes(name);
    const std::string bytes = data ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
    return Write([&](Session& s) {
        {
            Use u = s.Stmt(kSetValue);
            const LONG r = s.Done(
                u.Bind(1, key).Bind(2, nameBytes).Bind(3, fold).Bind(4, static_cast<int64_t>(type)).Bind(5, bytes).Step());
            if (r != ERROR_SUCCESS)
                return r;
        }
        return sqlite3_changes(s.db()) ? static_cast<LONG>(ERROR_SUCCESS) : static_cast<LONG>(ERROR_KEY_DELETED);
    });
}

LONG DeleteValue(KeyId key, tq::wstring_view name)
{
    const std::string fold = FoldBytes(name);
    return Write([&](Session& s) {
        {
            Use u = s.Stmt(kDeleteValue);
            const LONG r = s.Done(u.Bind(1, key).Bind(2, fold).Step());
            if (r != ERROR_SUCCESS)
                return r;
        }
        return sqlite3_changes(s.db()) ? static_cast<LONG>(ERROR_SUCCESS) : Missing(s, key, ERROR_FILE_NOT_FOUND);
    });
}

LONG EnumKey(KeyId key, DWORD index, tq::wstring* name)
{
    return Read([&](Session& s) {
        {
            Use u = s.Stmt(kEnumKey);
            const int step = u.Bind(1, key).Bind(2, static_cast<int64_t>(index)).Step();
            if (step == SQLITE_ROW) {
                *name = u.Name(0);
                return static_cast<LONG>(ERROR_SUCCESS);
            }
            if (step != SQLITE_DONE)
                return s.Fail(step);
        }
        return Missing(s, key, ERROR_NO_MORE_ITEMS);
    });
}

LONG EnumValue(KeyId key, DWORD index, Value* out)
{
    return Read([&](Session& s) {
        {
            Use u = s.Stmt(kEnumValue);
            const int step = u.Bind(1, key).Bind(2, static_cast<int64_t>(index)).Step();
            if (step == SQLITE_ROW) {
                return TakeValue(u, out);
            }
            if (step != SQLITE_DONE)
                return s.Fail(step);
        }
        return Missing(s, key, ERROR_NO_MORE_ITEMS);
    });
}

LONG QueryInfo(KeyId key, KeyInfo* info)
{
    return Read([&](Session& s) {
        LONG r = Exists(s, key);
        if (r != ERROR_SUCCESS)
            return r;
        {
            Use k = s.Stmt(kInfoKeys);
            const int step = k.Bind(1, key).Step();
            if (step != SQLITE_ROW)
                return s.Fail(step);
            info->subKeys = static_cast<DWORD>(k.Int(0));
            info->maxSubKeyLength = static_cast<DWORD>(k.Int(1) / 2);
        }
        Use v = s.Stmt(kInfoValues);
        const int step = v.Bind(1, key).Step();
        if (step != SQLITE_ROW)
            return s.Fail(step);
        info->values = static_cast<DWORD>(v.Int(0));
        info->maxValueNameLength = static_cast<DWORD>(v.Int(1) / 2);
        info->maxValueLength = static_cast<DWORD>(v.Int(2));
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

}  // namespace tqplat::reg

namespace tqsim {

std::string RegistryFilePath()
{
    return tqplat::reg::DatabasePath();
}

}  // namespace tqsim
