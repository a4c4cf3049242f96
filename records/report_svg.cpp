/*
 * Turns a YieldReport into one SVG document with two charts, one above the other: the daily
 * first-pass yield as a line, then the failure reasons as bars with a cumulative line. ReportSvg
 * measures the labels of both charts first, because the height they take decides where the second
 * chart starts and how tall the page is. The same ColumnLabels then go to the chart functions that
 * draw them. Helpers return pieces of SVG text, joined in drawing order, so later elements lie
 * over earlier ones.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "records/report.h"

// Plain SVG text: two charts of bars, lines and labels need no drawing library, and the text
// stays small, readable and the same on every machine.

namespace oskaren::records {
namespace {

constexpr int WIDTH = 960;
constexpr int CHART_HEIGHT = 300;
// Kept free on both sides, which leaves 960 - 2 * 60 = 840 px for the columns. The left one also
// holds the percent scale.
constexpr int MARGIN = 60;
constexpr int TITLE_SPACE = 40;  // above a chart, for its title
// Labels are 12 px sans-serif: about 7 px a character on average, 16 px a line.
constexpr double CHARACTER_WIDTH = 7;
constexpr double LINE_SPACE = 16;
// A reason longer than this is cut under its bar; its whole name is the bar's tooltip.
constexpr std::size_t LABEL_CHARACTERS = 28;

// Serves both element content and double-quoted attributes. Working byte by byte leaves UTF-8
// intact, since the bytes of a multi-byte character never equal these ASCII characters.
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

// Only text is escaped; anchor and extra go in as markup. A non-empty extra must begin with a
// space, because it follows a closing quote directly. y is the baseline, not the top of the
// letters.
std::string Text(double x, double y, const std::string& text, const char* anchor = "start",
                 const char* extra = "") {
    return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" text-anchor=\"" + anchor + "\"" +
           extra + ">" + Escaped(text) + "</text>\n";
}

std::string Line(double x1, double y1, double x2, double y2, const char* style) {
    return "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) +
           "\" y2=\"" + Number(y2) + "\" " + style + "/>\n";
}

// The limit counts bytes: 28 pass unchanged, while 29 ASCII ones keep the first 27 and get the
// ellipsis.
std::string Shortened(const std::string& text) {
    if (text.size() <= LABEL_CHARACTERS) {
        return text;
    }
    std::size_t cut = LABEL_CHARACTERS - 1;
    // A continuation byte at the cut means the character began earlier, so the cut moves back to
    // its first byte and drops it whole. With a three-byte character at bytes 25 to 27, cut goes
    // from 27 to 25.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;  // not inside a UTF-8 character
    }
    return text.substr(0, cut) + "\u2026";
}

// The labels under a chart's columns: level while they fit in a column, else slanted, and only
// every so many when even slanted ones would touch.
struct ColumnLabels {
    bool slanted = false;
    std::size_t every = 1;
    double height = LINE_SPACE + 8;  // what they take under the chart

    // step is the column width from Step. The shortened labels are measured, since those are what
    // Draw writes.
    ColumnLabels(const std::vector<std::string>& labels, double step) {
        std::size_t longest = 0;
        for (const std::string& label : labels) {
            longest = std::max(longest, Shortened(label).size());
        }
        // Ten labels of 10 bytes need 78 px and have 84, so they stay level with the default
        // height. With eleven columns the step is 76.4 and they slant.
        if (static_cast<double>(longest) * CHARACTER_WIDTH + 8 <= step) {
            return;
        }
        // every is at least 1, being a positive quotient rounded up, so the modulo in Draw is
        // valid. A step of 84 gives 22.72 / 84, rounded up to 1; 60 columns with a step of 14 give
        // 2, so every second label is drawn.
        slanted = true;
        // A slant of 45 degrees: labels touch when their columns are closer than a line apart.
        every = static_cast<std::size_t>(std::ceil(LINE_SPACE * 1.42 / step));
        height = static_cast<double>(longest) * CHARACTER_WIDTH * 0.71 + LINE_SPACE + 8;
    }

    // x is the middle of the column and y the bottom edge of the chart.
    std::string Draw(std::size_t i, double x, double y, const std::string& label) const {
        if (i % every != 0) {
            return {};
        }
        if (!slanted) {
            return Text(x, y + LINE_SPACE, Shortened(label), "middle");
        }
        // A negative angle turns the text anticlockwise, and with the "end" anchor it runs from
        // the lower left up to its column.
        const std::string turn =
            " transform=\"rotate(-45 " + Number(x) + " " + Number(y + LINE_SPACE) + ")\"";
        return Text(x + 4, y + LINE_SPACE, Shortened(label), "end", turn.c_str());
    }
};

// A frame with a 0-100 % scale on the left.
std::string PercentFrame(double top, const std::string& title) {
    std::string svg = Text(MARGIN, top - 14, title, "start", " font-weight=\"bold\"");
    for (int percent = 0; percent <= 100; percent += 25) {
        // SVG's y grows downwards, so the percentage is turned over: 100 % lies at top and 25 % at
        // top + 225. The charts place their shares by the same formula, which keeps them on this
        // grid.
        const double y = top + CHART_HEIGHT * (1.0 - percent / 100.0);
        svg += Line(MARGIN, y, WIDTH - MARGIN, y, "stroke=\"#ddd\"");
        svg += Text(MARGIN - 6, y + 4, std::to_string(percent) + " %", "end");
    }
    return svg;
}

std::vector<std::string> DayNames(const YieldReport& report) {
    std::vector<std::string> names;
    for (const DayYield& day : report.days) {
        names.push_back(day.day);
    }
    return names;
}

std::vector<std::string> ReasonNames(const YieldReport& report) {
    std::vector<std::string> names;
    for (const ReasonCount& failure : report.total.failures) {
        names.push_back(failure.reason);
    }
    return names;
}

// The minimum of one column matters because ReportSvg calls this before either chart has checked
// for an empty report.
double Step(std::size_t columns) {
    return static_cast<double>(WIDTH - 2 * MARGIN) /
           static_cast<double>(std::max<std::size_t>(1, columns));
}

// whole must not be 0; YieldChart calls this only when there are units. The 100.0 makes the
// division a floating-point one: 2 of 3 gives 66.7 %.
std::string Percent(int part, int whole) {
    return Number(100.0 * part / whole) + " %";
}

std::string YieldChart(const YieldReport& report, double top, const ColumnLabels& labels) {
    const GroupFigures& total = report.total;
    std::string svg = PercentFrame(
        top, total.units == 0 ? "First-pass yield per day"
                              : "First-pass yield per day: " + std::to_string(total.firstPass) +
                                    " of " + std::to_string(total.units) + " units passed first, " +
                                    Percent(total.firstPass, total.units));
    const std::size_t days = report.days.size();
    if (days == 0) {
        return svg + Text(WIDTH / 2.0, top + CHART_HEIGHT / 2.0, "no units", "middle");
    }
    const double step = Step(days);
    std::string points;
    for (std::size_t i = 0; i < days; ++i) {
        const DayYield& day = report.days[i];
        // A day without units has no yield to divide out and is drawn at 0 %.
        const double share = day.units == 0 ? 0 : static_cast<double>(day.firstPass) / day.units;
        // The half step centres the point in its column: two days have a step of 420 and lie at
        // 270 and 690.
        const double x = MARGIN + step * (static_cast<double>(i) + 0.5);
        const double y = top + CHART_HEIGHT * (1.0 - share);
        points += (points.empty() ? "" : " ") + Number(x) + "," + Number(y);
        svg += "<circle cx=\"" + Number(x) + "\" cy=\"" + Number(y) +
               "\" r=\"4\" fill=\"#1f77b4\"><title>" + Escaped(day.day) + ": " +
               Number(100.0 * share) + " % of " + std::to_string(day.units) +
               " units</title></circle>\n";
        // Each day's figure above its point while there is room for it.
        if (step >= 40) {
            svg += Text(x, y - 8, Number(100.0 * share), "middle", " fill=\"#1f77b4\"");
        }
        svg += labels.Draw(i, x, top + CHART_HEIGHT, day.day);
    }
    return svg + "<polyline points=\"" + points +
           "\" fill=\"none\" stroke=\"#1f77b4\" stroke-width=\"2\"/>\n";
}

std::string ParetoChart(const YieldReport& report, double top, const ColumnLabels& labels) {
    const GroupFigures& total = report.total;
    std::string svg = PercentFrame(
        top, total.failedAttempts == 0
                 ? "Failures by reason"
                 : "Failures by reason: " + std::to_string(total.failedAttempts) +
                       " failed attempts; bars each reason's share, the dashed line the "
                       "cumulative share");
    // The loop below divides by failedAttempts, so a report that lists reasons must have a total
    // above 0.
    if (total.failures.empty()) {
        return svg + Text(WIDTH / 2.0, top + CHART_HEIGHT / 2.0, "no failures", "middle");
    }
    const double step = Step(total.failures.size());
    std::string points;
    int cumulative = 0;
    // Nothing here sorts: the bars keep the report's order, so a falling Pareto row needs failures
    // already sorted by count.
    for (std::size_t i = 0; i < total.failures.size(); ++i) {
        const ReasonCount& failure = total.failures[i];
        // The left edge of the column, unlike the centre used in YieldChart. The bar leaves 15 %
        // of the step free on each side.
        const double x = MARGIN + step * static_cast<double>(i);
        // On the same percent scale as the cumulative line: each bar its share of the failures.
        const double height =
            CHART_HEIGHT * static_cast<double>(failure.count) / total.failedAttempts;
        svg += "<rect x=\"" + Number(x + step * 0.15) + "\" y=\"" +
               Number(top + CHART_HEIGHT - height) + "\" width=\"" + Number(step * 0.7) +
               "\" height=\"" + Number(height) + "\" fill=\"#d62728\"><title>" +
               Escaped(failure.reason) + ": " + std::to_string(failure.count) + "</title></rect>\n";
        // Up to 21 reasons get their count printed, since 840 / 21 = 40; beyond that it is only in
        // the tooltip.
        if (step >= 40) {
            svg += Text(x + step / 2, top + CHART_HEIGHT - height - 4,
                        std::to_string(failure.count), "middle");
        }
        svg += labels.Draw(i, x + step / 2, top + CHART_HEIGHT, failure.reason);
        // Added before the point is placed, so each point includes its own bar. Counts of 6, 3 and
        // 1 out of 10 give bars 180, 90 and 30 px high and points at 60, 90 and 100 %.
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
    const ColumnLabels dayLabels(DayNames(report), Step(report.days.size()));
    const ColumnLabels reasonLabels(ReasonNames(report), Step(report.total.failures.size()));
    const double yieldTop = TITLE_SPACE;
    // With level labels, 24 px high, this is 40 + 300 + 24 + 40 = 404, and the page becomes 728 px
    // high.
    const double paretoTop = yieldTop + CHART_HEIGHT + dayLabels.height + TITLE_SPACE;
    const int height = static_cast<int>(std::ceil(paretoTop + CHART_HEIGHT + reasonLabels.height));
    // The white rectangle has to come first: drawn later it would cover the charts, and without it
    // the page would be transparent.
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        std::to_string(WIDTH) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
        std::to_string(WIDTH) + " " + std::to_string(height) +
        "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += YieldChart(report, yieldTop, dayLabels);
    svg += ParetoChart(report, paretoTop, reasonLabels);
    return svg + "</svg>\n";
}

}  // namespace oskaren::records
