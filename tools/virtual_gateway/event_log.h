#pragma once

// The program's own record of what it did, for tests and scripts that count what each unit was
// sent and answered apart from any client's record: one JSON object a line, each with the
// milliseconds since the program started ("ms"), the UTC time ("time"), the "event" and the
// "unit" (0: none) on its "device".

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "link/param_block.h"
#include "tools/virtual_gateway/virtual_gateway.h"

namespace oskaren::tools {

struct EventTime {
    std::chrono::steady_clock::duration sinceStart{};
    std::chrono::system_clock::time_point wall;
};

// The members after "ms" and "time", without braces, e.g. "event":"exchange","unit":2,...
std::string ServingFields(const std::string& comName, const std::string& device);
std::string ArrivalFields(int unit, const std::string& device, const ParamBlock& block);
std::string DepartureFields(int unit, const std::string& device, bool afterReadBack);
std::string NoMoreUnitsFields();
std::string ExchangeFields(const GatewayExchange& exchange, const std::string& device);
std::string StoppedFields(const std::string& comName);

// A whole line: {"ms":12.345,"time":"2027-01-01T20:50:04.123Z",fields}
std::string EventLine(const EventTime& time, const std::string& fields);

class EventLog {
public:
    EventLog() = default;
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // Appends to path from now on; false (and error set) when it cannot be opened. Without it
    // the log writes nothing.
    bool Open(const std::filesystem::path& path, std::string* error);
    // Any thread; each line goes out whole and at once.
    void Write(const std::string& fields);

private:
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::mutex m_mutex;
    std::FILE* m_file = nullptr;
};

}  // namespace oskaren::tools
