// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame_extents.h"

#include <QGuiApplication>
#include <QWidget>

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

// xcb allocates replies with malloc() and leaves them to the caller, so they must go back through
// free(), not delete.
struct FreeReply
{
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The atoms asked for here, each named once: an atom keeps its number for as
// long as the display runs, and asking costs a round trip to the X server.
enum class Atom
{
    RequestFrameExtents,
    Supported,
    FrameExtents
};

xcb_atom_t atom(xcb_connection_t* connection, Atom which)
{
    // Must stay in the order of enum Atom, whose values index the atoms array filled from these
    // names.
    static const char* const names[] = {"_NET_REQUEST_FRAME_EXTENTS", "_NET_SUPPORTED",
                                        "_NET_FRAME_EXTENTS"};
    static xcb_connection_t* askedOn = nullptr;
    static xcb_atom_t atoms[std::size(names)] = {};
    if (askedOn != connection) {
        // All asked at once: one round trip.
        xcb_intern_atom_cookie_t cookies[std::size(names)];
        for (std::size_t i = 0; i < std::size(names); ++i)
            cookies[i] = xcb_intern_atom(connection, 0, uint16_t(std::strlen(names[i])), names[i]);
        for (std::size_t i = 0; i < std::size(names); ++i) {
            const Reply<xcb_intern_atom_reply_t> reply(
                xcb_intern_atom_reply(connection, cookies[i], nullptr));
            // A failed reply is kept as XCB_ATOM_NONE too and is not asked for again on the same
            // connection.
            atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        }
        askedOn = connection;
    }
    return atoms[std::size_t(which)];
}

Reply<xcb_get_property_reply_t> property(xcb_connection_t* connection, xcb_window_t window,
                                         xcb_atom_t name, xcb_atom_t type, uint32_t length)
{
    // Waits for the server's reply, which is null on an error. The 0 after the connection leaves
    // the property in place, and length counts units of four bytes, not bytes.
    return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, name, type, 0, length), nullptr));
}

// Whether the running window manager lists the request among what it supports.
bool supported(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t request)
{
    const Reply<xcb_get_property_reply_t> reply =
        property(connection, root, atom(connection, Atom::Supported), XCB_ATOM_ATOM, 4096);
    // A property that does not exist still gets a reply, with format 0.
    if (!reply || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    for (int i = 0; i < count; ++i) {
        if (atoms[i] == request)
            return true;
    }
    return false;
}

// Waits until the X server sends anything on connection, at most wait. Qt's
// event thread takes the property's change notice itself, so the caller reads
// the property again after any traffic. A notice that thread took between the
// caller's last read and this wait leaves no traffic to see: the wait is cut
// into slices of a few milliseconds, which bounds what such a notice costs.
void waitForTraffic(xcb_connection_t* connection, std::chrono::milliseconds wait)
{
    constexpr std::chrono::milliseconds kSlice(4);
    // Interrupted or not, the caller reads again and waits what is left.
    pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
    poll(&descriptor, 1, int(std::min(wait, kSlice).count()));
}

} // namespace

bool requestFrameExtents(QWidget& window)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t request = atom(connection, Atom::RequestFrameExtents);
    if (!screen || request == XCB_ATOM_NONE || !supported(connection, screen->root, request))
        return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    // winId() creates the native window when there is none, which gives the window manager a
    // window to put its answer on.
    message.window = xcb_window_t(window.winId());
    message.type = request;
    // The two masks direct the event to the clients that selected them on the root window, among
    // them the window manager, which holds the redirection.
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    // xcb buffers its output; without the flush the request could stay in the program while the
    // caller waits for an answer.
    xcb_flush(connection);
    return true;
}

std::optional<QMargins> frameExtents(const QWidget& window, std::chrono::milliseconds wait)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection || !window.internalWinId())
        return std::nullopt;
    const xcb_atom_t name = atom(connection, Atom::FrameExtents);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const Reply<xcb_get_property_reply_t> reply =
            property(connection, xcb_window_t(window.internalWinId()), name, XCB_ATOM_CARDINAL, 4);
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == 16) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
            // left, right, top, bottom, in the screen's pixels; the window is
            // placed in device-independent ones, rounded as Qt rounds its own
            // frame margins.
            const qreal ratio = window.devicePixelRatioF();
            const auto scaled = [ratio](uint32_t pixels) { return qRound(qreal(pixels) / ratio); };
            return QMargins(scaled(v[0]), scaled(v[2]), scaled(v[1]), scaled(v[3]));
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        waitForTraffic(connection, left);
    }
}
