/*
 * Shows a run's progress on a terminal, either as one line per port rewritten in place or as a
 * single running count. ChooseProgressStyle picks the form, the constructor prints the starting
 * state, and Step and Finished then update it. Both take m_mutex before they touch the counters or
 * the terminal, so updates from several threads do not mix; ShowLine and ShowCount rely on that
 * lock being held.
 */
#include "tools/oskarenctl/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace oskaren::ctl {

using namespace oskaren::line;

namespace {

bool UnderstandsCursorCodes() {
    const char* term = std::getenv("TERM");
    return term != nullptr && term[0] != '\0' && std::strcmp(term, "dumb") != 0;
}

std::string FinalStep(const PortResult& result) {
    if (result.outcome == Outcome::Ok) {
        return "done";
    }
    return result.reason.empty() ? "failed" : "failed (" + result.reason + ")";
}

}  // namespace

ProgressStyle ChooseProgressStyle(std::FILE* out, std::size_t ports) {
    if (out == nullptr || ::isatty(::fileno(out)) != 1) {
        return ProgressStyle::None;
    }
    winsize size{};
    const bool known = ::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_row > 0;
    // The cursor rests on a row of its own below the ports: 24 rows hold 23 port lines, and a 24th
    // port switches to Count.
    if (!known || !UnderstandsCursorCodes() || ports >= size.ws_row) {
        return ProgressStyle::Count;
    }
    return ProgressStyle::Lines;
}

Progress::Progress(std::FILE* out, ProgressStyle style, const std::vector<NamedPort>& ports)
    : m_out(out), m_style(style) {
    for (const NamedPort& port : ports) {
        m_names.push_back(port.name);
    }
    if (m_style == ProgressStyle::Lines) {
        for (const std::string& name : m_names) {
            std::fprintf(m_out, "%s: waiting\n", name.c_str());
        }
        std::fflush(m_out);
    } else if (m_style == ProgressStyle::Count) {
        std::lock_guard lock(m_mutex);
        ShowCount();
    }
}

void Progress::Step(std::size_t index, const std::string& step) {
    if (m_style != ProgressStyle::Lines) {
        return;
    }
    std::lock_guard lock(m_mutex);
    ShowLine(index, m_names[index] + ": " + step);
}

void Progress::Finished(std::size_t index, const PortResult& result) {
    if (m_style == ProgressStyle::None) {
        return;
    }
    std::lock_guard lock(m_mutex);
    ++m_finished;
    // Every outcome but Ok counts as failed here, Different and Skipped included.
    m_failed += result.outcome == Outcome::Ok ? 0 : 1;
    if (m_style == ProgressStyle::Lines) {
        ShowLine(index, m_names[index] + ": " + FinalStep(result));
    } else {
        ShowCount();
    }
}

// Relies on the cursor resting just below the last port's line, where the constructor and each
// call leave it. With three ports, index 0 moves up 3 rows and index 2 moves up 1. A valid index
// never gives 0, which terminals would take as 1.
void Progress::ShowLine(std::size_t index, const std::string& text) {
    const std::size_t up = m_names.size() - index;
    // Up to the port's line, clear it, write, and back down below the last line.
    std::fprintf(m_out, "\033[%zuA\r\033[2K%s\033[%zuB\r", up, text.c_str(), up);
    std::fflush(m_out);
}

void Progress::ShowCount() {
    std::string text = std::to_string(m_finished) + " of " + std::to_string(m_names.size()) +
                       " ports finished, " + std::to_string(m_failed) + " failed";
    // A carriage return alone works on any terminal; blanks cover a longer line shown before.
    const std::size_t width = text.size();
    text.append(m_shownWidth > width ? m_shownWidth - width : 0, ' ');
    m_shownWidth = width;
    // The newline ends the line once the last port has finished, or at once when there are no
    // ports.
    std::fprintf(m_out, "\r%s%s", text.c_str(), m_finished == m_names.size() ? "\n" : "");
    std::fflush(m_out);
}

}  // namespace oskaren::ctl
