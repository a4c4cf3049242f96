#pragma once

// Wakes a waiting station when serial devices come or go: udev's monitor for real devices, an
// inotify watch on the runtime folder for virtual ports. Where neither can be had (no udev in a
// container, a runtime folder not made yet), Wait times out after a short poll instead.

#include <filesystem>

struct udev;
struct udev_monitor;

namespace oskaren::line {

// Without a watch, a missing device is looked for this often.
inline constexpr int DEVICE_POLL_MS = 100;

class DeviceWatch {
public:
    explicit DeviceWatch(const std::filesystem::path& runtimeDir);
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    bool WatchesRealDevices() const { return m_monitor != nullptr; }
    bool WatchesVirtualPorts() const { return m_inotify >= 0; }

    enum class Woken { Stop, Change, Timeout };

    // Waits until a device may have come or gone, stopFd becomes readable or timeoutMs passes;
    // without udev's monitor, at most DEVICE_POLL_MS, since a real device would not wake it.
    Woken Wait(int stopFd, int timeoutMs);

private:
    void Drain();

    struct udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    int m_inotify = -1;
};

}  // namespace oskaren::line
