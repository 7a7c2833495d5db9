#pragma once
// A program started as a child process with its own data folder, a pipe to its standard
// input and one from its standard output and error together: how the end-to-end tests and
// the load benchmark run `holdout serve`.

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace TestSupport
{
struct ChildProcess
{
    pid_t pid = -1;
    int console = -1;             // write end of the child's standard input
    std::FILE* output = nullptr;  // read end of its standard output and error
};

// Runs `binary` with `args` and HOLDOUT_DATA_DIR set to `dataDir`; pid -1 when the pipes
// could not be made.
inline ChildProcess StartChild(const std::filesystem::path& binary, std::vector<std::string> args,
                               const std::filesystem::path& dataDir)
{
    ChildProcess child;
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0)
    {
        return child;
    }
    child.pid = ::fork();
    if (child.pid == 0)
    {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        ::close(in[1]);
        ::close(out[0]);
        ::setenv("HOLDOUT_DATA_DIR", dataDir.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (std::string& a : args)
        {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    child.console = in[1];
    child.output = ::fdopen(out[0], "r");
    return child;
}
}  // namespace TestSupport
