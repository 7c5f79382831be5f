// Running the staged programs from a test, and reading their report.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace mainjob {

// Runs a shell command and returns its standard output and error together; its exit code goes
// to *code (-1 when it did not exit).
inline std::string Shell(const std::string& commandLine, int* code)
{
    const std::string command = commandLine + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *code = -1;
        return {};
    }
    std::string out;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = pclose(pipe);
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// Runs a program of folder with its arguments, after the environment assignments env
// ("NAME='value' ..."), as Shell does.
inline std::string RunIn(const std::string& folder, const std::string& commandLine, int* code,
                         const std::string& env = std::string())
{
    return Shell(env + (env.empty() ? "" : " ") + "'" + folder + "'/" + commandLine, code);
}

// A program of the stage, in another sandbox when one is given.
inline std::string RunStaged(const std::string& program, int* code, const std::string& sandbox = std::string())
{
    return RunIn(TQ_MAINJOB_STAGE_DIR, program, code, sandbox.empty() ? std::string() : "TQ_SANDBOX='" + sandbox + "'");
}

// The lines of the report from the one that starts with `first` on, up to the next empty line
// (each with its newline).
inline std::string Section(const std::string& report, const std::string& first)
{
    const size_t at = report.find("\n" + first);
    if (at == std::string::npos)
        return {};
    const size_t end = report.find("\n\n", at + 1);
    return report.substr(at + 1, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace mainjob
