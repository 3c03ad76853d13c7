// SPDX-License-Identifier: GPL-3.0-or-later
#include "benchchild.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

// Runs a named job in a new process of the same executable and brings its numbers back through a
// pipe. The parent starts itself again with a marker, the job name and the arguments; the child
// recognises the marker, looks the job up and prints its figures on one line. Jobs must be
// registered before the child looks them up.
extern char** environ;

namespace {

constexpr const char* kMarker = "--bench-child";

std::map<std::string, TBenchChildJob>& Jobs()
{
    // A function-local static is built on first use, so static initialisers of other source files
    // can register jobs in whatever order they run.
    static std::map<std::string, TBenchChildJob> jobs;
    return jobs;
}

} // namespace

bool RegisterBenchChild(const std::string& name, TBenchChildJob job)
{
    Jobs()[name] = std::move(job);
    return true;
}

bool IsBenchChild(int argc, char** argv)
{
    return argc >= 3 && std::strcmp(argv[1], kMarker) == 0;
}

int RunBenchChild(int argc, char** argv)
{
    const auto it = Jobs().find(argv[2]);
    if (it == Jobs().end())
        return 2;
    // Program, marker and job name come first: an argc of 5 leaves two arguments for the job.
    const std::vector<std::string> args(argv + 3, argv + argc);
    const std::vector<double> figures = it->second(args);
    if (figures.empty())
        return 1;
    // 17 significant digits bring a double back unchanged when the parent parses the text.
    for (size_t i = 0; i < figures.size(); ++i)
        std::printf(i ? " %.17g" : "%.17g", figures[i]);
    std::printf("\n");
    return 0;
}

std::vector<double> RunInBenchChild(const std::string& name, const std::vector<std::string>& args)
{
    std::vector<std::string> words = {"/proc/self/exe", kMarker, name};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The parent's write end must be closed by now, or read would never see the end of the output.
    std::string text;
    if (spawned == 0) {
        char buf[512];
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    if (spawned != 0)
        return {};
    // Waiting only after the pipe is drained keeps a child with much output from hanging on a full
    // pipe.
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    std::vector<double> figures;
    std::istringstream in(text);
    for (double v; in >> v;)
        figures.push_back(v);
    return figures;
}
