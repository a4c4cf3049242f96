#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "line/ports/port_jobs.h"

namespace oskaren::line {

using PortJob = std::function<PortResult(const NamedPort& port, const PortHooks& hooks)>;

// The observer of one port's exchanges; empty when nothing is to be recorded.
using ExchangeObserverFor = std::function<ReasonedExchangeObserver(const NamedPort& port)>;

// Hears how each port of a run gets on, from the port's own thread; index is the port's place
// in the run's list.
class PortProgress {
public:
    virtual ~PortProgress() = default;
    // The port has started another step ("probing", "writing", ...).
    virtual void Step(std::size_t index, const std::string& step) = 0;
    // The port's job has ended with result.
    virtual void Finished(std::size_t index, const PortResult& result) = 0;
};

// Raises the soft limit of open files to the hard one, so that many ports can be open at once.
void RaiseOpenFileLimit();

// How many ports can be worked on at once within the limit of open files, at least 1.
std::size_t PortsAtOnce();

// Runs job for every port, as many at once as PortsAtOnce allows, each on a thread of its own,
// and returns the results in the order of ports. Each port's steps and end go to progress, when
// given, and its exchanges to observerFor(port), when given.
std::vector<PortResult> RunOnPorts(const std::vector<NamedPort>& ports, const PortJob& job,
                                   PortProgress* progress,
                                   const ExchangeObserverFor& observerFor = {});

}  // namespace oskaren::line
