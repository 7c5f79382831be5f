#include "store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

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
    const tq::wstring upper = tq::ToUpper(name);
    std::string out;
    out.reserve(upper.size() * 2);
    for (char16_t c : upper) {
        out += static_cast<char>(c >> 8);
        out += static_cast<char>(c & 0xFF);
    }
    return out;
}

tq::wstring NameFromBlob(const void* data, int bytes)
{
    tq::wstring out(static_cast<size_t>(bytes) / 2, u'\0');
    if (!out.empty())
        std::memcpy(out.data(), data, out.size() * 2);
    return out;
}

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

// One connection per process and sandbox, used under one lock. It holds no data of its own.
class Connection {
public:
    std::mutex lock;

    // The database of the current sandbox, opened (and made) when needed; null when it cannot be.
    sqlite3* Db()
    {
        const std::string path = DatabasePath();
        if (m_Db && path == m_Path && m_Pid == ::getpid())
            return m_Db;
        if (m_Db && m_Pid == ::getpid())
            sqlite3_close(m_Db);
        m_Db = nullptr;  // a connection inherited through fork is never used (nor closed)
        m_Path = path;
        m_Pid = ::getpid();
        // The file is made private before SQLite opens it; its journal files take its mode.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return nullptr;
        ::fchmod(fd, 0600);
        ::close(fd);
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return nullptr;
        }
        sqlite3_busy_timeout(db, 15000);
        sqlite3_extended_result_codes(db, 1);
        bool ok = sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr) == SQLITE_OK &&
                  sqlite3_exec(db, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr) == SQLITE_OK &&
                  sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (ok) {
            ok = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
            ok = sqlite3_exec(db, ok ? "COMMIT;" : "ROLLBACK;", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
        }
        if (!ok) {
            sqlite3_close(db);
            return nullptr;
        }
        m_Db = db;
        return m_Db;
    }

private:
    sqlite3* m_Db = nullptr;
    std::string m_Path;
    pid_t m_Pid = 0;
};

Connection& TheConnection()
{
    static Connection* c = new Connection;  // registry calls from late destructors still work
    return *c;
}

