// How long filter make takes for dual filters of extended frames, by the number of ranges: the
// wanted identifiers always differ in all 16 compared bits (an identifier at each end), the
// worst case of the search. Prints the median and the slowest of the rounds per count.
// Usage: filter_make_bench [ROUNDS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "model/filter_make.h"

int main(int argc, char** argv) {
    using namespace oskaren;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    std::uint32_t state = 2027;
    const auto random = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 3;
    };
    std::printf("ranges  median ms  slowest ms\n");
    for (const int count : {1, 2, 4, 8, 16, 32, 64}) {
        std::vector<double> times;
        for (int round = 0; round < rounds; ++round) {
            std::vector<IdRange> ranges{{0, 0}, {0x1FFFFFFF, 0x1FFFFFFF}};
            for (int i = 2; i < count; ++i) {
                const std::uint32_t first = random() & 0x1FFFFFFF;
                ranges.push_back(
                    {first, std::min<std::uint32_t>(0x1FFFFFFF, first + (random() & 0xFFFFF))});
            }
            const auto start = std::chrono::steady_clock::now();
            const std::optional<MadeFilter> made =
                MakeFilter(ranges, CanFilterMode::Dual, CanFrameFormat::Extended);
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
            if (!made) {
                return 1;
            }
        }
        std::sort(times.begin(), times.end());
        std::printf("%6d %10.3f %11.3f\n", count, times[times.size() / 2], times.back());
    }
    return 0;
}
