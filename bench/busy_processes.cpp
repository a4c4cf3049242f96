// Starts N extra processes, each holding M open files, as a busy desktop has them, and keeps
// them until its standard input closes; then ends them all and exits. For busy_machine.sh.
// Bounded: at most 5000 processes of at most 1000 files each, and none outlives 15 minutes or
// this process (each child dies with its parent).
// Usage: busy_processes N M   (prints "ready" once every child holds its files)

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int MAX_PROCESSES = 5000;
constexpr int MAX_FILES = 1000;
constexpr unsigned LIFETIME_S = 900;

[[noreturn]] void Hold(int files, int ready, pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) {
        ::_exit(0);  // the parent went before the death signal was armed
    }
    ::alarm(LIFETIME_S);
    for (int i = 0; i < files; ++i) {
        // Ordinary files, as most of a program's descriptors are.
        if (::open(i % 2 == 0 ? "/etc/hostname" : "/proc/self/stat", O_RDONLY) < 0) {
            break;
        }
    }
    (void)!::write(ready, "r", 1);
    ::close(ready);
    for (;;) {
        ::pause();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: busy_processes N M\n");
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const int files = std::atoi(argv[2]);
    if (count < 0 || count > MAX_PROCESSES || files < 0 || files > MAX_FILES) {
        std::fprintf(stderr, "busy_processes: at most %d processes of %d files\n", MAX_PROCESSES,
                     MAX_FILES);
        return 2;
    }
    ::alarm(LIFETIME_S);
    int ready[2];
    if (::pipe(ready) != 0) {
        return 1;
    }
    const pid_t self = ::getpid();
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            Hold(files, ready[1], self);
        }
        if (pid < 0) {
            break;
        }
        children.push_back(pid);
    }
    ::close(ready[1]);
    std::size_t started = 0;
    char mark;
    while (started < children.size() && ::read(ready[0], &mark, 1) == 1) {
        ++started;
    }
    std::printf("ready %zu\n", started);
    std::fflush(stdout);
    while (::read(STDIN_FILENO, &mark, 1) > 0) {
    }
    for (const pid_t pid : children) {
        ::kill(pid, SIGKILL);
    }
    for (const pid_t pid : children) {
        ::waitpid(pid, nullptr, 0);
    }
    return started == static_cast<std::size_t>(count) ? 0 : 1;
}
