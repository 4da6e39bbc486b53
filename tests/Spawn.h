// Starting a program from a test, with its output in files, and waiting for its end.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace brevlon::test {

struct SpawnOptions {
    std::string Stdout = "/dev/null"; // file for standard output (created or truncated)
    std::string Stderr;               // file for standard error; empty: with standard output
    std::string Dir;                  // working folder; empty: the test's
    std::vector<std::string> Env;     // the whole environment; empty: the test's
};

// Starts args[0] (looked up in PATH) with the rest as arguments; -1 when it cannot start.
inline pid_t Spawn(std::vector<std::string> args, const SpawnOptions& options = {}) {
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env = options.Env;
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int flags = O_WRONLY | O_CREAT | O_TRUNC;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, options.Stdout.c_str(), flags, 0644);
    if (options.Stderr.empty()) {
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, options.Stderr.c_str(), flags, 0644);
    }
    if (!options.Dir.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.Dir.c_str());
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(),
                     options.Env.empty() ? environ : envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the program's end: its exit status, or 128 + the signal that ended it.
inline int WaitExit(pid_t pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace brevlon::test
