// Runs a program and tells what it used: `measured_run PROGRAM ARGS...` runs
// it with this process's descriptors and environment, then writes
// "peak KB cpu MICROSECONDS" as the last line on standard error, and ends with the program's exit status. Being small
// itself, it adds next to nothing to the peak it measures (a process's peak
// includes the one before its exec).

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
    const long cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L + usage.ru_utime.tv_usec +
                     usage.ru_stime.tv_usec;
    std::fprintf(stderr, "peak %ld cpu %ld\n", usage.ru_maxrss, cpu);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
