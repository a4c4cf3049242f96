#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <vector>

#include "tools/oskarenctl/port_jobs.h"

namespace oskaren::ctl {

using PortJob = std::function<PortResult(const NamedPort& port, const PortHooks& hooks)>;

// The observer of one port's exchanges; empty when nothing is to be recorded.
using ExchangeObserverFor = std::function<ReasonedExchangeObserver(const NamedPort& port)>;

// Raises the soft limit of open files to the hard one, so that many ports can be open at once.
void RaiseOpenFileLimit();

// How many ports can be worked on at once within the limit of open files, at least 1.
std::size_t PortsAtOnce();

// Runs job for every port, as many at once as PortsAtOnce allows, each on a thread of its own,
// and returns the results in the order of ports. When progress is a terminal, it shows each
// port's step, or counts the ports finished (see ChooseProgressStyle). Each port's exchanges go
// to observerFor(port), when given.
std::vector<PortResult> RunOnPorts(const std::vector<NamedPort>& ports, const PortJob& job,
                                   std::FILE* progress,
                                   const ExchangeObserverFor& observerFor = {});

}  // namespace oskaren::ctl
