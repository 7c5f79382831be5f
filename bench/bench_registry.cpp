// The registry's RegSetValueExW + RegQueryValueExW against the same work on SQLite directly: the
// same schema, journal mode, synchronous setting and busy time-out, one transaction per write,
// prepared statements kept. "sqlite_ratio" is the stand-in's time over SQLite's in the same run,
// in one process and in 8 processes writing at once (each its own key, each its own connection).
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <windows.h>
#include <tq/wstring.h>

namespace {

using Clock = std::chrono::steady_clock;

// Set once in main before the benchmarks run. The SQLite file lives under it, and forked writers
// inherit the value.
std::string g_Root;  // the sandbox of this run

// vals.key has no foreign key, so rows can be written under key numbers that have no row in keys.
// UNIQUE(key, fold) is the conflict target that turns a repeated write into an update.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS keys("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL, name BLOB NOT NULL,"
    "  fold BLOB NOT NULL, UNIQUE(parent, fold));"
    "CREATE TABLE IF NOT EXISTS vals("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL, name BLOB NOT NULL,"
    "  fold BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, fold));";

// The baseline: one connection, its statements prepared once.
class Baseline {
public:
    explicit Baseline(const std::string& path)
    {
        // NOMUTEX leaves out SQLite's own lock on the connection, so a Baseline must not be used
        // by two threads at once.
        sqlite3_open_v2(path.c_str(), &m_Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr);
        sqlite3_busy_timeout(m_Db, 15000);
        // WAL mode stays with the database file, but synchronous belongs to the connection and has
        // to be set on each one. NORMAL under WAL syncs at checkpoints, not at every commit.
        sqlite3_exec(m_Db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
        sqlite3_wal_autocheckpoint(m_Db, 1000);
        // Must come before the Prepare calls, since compiling a statement looks up its tables. IF
        // NOT EXISTS lets every later connection repeat it.
        sqlite3_exec(m_Db, kSchema, nullptr, nullptr, nullptr);
        // IMMEDIATE takes the write lock at the start, so competing writers queue here under the
        // busy time-out and not halfway through a transaction.
        Prepare(&m_Begin, "BEGIN IMMEDIATE;");
        Prepare(&m_Commit, "COMMIT;");
        Prepare(&m_Set,
                "INSERT INTO vals(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?)"
                " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data;");
        Prepare(&m_Query, "SELECT name, type, data FROM vals WHERE key = ? AND fold = ?;");
    }
    ~Baseline()
    {
        // Statements go before the connection, because sqlite3_close refuses to close while any is
        // left. Finalizing a null statement does nothing.
        for (sqlite3_stmt* s : {m_Begin, m_Commit, m_Set, m_Query})
            sqlite3_finalize(s);
        sqlite3_close(m_Db);
    }
    Baseline(const Baseline&) = delete;
    Baseline& operator=(const Baseline&) = delete;

    // Writes one value in a transaction of its own. The blobs are bound without a copy, so they
    // must stay alive until the step is done. A reset keeps old bindings, hence all five are bound
    // again on each call.
    bool Set(int64_t key, const std::string& name, const std::string& fold, DWORD value)
    {
        if (Run(m_Begin) != SQLITE_DONE)
            return false;
        sqlite3_bind_int64(m_Set, 1, key);
        sqlite3_bind_blob(m_Set, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
        sqlite3_bind_blob(m_Set, 3, fold.data(), static_cast<int>(fold.size()), SQLITE_STATIC);
        sqlite3_bind_int64(m_Set, 4, REG_DWORD);
        sqlite3_bind_blob(m_Set, 5, &value, 4, SQLITE_STATIC);
        const bool ok = Run(m_Set) == SQLITE_DONE;
        // The commit runs even when the insert failed, so that no transaction stays open to make
        // the next BEGIN fail; the insert's failure is still returned.
        return Run(m_Commit) == SQLITE_DONE && ok;
    }
    bool Query(int64_t key, const std::string& fold, DWORD* value)
    {
        sqlite3_bind_int64(m_Query, 1, key);
        sqlite3_bind_blob(m_Query, 2, fold.data(), static_cast<int>(fold.size()), SQLITE_STATIC);
        // Columns count from 0 while parameters count from 1, so 2 is data. The length check keeps
        // the copy below to exactly four bytes.
        const bool ok = sqlite3_step(m_Query) == SQLITE_ROW && sqlite3_column_bytes(m_Query, 2) == 4;
        if (ok)
            std::memcpy(value, sqlite3_column_blob(m_Query, 2), 4);
        // Ends the read and invalidates the column pointer, so it has to follow the copy.
        sqlite3_reset(m_Query);
        return ok;
    }

private:
    void Prepare(sqlite3_stmt** s, const char* sql) { sqlite3_prepare_v3(m_Db, sql, -1, SQLITE_PREPARE_PERSISTENT, s, nullptr); }
    // For statements that return no rows: success is SQLITE_DONE. The reset makes the statement
    // ready for its next use whatever the result.
    static int Run(sqlite3_stmt* s)
    {
        const int r = sqlite3_step(s);
        sqlite3_reset(s);
        return r;
    }

    sqlite3* m_Db = nullptr;
    sqlite3_stmt* m_Begin = nullptr;
    sqlite3_stmt* m_Commit = nullptr;
    sqlite3_stmt* m_Set = nullptr;
    sqlite3_stmt* m_Query = nullptr;
};

std::string Utf16Bytes(const tq::wstring& s)
{
    return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

// Makes the case-insensitive lookup key: ASCII letters are raised, other units stay as they are,
// and each is stored high byte first, so that comparing blobs byte by byte orders them by code
// unit. For example 'o' (0x006F) becomes the bytes 00 4F.
std::string FoldBytes(const tq::wstring& s)
{
    std::string out;
    for (char16_t c : s) {
        const char16_t u = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
        out += static_cast<char>(u >> 8);
        out += static_cast<char>(u & 0xFF);
    }
    return out;
}

// One writer's loop through the stand-in; false on any failure.
bool StandInLoop(int writer, int count)
{
    const tq::wstring path = u"Software\\Quorvane\\Bench\\W" + tq::FromUtf8(std::to_string(writer));
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        const DWORD value = static_cast<DWORD>(i);
        // size is both input and output of the query, so it starts again at 4 on each round.
        DWORD back = 0, size = 4, type = 0;
        ok = RegSetValueExW(key, u"Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) == ERROR_SUCCESS &&
             RegQueryValueExW(key, u"Counter", nullptr, &type, reinterpret_cast<BYTE*>(&back), &size) == ERROR_SUCCESS &&
             back == value;
    }
    RegCloseKey(key);
    return ok;
}

bool BaselineLoop(Baseline& db, int writer, int count)
{
    const std::string name = Utf16Bytes(u"Counter");
    const std::string fold = FoldBytes(u"Counter");
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        DWORD back = 0;
        // Key numbers from 100 up give each writer its own row, apart from key 1, which
        // SetAndQuery uses in the same file.
        ok = db.Set(100 + writer, name, fold, static_cast<DWORD>(i)) && db.Query(100 + writer, fold, &back) &&
             back == static_cast<DWORD>(i);
    }
    return ok;
}

std::string BaselinePath()
{
    return g_Root + "/baseline.sqlite";
}

// Runs loop in `writers` forked processes that start together; answers the seconds from the start
// to the last one's end, or a negative number when one failed.
template <class Loop>
double InProcesses(int writers, Loop loop)
{
    // Each child reports on ready with one byte, then blocks on go until the parent closes it.
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0)
        return -1;
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            // The child must drop its inherited write end, or its own read on go would never see
            // end of file.
            close(go[1]);
            char c = 0;
            bool ok = write(ready[1], &c, 1) == 1 && read(go[0], &c, 1) == 0;
            ok = ok && loop(w);
            // _exit skips the exit handlers and stdio buffers inherited from the benchmark
            // process.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    close(ready[1]);
    close(go[0]);
    char c = 0;
    for (int w = 0; w < writers; ++w)
        if (read(ready[0], &c, 1) != 1)
            break;
    const auto t0 = Clock::now();
    // With the last write end closed, every waiting child reads end of file, so one call releases
    // them all.
    close(go[1]);
    bool ok = true;
    // All children are waited for even after one failed, so the time runs to the last exit.
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    close(ready[0]);
    return ok ? seconds : -1;
}

// Write + read back of one REG_DWORD value, in one process.
void SetAndQuery(benchmark::State& state)
{
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvane\\Bench\\Single", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key, nullptr);
    Baseline baseline(BaselinePath());
    const std::string name = Utf16Bytes(u"Counter");
    const std::string fold = FoldBytes(u"Counter");
    double ours = 0, theirs = 0;
    DWORD i = 0;
    for (auto _ : state) {
        ++i;
        const auto t0 = Clock::now();
        DWORD back = 0, size = 4, type = 0;
        const bool a = RegSetValueExW(key, u"Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4) == ERROR_SUCCESS &&
                       RegQueryValueExW(key, u"Counter", nullptr, &type, reinterpret_cast<BYTE*>(&back), &size) ==
                           ERROR_SUCCESS &&
                       back == i;
        const auto t1 = Clock::now();
        DWORD theirBack = 0;
        const bool b = baseline.Set(1, name, fold, i) && baseline.Query(1, fold, &theirBack) && theirBack == i;
        const auto t2 = Clock::now();
        if (!a || !b)
            state.SkipWithError(a ? "sqlite failed" : "the registry failed");
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    RegCloseKey(key);
    // Above 1 the registry is slower: 30 ms against 20 ms gives 1.5.
    state.counters["sqlite_ratio"] = theirs > 0 ? ours / theirs : 0;
    state.counters["writes_per_s"] = ours > 0 ? static_cast<double>(state.iterations()) / ours : 0;
    state.counters["sqlite_writes_per_s"] = theirs > 0 ? static_cast<double>(state.iterations()) / theirs : 0;
}

// The same, in several processes at once; each benchmark iteration runs both sides in turn.
void SetAndQueryInProcesses(benchmark::State& state)
{
    const int writers = static_cast<int>(state.range(0));
    const int count = 500;
    {
        // Closed at the end of this block, before any fork, because an SQLite connection must not
        // be carried into a child process.
        Baseline prepare(BaselinePath());  // schema and journal mode before the processes start
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvane\\Bench", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr);
        RegCloseKey(key);
    }
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const double a = InProcesses(writers, [&](int w) { return StandInLoop(w, count); });
        const double b = InProcesses(writers, [&](int w) {
            // Opened inside the child and inside the timed span, just as StandInLoop opens its key
            // there.
            Baseline db(BaselinePath());
            return BaselineLoop(db, w, count);
        });
        if (a < 0 || b < 0) {
            state.SkipWithError(a < 0 ? "the registry failed" : "sqlite failed");
            break;
        }
        ours += a;
        theirs += b;
    }
    // With 4 iterations of 8 writers this is 4 * 8 * 500 = 16000 writes for each side.
    const double writes = static_cast<double>(state.iterations()) * writers * count;
    state.counters["sqlite_ratio"] = theirs > 0 ? ours / theirs : 0;
    state.counters["writes_per_s"] = ours > 0 ? writes / ours : 0;
    state.counters["sqlite_writes_per_s"] = theirs > 0 ? writes / theirs : 0;
}

}  // namespace

BENCHMARK(SetAndQuery);
// Real time, because the work happens in child processes while this one mostly waits.
BENCHMARK(SetAndQueryInProcesses)->Arg(8)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // A sandbox of its own, so that the run neither reads nor leaves the user's registry.
    char pattern[] = "/tmp/tqregbench.XXXXXX";
    // mkdtemp writes the final name into pattern, which is why it is a writable array.
    if (!mkdtemp(pattern))
        return 1;
    g_Root = pattern;
    // Set before any benchmark opens a key; the forked writers inherit the environment.
    setenv("TQ_SANDBOX", g_Root.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::string command = "rm -rf '" + g_Root + "'";
    return std::system(command.c_str()) == 0 ? 0 : 1;
}
