#pragma once

#include <chrono>

#include "platform/serial/holder_search.h"

namespace oskaren::test {

// While it lives, an open waits for its search for holders up to limit instead of the few
// milliseconds a user's open allows: a test that expects a holder to be named gets it named
// even when a loaded machine (the whole suite in parallel, as root, under sanitizers) keeps the
// search from finishing in time. Tests of a search past its limit keep the real limit.
class PatientSearches {
public:
    explicit PatientSearches(std::chrono::milliseconds limit = std::chrono::seconds(30))
        : m_previous(platform::SetHolderSearchLimit(limit)) {}
    ~PatientSearches() { platform::SetHolderSearchLimit(m_previous); }
    PatientSearches(const PatientSearches&) = delete;
    PatientSearches& operator=(const PatientSearches&) = delete;

private:
    std::chrono::milliseconds m_previous;
};

}  // namespace oskaren::test
