// What the start-up tests share: machine values in the sandbox's registry, put back afterwards,
// and the start-up host run in a child process.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>
#include <tq/paths.h>

extern char** environ;

namespace startuptest {

// Windows form of a host path.
inline tq::wstring Win(const std::string& host)
{
    return tq::HostPathToWindows(host);
}

// Values under HKEY_LOCAL_MACHINE "Software\Quorvane\" + subkey; the whole maker key goes when the
// test ends.
class MachineValues {
public:
    MachineValues() = default;
    ~MachineValues() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Quorvane"); }
    MachineValues(const MachineValues&) = delete;
    MachineValues& operator=(const MachineValues&) = delete;

    void SetDword(const tq::wstring& subkey, const tq::wstring& name, DWORD value)
    {
        HKEY key = Open(subkey);
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                                sizeof value));
        RegCloseKey(key);
    }
    void SetString(const tq::wstring& subkey, const tq::wstring& name, const tq::wstring& text)
    {
        HKEY key = Open(subkey);
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR))));
        RegCloseKey(key);
    }

private:
    static HKEY Open(const tq::wstring& subkey)
    {
        HKEY key = nullptr;
        const tq::wstring path = u"Software\\Quorvane\\" + subkey;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key, nullptr));
        return key;
    }
};

// What the host printed: the last value of each key, and every value of keys printed more than
// once (in order).
struct HostReport {
    int exitCode = -1;
    std::map<std::string, std::string> last;
    std::multimap<std::string, std::string> all;
    std::string text;

    std::string operator[](const std::string& key) const
    {
        auto it = last.find(key);
        return it == last.end() ? std::string("<missing>") : it->second;
    }
    std::vector<std::string> Values(const std::string& key) const
    {
        std::vector<std::string> out;
        auto range = all.equal_range(key);
        for (auto it = range.first; it != range.second; ++it)
            out.push_back(it->second);
        return out;
    }
};

// Runs the host on the staged framework in the same sandbox (the registry is shared).
inline HostReport RunHost(const std::vector<std::string>& options = {})
{
    std::vector<std::string> args = {TQ_STARTUP_HOST, TQ_FRAMEWORK_FILE, TQ_STARTUP_PROBE};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    HostReport report;
    int out[2];
    if (pipe(out) != 0)
        return report;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return report;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        report.text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    report.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);

    std::istringstream lines(report.text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        report.last[line.substr(0, eq)] = line.substr(eq + 1);
        report.all.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return report;
}

}  // namespace startuptest
