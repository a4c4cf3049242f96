#include "line/ports/run_ports.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace oskaren::line {
namespace {

// What one port holds at once at its peak, as traced per thread on every path of an open
// (taken, stale or held lock, a plain holder, a refusal): one descriptor, the lock file before
// the device and then the device, or a look at the lock's process. The run's one search for
// other holders is counted below.
constexpr rlim_t DESCRIPTORS_PER_PORT = 1;
// The standard streams, the log, the trace, the run's search for holders (the process folder,
// a process's descriptor folder and one of its files), the runtime folder's lookups and what
// the libraries keep open.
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
                                   PortProgress* progress, const ExchangeObserverFor& observerFor) {
    std::vector<PortResult> results(ports.size());
    // Beyond the limit of open files, the ports that wait take their turn as others finish
    // instead of failing to open.
    std::atomic<std::size_t> next = 0;
    const auto work = [&] {
        for (std::size_t i = next++; i < ports.size(); i = next++) {
            PortHooks hooks;
            hooks.step = [progress, i](const std::string& what) {
                if (progress != nullptr) {
                    progress->Step(i, what);
                }
            };
            if (observerFor) {
                hooks.exchanges = observerFor(ports[i]);
            }
            results[i] = job(ports[i], hooks);
            if (progress != nullptr) {
                progress->Finished(i, results[i]);
            }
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

}  // namespace oskaren::line
