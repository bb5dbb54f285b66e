// The desktop cache against a real X server and window manager: an idle tick's questions make
// no request, and every move and every switch is seen at the first tick after the server made
// it. Each test starts its own Xvfb, session bus and window manager, and stops them by pid.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "x11_desktop.h"

namespace {

using zorbelin::qt::DesktopRect;
using zorbelin::qt::X11Desktop;
using Clock = std::chrono::steady_clock;

bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// Starts a program with extra environment; `fd` stays open in it.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int fd) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    for (int i = 3; i < 1024; ++i)
        if (i != fd) ::close(i);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        ::poll(nullptr, 0, 10);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

std::string ReadLine(int fd, int timeoutMs) {
    std::string line;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

template <typename Fn>
bool WaitFor(Fn&& condition, int timeoutMs = 10000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        if (condition()) return true;
        ::poll(nullptr, 0, 5);
    }
    return condition();
}

class DesktopCacheTest : public testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        const std::string wm = GetParam();
        for (const char* tool : {"Xvfb", "dbus-daemon"})
            if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
        // "none": no window manager at all.
        noWm_ = wm == "none";
        if (!noWm_ && !OnPath(wm)) GTEST_SKIP() << wm << " is not installed";
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                       "-nolisten", "tcp"},
                      {}, fds[1]);
        ::close(fds[1]);
        const std::string number = ReadLine(fds[0], 30000);
        ::close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb gave no display";
        display_ = ":" + number;
        ASSERT_EQ(::pipe(fds), 0);
        bus_ = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                      "--print-address=" + std::to_string(fds[1])},
                     {"DISPLAY=" + display_}, fds[1]);
        ::close(fds[1]);
        const std::string address = ReadLine(fds[0], 30000);
        ::close(fds[0]);
        ASSERT_FALSE(address.empty()) << "no session bus";
        std::vector<std::string> argv{wm};
        if (wm == "openbox") argv.push_back("--sm-disable");
        if (wm == "xfwm4") argv = {"xfwm4", "--compositor=off", "--sm-client-disable"};
        const std::string home = std::string(ZORBELIN_X11_WORK_DIR) + "/" + wm;
        ::mkdir(ZORBELIN_X11_WORK_DIR, 0755);
        ::mkdir(home.c_str(), 0755);
        if (!noWm_)
            wm_ = Spawn(
                argv,
                {"DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + address, "HOME=" + home}, -1);

        app_ = xcb_connect(display_.c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(app_));
        auto* cookies = xcb_ewmh_init_atoms(app_, &ewmh_);
        ASSERT_TRUE(xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr));
        ewmhReady_ = true;
        root_ = ewmh_.screens[0]->root;
        if (!noWm_) {
            ASSERT_TRUE(WaitManaging()) << wm << " manages no window";
        }

        cacheConnection_ = xcb_connect(display_.c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(cacheConnection_));
        cache_ = std::make_unique<X11Desktop>(cacheConnection_, 0);
        ASSERT_TRUE(cache_->Init());
    }

    void TearDown() override {
        cache_.reset();
        if (cacheConnection_) xcb_disconnect(cacheConnection_);
        if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
        if (app_) xcb_disconnect(app_);
        Stop(wm_);
        Stop(bus_);
        Stop(xvfb_);
    }

    xcb_window_t Parent(xcb_window_t w) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(app_, xcb_query_tree(app_, w), nullptr);
        const xcb_window_t parent = tree ? tree->parent : XCB_NONE;
        std::free(tree);
        return parent;
    }

    bool WaitManaging() {
        // A window manager may set its properties before it handles requests: map a probe
        // until it is framed.
        const xcb_window_t probe = MakeWindow(0, 0, 10, 10, false);
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        bool framed = false;
        while (!framed && Clock::now() < deadline) {
            xcb_map_window(app_, probe);
            xcb_flush(app_);
            framed = WaitFor([&] { return Parent(probe) != root_; }, 500);
            if (!framed) xcb_unmap_window(app_, probe);
        }
        xcb_destroy_window(app_, probe);
        xcb_flush(app_);
        return framed;
    }

    xcb_window_t MakeWindow(int x, int y, int w, int h, bool map = true) {
        const xcb_window_t win = xcb_generate_id(app_);
        const std::uint32_t values[] = {ewmh_.screens[0]->white_pixel};
        xcb_create_window(app_, XCB_COPY_FROM_PARENT, win, root_, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w),
                          static_cast<std::uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, values);
        if (map && noWm_) {
            xcb_map_window(app_, win);
            xcb_flush(app_);
        } else if (map) {
            xcb_map_window(app_, win);
            xcb_flush(app_);
            EXPECT_TRUE(WaitFor([&] { return Parent(win) != root_; })) << "the window framed";
            Activate(win);
        }
        return win;
    }

    bool Managed(xcb_window_t w) {
        xcb_ewmh_get_windows_reply_t list;
        if (!xcb_ewmh_get_client_list_reply(&ewmh_, xcb_ewmh_get_client_list(&ewmh_, 0), &list,
                                            nullptr))
            return false;
        const bool found = std::find(list.windows, list.windows + list.windows_len, w) !=
                           list.windows + list.windows_len;
        xcb_ewmh_get_windows_reply_wipe(&list);
        return found;
    }

    xcb_window_t Active() {
        xcb_window_t w = XCB_NONE;
        xcb_ewmh_get_active_window_reply(&ewmh_, xcb_ewmh_get_active_window(&ewmh_, 0), &w,
                                         nullptr);
        return w;
    }

    DesktopRect Truth(xcb_window_t w) {
        xcb_window_t frame = w;
        for (xcb_window_t p = Parent(frame); p != root_ && p != XCB_NONE; p = Parent(frame))
            frame = p;
        xcb_get_geometry_reply_t* g =
            xcb_get_geometry_reply(app_, xcb_get_geometry(app_, frame), nullptr);
        DesktopRect r;
        if (g) {
            r = DesktopRect{g->x, g->y, g->x + g->width + 2 * g->border_width,
                            g->y + g->height + 2 * g->border_width};
        }
        std::free(g);
        return r;
    }

    void Activate(xcb_window_t w) {
        xcb_ewmh_request_change_active_window(&ewmh_, 0, w, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                              XCB_CURRENT_TIME, Active());
        xcb_flush(app_);
        ASSERT_TRUE(WaitFor([&] { return Active() == w; })) << "the window manager activating";
    }

    // What the program does at a tick: the cache's own pump. A round trip of the test's own
    // (not counted) first makes sure that every event the server made before now has arrived,
    // as the program's message loop reads them when they come. Gives the number of events
    // handled; `requests`, the round trips the pump made.
    int Tick(std::uint64_t* requests = nullptr) {
        std::free(xcb_get_input_focus_reply(cacheConnection_, xcb_get_input_focus(cacheConnection_),
                                            nullptr));
        const std::uint64_t before = cache_->RoundTrips();
        const int n = cache_->Pump();
        if (requests) *requests = cache_->RoundTrips() - before;
        return n;
    }

    // The tick's questions, as the program asks them: reads of the pump's snapshot.
    struct Answer {
        xcb_window_t active;
        xcb_window_t bottom;         // the lowest managed window
        xcb_window_t desktopBottom;  // the same where it is a desktop window
        bool managed;
        bool desktop;
        bool hasRect;
        DesktopRect rect;
    };
    Answer Ask() {
        Answer a{};
        const zorbelin::qt::DesktopSnapshot& s = cache_->Snapshot();
        a.active = static_cast<xcb_window_t>(s.foreground);
        a.managed = cache_->Knows(a.active);
        a.bottom = cache_->Lowest();
        a.desktopBottom = static_cast<xcb_window_t>(s.bottom);
        a.desktop = s.foregroundIsDesktop;
        a.hasRect = s.hasFrame;
        a.rect = s.frame;
        return a;
    }

    static bool Same(const DesktopRect& a, const DesktopRect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }

    pid_t xvfb_ = 0, bus_ = 0, wm_ = 0;
    bool noWm_ = false;
    std::string display_;
    xcb_connection_t* app_ = nullptr;
    xcb_connection_t* cacheConnection_ = nullptr;
    xcb_ewmh_connection_t ewmh_{};
    bool ewmhReady_ = false;
    xcb_window_t root_ = XCB_NONE;
    std::unique_ptr<X11Desktop> cache_;
};

