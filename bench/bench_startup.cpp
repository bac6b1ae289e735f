// Start-up of the hub: the real zorva-hq from exec to its window shown,
// against bench_bare_webview (one QWebEngineView in a window of the hub's
// size, loading the same page) started and watched the same way in the same
// run. The ratio is what the hub costs on top of the floor every WebEngine
// program pays.
//
// Both programs run as child processes; this program watches the X server
// rather than the child, so nothing inside the measured program is changed:
//   mapped   exec until the X server maps the child's top-level window (the
//            window is on the screen);
//   drawn    exec until the first drawing into that window's area after the
//            map, reported by the DAMAGE extension on the root window;
//   painted  exec until the first drawing after the map into the home
//            panel's part of the window (right of the 250-wide button
//            column, where both programs have their web view): the window
//            shows its panel. Where the panel is a native window of its own
//            (as the hub's is), it draws after the buttons; "drawn" then
//            times the buttons, "painted" the panel.
// The child's window is recognised by its _NET_WM_PID and its title. Each
// child is then closed the way a window manager closes a window
// (WM_DELETE_WINDOW) and must end by itself.
//
// Needs an X server without a window manager (a reparenting manager would
// hide the map from the root window), e.g.
//   tests/support/with-xvfb.sh build/bench/bench_startup
// Every child gets a fresh scratch home for its web engine profile, so no
// run reads another's cache and nothing of the user's is touched.

#include "benchstats.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

const int kTimeoutMs = 60000;

double nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Program
{
    const char *label;
    std::string path;
    std::string title;
};

struct Sample
{
    double mapped = -1;
    double drawn = -1;
    double painted = -1;
};

// Both programs' web view starts this far right of the window's left edge.
const int kPanelLeft = 250;

class XWatch
{
public:
    ~XWatch()
    {
        if (m_conn)
            xcb_disconnect(m_conn);
    }

