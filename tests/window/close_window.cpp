// Asks every top-level window with this title to close, the way a window manager's close button does:
// a WM_DELETE_WINDOW client message, no signal. Usage: close_window <title>. Status 1 when none is found.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>

// Walks the window tree depth-first, and sends the client message to each window whose name equals
// title exactly and whose WM_PROTOCOLS lists WM_DELETE_WINDOW; returns 1 when at least one message
// was sent in the subtree, and leaves windows without that protocol alone.
static int close_matching(Display *display, Window window, const char *title, Atom protocols, Atom delete_window)
{
    int closed = 0;
    char *name = nullptr;
    // A window without a name is skipped, but its children are still searched below.
    if (XFetchName(display, window, &name) && name != NULL) {
        Atom *supported = NULL;
        int count = 0;
        if (strcmp(name, title) == 0 && XGetWMProtocols(display, window, &supported, &count)) {
            for (int i = 0; i < count; ++i) {
                if (supported[i] != delete_window)
                    continue;
                XEvent event;
                memset(&event, 0, sizeof event);
                event.xclient.type = ClientMessage;
                event.xclient.window = window;
                event.xclient.message_type = protocols;
                // Format 32 makes data.l hold longs: l[0] names the protocol and l[1] a time
                // stamp, as WM_PROTOCOLS messages carry them.
                event.xclient.format = 32;
                event.xclient.data.l[0] = (long)delete_window;
                event.xclient.data.l[1] = CurrentTime;
                // With an empty event mask the event goes to the client that created the window.
                XSendEvent(display, window, False, NoEventMask, &event);
                closed = 1;
            }
            XFree(supported);
        }
        XFree(name);
    }
    Window root, parent, *children = NULL;
    unsigned int n = 0;
    // The search goes on into the children even after a match, so nested windows with the same
    // title are closed as well.
    if (XQueryTree(display, window, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; ++i)
            closed |= close_matching(display, children[i], title, protocols, delete_window);
        if (children)
            XFree(children);
    }
    return closed;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: close_window <title>\n");
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "close_window: cannot open the display\n");
        return 2;
    }
    int closed = close_matching(display, DefaultRootWindow(display), argv[1],
                                XInternAtom(display, "WM_PROTOCOLS", False),
                                XInternAtom(display, "WM_DELETE_WINDOW", False));
    // Waits until the server has processed the sent messages, so they are delivered before the
    // connection closes.
    XSync(display, False);
    XCloseDisplay(display);
    return closed ? 0 : 1;
}
