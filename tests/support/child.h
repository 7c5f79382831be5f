// A second process of the same test: the test binary started again to run one test of the suite
// "Child" with a role (and an argument), in the same sandbox.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace testchild {

// Runs Child.<role> and waits for it; its exit status (0: passed). With errors, what the child
// wrote to its error output is kept there.
inline int RunChild(const std::string& role, const std::string& argument = std::string(),
                    std::string* errors = nullptr)
{
    int pipeEnds[2] = {-1, -1};
    if (errors && pipe(pipeEnds) != 0)
        return 126;
    const pid_t pid = fork();
    if (pid == 0) {
        if (errors) {
            dup2(pipeEnds[1], 2);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
        }
        setenv("VXSTEST_ROLE", role.c_str(), 1);
        setenv("VXSTEST_ARGUMENT", argument.c_str(), 1);
        const std::string filter = "--gtest_filter=Child." + role;
        char* const argv[] = {const_cast<char*>("child"), const_cast<char*>(filter.c_str()), nullptr};
        execv("/proc/self/exe", argv);
        _exit(127);
    }
    if (errors) {
        close(pipeEnds[1]);
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
            errors->append(buffer, static_cast<size_t>(got));
        close(pipeEnds[0]);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Whether this process is the child of that role.
inline bool IsChild(const char* role)
{
    const char* r = std::getenv("VXSTEST_ROLE");
    return r && std::strcmp(r, role) == 0;
}

inline std::string ChildArgument()
{
    const char* a = std::getenv("VXSTEST_ARGUMENT");
    return a ? a : "";
}

}  // namespace testchild
