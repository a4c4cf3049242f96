#pragma once

// What a run shows on a terminal while its ports are worked on.

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "line/ports/port_jobs.h"
#include "line/ports/run_ports.h"

namespace oskaren::ctl {

enum class ProgressStyle {
    None,   // not a terminal: nothing
    Lines,  // one line per port, rewritten in place with cursor codes
    Count,  // one counting line, rewritten with a carriage return alone
};

// Lines when every port's line fits on the terminal (with one row to spare for the cursor) and
// the terminal understands cursor codes; Count when there are more ports than rows, when the
// size is unknown, or when TERM is unset, empty or "dumb".
ProgressStyle ChooseProgressStyle(std::FILE* out, std::size_t ports);

class Progress : public line::PortProgress {
public:
    Progress(std::FILE* out, ProgressStyle style, const std::vector<line::NamedPort>& ports);

    void Step(std::size_t index, const std::string& step) override;
    // "done" when the port succeeded, else "failed" with its reason.
    void Finished(std::size_t index, const line::PortResult& result) override;

private:
    void ShowLine(std::size_t index, const std::string& text);
    void ShowCount();

    std::FILE* m_out;
    ProgressStyle m_style;
    std::vector<std::string> m_names;
    std::size_t m_finished = 0;
    std::size_t m_failed = 0;
    std::size_t m_shownWidth = 0;
    std::mutex m_mutex;
};

}  // namespace oskaren::ctl