    bool open()
    {
        int screenNumber = 0;
        m_conn = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_conn)) {
            std::fprintf(stderr, "bench_startup: cannot connect to the X display \"%s\"\n",
                         std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
            return false;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_conn));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&it);
        m_root = it.data->root;

        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &mask);

        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(m_conn, &xcb_damage_id);
        if (!damage || !damage->present) {
            std::fprintf(stderr, "bench_startup: the X server has no DAMAGE extension\n");
            return false;
        }
        m_damageNotify = uint8_t(damage->first_event + XCB_DAMAGE_NOTIFY);
        free(xcb_damage_query_version_reply(m_conn, xcb_damage_query_version(m_conn, 1, 1), nullptr));
        // Raw rectangles on the root: every drawing anywhere on the screen,
        // child windows included, as it happens.
        xcb_damage_create(m_conn, xcb_generate_id(m_conn), m_root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);

        m_pidAtom = atom("_NET_WM_PID");
        m_nameAtom = atom("_NET_WM_NAME");
        m_protocolsAtom = atom("WM_PROTOCOLS");
        m_deleteAtom = atom("WM_DELETE_WINDOW");
        xcb_flush(m_conn);
        return !xcb_connection_has_error(m_conn);
    }

    // Throws away what the server reported so far (the last child's
    // windows going away, the screen being redrawn under them).
    void drain()
    {
        xcb_flush(m_conn);
        while (xcb_generic_event_t *e = xcb_poll_for_event(m_conn))
            free(e);
    }

    // Starts `program`, times it to mapped and painted, closes it.
    bool measure(const Program &program, const std::string &stderrLog, Sample &sample)
    {
        drain();

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrLog.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char *argv[] = {const_cast<char *>(program.path.c_str()), nullptr};
        pid_t pid = -1;
        const double start = nowMs();
        const int spawned = posix_spawn(&pid, program.path.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            std::fprintf(stderr, "bench_startup: cannot start %s: %s\n", program.path.c_str(),
                         std::strerror(spawned));
            return false;
        }

        xcb_window_t window = XCB_NONE;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool exited = false;
        while (sample.painted < 0 && nowMs() - start < kTimeoutMs) {
            pollfd pfd{xcb_get_file_descriptor(m_conn), POLLIN, 0};
            poll(&pfd, 1, 50);
            const double at = nowMs();
            while (xcb_generic_event_t *e = xcb_poll_for_event(m_conn)) {
                const uint8_t type = e->response_type & 0x7f;
                if (type == XCB_MAP_NOTIFY && window == XCB_NONE) {
                    auto *map = reinterpret_cast<xcb_map_notify_event_t *>(e);
                    if (!map->override_redirect && ownedBy(map->window, pid, program.title)) {
                        window = map->window;
                        sample.mapped = at - start;
                        geometry(window, x0, y0, x1, y1);
                    }
                } else if (type == m_damageNotify && window != XCB_NONE && sample.painted < 0) {
                    auto *d = reinterpret_cast<xcb_damage_notify_event_t *>(e);
                    const int dx0 = d->area.x, dy0 = d->area.y;
                    const int dx1 = dx0 + d->area.width, dy1 = dy0 + d->area.height;
                    if (dx0 < x1 && dx1 > x0 && dy0 < y1 && dy1 > y0 && sample.drawn < 0)
                        sample.drawn = at - start;
                    if (dx0 < x1 && dx1 > x0 + kPanelLeft && dy0 < y1 && dy1 > y0)
                        sample.painted = at - start;
                }
                free(e);
            }
            if (xcb_connection_has_error(m_conn)) {
                std::fprintf(stderr, "bench_startup: lost the X connection\n");
                return false;
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                break;
            }
        }

        bool ok = sample.painted >= 0;
        if (exited) {
            std::fprintf(stderr, "bench_startup: %s ended before its window showed (see %s)\n",
                         program.label, stderrLog.c_str());
            return false;
        }
        if (!ok)
            std::fprintf(stderr, "bench_startup: %s: no window \"%s\" %s within %d ms (is a window manager "
                                 "running? see %s)\n",
                         program.label, program.title.c_str(), window == XCB_NONE ? "mapped" : "painted",
                         kTimeoutMs, stderrLog.c_str());
        if (!close(window, pid)) {
            std::fprintf(stderr, "bench_startup: %s did not end after its window was closed\n", program.label);
            ok = false;
        }
        return ok;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *r =
                xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_NONE;
        free(r);
        return a;
    }

    std::string property(xcb_window_t w, xcb_atom_t prop, uint32_t longs)
    {
        xcb_get_property_reply_t *r = xcb_get_property_reply(
                m_conn, xcb_get_property(m_conn, 0, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, longs), nullptr);
        std::string value;
        if (r) {
            value.assign(static_cast<const char *>(xcb_get_property_value(r)),
                         size_t(xcb_get_property_value_length(r)));
            free(r);
        }
        return value;
    }

    bool ownedBy(xcb_window_t w, pid_t pid, const std::string &title)
    {
        const std::string pidValue = property(w, m_pidAtom, 1);
        if (pidValue.size() != 4)
            return false;
        uint32_t owner = 0;
        std::memcpy(&owner, pidValue.data(), 4);
        return pid_t(owner) == pid && property(w, m_nameAtom, 256) == title;
    }

    void geometry(xcb_window_t w, int &x0, int &y0, int &x1, int &y1)
    {
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, w), nullptr);
        if (!g)
            return;
        x0 = g->x;
        y0 = g->y;
        x1 = g->x + g->width;
        y1 = g->y + g->height;
        free(g);
    }

    // Asks the child's window to close (as a window manager's close button
    // does) and waits for the child to end; kills it if it does not.
    bool close(xcb_window_t window, pid_t pid)
    {
        if (window != XCB_NONE) {
            xcb_client_message_event_t msg{};
            msg.response_type = XCB_CLIENT_MESSAGE;
            msg.format = 32;
            msg.window = window;
            msg.type = m_protocolsAtom;
            msg.data.data32[0] = m_deleteAtom;
            msg.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(m_conn, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&msg));
            xcb_flush(m_conn);
        }
        const double start = nowMs();
        while (nowMs() - start < 20000) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                return window != XCB_NONE;
            usleep(10000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return false;
    }

    xcb_connection_t *m_conn = nullptr;
    xcb_window_t m_root = XCB_NONE;
    uint8_t m_damageNotify = 0;
    xcb_atom_t m_pidAtom = XCB_NONE, m_nameAtom = XCB_NONE, m_protocolsAtom = XCB_NONE,
               m_deleteAtom = XCB_NONE;
};

using zorva::bench::Spread;
using zorva::bench::spread;

