#include "tools/oskarenctl/run_ports.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace oskaren::ctl {
namespace {

// One line per port on a terminal, rewritten in place as the port moves on.
class ProgressLines {
public:
    ProgressLines(std::FILE* out, const std::vector<NamedPort>& ports)
        : m_out(out), m_count(ports.size()) {
        if (m_out == nullptr) {
            return;
        }
        for (const NamedPort& port : ports) {
            std::fprintf(m_out, "%s: waiting\n", port.name.c_str());
        }
        std::fflush(m_out);
    }

    void Show(std::size_t index, const std::string& name, const std::string& step) {
        if (m_out == nullptr) {
            return;
        }
        std::lock_guard lock(m_mutex);
        const std::size_t up = m_count - index;
        // Up to the port's line, clear it, write, and back down below the last line.
        std::fprintf(m_out, "\033[%zuA\r\033[2K%s: %s\033[%zuB\r", up, name.c_str(), step.c_str(),
                     up);
        std::fflush(m_out);
    }

private:
    std::FILE* m_out;
    std::size_t m_count;
    std::mutex m_mutex;
};

// What one port may hold at once: its device and, while it opens, the lock file and the files
// and folders of the search for other holders.
constexpr rlim_t DESCRIPTORS_PER_PORT = 5;
// The standard streams, the log and what the libraries keep open.
constexpr rlim_t DESCRIPTORS_KEPT = 16;

}  // namespace

void RaiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::size_t PortsAtOnce() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return SIZE_MAX;
    }
    const rlim_t free = limit.rlim_cur > DESCRIPTORS_KEPT ? limit.rlim_cur - DESCRIPTORS_KEPT : 0;
    return std::max<std::size_t>(1, free / DESCRIPTORS_PER_PORT);
}

std::vector<PortResult> RunOnPorts(const std::vector<NamedPort>& ports, const PortJob& job,
                                   std::FILE* progress) {
    std::vector<PortResult> results(ports.size());
    ProgressLines lines(progress, ports);
    // Beyond the limit of open files, the ports that wait take their turn as others finish
    // instead of failing to open.
    std::atomic<std::size_t> next = 0;
    const auto work = [&] {
        for (std::size_t i = next++; i < ports.size(); i = next++) {
            const StepReporter step = [&, i](const std::string& what) {
                lines.Show(i, ports[i].name, what);
            };
            results[i] = job(ports[i], step);
        }
    };
    std::vector<std::thread> threads;
    const std::size_t workers = std::min(ports.size(), PortsAtOnce());
    threads.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        threads.emplace_back(work);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return results;
}

}  // namespace oskaren::ctl
