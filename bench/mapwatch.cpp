// Starts a program and reports how long it took from exec to its window being
// mapped, seen as a MapNotify on the root window (no polling), and its
// resident set size a moment later.
//
//   bench-mapwatch [--settle MS] [--later MS] [--keep] -- PROGRAM [ARGS...]
//
// Prints "MAP_MS RSS_KB PID WINDOW CPU_MS LATER_RSS_KB": CPU_MS is the CPU
// time all the program's threads had used when the map was seen, which a
// busy machine stretches far less than the wall time; LATER_RSS_KB the
// resident set size --later MS after the map (0 without it), once the
// program has done what it does after its start (the start-up tone).
// Without --keep the program is ended with SIGTERM afterwards; with it, it
// is left running for the caller.
#include "ProcStatus.h"

#include <xcb/xcb.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The pid a window's owner wrote on it; Qt sets it before mapping.
long windowPid(xcb_connection_t* c, xcb_atom_t netWmPid, xcb_window_t window)
{
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, netWmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    long pid = -1;
    if (reply && xcb_get_property_value_length(reply) == 4)
        pid = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return pid;
}

// CPU time of every thread of pid so far, in ms, from the scheduler's own
// nanosecond count (the first field of each thread's schedstat).
double cpuMs(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double ns = 0;
    if (DIR* dir = opendir(tasks.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            if (std::FILE* f = std::fopen((tasks + "/" + entry->d_name + "/schedstat").c_str(), "r")) {
                unsigned long long onCpu = 0;
                if (std::fscanf(f, "%llu", &onCpu) == 1)
                    ns += double(onCpu);
                std::fclose(f);
            }
        }
        closedir(dir);
    }
    return ns / 1e6;
}

int usage()
{
    std::fprintf(stderr, "usage: bench-mapwatch [--settle MS] [--keep] -- PROGRAM [ARGS...]\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    int settleMs = 500;
    int laterMs = 0;
    bool keep = false;
    int i = 1;
    for (; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--settle") && i + 1 < argc)
            settleMs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--later") && i + 1 < argc)
            laterMs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--keep"))
            keep = true;
        else if (!std::strcmp(argv[i], "--")) {
            ++i;
            break;
        } else
            return usage();
    }
    if (i >= argc)
        return usage();

    // A busy Xvfb may turn a connection away now and then; a lost run would
    // bias the medians towards the programs that happen to come later.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    for (int tries = 1; xcb_connection_has_error(c) && tries < 50; ++tries) {
        xcb_disconnect(c);
        usleep(20000);
        c = xcb_connect(nullptr, nullptr);
    }
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "bench-mapwatch: cannot open the display\n");
        return 1;
    }
    fcntl(xcb_get_file_descriptor(c), F_SETFD, FD_CLOEXEC);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask));
    auto* atomReply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr);
    const xcb_atom_t netWmPid = atomReply ? atomReply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atomReply);

    const double start = nowMs();
    const pid_t pid = fork();
    if (pid < 0)
        return 1;
    if (pid == 0) {
        execvp(argv[i], argv + i);
        _exit(127);
    }

    double mapped = -1;
    double cpu = -1;
    xcb_window_t window = 0;
    while (mapped < 0) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "bench-mapwatch: %s ended before mapping a window\n", argv[i]);
            return 1;
        }
        if (nowMs() - start > 30000) {
            std::fprintf(stderr, "bench-mapwatch: no window within 30 s\n");
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return 1;
        }
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&fd, 1, 50);
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const double at = nowMs();
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && mapped < 0) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (!map->override_redirect && windowPid(c, netWmPid, map->window) == pid) {
                    mapped = at;
                    window = map->window;
                    cpu = cpuMs(pid);
                }
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c)) {
            std::fprintf(stderr, "bench-mapwatch: lost the display\n");
            kill(pid, SIGKILL);
            return 1;
        }
    }
    xcb_disconnect(c);

    usleep(static_cast<useconds_t>(settleMs) * 1000);
    const long rss = bench::statusKb(std::to_string(pid), "VmRSS");
    long laterRss = 0;
    if (laterMs > 0) {
        const double wait = mapped + laterMs - nowMs();
        if (wait > 0)
            usleep(static_cast<useconds_t>(wait * 1000));
        laterRss = bench::statusKb(std::to_string(pid), "VmRSS");
    }
    std::printf("%.3f %ld %d 0x%x %.3f %ld\n", mapped - start, rss, static_cast<int>(pid), window, cpu, laterRss);
    std::fflush(stdout);
    if (!keep) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    return 0;
}
