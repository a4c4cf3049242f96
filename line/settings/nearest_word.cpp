#include "line/settings/nearest_word.h"

#include <algorithm>
#include <vector>

namespace oskaren::line {
namespace {

// Optimal string alignment distance; the words here are short, so the full table is cheap.
std::size_t Distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::string NearestWord(std::string_view typed, std::span<const std::string_view> words) {
    // Far-off words would only cost time: nothing that long is a near miss.
    constexpr std::size_t LONGEST_COMPARED = 64;
    if (typed.size() > LONGEST_COMPARED) {
        return {};
    }
    std::string_view best;
    std::size_t bestDistance = typed.size() / 2 + 1;
    for (std::string_view word : words) {
        const std::size_t distance = Distance(typed, word);
        if (distance < bestDistance) {
            best = word;
            bestDistance = distance;
        }
    }
    return std::string(best);
}

}  // namespace oskaren::line
