// Drops a file onto the middle of the top-level window with this title, the way a file manager does:
// the XDND protocol (enter, position, drop, then the text/uri-list on request) from a window of its own.
// Usage: drop_file <title> <uri>. Status 0 once the target has finished the drop (accepted or not; the
// outcome is printed), 1 when no window has the title or the target stops answering.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <poll.h>

namespace {

// Shared by the helpers below; main opens the display and interns every atom before any helper
// runs.
Display* display;
Atom XdndAware, XdndSelection, XdndEnter, XdndPosition, XdndStatus, XdndDrop, XdndFinished, XdndActionCopy,
    UriList;

// Returns the first window, depth-first, whose name equals title and which carries an XdndAware
// property of one atom; a window whose name matches but lacks that property is passed over and its
// children are searched.
Window find_window(Window window, const char* title)
{
    char* name = nullptr;
    bool match = false;
    if (XFetchName(display, window, &name) && name != nullptr) {
        match = std::strcmp(name, title) == 0;
        XFree(name);
    }
    // The toolkit's top-level window says which XDND version it takes.
    if (match) {
        Atom type;
        int format;
        unsigned long count, left;
        unsigned char* data = nullptr;
        match = XGetWindowProperty(display, window, XdndAware, 0, 1, False, XA_ATOM, &type, &format, &count,
                                   &left, &data) == Success && count == 1;
        if (data)
            XFree(data);
    }
    if (match)
        return window;
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    Window found = None;
    if (XQueryTree(display, window, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n && found == None; ++i)
            found = find_window(children[i], title);
        if (children)
            XFree(children);
    }
    return found;
}

// XDND client messages always carry the source window in l[0]; the four values fill l[1] to l[4].
// The flush sends the message at once, since the program then waits for replies.
void send(Window target, Atom type, long l1, long l2, long l3, long l4, Window source)
{
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(source);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

// The next event, or false after ten seconds without one.
bool next_event(XEvent& event)
{
    // The deadline counts in whole seconds, so the wait lasts between 10 and 11 seconds; poll
    // wakes on input or every 100 ms to check XPending again.
    const std::time_t deadline = std::time(nullptr) + 10;
    while (!XPending(display)) {
        if (std::time(nullptr) > deadline)
            return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 100);
    }
    XNextEvent(display, &event);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: drop_file <title> <uri>\n");
        return 2;
    }
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "drop_file: cannot open the display\n");
        return 2;
    }
    const std::string uri_list = std::string(argv[2]) + "\r\n";
    const Window root = DefaultRootWindow(display);
    XdndAware = XInternAtom(display, "XdndAware", False);
    XdndSelection = XInternAtom(display, "XdndSelection", False);
    XdndEnter = XInternAtom(display, "XdndEnter", False);
    XdndPosition = XInternAtom(display, "XdndPosition", False);
    XdndStatus = XInternAtom(display, "XdndStatus", False);
    XdndDrop = XInternAtom(display, "XdndDrop", False);
    XdndFinished = XInternAtom(display, "XdndFinished", False);
    XdndActionCopy = XInternAtom(display, "XdndActionCopy", False);
    UriList = XInternAtom(display, "text/uri-list", False);

    const Window target = find_window(root, argv[1]);
    if (target == None) {
        std::fprintf(stderr, "drop_file: no window titled %s\n", argv[1]);
        return 1;
    }
    XWindowAttributes attributes;
    XGetWindowAttributes(display, target, &attributes);
    int x = 0, y = 0;
    Window child;
    // XdndPosition takes root coordinates; an 800x600 target at 100,50 gives the point 500,350.
    XTranslateCoordinates(display, target, root, attributes.width / 2, attributes.height / 2, &x, &y, &child);

    // A window of our own owns the selection; a property change on it gives a server time stamp.
    const Window source = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    // The mask is selected before the change, so its PropertyNotify arrives and supplies a server
    // time for the selection owner and the XDND messages.
    XSelectInput(display, source, PropertyChangeMask);
    XChangeProperty(display, source, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>("drop_file"), 9);
    XEvent event;
    // Any other events that come before the PropertyNotify are skipped.
    do {
        if (!next_event(event))
            return 1;
    } while (event.type != PropertyNotify);
    const Time time = event.xproperty.time;
    XSetSelectionOwner(display, XdndSelection, source, time);

    // The high byte of l1 gives protocol version 5; bit 0 of l1 is clear, so the types offered are
    // the three in l2 to l4, here text/uri-list alone.
    send(target, XdndEnter, 5L << 24, static_cast<long>(UriList), None, None, source);
    // l2 packs x into the high 16 bits and y into the low ones: 500,350 gives 500 * 65536 + 350 =
    // 32768350.
    send(target, XdndPosition, 0, (static_cast<long>(x) << 16) | y, static_cast<long>(time),
         static_cast<long>(XdndActionCopy), source);
    bool dropped = false;
    while (next_event(event)) {
        // The drop follows the first status whether the target accepts or not; dropped makes later
        // status messages fall through.
        if (event.type == ClientMessage && event.xclient.message_type == XdndStatus && !dropped) {
            // Bit 0 of l[1] in XdndStatus says whether the target will accept the drop.
            std::printf("drop_file: the target %s the drag\n", event.xclient.data.l[1] & 1 ? "accepts" : "refuses");
            send(target, XdndDrop, 0, static_cast<long>(time), 0, 0, source);
            dropped = true;
        } else if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply;
            std::memset(&reply, 0, sizeof reply);
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // A property of None refuses any target type other than text/uri-list.
            reply.xselection.property = None;
            if (request.target == UriList) {
                // Format 8 with the length in bytes, CRLF included.
                XChangeProperty(display, request.requestor, request.property, UriList, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(uri_list.data()),
                                static_cast<int>(uri_list.size()));
                reply.xselection.property = request.property;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XFlush(display);
        } else if (event.type == ClientMessage && event.xclient.message_type == XdndFinished) {
            // Bit 0 of l[1] in XdndFinished says whether the target accepted the drop.
            std::printf("drop_file: the target finished the drop (%s)\n",
                        event.xclient.data.l[1] & 1 ? "accepted" : "not accepted");
            return 0;
        }
    }
    // Reached when next_event waited ten seconds without an event before XdndFinished arrived.
    std::fprintf(stderr, "drop_file: the target stopped answering\n");
    return 1;
}