// A prepared statement with bound values.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_Stmt, nullptr) != SQLITE_OK)
            m_Stmt = nullptr;
    }
    ~Stmt() { sqlite3_finalize(m_Stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool Ok() const { return m_Stmt != nullptr; }
    Stmt& Bind(int i, int64_t v)
    {
        if (m_Stmt)
            sqlite3_bind_int64(m_Stmt, i, v);
        return *this;
    }
    Stmt& Bind(int i, const std::string& blob)
    {
        if (m_Stmt)
            sqlite3_bind_blob(m_Stmt, i, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() { return m_Stmt ? sqlite3_step(m_Stmt) : SQLITE_ERROR; }
    int64_t Int(int col) const { return sqlite3_column_int64(m_Stmt, col); }
    std::string Blob(int col) const
    {
        const void* p = sqlite3_column_blob(m_Stmt, col);
        const int n = sqlite3_column_bytes(m_Stmt, col);
        return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }

private:
    sqlite3_stmt* m_Stmt = nullptr;
};

// Runs one write as one transaction; body answers a Win32 code, and anything but success rolls
// the transaction back.
template <class Body>
LONG Write(Body body)
{
    Connection& c = TheConnection();
    std::lock_guard<std::mutex> guard(c.lock);
    sqlite3* db = c.Db();
    if (!db)
        return ERROR_REGISTRY_IO_FAILED;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return ERROR_REGISTRY_IO_FAILED;
    LONG r = body(db);
    if (r == ERROR_SUCCESS) {
        if (sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
            r = ERROR_REGISTRY_IO_FAILED;
        }
    } else {
        sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    }
    return r;
}

template <class Body>
LONG Read(Body body)
{
    Connection& c = TheConnection();
    std::lock_guard<std::mutex> guard(c.lock);
    sqlite3* db = c.Db();
    if (!db)
        return ERROR_REGISTRY_IO_FAILED;
    return body(db);
}

LONG Exists(sqlite3* db, KeyId key)
{
    Stmt s(db, "SELECT 1 FROM keys WHERE id = ?;");
    const int r = s.Bind(1, key).Step();
    return r == SQLITE_ROW ? ERROR_SUCCESS : (r == SQLITE_DONE ? ERROR_KEY_DELETED : ERROR_REGISTRY_IO_FAILED);
}

LONG Child(sqlite3* db, KeyId parent, tq::wstring_view name, KeyId* out)
{
    Stmt s(db, "SELECT id FROM keys WHERE parent = ? AND fold = ?;");
    const int r = s.Bind(1, parent).Bind(2, FoldBytes(name)).Step();
    if (r == SQLITE_ROW) {
        *out = s.Int(0);
        return ERROR_SUCCESS;
    }
    return r == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : ERROR_REGISTRY_IO_FAILED;
}

LONG Walk(sqlite3* db, KeyId from, const std::vector<tq::wstring>& parts, KeyId* out)
{
    LONG r = Exists(db, from);
    if (r != ERROR_SUCCESS)
        return r;
    KeyId at = from;
    for (const tq::wstring& part : parts) {
        r = Child(db, at, part, &at);
        if (r != ERROR_SUCCESS)
            return r;
    }
    *out = at;
    return ERROR_SUCCESS;
}

bool HasChildren(sqlite3* db, KeyId key, bool* has)
{
    Stmt s(db, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1;");
    const int r = s.Bind(1, key).Step();
    *has = r == SQLITE_ROW;
    return r == SQLITE_ROW || r == SQLITE_DONE;
}

LONG Done(int r)
{
    return r == SQLITE_DONE ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

}  // namespace

std::string DatabasePath()
{
    return tq::SandboxRoot() + "/registry.sqlite";
}

LONG KeyExists(KeyId key)
{
    return Read([&](sqlite3* db) { return Exists(db, key); });
}

LONG OpenPath(KeyId from, const std::vector<tq::wstring>& parts, KeyId* out)
{
    return Read([&](sqlite3* db) { return Walk(db, from, parts, out); });
}

LONG CreatePath(KeyId from, const std::vector<tq::wstring>& parts, KeyId* out, bool* created)
{
    *created = false;
    return Write([&](sqlite3* db) {
        LONG r = Exists(db, from);
        if (r != ERROR_SUCCESS)
            return r;
        KeyId at = from;
        for (const tq::wstring& part : parts) {
            KeyId next = 0;
            r = Child(db, at, part, &next);
            if (r == ERROR_FILE_NOT_FOUND) {
                Stmt s(db, "INSERT INTO keys(parent, name, fold) VALUES(?, ?, ?);");
                if (Done(s.Bind(1, at).Bind(2, NameBytes(part)).Bind(3, FoldBytes(part)).Step()) != ERROR_SUCCESS)
                    return static_cast<LONG>(ERROR_REGISTRY_IO_FAILED);
                next = sqlite3_last_insert_rowid(db);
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
    return Write([&](sqlite3* db) {
        KeyId key = 0;
        LONG r = Walk(db, from, parts, &key);
        if (r != ERROR_SUCCESS)
            return r;
        if (key == kCurrentUser || key == kLocalMachine)
            return static_cast<LONG>(ERROR_ACCESS_DENIED);
        bool has = false;
        if (!HasChildren(db, key, &has))
            return static_cast<LONG>(ERROR_REGISTRY_IO_FAILED);
        if (has)
            return static_cast<LONG>(ERROR_ACCESS_DENIED);
        Stmt v(db, "DELETE FROM vals WHERE key = ?;");
        if (Done(v.Bind(1, key).Step()) != ERROR_SUCCESS)
            return static_cast<LONG>(ERROR_REGISTRY_IO_FAILED);
        Stmt k(db, "DELETE FROM keys WHERE id = ?;");
        return Done(k.Bind(1, key).Step());
    });
}

LONG DeleteTree(KeyId key, bool withKey)
{
    return Write([&](sqlite3* db) {
        LONG r = Exists(db, key);
        if (r != ERROR_SUCCESS)
            return r;
        if (withKey && (key == kCurrentUser || key == kLocalMachine))
            return static_cast<LONG>(ERROR_ACCESS_DENIED);
        static const char kBelow[] =
            "WITH RECURSIVE below(id) AS (SELECT id FROM keys WHERE parent = ?1"
            "  UNION ALL SELECT keys.id FROM keys JOIN below ON keys.parent = below.id)";
        const std::string vals = std::string(kBelow) + " DELETE FROM vals WHERE key IN (SELECT id FROM below)" +
                                 (withKey ? " OR key = ?1;" : ";");
        const std::string keys = std::string(kBelow) + " DELETE FROM keys WHERE id IN (SELECT id FROM below)" +
                                 (withKey ? " OR id = ?1;" : ";");
        Stmt v(db, vals.c_str());
        if (Done(v.Bind(1, key).Step()) != ERROR_SUCCESS)
            return static_cast<LONG>(ERROR_REGISTRY_IO_FAILED);
        Stmt k(db, keys.c_str());
        return Done(k.Bind(1, key).Step());
    });
}

LONG QueryValue(KeyId key, tq::wstring_view name, Value* out)
{
    return Read([&](sqlite3* db) {
        LONG r = Exists(db, key);
        if (r != ERROR_SUCCESS)
            return r;
        Stmt s(db, "SELECT name, type, data FROM vals WHERE key = ? AND fold = ?;");
        const int step = s.Bind(1, key).Bind(2, FoldBytes(name)).Step();
        if (step != SQLITE_ROW)
            return static_cast<LONG>(step == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : ERROR_REGISTRY_IO_FAILED);
        const std::string n = s.Blob(0);
        out->name = NameFromBlob(n.data(), static_cast<int>(n.size()));
        out->type = static_cast<DWORD>(s.Int(1));
        out->data = s.Blob(2);
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

LONG SetValue(KeyId key, tq::wstring_view name, DWORD type, const BYTE* data, DWORD size)
{
    return Write([&](sqlite3* db) {
        LONG r = Exists(db, key);
        if (r != ERROR_SUCCESS)
            return r;
        // A value set again keeps its place in the enumeration and the case of its first name.
        Stmt s(db,
               "INSERT INTO vals(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?)"
               " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data;");
        const std::string bytes = data ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
        return Done(s.Bind(1, key)
                        .Bind(2, NameBytes(name))
                        .Bind(3, FoldBytes(name))
                        .Bind(4, static_cast<int64_t>(type))
                        .Bind(5, bytes)
                        .Step());
    });
}

LONG DeleteValue(KeyId key, tq::wstring_view name)
{
    return Write([&](sqlite3* db) {
        LONG r = Exists(db, key);
        if (r != ERROR_SUCCESS)
            return r;
        Stmt s(db, "DELETE FROM vals WHERE key = ? AND fold = ?;");
        r = Done(s.Bind(1, key).Bind(2, FoldBytes(name)).Step());
        if (r == ERROR_SUCCESS && sqlite3_changes(db) == 0)
            r = ERROR_FILE_NOT_FOUND;
        return r;
    });
}

LONG EnumKey(KeyId key, DWORD index, tq::wstring* name)
{
    return Read([&](sqlite3* db) {
        LONG r = Exists(db, key);
        if (r != ERROR_SUCCESS)
            return r;
        Stmt s(db, "SELECT name FROM keys WHERE parent = ? ORDER BY fold LIMIT 1 OFFSET ?;");
        const int step = s.Bind(1, key).Bind(2, static_cast<int64_t>(index)).Step();
        if (step != SQLITE_ROW)
            return static_cast<LONG>(step == SQLITE_DONE ? ERROR_NO_MORE_ITEMS : ERROR_REGISTRY_IO_FAILED);
        const std::string n = s.Blob(0);
        *name = NameFromBlob(n.data(), static_cast<int>(n.size()));
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

LONG EnumValue(KeyId key, DWORD index, Value* out)
{
    return Read([&](sqlite3* db) {
        LONG r = Exists(db, key);
        if (r != ERROR_SUCCESS)
            return r;
        Stmt s(db, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?;");
        const int step = s.Bind(1, key).Bind(2, static_cast<int64_t>(index)).Step();
        if (step != SQLITE_ROW)
            return static_cast<LONG>(step == SQLITE_DONE ? ERROR_NO_MORE_ITEMS : ERROR_REGISTRY_IO_FAILED);
        const std::string n = s.Blob(0);
        out->name = NameFromBlob(n.data(), static_cast<int>(n.size()));
        out->type = static_cast<DWORD>(s.Int(1));
        out->data = s.Blob(2);
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

LONG QueryInfo(KeyId key, KeyInfo* info)
{
    return Read([&](sqlite3* db) {
        LONG r = Exists(db, key);
        if (r != ERROR_SUCCESS)
            return r;
        Stmt k(db, "SELECT count(*), coalesce(max(length(name)), 0) FROM keys WHERE parent = ?;");
        if (k.Bind(1, key).Step() != SQLITE_ROW)
            return static_cast<LONG>(ERROR_REGISTRY_IO_FAILED);
        info->subKeys = static_cast<DWORD>(k.Int(0));
        info->maxSubKeyLength = static_cast<DWORD>(k.Int(1) / 2);
        Stmt v(db,
               "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(data)), 0)"
               " FROM vals WHERE key = ?;");
        if (v.Bind(1, key).Step() != SQLITE_ROW)
            return static_cast<LONG>(ERROR_REGISTRY_IO_FAILED);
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
