// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for a desktop clipboard manager on an X display: it owns the
// CLIPBOARD_MANAGER selection, starts the program given on its command line
// and, when that program asks it to SAVE_TARGETS, fetches the clipboard text
// from it and prints "saved: <text>". Its exit status is the program's.

#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Claims the manager selection before the program is started, so that the program finds a manager
// as soon as it looks for one. One loop then watches both the child process and the X connection
// until the child ends or time runs out. Each save takes two steps: a request is remembered and
// the clipboard is asked for its text, and the answer to that, a later event, is stored and
// reported back to the requestor. Failed set-up gives exit status 2, a timeout 4 and a child ended
// by a signal 5.
extern char** environ;

namespace {

// Waits for the server's answer on each call. The atom is created if it does not exist yet, and a
// failed request yields XCB_ATOM_NONE. The caller of xcb owns the reply and has to free it.
xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even when it fails, so the error state is what
    // tells.
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    // Never mapped: the window only serves to own the selection and to receive the clipboard text
    // as a property.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    const xcb_atom_t manager = intern(c, "CLIPBOARD_MANAGER");
    const xcb_atom_t saveTargets = intern(c, "SAVE_TARGETS");
    const xcb_atom_t clipboard = intern(c, "CLIPBOARD");
    const xcb_atom_t utf8 = intern(c, "UTF8_STRING");
    const xcb_atom_t data = intern(c, "VELMOR_TEST_SAVED");

    xcb_set_selection_owner(c, window, manager, XCB_CURRENT_TIME);
    // Setting the owner brings no reply, so the owner is read back. Waiting for that answer also
    // ensures the claim has taken effect before the child starts.
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, manager), nullptr);
    const bool owning = owner && owner->owner == window;
    std::free(owner);
    if (!owning) {
        std::fprintf(stderr, "could not own CLIPBOARD_MANAGER\n");
        return 2;
    }
    xcb_flush(c);

    pid_t child = 0;
    // argv + 1 is already null-terminated and gives the child its own path as its argv[0].
    if (posix_spawn(&child, argv[1], nullptr, nullptr, argv + 1, environ) != 0)
        return 2;

    std::string saved;
    // XCB_NONE means that no save is pending.
    xcb_window_t requestor = XCB_NONE;
    xcb_atom_t requestProperty = XCB_NONE;
    xcb_timestamp_t requestTime = XCB_CURRENT_TIME;
    // Shorter than the 90 seconds productionEndAtOnce waits, so a hanging program is ended and
    // reported here first.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    for (;;) {
        if (waitpid(child, &status, WNOHANG) == child)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            std::fprintf(stderr, "the program did not end\n");
            return 4;
        }
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        // The 50 ms limit lets the loop notice the child's end even when no X event arrives.
        poll(&fd, 1, 50);
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            // Events sent by another client carry the top bit: a selection notify (31) sent by the
            // clipboard's owner arrives as 159, and the mask makes it 31 again.
            const int type = event->response_type & ~0x80;
            if (type == XCB_SELECTION_REQUEST) {
                auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
                if (request->selection == manager && request->target == saveTargets) {
                    requestor = request->requestor;
                    requestProperty = request->property;
                    requestTime = request->time;
                    // Only asks for the text. The owner answers with a selection notify, so the
                    // loop has to go on before there is anything to read.
                    xcb_convert_selection(c, window, clipboard, utf8, data, XCB_CURRENT_TIME);
                    xcb_flush(c);
                }
            } else if (type == XCB_SELECTION_NOTIFY) {
                auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                if (notify->requestor == window && notify->selection == clipboard &&
                    requestor != XCB_NONE) {
                    if (notify->property != XCB_NONE) {
                        // Reads at most 65536 four-byte units, which is 262144 bytes, and asks for
                        // the property to be deleted once read.
                        xcb_get_property_reply_t* value = xcb_get_property_reply(
                            c,
                            xcb_get_property(c, 1, window, data, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                             1 << 16),
                            nullptr);
                        if (value) {
                            // The value is not null-terminated, so its length is passed along.
                            saved.assign(static_cast<const char*>(xcb_get_property_value(value)),
                                         xcb_get_property_value_length(value));
                            std::free(value);
                        }
                    }
                    xcb_selection_notify_event_t reply{};
                    reply.response_type = XCB_SELECTION_NOTIFY;
                    reply.requestor = requestor;
                    reply.selection = manager;
                    reply.target = saveTargets;
                    // Naming the requestor's own property reports success; XCB_NONE tells it that
                    // the save failed.
                    reply.property = notify->property != XCB_NONE ? requestProperty : XCB_NONE;
                    reply.time = requestTime;
                    xcb_send_event(c, 0, requestor, XCB_EVENT_MASK_NO_EVENT,
                                   reinterpret_cast<const char*>(&reply));
                    xcb_flush(c);
                    requestor = XCB_NONE;
                }
            }
            std::free(event);
        }
    }
    // The leading newline keeps this line apart from child output that ended without one, such as
    // "ending at once". It is printed with empty text when nothing was saved.
    std::printf("\nsaved: %s\n", saved.c_str());
    xcb_disconnect(c);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 5;
}
