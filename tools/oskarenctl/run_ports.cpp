#include "tools/oskarenctl/run_ports.h"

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

}  // namespace

std::vector<PortResult> RunOnPorts(const std::vector<NamedPort>& ports, const PortJob& job,
                                   std::FILE* progress) {
    std::vector<PortResult> results(ports.size());
    ProgressLines lines(progress, ports);
    std::vector<std::thread> threads;
    threads.reserve(ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        threads.emplace_back([&, i] {
            const StepReporter step = [&, i](const std::string& what) {
                lines.Show(i, ports[i].name, what);
            };
            results[i] = job(ports[i], step);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return results;
}

}  // namespace oskaren::ctl
