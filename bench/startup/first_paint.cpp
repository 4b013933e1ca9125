// SPDX-License-Identifier: GPL-3.0-or-later
// Starts a program and waits for the first drawing into its main window, seen
// from outside the program as the X server's Damage extension reports it:
//
//   bench_first_paint [--timeout SECONDS] -- PROGRAM [ARGUMENT]...
//
// Prints "MILLISECONDS PEAK_KIB CPU_MILLISECONDS": the wall time from just
// before the program was started to the first damage of a window of the normal
// type (the main window; a splash screen and the window manager's frames do
// not count), the program's peak resident set (VmHWM) at that moment, and the
// processor time its main thread had used by then (the rest of the wall time
// the thread waited: for the X server, the window manager, other threads or a
// free processor). Then it ends the
// program with SIGTERM and waits for it, so that a program run under
// valgrind writes its counts up to the first paint. Exit status 1 when the
// program ends or the time runs out before it paints, 2 on wrong arguments.
//
// The watch on the root window is in place before the program starts, and a
// damage object is made for each top-level window as soon as the program
// creates it, before it can be mapped, so no drawing is missed.

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace {

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct FreeReply
{
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window's type is the first one it lists: the rest are fall-backs (Qt
// lists a splash screen as a splash, then as a normal window).
bool isOfType(xcb_connection_t* c, xcb_window_t window, xcb_atom_t typeProperty, xcb_atom_t type)
{
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, typeProperty, XCB_ATOM_ATOM, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return false;
    return *static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get())) == type;
}

// VmHWM of a process in KiB, or -1.
long peakKib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Time the main thread of a process has run on a processor, in milliseconds, or -1.
double cpuMs(pid_t pid)
{
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = -1;
    return schedstat >> ns ? ns / 1e6 : -1;
}

int usage(const char* self)
{
    std::fprintf(stderr, "usage: %s [--timeout SECONDS] -- PROGRAM [ARGUMENT]...\n", self);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    double timeoutMs = 60e3;
    int first = 1;
    for (; first < argc && std::strcmp(argv[first], "--") != 0; ++first) {
        if (std::strcmp(argv[first], "--timeout") == 0 && first + 1 < argc) {
            char* end = nullptr;
            timeoutMs = std::strtod(argv[++first], &end) * 1e3;
            if (*end != '\0' || !(timeoutMs > 0))
                return usage(argv[0]);
        } else {
            return usage(argv[0]);
        }
    }
    if (first + 1 >= argc)
        return usage(argv[0]);
    char** program = argv + first + 1;

    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "%s: cannot open the X display\n", argv[0]);
        return 1;
    }
    const xcb_query_extension_reply_t* damageExt = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damageExt || !damageExt->present) {
        std::fprintf(stderr, "%s: the X server has no Damage extension\n", argv[0]);
        return 1;
    }
    std::free(xcb_damage_query_version_reply(
        c, xcb_damage_query_version(c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        nullptr));
    const uint8_t damageNotify = damageExt->first_event + XCB_DAMAGE_NOTIFY;

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t typeProperty = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t normalType = atom(c, "_NET_WM_WINDOW_TYPE_NORMAL");

    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    // A round trip: the watch is in place before the program starts.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    // On a busy machine the probe must answer a new window before the window
    // manager maps it: it asks for a higher priority where it may (as root),
    // and the program runs at the priority the probe was given.
    errno = 0;
    const int priority = getpriority(PRIO_PROCESS, 0);
    const bool raised = errno == 0 && setpriority(PRIO_PROCESS, 0, priority - 5) == 0;

    const double start = nowMs();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        close(xcb_get_file_descriptor(c));
        if (raised)
            setpriority(PRIO_PROCESS, 0, priority);
        execvp(program[0], program);
        std::perror(program[0]);
        _exit(127);
    }

    std::set<xcb_window_t> watched;
    double paintedMs = -1;
    long peak = -1;
    double cpu = -1;
    pollfd pfd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (paintedMs < 0) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "%s: %s ended before it painted a window\n", argv[0], program[0]);
            return 1;
        }
        const double left = start + timeoutMs - nowMs();
        if (left <= 0) {
            std::fprintf(stderr, "%s: no window painted within the time allowed\n", argv[0]);
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            return 1;
        }
        // Wakes at least every 50 ms to notice a program that ended.
        if (poll(&pfd, 1, int(std::min(left, 50.0))) < 0 && errno != EINTR)
            return 1;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                if (created->parent == root && !created->override_redirect) {
                    // With the server grabbed no other client runs between
                    // the two requests, so the map state is the one the
                    // damage object was made in. A window already on screen
                    // would report all of itself at once, and its first
                    // drawing may be gone: such a main window cannot be timed.
                    // The grab ends before the reply is awaited, so the probe
                    // never holds up the server while it waits for a processor.
                    xcb_grab_server(c);
                    xcb_damage_create(c, xcb_generate_id(c), created->window,
                                      XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                    const xcb_get_window_attributes_cookie_t asked =
                        xcb_get_window_attributes(c, created->window);
                    xcb_ungrab_server(c);
                    xcb_flush(c);
                    const Reply<xcb_get_window_attributes_reply_t> attributes(
                        xcb_get_window_attributes_reply(c, asked, nullptr));
                    const bool shown =
                        attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
                    if (!shown) {
                        watched.insert(created->window);
                    } else if (isOfType(c, created->window, typeProperty, normalType)) {
                        std::fprintf(stderr,
                                     "%s: the main window was on screen before it was "
                                     "watched\n",
                                     argv[0]);
                        kill(child, SIGKILL);
                        waitpid(child, nullptr, 0);
                        return 1;
                    }
                }
            } else if (type == damageNotify) {
                const auto* damaged = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                if (watched.count(damaged->drawable) &&
                    isOfType(c, damaged->drawable, typeProperty, normalType)) {
                    paintedMs = nowMs() - start;
                    peak = peakKib(child);
                    cpu = cpuMs(child);
                }
            }
            std::free(event);
            if (paintedMs >= 0)
                break;
        }
        if (xcb_connection_has_error(c)) {
            std::fprintf(stderr, "%s: the X connection broke\n", argv[0]);
            kill(child, SIGKILL);
            return 1;
        }
    }

    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    xcb_disconnect(c);
    std::printf("%.2f %ld %.2f\n", paintedMs, peak, cpu);
    return 0;
}
