#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "platform/serial/holder_search.h"

namespace oskaren::test {

// While it lives, every search for holders stalls until it is stopped: a search that takes
// longer than any limit, on a machine however busy.
class StalledSearches {
public:
    StalledSearches()
        : m_previous(platform::SetHolderSearchHook([](std::stop_token stop) {
              std::mutex mutex;
              std::condition_variable_any never;
              std::unique_lock<std::mutex> lock(mutex);
              never.wait(lock, stop, [] { return false; });
          })) {}
    ~StalledSearches() { platform::SetHolderSearchHook(m_previous); }
    StalledSearches(const StalledSearches&) = delete;
    StalledSearches& operator=(const StalledSearches&) = delete;

private:
    platform::HolderSearchHook m_previous;
};

}  // namespace oskaren::test
