// Runs a program and tells its peak memory: `peak_memory PROGRAM ARGS...`
// runs it with this process's descriptors and environment, then writes
// "peak KB" to standard output and ends with the program's exit status.
// Being small itself, it adds next to nothing to the peak it measures (a
// process's peak includes the one before its exec).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return 2;
    std::printf("peak %ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
