// Times a program from its start to its window on the screen, as the X server reports it: the map
// event, not a poll. Under a window manager the program's window is reparented into a frame and is
// on the screen once the frame is mapped too, so every map, reparent and title change sends us
// back to the windows whose title matches, to ask the server whether one is viewable now.
//
//   window-wait [--keep] [--timeout SECONDS] TITLE -- COMMAND [ARG...]
//
// Prints the milliseconds from just before COMMAND is started to the first window whose title
// (_NET_WM_NAME, else WM_NAME) contains TITLE being viewable. The program is then ended (SIGTERM,
// its process group killed if it lingers), or with --keep left running and its pid printed after
// the figure. The program's own output goes to our standard error. Exit status 1: no such window
// before the timeout; 2: the program ended first.
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

struct TFree {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using TReply = std::unique_ptr<T, TFree>;

class TDisplay {
public:
    TDisplay() : FConnection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(FConnection)) {
            std::fprintf(stderr, "window-wait: cannot open the display\n");
            std::exit(3);
        }
        FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
        FNetWmName = Atom("_NET_WM_NAME");
        FUtf8 = Atom("UTF8_STRING");
        Select(FRoot, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
        // The subscription holds once a round trip has come back.
        TReply<xcb_get_input_focus_reply_t>(
            xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));
    }
    ~TDisplay() { xcb_disconnect(FConnection); }

    xcb_connection_t *Connection() const { return FConnection; }
    int Fd() const { return xcb_get_file_descriptor(FConnection); }

    // Every window that appears is watched for its own map, reparenting and title.
    void Watch(xcb_window_t window)
    {
        Select(window, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
        FWindows.insert(window);
    }
    void Forget(xcb_window_t window) { FWindows.erase(window); }

    bool AnyShows(std::string_view title) const
    {
        for (xcb_window_t window : FWindows)
            if (Viewable(window) && Title(window).find(title) != std::string::npos)
                return true;
        return false;
    }

private:
    xcb_atom_t Atom(const char *name) const
    {
        const TReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            FConnection, xcb_intern_atom(FConnection, 0, std::strlen(name), name), nullptr));
        return reply ? reply->atom : XCB_ATOM_NONE;
    }

    void Select(xcb_window_t window, uint32_t mask) const
    {
        xcb_change_window_attributes(FConnection, window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(FConnection);
    }

    bool Viewable(xcb_window_t window) const
    {
        const TReply<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
            FConnection, xcb_get_window_attributes(FConnection, window), nullptr));
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    std::string Property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const
    {
        const TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            FConnection, xcb_get_property(FConnection, 0, window, name, type, 0, 1024), nullptr));
        if (!reply || reply->type == XCB_ATOM_NONE)
            return {};
        return {static_cast<const char *>(xcb_get_property_value(reply.get())),
                static_cast<size_t>(xcb_get_property_value_length(reply.get()))};
    }

    std::string Title(xcb_window_t window) const
    {
        std::string title = Property(window, FNetWmName, FUtf8);
        return title.empty() ? Property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING) : title;
    }

    xcb_connection_t *FConnection;
    xcb_window_t FRoot = 0;
    xcb_atom_t FNetWmName = XCB_ATOM_NONE;
    xcb_atom_t FUtf8 = XCB_ATOM_NONE;
    std::set<xcb_window_t> FWindows;
};

pid_t Start(char **argv)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);                      // its helper processes go with it
        dup2(STDERR_FILENO, STDOUT_FILENO); // our output is the figure alone
        execvp(argv[0], argv);
        std::perror("window-wait: exec");
        _exit(127);
    }
    return pid;
}

void End(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            kill(-pid, SIGKILL); // helpers that outlived it
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Whether an event can have made a window viewable or given it its title; new windows are watched.
bool Relevant(TDisplay &display, const xcb_generic_event_t *event)
{
    switch (event->response_type & 0x7f) {
    case XCB_CREATE_NOTIFY:
        display.Watch(reinterpret_cast<const xcb_create_notify_event_t *>(event)->window);
        return true;
    case XCB_DESTROY_NOTIFY:
        display.Forget(reinterpret_cast<const xcb_destroy_notify_event_t *>(event)->window);
        return false;
    case XCB_MAP_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_PROPERTY_NOTIFY:
        return true;
    default:
        return false;
    }
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: window-wait [--keep] [--timeout SECONDS] TITLE -- COMMAND [ARG...]\n");
    return 3;
}

} // namespace

int main(int argc, char *argv[])
{
    bool keep = false;
    double timeout = 60;
    int i = 1;
    for (; i < argc && std::string_view(argv[i]).starts_with("--"); ++i) {
        if (std::string_view(argv[i]) == "--keep")
            keep = true;
        else if (std::string_view(argv[i]) == "--timeout" && i + 1 < argc)
            timeout = std::atof(argv[++i]);
        else
            return Usage();
    }
    if (i + 2 >= argc || std::string_view(argv[i + 1]) != "--")
        return Usage();
    const std::string_view title = argv[i];

    TDisplay display;
    const TClock::time_point start = TClock::now();
    const pid_t pid = Start(argv + i + 2);
    const TClock::time_point deadline =
        start
        + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(timeout));
    int status = 1;
    while (TClock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "window-wait: the program ended before its window showed\n");
            return 2;
        }
        pollfd fd{display.Fd(), POLLIN, 0};
        poll(&fd, 1, 100);
        const TClock::time_point seen = TClock::now();
        bool changed = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(display.Connection())) {
            changed = Relevant(display, event) || changed;
            std::free(event);
        }
        if (xcb_connection_has_error(display.Connection()))
            break;
        if (changed && display.AnyShows(title)) {
            const std::chrono::duration<double, std::milli> took = seen - start;
            if (keep)
                std::printf("%.1f %d\n", took.count(), pid);
            else
                std::printf("%.1f\n", took.count());
            std::fflush(stdout);
            status = 0;
            break;
        }
    }
    if (status != 0)
        std::fprintf(stderr, "window-wait: no window \"%s\" within %g s\n", title.data(), timeout);
    if (status != 0 || !keep)
        End(pid);
    return status;
}
