#include <algorithm>
#include <cstdio>
#include <string>

#include "records/report.h"

// Plain SVG text: two charts of bars, lines and labels need no drawing library, and the text
// stays small, readable and the same on every machine.

namespace oskaren::records {
namespace {

constexpr int WIDTH = 960;
constexpr int CHART_HEIGHT = 300;
constexpr int MARGIN = 60;
constexpr int GAP = 90;  // between the two charts, with the first one's day labels

std::string Escaped(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string Text(double x, double y, const std::string& text, const char* anchor = "start",
                 const char* extra = "") {
    return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" text-anchor=\"" + anchor + "\"" +
           extra + ">" + Escaped(text) + "</text>\n";
}

std::string Line(double x1, double y1, double x2, double y2, const char* style) {
    return "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) +
           "\" y2=\"" + Number(y2) + "\" " + style + "/>\n";
}

// A frame with a 0-100 % scale on the left.
std::string PercentFrame(double top, const std::string& title) {
    std::string svg = Text(MARGIN, top - 14, title, "start", " font-weight=\"bold\"");
    for (int percent = 0; percent <= 100; percent += 25) {
        const double y = top + CHART_HEIGHT * (1.0 - percent / 100.0);
        svg += Line(MARGIN, y, WIDTH - MARGIN, y, "stroke=\"#ddd\"");
        svg += Text(MARGIN - 6, y + 4, std::to_string(percent) + " %", "end");
    }
    return svg;
}

std::string YieldChart(const YieldReport& report, double top) {
    std::string svg = PercentFrame(top, "First-pass yield per day");
    const std::size_t days = report.days.size();
    if (days == 0) {
        return svg + Text(WIDTH / 2.0, top + CHART_HEIGHT / 2.0, "no units", "middle");
    }
    const double step = static_cast<double>(WIDTH - 2 * MARGIN) / static_cast<double>(days);
    std::string points;
    for (std::size_t i = 0; i < days; ++i) {
        const DayYield& day = report.days[i];
        const double share = day.units == 0 ? 0 : static_cast<double>(day.firstPass) / day.units;
        const double x = MARGIN + step * (static_cast<double>(i) + 0.5);
        const double y = top + CHART_HEIGHT * (1.0 - share);
        points += (points.empty() ? "" : " ") + Number(x) + "," + Number(y);
        svg += "<circle cx=\"" + Number(x) + "\" cy=\"" + Number(y) +
               "\" r=\"4\" fill=\"#1f77b4\"><title>" + Escaped(day.day) + ": " +
               Number(100.0 * share) + " % of " + std::to_string(day.units) +
               " units</title></circle>\n";
        // A label under every day while they fit, else under about twelve of them.
        const std::size_t every = std::max<std::size_t>(1, days / 12);
        if (i % every == 0) {
            svg += Text(x, top + CHART_HEIGHT + 18, day.day, "middle");
        }
    }
    return svg + "<polyline points=\"" + points +
           "\" fill=\"none\" stroke=\"#1f77b4\" stroke-width=\"2\"/>\n";
}

std::string ParetoChart(const YieldReport& report, double top) {
    const GroupFigures& total = report.total;
    std::string svg = PercentFrame(top, "Failures by reason");
    if (total.failures.empty()) {
        return svg + Text(WIDTH / 2.0, top + CHART_HEIGHT / 2.0, "no failures", "middle");
    }
    const int most = total.failures.front().count;
    const double step =
        static_cast<double>(WIDTH - 2 * MARGIN) / static_cast<double>(total.failures.size());
    std::string points;
    int cumulative = 0;
    for (std::size_t i = 0; i < total.failures.size(); ++i) {
        const ReasonCount& failure = total.failures[i];
        const double x = MARGIN + step * static_cast<double>(i);
        const double height = CHART_HEIGHT * static_cast<double>(failure.count) / most;
        svg += "<rect x=\"" + Number(x + step * 0.15) + "\" y=\"" +
               Number(top + CHART_HEIGHT - height) + "\" width=\"" + Number(step * 0.7) +
               "\" height=\"" + Number(height) + "\" fill=\"#d62728\"><title>" +
               Escaped(failure.reason) + ": " + std::to_string(failure.count) + "</title></rect>\n";
        svg += Text(x + step / 2, top + CHART_HEIGHT - height - 4, std::to_string(failure.count),
                    "middle");
        svg += Text(x + step / 2, top + CHART_HEIGHT + 18, failure.reason, "middle");
        cumulative += failure.count;
        const double share = static_cast<double>(cumulative) / total.failedAttempts;
        points += (points.empty() ? "" : " ") + Number(x + step / 2) + "," +
                  Number(top + CHART_HEIGHT * (1.0 - share));
    }
    // The cumulative share on the same percent scale, as a Pareto chart draws it.
    return svg + "<polyline points=\"" + points +
           "\" fill=\"none\" stroke=\"#333\" stroke-width=\"2\" stroke-dasharray=\"6 3\"/>\n";
}

}  // namespace

std::string ReportSvg(const YieldReport& report) {
    const int height = 2 * CHART_HEIGHT + 2 * MARGIN + GAP;
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        std::to_string(WIDTH) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
        std::to_string(WIDTH) + " " + std::to_string(height) +
        "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += YieldChart(report, MARGIN);
    svg += ParetoChart(report, MARGIN + CHART_HEIGHT + GAP);
    return svg + "</svg>\n";
}

}  // namespace oskaren::records
