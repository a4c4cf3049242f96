// Starts a program on the X display and prints, in milliseconds from the start, when its first
// top-level window was mapped and when that window first showed painted pixels, then its peak
// memory in KiB: "<map ms> <paint ms> <peak KiB>". The display's root must be black (Xvfb -br)
// and have no window manager: a window that has not painted yet shows the black beneath it,
// since Qt and GTK leave their windows without a background of the server's.
// Usage: first_frame PROGRAM [ARGUMENTS...]   (bench/startup.sh runs it)

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kGiveUp = std::chrono::seconds(20);

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Own(T* reply) {
    return Reply<T>(reply, &std::free);
}

xcb_atom_t Atom(xcb_connection_t* x, const char* name) {
    const auto reply = Own(xcb_intern_atom_reply(
        x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::optional<std::uint32_t> WindowPid(xcb_connection_t* x, xcb_window_t window, xcb_atom_t pid) {
    const auto reply = Own(xcb_get_property_reply(
        x, xcb_get_property(x, 0, window, pid, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) != 4) {
        return std::nullopt;
    }
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

// Whether the window's middle column holds any pixel that is not black.
bool Painted(xcb_connection_t* x, xcb_window_t window) {
    const auto geometry = Own(xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr));
    if (!geometry || geometry->width == 0 || geometry->height == 0) {
        return false;
    }
    const auto image =
        Own(xcb_get_image_reply(x,
                                xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                              static_cast<std::int16_t>(geometry->width / 2), 0, 1,
                                              geometry->height, 0xFFFFFFFFu),
                                nullptr));
    if (!image) {
        return false;
    }
    const std::uint8_t* data = xcb_get_image_data(image.get());
    const int length = xcb_get_image_data_length(image.get());
    for (int i = 0; i < length; ++i) {
        if (data[i] != 0) {
            return true;
        }
    }
    return false;
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x) != 0) {
        std::fprintf(stderr, "first_frame: no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &events);
    const xcb_atom_t pidAtom = Atom(x, "_NET_WM_PID");
    xcb_flush(x);

    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(argv[1], argv + 1);
        std::perror(argv[1]);
        ::_exit(127);
    }

    std::optional<double> mapMs;
    std::optional<double> paintMs;
    xcb_window_t window = XCB_WINDOW_NONE;
    pollfd connection{xcb_get_file_descriptor(x), POLLIN, 0};
    while (!paintMs && Clock::now() - start < kGiveUp) {
        if (window == XCB_WINDOW_NONE) {
            ::poll(&connection, 1, 5);
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY && window == XCB_WINDOW_NONE) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (WindowPid(x, map->window, pidAtom) == static_cast<std::uint32_t>(child)) {
                    window = map->window;
                    mapMs = MsSince(start);
                }
            }
            std::free(event);
        }
        if (window != XCB_WINDOW_NONE) {
            if (Painted(x, window)) {
                paintMs = MsSince(start);
            } else {
                // A look every quarter millisecond leaves the X server to the program.
                ::usleep(250);
            }
        }
    }

    ::kill(child, SIGTERM);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    xcb_disconnect(x);
    if (!paintMs) {
        std::fprintf(stderr, "first_frame: no painted window from %s\n", argv[1]);
        return 1;
    }
    std::printf("%.2f %.2f %ld\n", *mapMs, *paintMs, usage.ru_maxrss);
    return 0;
}