TEST_P(DesktopCacheTest, AnIdleTickMakesNoRequest) {
    const xcb_window_t a = MakeWindow(100, 100, 300, 200);
    Tick();
    const Answer first = Ask();
    EXPECT_EQ(first.active, a);
    // A tick after which no event came is a tick on an idle desktop. The window manager may
    // still be busy with the new window for a moment (icewm is): those ticks do not count.
    int idle = 0;
    std::uint64_t requests = 0;
    for (int tick = 0; tick < 100; ++tick) {
        std::uint64_t pumped = 0;
        const int events = Tick(&pumped);
        const Answer again = Ask();
        EXPECT_EQ(again.active, a);
        if (events == 0) {
            ++idle;
            requests += pumped;
            EXPECT_TRUE(Same(again.rect, first.rect));
        }
    }
    EXPECT_EQ(requests, 0u) << "requests in " << idle << " idle ticks";
    EXPECT_GE(idle, 50) << "the desktop never came to rest";
}

TEST_P(DesktopCacheTest, EveryMoveAndSwitchIsSeenAtTheNextTick) {
    const xcb_window_t b = MakeWindow(500, 80, 300, 250);
    const xcb_window_t a = MakeWindow(60, 300, 400, 300);
    Tick();
    Answer now = Ask();
    ASSERT_EQ(now.active, a);
    EXPECT_TRUE(now.managed);
    EXPECT_FALSE(now.desktop);
    EXPECT_EQ(now.bottom, b) << "b lies below the active a";
    EXPECT_EQ(now.desktopBottom, XCB_NONE) << "a user's window is no desktop window";
    EXPECT_TRUE(Same(now.rect, Truth(a)));

    const int moves[][2] = {{90, 320}, {91, 320}, {91, 290}, {300, 10}, {-50, 400}};
    for (const auto& m : moves) {
        const DesktopRect was = Truth(a);
        const std::uint32_t values[] = {static_cast<std::uint32_t>(m[0]),
                                        static_cast<std::uint32_t>(m[1])};
        xcb_configure_window(app_, a, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        xcb_flush(app_);
        ASSERT_TRUE(WaitFor([&] { return !Same(Truth(a), was); })) << "the window manager moving";
        Tick();
        now = Ask();
        EXPECT_TRUE(now.hasRect);
        const DesktopRect truth = Truth(a);
        EXPECT_TRUE(Same(now.rect, truth))
            << "after a move to " << m[0] << "," << m[1] << ": cache " << now.rect.left << ","
            << now.rect.top << " server " << truth.left << "," << truth.top;
    }

    for (const xcb_window_t next : {b, a, b}) {
        Activate(next);
        Tick();
        now = Ask();
        EXPECT_EQ(now.active, next);
        EXPECT_TRUE(Same(now.rect, Truth(next)));
        EXPECT_EQ(now.bottom, next == a ? b : a) << "the other window lies below";
    }

    // A window of the desktop type is the desktop.
    const xcb_window_t desk = MakeWindow(0, 0, 1024, 768, false);
    xcb_ewmh_set_wm_window_type(&ewmh_, desk, 1, &ewmh_._NET_WM_WINDOW_TYPE_DESKTOP);
    xcb_map_window(app_, desk);
    xcb_flush(app_);
    ASSERT_TRUE(WaitFor([&] { return Managed(desk); })) << "the window manager taking it";
    Activate(desk);
    Tick();
    now = Ask();
    EXPECT_TRUE(now.desktop);
    EXPECT_EQ(now.desktopBottom, desk) << "the desktop window lies below the others";
}

// What wakes a sleeping tick: news only where an answer may change. The program's own
// override-redirect picture moving, and property changes of the ridden window that no answer
// reads, are none; a move of the ridden window, a press and a switch are, until the next tick.
TEST_P(DesktopCacheTest, NewsOnlyOfWhatChangesAnAnswer) {
    const xcb_window_t b = MakeWindow(500, 80, 300, 250);
    const xcb_window_t a = MakeWindow(60, 300, 400, 300);
    const xcb_window_t picture = xcb_generate_id(app_);
    const std::uint32_t attrs[] = {1};
    xcb_create_window(app_, XCB_COPY_FROM_PARENT, picture, root_, -100, -100, 96, 96, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      attrs);
    xcb_map_window(app_, picture);
    xcb_flush(app_);
    // Until the window manager is done with the new windows.
    ASSERT_TRUE(WaitFor([&] { return Tick() == 0 && Tick() == 0; }));
    ASSERT_EQ(Ask().active, a);
    // Everything the server made so far, taken in as the message loop would.
    const auto newsNow = [&] {
        std::free(xcb_get_input_focus_reply(app_, xcb_get_input_focus(app_), nullptr));
        std::free(xcb_get_input_focus_reply(cacheConnection_, xcb_get_input_focus(cacheConnection_),
                                            nullptr));
        cache_->Receive();
        return cache_->HasNews();
    };
    EXPECT_FALSE(newsNow());

    for (int step = 0; step < 5; ++step) {
        const std::uint32_t at[] = {static_cast<std::uint32_t>(100 + 30 * step),
                                    static_cast<std::uint32_t>(40 + 10 * step)};
        xcb_configure_window(app_, picture, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
        const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(app_, picture, XCB_CONFIG_WINDOW_STACK_MODE, above);
        const std::string title = "title " + std::to_string(step);
        xcb_change_property(app_, XCB_PROP_MODE_REPLACE, a, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        xcb_flush(app_);
        EXPECT_FALSE(newsNow()) << "step " << step;
    }

    const DesktopRect was = Truth(a);
    const std::uint32_t to[] = {90, 330};
    xcb_configure_window(app_, a, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, to);
    xcb_flush(app_);
    ASSERT_TRUE(WaitFor([&] { return !Same(Truth(a), was); })) << "the window manager moving";
    EXPECT_TRUE(WaitFor(newsNow)) << "the ridden window moved";
    Tick();
    EXPECT_FALSE(cache_->HasNews()) << "the tick took the move in";
    EXPECT_TRUE(Same(Ask().rect, Truth(a)));

    Activate(b);
    EXPECT_TRUE(WaitFor(newsNow)) << "another window in front";
    Tick();
    EXPECT_EQ(Ask().active, b);
    EXPECT_FALSE(cache_->HasNews());
}

// The lowest managed window as the server has it: the first child of the root that frames one.
xcb_window_t DesktopCacheTestLowest(xcb_connection_t* c, xcb_window_t root,
                                    const std::vector<xcb_window_t>& clients) {
    const auto frameOf = [&](xcb_window_t w) {
        for (int depth = 0; depth < 8; ++depth) {
            xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
            const xcb_window_t parent = t ? t->parent : XCB_NONE;
            std::free(t);
            if (parent == root || parent == XCB_NONE) return w;
            w = parent;
        }
        return xcb_window_t{XCB_NONE};
    };
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    xcb_window_t lowest = XCB_NONE;
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0, n = xcb_query_tree_children_length(tree); i < n && !lowest; ++i)
            for (xcb_window_t client : clients)
                if (frameOf(client) == children[i]) lowest = client;
    }
    std::free(tree);
    return lowest;
}

TEST_P(DesktopCacheTest, MovesAndRestacksAreTakenFromTheirEvents) {
    const xcb_window_t b = MakeWindow(500, 80, 300, 250);
    const xcb_window_t a = MakeWindow(60, 300, 400, 300);
    Tick();
    ASSERT_EQ(Ask().active, a);
    ASSERT_EQ(Ask().bottom, b);
    // The ridden window dragged about: each move is in the next tick's answer, and no tick
    // asks the server anything.
    std::uint64_t requests = 0;
    for (int step = 1; step <= 20; ++step) {
        const DesktopRect was = Truth(a);
        const std::uint32_t values[] = {static_cast<std::uint32_t>(60 + 7 * step),
                                        static_cast<std::uint32_t>(300 - 5 * step)};
        xcb_configure_window(app_, a, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        xcb_flush(app_);
        ASSERT_TRUE(WaitFor([&] { return !Same(Truth(a), was); })) << "the window manager moving";
        std::uint64_t pumped = 0;
        Tick(&pumped);
        requests += pumped;
        const DesktopRect truth = Truth(a);
        EXPECT_TRUE(Same(Ask().rect, truth))
            << "step " << step << ": cache " << Ask().rect.left << "," << Ask().rect.top
            << " server " << truth.left << "," << truth.top;
    }
    EXPECT_EQ(requests, 0u) << "round trips in 20 ticks after moves";
    EXPECT_EQ(Ask().bottom, b);

    // Windows that no window manager frames come, go up and down among the frames and go: the
    // order kept from their notices still gives the managed windows' stacking, unasked.
    std::vector<xcb_window_t> loose;
    for (int i = 0; i < 3; ++i) {
        const xcb_window_t w = xcb_generate_id(app_);
        const std::uint32_t values[] = {1};
        xcb_create_window(app_, XCB_COPY_FROM_PARENT, w, root_, static_cast<std::int16_t>(10 * i),
                          0, 20, 20, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(app_, w);
        loose.push_back(w);
    }
    const auto stack = [&](xcb_window_t w, std::uint32_t mode, xcb_window_t sibling) {
        const std::uint32_t values[] = {sibling, mode};
        if (sibling == XCB_NONE)
            xcb_configure_window(app_, w, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
        else
            xcb_configure_window(app_, w, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                                 values);
    };
    stack(loose[0], XCB_STACK_MODE_BELOW, XCB_NONE);                // to the bottom
    stack(loose[1], XCB_STACK_MODE_ABOVE, loose[0]);                // right above it
    stack(loose[2], XCB_STACK_MODE_BELOW, loose[0]);                // below the lowest
    xcb_circulate_window(app_, XCB_CIRCULATE_RAISE_LOWEST, root_);  // that one back on top
    std::free(xcb_get_input_focus_reply(app_, xcb_get_input_focus(app_), nullptr));
    std::uint64_t pumped = 0;
    Tick(&pumped);
    EXPECT_EQ(pumped, 0u) << "round trips after windows unmanaged restacked";
    EXPECT_EQ(Ask().bottom, b);
    EXPECT_EQ(Ask().bottom, DesktopCacheTestLowest(app_, root_, {a, b}));
    xcb_destroy_window(app_, loose[1]);
    std::free(xcb_get_input_focus_reply(app_, xcb_get_input_focus(app_), nullptr));
    Tick();

    // The managed windows' order changed by the window manager: a raise that activates, and
    // one asked of the window manager for the window below.
    for (const xcb_window_t w : {b, a, b}) {
        Activate(w);
        Tick();
        EXPECT_EQ(Ask().bottom, DesktopCacheTestLowest(app_, root_, {a, b}));
    }
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(app_, a, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(app_);
    WaitFor([&] { return DesktopCacheTestLowest(app_, root_, {a, b}) == b; }, 2000);
    Tick();
    EXPECT_EQ(Ask().bottom, DesktopCacheTestLowest(app_, root_, {a, b}));
}

TEST_P(DesktopCacheTest, TheRootNamedActiveIsTheDesktopAndSwitchesGoOnBeingSeen) {
    const xcb_window_t b = MakeWindow(500, 80, 300, 250);
    const xcb_window_t a = MakeWindow(60, 300, 400, 300);
    Tick();
    ASSERT_EQ(Ask().active, a);
    // Some window managers name the root when the desktop is clicked: written here as they do.
    xcb_ewmh_set_active_window(&ewmh_, 0, root_);
    xcb_flush(app_);
    ASSERT_TRUE(WaitFor([&] { return Active() == root_; }));
    Tick();
    Answer now = Ask();
    EXPECT_EQ(now.active, root_);
    EXPECT_TRUE(now.desktop);
    // Every switch after it is seen, not only the first.
    for (const xcb_window_t next : {b, a, b}) {
        Activate(next);
        Tick();
        now = Ask();
        EXPECT_EQ(now.active, next);
        EXPECT_FALSE(now.desktop);
        EXPECT_TRUE(Same(now.rect, Truth(next)));
    }
}

TEST_P(DesktopCacheTest, AWindowThatDrawsItsOwnFrameIsRiddenByWhatShows) {
    // As a toolkit with client-side decorations does: shadow margins around what shows, set
    // before the window is mapped.
    xcb_atom_t extents = XCB_ATOM_NONE;
    {
        const char name[] = "_GTK_FRAME_EXTENTS";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(app_, xcb_intern_atom(app_, 0, sizeof name - 1, name), nullptr);
        ASSERT_NE(atom, nullptr);
        extents = atom->atom;
        std::free(atom);
    }
    const auto setExtents = [&](xcb_window_t w, std::uint32_t l, std::uint32_t r, std::uint32_t t,
                                std::uint32_t b) {
        const std::uint32_t v[] = {l, r, t, b};
        xcb_change_property(app_, XCB_PROP_MODE_REPLACE, w, extents, XCB_ATOM_CARDINAL, 32, 4, v);
        // Done once the server answered: its notice went out before the cache's next tick.
        std::free(xcb_get_input_focus_reply(app_, xcb_get_input_focus(app_), nullptr));
    };
    const xcb_window_t plain = MakeWindow(500, 80, 300, 250);
    const xcb_window_t csd = MakeWindow(60, 300, 400, 300, false);
    setExtents(csd, 20, 30, 10, 40);
    xcb_map_window(app_, csd);
    xcb_flush(app_);
    ASSERT_TRUE(WaitFor([&] { return Parent(csd) != root_; }));
    Activate(csd);
    const auto less = [](DesktopRect r, int l, int rt, int t, int b) {
        return DesktopRect{r.left + l, r.top + t, r.right - rt, r.bottom - b};
    };
    struct Step {
        const char* what;
        std::uint32_t l, r, t, b;
    };
    // The margins change as the window is maximised or tiled; margins that would leave nothing
    // of the window are no margins.
    const Step steps[] = {{"as mapped", 20, 30, 10, 40},
                          {"changed", 5, 6, 7, 8},
                          {"none", 0, 0, 0, 0},
                          {"wider than the window", 5000, 5000, 10, 10},
                          {"back", 20, 30, 10, 40}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (std::string(step.what) != "as mapped") setExtents(csd, step.l, step.r, step.t, step.b);
        Tick();
        const Answer now = Ask();
        ASSERT_EQ(now.active, csd);
        const bool wide = step.l > 1000;
        const DesktopRect want =
            wide ? Truth(csd)
                 : less(Truth(csd), static_cast<int>(step.l), static_cast<int>(step.r),
                        static_cast<int>(step.t), static_cast<int>(step.b));
        EXPECT_TRUE(Same(now.rect, want)) << "cache " << now.rect.left << "," << now.rect.top
                                          << " wanted " << want.left << "," << want.top;
    }
    // A window without the property is unchanged.
    Activate(plain);
    Tick();
    EXPECT_TRUE(Same(Ask().rect, Truth(plain)));
}

TEST_P(DesktopCacheTest, XErrorsAreCountedAndToldOncePerKind) {
    const xcb_window_t b = MakeWindow(500, 80, 300, 250);
    const xcb_window_t a = MakeWindow(60, 300, 400, 300);
    // A cache of its own from here, so that what it tells is all on the captured stream.
    testing::internal::CaptureStderr();
    cache_.reset();
    cache_ = std::make_unique<X11Desktop>(cacheConnection_, 0);
    ASSERT_TRUE(cache_->Init());
    Tick();
    ASSERT_EQ(Ask().active, a);
    // A window that never was, asked about twice: one kind (QueryTree), twice.
    const std::uint64_t before = cache_->Errors();
    const xcb_window_t never = xcb_generate_id(app_);
    DesktopRect r;
    EXPECT_FALSE(cache_->QueryRect(never, r));
    EXPECT_FALSE(cache_->QueryRect(never, r));
    EXPECT_EQ(cache_->Errors() - before, 2u);
    // The tracked window destroyed: the cache gives up its events on it once it is gone,
    // requests without a reply, whose errors come as events (ChangeWindowAttributes).
    xcb_destroy_window(app_, a);
    xcb_flush(app_);
    ASSERT_TRUE(WaitFor([&] { return !Managed(a); }));
    Tick();
    Activate(b);
    Tick();
    Tick();
    const std::string told = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = told.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(told.substr(at, end - at));
    const auto count = [&](const std::string& what) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(what) != l.npos; });
    };
    EXPECT_GT(cache_->Errors() - before, 2u);
    EXPECT_EQ(count("request 15)"), 1) << told;
    EXPECT_EQ(count("request 2)"), 1) << told;
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end())
        << "a kind told twice: " << told;
    // And the cache goes on.
    const Answer now = Ask();
    EXPECT_EQ(now.active, b);
    EXPECT_TRUE(Same(now.rect, Truth(b)));
}

// Without a window manager, so without EWMH: the focus tells the foreground.
class NoWindowManagerTest : public DesktopCacheTest {
  protected:
    void Focus(xcb_window_t w) {
        xcb_set_input_focus(app_, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(app_, xcb_get_input_focus(app_), nullptr));
    }
    bool Viewable(xcb_window_t w) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(app_, xcb_get_window_attributes(app_, w), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return viewable;
    }
};

TEST_P(NoWindowManagerTest, TheFocusedWindowIsTheForegroundFollowedByItsEvents) {
    const xcb_window_t a = MakeWindow(100, 100, 300, 200);
    const xcb_window_t b = MakeWindow(500, 300, 300, 200);
    ASSERT_TRUE(WaitFor([&] { return Viewable(a) && Viewable(b); }));
    for (const xcb_window_t w : {a, b, a}) {
        Focus(w);
        Tick();
        const Answer now = Ask();
        EXPECT_EQ(now.active, w);
        EXPECT_TRUE(now.managed);
        EXPECT_FALSE(now.desktop);
        EXPECT_TRUE(Same(now.rect, Truth(w)));
        EXPECT_EQ(now.desktopBottom, XCB_NONE);
    }
    // Windows made after the start, not focused yet.
    const xcb_window_t c = MakeWindow(300, 500, 200, 100);
    const xcb_window_t d = MakeWindow(600, 550, 200, 100);
    ASSERT_TRUE(WaitFor([&] { return Viewable(c) && Viewable(d); }));
    Tick();
    EXPECT_EQ(Ask().active, a);
    // While the focus stays where it is, a tick asks nothing.
    std::uint64_t requests = 0;
    for (int tick = 0; tick < 20; ++tick) {
        std::uint64_t pumped = 0;
        Tick(&pumped);
        requests += pumped;
    }
    EXPECT_EQ(requests, 0u);
    // The focus from one new window to another: their events were chosen as they came.
    for (const xcb_window_t w : {c, d}) {
        Focus(w);
        Tick();
        EXPECT_EQ(Ask().active, w);
    }
    // The root focused is the desktop; PointerRoot, nothing.
    Focus(root_);
    Tick();
    EXPECT_TRUE(Ask().desktop);
    Focus(XCB_INPUT_FOCUS_POINTER_ROOT);
    Tick();
    EXPECT_EQ(Ask().active, XCB_NONE);
    // A window manager announcing _NET_ACTIVE_WINDOW: what it names counts from then on.
    xcb_ewmh_set_active_window(&ewmh_, 0, b);
    xcb_ewmh_set_supported(&ewmh_, 0, 1, &ewmh_._NET_ACTIVE_WINDOW);
    Focus(a);
    Tick();
    EXPECT_EQ(Ask().active, b);
    xcb_delete_property(app_, root_, ewmh_._NET_SUPPORTED);
    Focus(a);
    Tick();
    EXPECT_EQ(Ask().active, a);
}

INSTANTIATE_TEST_SUITE_P(NoWindowManager, NoWindowManagerTest, testing::Values("none"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             return std::string(param.param);
                         });

INSTANTIATE_TEST_SUITE_P(WindowManagers, DesktopCacheTest,
                         testing::Values("openbox", "icewm", "xfwm4"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             return std::string(param.param);
                         });

// Unframed windows named managed by the root's properties, as a window manager would name
// them: each restacks itself, so that every way X has of changing the order can be made.
TEST_P(NoWindowManagerTest, TheStackingIsKeptFromTheRootsNoticesThroughEveryKindOfChange) {
    std::vector<xcb_window_t> managed;
    for (int i = 0; i < 5; ++i) managed.push_back(MakeWindow(40 * i, 30 * i, 200, 150));
    ASSERT_TRUE(WaitFor([&] { return Viewable(managed.back()); }));
    const xcb_atom_t supported[] = {ewmh_._NET_ACTIVE_WINDOW, ewmh_._NET_CLIENT_LIST};
    xcb_ewmh_set_supported(&ewmh_, 0, 2, const_cast<xcb_atom_t*>(supported));
    xcb_ewmh_set_client_list(&ewmh_, 0, static_cast<std::uint32_t>(managed.size()), managed.data());
    xcb_ewmh_set_active_window(&ewmh_, 0, managed[0]);
    std::free(xcb_get_input_focus_reply(app_, xcb_get_input_focus(app_), nullptr));
    Tick();
    ASSERT_EQ(Ask().active, managed[0]);

    const auto truth = [&] {
        std::vector<xcb_window_t> order;
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(app_, xcb_query_tree(app_, root_), nullptr);
        if (!tree) return order;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0, n = xcb_query_tree_children_length(tree); i < n; ++i)
            if (std::find(managed.begin(), managed.end(), children[i]) != managed.end())
                order.push_back(children[i]);
        std::free(tree);
        return order;
    };
    ASSERT_EQ(cache_->Stacking(), truth());
    // The one question a change of order may cost: whether a window that comes to the bottom
    // for the first time is of the desktop type.
    std::set<xcb_window_t> bottoms{cache_->Lowest()};

    // Windows nobody manages come and go among them, and are taken in and out of each other.
    std::vector<xcb_window_t> loose;
    const auto makeLoose = [&] {
        const xcb_window_t w = xcb_generate_id(app_);
        xcb_create_window(app_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(app_, w);
        loose.push_back(w);
    };
    for (int i = 0; i < 3; ++i) makeLoose();
    std::uint32_t seed = 12345;
    const auto next = [&](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    std::uint64_t requests = 0;
    for (int step = 0; step < 300; ++step) {
        std::vector<xcb_window_t> all = managed;
        all.insert(all.end(), loose.begin(), loose.end());
        const xcb_window_t w = all[next(static_cast<std::uint32_t>(all.size()))];
        xcb_window_t sibling = all[next(static_cast<std::uint32_t>(all.size()))];
        const std::uint32_t kind = next(9);
        if (kind <= 3) {
            // Above or below, a sibling named or not; a window named as its own sibling is an
            // error, and the error comes as an event the cache takes too.
            if (sibling == w) sibling = XCB_NONE;
            const std::uint32_t mode = kind % 2 ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW;
            if (kind < 2 || sibling == XCB_NONE) {
                xcb_configure_window(app_, w, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
            } else {
                const std::uint32_t values[] = {sibling, mode};
                xcb_configure_window(
                    app_, w, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
            }
        } else if (kind == 4) {
            xcb_circulate_window(
                app_, next(2) ? XCB_CIRCULATE_RAISE_LOWEST : XCB_CIRCULATE_LOWER_HIGHEST, root_);
        } else if (kind == 5) {
            // A move alone changes no order.
            const std::uint32_t values[] = {next(500), next(400)};
            xcb_configure_window(app_, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        } else if (kind == 6 && loose.size() > 1) {
            // Taken into another window and back out, onto the top.
            const xcb_window_t inner = loose.back();
            xcb_reparent_window(app_, inner, loose.front(), 0, 0);
            xcb_reparent_window(app_, inner, root_, 5, 5);
        } else if (kind == 7 && !loose.empty()) {
            const std::size_t at = next(static_cast<std::uint32_t>(loose.size()));
            xcb_destroy_window(app_, loose[at]);
            loose.erase(loose.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            makeLoose();
        }
        std::free(xcb_get_input_focus_reply(app_, xcb_get_input_focus(app_), nullptr));
        std::uint64_t pumped = 0;
        Tick(&pumped);
        requests += pumped;
        ASSERT_EQ(cache_->Stacking(), truth()) << "step " << step << ", change " << kind;
        bottoms.insert(cache_->Lowest());
    }
    EXPECT_GE(bottoms.size(), 3u) << "the order changed at the bottom too";
    EXPECT_EQ(requests, bottoms.size() - 1) << "round trips beyond the windows' types";
}

}  // namespace