bool makeScratchHome(const std::string &dir)
{
    // Qt's web engine profile lives under XDG_DATA_HOME and XDG_CACHE_HOME;
    // XDG_RUNTIME_DIR must be private to its owner.
    for (const char *sub : {"", "/data", "/cache", "/config", "/runtime"})
        if (mkdir((dir + sub).c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir + "/runtime").c_str(), 1);
    return true;
}

void removeTree(const std::string &dir)
{
    const std::string command = "rm -rf '" + dir + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "bench_startup: could not remove %s\n", dir.c_str());
}

} // namespace

int main(int argc, char *argv[])
{
    int runs = 9;
    std::string hub = ZORVA_HQ_BINARY;
    std::string otherHub;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--hub") == 0 && i + 1 < argc) {
            hub = argv[++i];
        } else if (std::strcmp(argv[i], "--peer-hub") == 0 && i + 1 < argc) {
            otherHub = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--runs N] [--hub PATH] [--peer-hub PATH]\n"
                         "  --runs N         measured runs of each program (N >= 5, default 9)\n"
                         "  --hub PATH       the zorva-hq to measure (default: this build's)\n"
                         "  --peer-hub PATH  measure against this second zorva-hq (another build\n"
                         "                   of the same sources) instead of the bare web view\n",
                         argv[0]);
            return 2;
        }
    }
    if (runs < 5) {
        std::fprintf(stderr, "bench_startup: at least 5 runs\n");
        return 2;
    }

    XWatch x;
    if (!x.open())
        return 1;

    char scratchTemplate[] = "/tmp/zorva-bench-startup-XXXXXX";
    if (!mkdtemp(scratchTemplate)) {
        std::perror("bench_startup: mkdtemp");
        return 1;
    }
    const std::string scratch = scratchTemplate;

    // The peer is normally the bare web view; with --peer-hub it is a second
    // build of the hub, for comparing two builds of the same program.
    const Program programs[2] = {
        {"hub (zorva-hq)", hub, "Zorva HQ"},
        otherHub.empty() ? Program{"peer (bare QWebEngineView)", ZORVA_BARE_BINARY, "Bare WebEngine view"}
                         : Program{"peer (zorva-hq, --peer-hub)", otherHub, "Zorva HQ"},
    };
    std::vector<double> mapped[2], drawn[2], painted[2];

    // One warm-up run of each (the first start pays for cold disk caches),
    // then the measured runs, alternating which program goes first.
    bool ok = true;
    for (int round = 0; round <= runs && ok; ++round) {
        for (int k = 0; k < 2 && ok; ++k) {
            const int which = (round + k) % 2;
            const std::string home = scratch + "/run" + std::to_string(round) + "-" + std::to_string(which);
            if (!makeScratchHome(home)) {
                std::fprintf(stderr, "bench_startup: cannot make %s\n", home.c_str());
                ok = false;
                break;
            }
            Sample s;
            ok = x.measure(programs[which], home + "/stderr.log", s);
            if (ok && round > 0) {
                mapped[which].push_back(s.mapped);
                drawn[which].push_back(s.drawn);
                painted[which].push_back(s.painted);
            }
            // Let the child's web engine helpers finish going away.
            usleep(300000);
        }
    }
    if (!ok) {
        std::fprintf(stderr, "bench_startup: kept %s for inspection\n", scratch.c_str());
        return 1;
    }
    removeTree(scratch);

    std::printf("bench_startup: %d runs each after one warm-up; wall-clock ms from exec: median [q1 q3] (min)\n", runs);
    const char *names[3] = {"mapped", "drawn", "painted"};
    const std::vector<double> *figures[3] = {mapped, drawn, painted};
    for (int i = 0; i < 2; ++i) {
        std::printf("%-28s", programs[i].label);
        for (int f = 0; f < 3; ++f) {
            const Spread s = spread(figures[f][i]);
            std::printf("  %s %7.1f [%6.1f %6.1f] (%6.1f)", names[f], s.median, s.q1, s.q3, s.min);
        }
        std::printf("\n");
    }
    std::printf("%-28s", "ratio hub / peer (medians)");
    for (int f = 0; f < 3; ++f)
        std::printf("  %s %.3f", names[f], spread(figures[f][0]).median / spread(figures[f][1]).median);
    std::printf(otherHub.empty() ? "   (target <= 1.15)\n" : "\n");
    return 0;
}
