#include "platform/serial/holder_search.h"

#include <algorithm>
#include <utility>

namespace oskaren::platform {

namespace {

// Guards the seams through which tests change every search that starts after.
std::mutex g_seamMutex;
HolderSearchHook g_hook;
std::chrono::milliseconds g_limit(0);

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

HolderSearch::State::State(std::vector<std::string> searched)
    : devices(std::move(searched)), released(devices.size()) {
    for (std::size_t i = 0; i < devices.size(); ++i) {
        released[i] = devices[i].empty();
        wanted += devices[i].empty() ? 0 : 1;
    }
}

HolderSearch::HolderSearch(std::vector<std::string> devices, HolderScope scope,
                           std::chrono::milliseconds limit)
    : m_deadline(Clock::now() + std::max(limit, CurrentLimit())),
      m_state(std::make_shared<State>(std::move(devices))),
      // Everything it touches is its own: the state, a copy of the hook, the stop's token.
      m_thread([state = m_state, scope, hook = CurrentHook(), stop = m_stop.get_token(),
                until = m_deadline] {
          if (hook) {
              hook(stop);
          }
          // Ending at the deadline bounds its CPU as well: nobody waits for it longer.
          std::vector<std::vector<PortHolder>> holders =
              FindPortHolders(state->devices, scope, stop, until);
          const std::lock_guard<std::mutex> lock(state->mutex);
          // A stopped search may have missed holders; nobody asks it any more.
          state->holders = std::move(holders);
          state->done = true;
          state->finished.notify_all();
      }) {}

HolderSearch::~HolderSearch() {
    m_stop.request_stop();
    std::unique_lock<std::mutex> lock(m_state->mutex);
    const bool ended =
        m_state->finished.wait_for(lock, std::chrono::milliseconds(HOLDER_SEARCH_STOP_WAIT_MS),
                                   [this] { return m_state->done; });
    lock.unlock();
    // std::thread has no timed join, so done decides. One of the two must happen, as destroying a
    // joinable thread terminates the program.
    if (ended) {
        m_thread.join();
    } else {
        m_thread.detach();  // it ends on its own once the look that hangs returns
    }
}

std::optional<std::vector<PortHolder>> HolderSearch::HoldersBy(const std::string& device) const {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    // A deadline already past still yields the result if done is set.
    if (!m_state->finished.wait_until(lock, m_deadline, [this] { return m_state->done; })) {
        return std::nullopt;
    }
    // Found needs no lock: once done is set, holders is not written again.
    lock.unlock();
    return Found(device);
}

std::vector<PortHolder> HolderSearch::Holders(const std::string& device) const {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->finished.wait(lock, [this] { return m_state->done; });
    lock.unlock();
    return Found(device);
}

void HolderSearch::Release(const std::string& device) const {
    const std::vector<std::string>& devices = m_state->devices;
    const auto at = std::find(devices.begin(), devices.end(), device);
    if (at == devices.end()) {
        return;
    }
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    const auto index = static_cast<std::size_t>(at - devices.begin());
    if (!m_state->released[index]) {
        m_state->released[index] = true;
        --m_state->wanted;
    }
    if (m_state->wanted == 0) {
        m_stop.request_stop();
    }
}

std::vector<PortHolder> HolderSearch::Found(const std::string& device) const {
    const std::vector<std::string>& devices = m_state->devices;
    // holders runs parallel to devices, so the position found here picks the entry.
    const auto at = std::find(devices.begin(), devices.end(), device);
    return at == devices.end() ? std::vector<PortHolder>{}
                               : m_state->holders[static_cast<std::size_t>(at - devices.begin())];
}

}  // namespace oskaren::platform
