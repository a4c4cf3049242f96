#include "platform/serial/holder_search.h"

#include <algorithm>
#include <utility>

namespace oskaren::platform {

namespace {

// Guards the seams through which tests change every search that starts after.
std::mutex g_seamMutex;
HolderSearchHook g_hook;
std::chrono::milliseconds g_limit(HOLDER_SEARCH_LIMIT_MS);

HolderSearchHook CurrentHook() {
    const std::lock_guard<std::mutex> lock(g_seamMutex);
    return g_hook;
}

std::chrono::milliseconds CurrentLimit() {
    const std::lock_guard<std::mutex> lock(g_seamMutex);
    return g_limit;
}

}  // namespace

HolderSearchHook SetHolderSearchHook(HolderSearchHook hook) {
    const std::lock_guard<std::mutex> lock(g_seamMutex);
    return std::exchange(g_hook, std::move(hook));
}

std::chrono::milliseconds SetHolderSearchLimit(std::chrono::milliseconds limit) {
    const std::lock_guard<std::mutex> lock(g_seamMutex);
    return std::exchange(g_limit, limit);
}

HolderSearch::HolderSearch(std::vector<std::string> devices, HolderScope scope)
    : m_devices(std::move(devices)),
      m_deadline(Clock::now() + CurrentLimit()),
      m_thread([this, scope, hook = CurrentHook()](std::stop_token stop) {
          if (hook) {
              hook(stop);
          }
          std::vector<std::vector<PortHolder>> holders = FindPortHolders(m_devices, scope, stop);
          const std::lock_guard<std::mutex> lock(m_mutex);
          // A stopped search may have missed holders; nobody asks it any more.
          m_holders = std::move(holders);
          m_done = true;
          m_finished.notify_all();
      }) {}

std::optional<std::vector<PortHolder>> HolderSearch::HoldersBy(const std::string& device) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_finished.wait_until(lock, m_deadline, [this] { return m_done; })) {
        return std::nullopt;
    }
    lock.unlock();
    return Found(device);
}

std::vector<PortHolder> HolderSearch::Holders(const std::string& device) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_finished.wait(lock, [this] { return m_done; });
    lock.unlock();
    return Found(device);
}

std::vector<PortHolder> HolderSearch::Found(const std::string& device) const {
    const auto at = std::find(m_devices.begin(), m_devices.end(), device);
    return at == m_devices.end() ? std::vector<PortHolder>{}
                                 : m_holders[static_cast<std::size_t>(at - m_devices.begin())];
}

}  // namespace oskaren::platform
