/*
 * Sleeps until a serial device may have come or gone, with one poll over udev's tty events and the
 * runtime folder's changes. The two watches are set up separately, so either can fail and leave
 * the other working. Stop wins over Change when both are ready, and a real event empties both
 * queues so that the next Wait can sleep.
 */
#include "line/ports/device_watch.h"

#include <libudev.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/serial/com_ports.h"

namespace oskaren::line {

DeviceWatch::DeviceWatch(const std::filesystem::path& runtimeDir) {
    m_udev = udev_new();
    if (m_udev != nullptr) {
        // The "udev" source sends an event after udev has run its rules, so the node's group and
        // links are set by then.
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
        if (m_monitor != nullptr &&
            (udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "tty", nullptr) < 0 ||
             udev_monitor_enable_receiving(m_monitor) < 0)) {
            udev_monitor_unref(m_monitor);
            m_monitor = nullptr;
        }
    }
    const std::filesystem::path folder =
        runtimeDir.empty() ? platform::DefaultRuntimeDir() : runtimeDir;
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // A port is published by a rename into the folder and withdrawn by an unlink.
    if (m_inotify >= 0 && ::inotify_add_watch(m_inotify, folder.c_str(),
                                              IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM |
                                                  IN_CLOSE_WRITE | IN_ONLYDIR) < 0) {
        ::close(m_inotify);
        m_inotify = -1;
    }
}

DeviceWatch::~DeviceWatch() {
    if (m_inotify >= 0) {
        ::close(m_inotify);
    }
    if (m_monitor != nullptr) {
        udev_monitor_unref(m_monitor);
    }
    if (m_udev != nullptr) {
        udev_unref(m_udev);
    }
}

DeviceWatch::Woken DeviceWatch::Wait(int stopFd, int timeoutMs) {
    if (m_monitor == nullptr) {
        // 5000 becomes 100, while 40 stays 40.
        timeoutMs = std::min(timeoutMs, DEVICE_POLL_MS);
    }
    // poll skips an entry whose descriptor is negative and leaves its revents at 0, so a missing
    // watch needs no case of its own.
    pollfd fds[3] = {{stopFd, POLLIN, 0},
                     {m_monitor != nullptr ? udev_monitor_get_fd(m_monitor) : -1, POLLIN, 0},
                     {m_inotify, POLLIN, 0}};
    const int ready = ::poll(fds, 3, timeoutMs);
    if (ready < 0) {
        return Woken::Change;  // a signal: the caller looks again
    }
    if (fds[0].revents != 0) {
        return Woken::Stop;
    }
    if (ready == 0) {
        return Woken::Timeout;
    }
    Drain();
    return Woken::Change;
}

// The events only wake the caller, who looks at the ports afresh.
void DeviceWatch::Drain() {
    if (m_monitor != nullptr) {
        while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
            udev_device_unref(device);
        }
    }
    if (m_inotify >= 0) {
        // IN_NONBLOCK ends the loop below: an empty queue makes read return -1 instead of
        // blocking.
        alignas(inotify_event) char events[4096];
        while (::read(m_inotify, events, sizeof events) > 0) {
        }
    }
}

}  // namespace oskaren::line
