// The XEmbed tray's selection as the program watches it, against a real X server: a tray that
// comes, goes or is replaced gives a notice on the watching connection; other selections and the
// other screen's tray give none. Each test starts its own Xvfb and stops it by pid.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "x11_reply.h"
#include "x11_tray_selection.h"

namespace {

using zorbelin::qt::DisplayScreenNumber;
using zorbelin::qt::Reply;
using zorbelin::qt::X11TraySelection;
using Clock = std::chrono::steady_clock;

// An Xvfb of the test's own with two screens, on a display it picks itself.
class Xvfb {
  public:
    Xvfb() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24",
                     "-screen", "1", "320x240x24", "-nolisten", "tcp", nullptr);
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[32];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
        if (number.find('\n') != std::string::npos)
            name_ = ":" + number.substr(0, number.find('\n'));
    }
    ~Xvfb() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    const std::string& Name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

bool OnPath(const char* name) {
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

xcb_atom_t Atom(xcb_connection_t* c, const std::string& name) {
    const Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
    return r ? r->atom : XCB_NONE;
}

xcb_window_t Root(xcb_connection_t* c, int screen) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen; ++i) xcb_screen_next(&it);
    return it.data->root;
}

class TraySelectionTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_FALSE(xvfb_.Name().empty()) << "Xvfb gave no display";
        program_ = xcb_connect(xvfb_.Name().c_str(), nullptr);
        tray_ = xcb_connect(xvfb_.Name().c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(program_));
        ASSERT_FALSE(xcb_connection_has_error(tray_));
    }
    void TearDown() override {
        if (tray_) xcb_disconnect(tray_);
        if (program_) xcb_disconnect(program_);
    }

    // The tray client takes a selection with a window of its own on the screen.
    xcb_window_t Take(const std::string& selection, int screen = 0) {
        const xcb_window_t w = xcb_generate_id(tray_);
        xcb_create_window(tray_, XCB_COPY_FROM_PARENT, w, Root(tray_, screen), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(tray_, w, Atom(tray_, selection), XCB_CURRENT_TIME);
        // A round trip: the server has made the change before the test looks.
        std::free(xcb_get_input_focus_reply(tray_, xcb_get_input_focus(tray_), nullptr));
        return w;
    }

    void Sync(xcb_connection_t* c) {
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    // The owner-change notices the watching connection has got so far, after a round trip of
    // its own (the server sends an event before the reply to a later request).
    int Notices(const X11TraySelection& watch) {
        Sync(program_);
        int notices = 0;
        while (xcb_generic_event_t* e = xcb_poll_for_queued_event(program_)) {
            if (watch.IsOwnerChange(e)) ++notices;
            std::free(e);
        }
        return notices;
    }

    bool WaitForNotice(const X11TraySelection& watch) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            if (Notices(watch) > 0) return true;
            ::poll(nullptr, 0, 5);
        }
        return false;
    }

    Xvfb xvfb_;
    xcb_connection_t* program_ = nullptr;
    xcb_connection_t* tray_ = nullptr;
};

TEST_F(TraySelectionTest, TrayComingGoingAndReplacedIsNoticed) {
    X11TraySelection watch(program_, 0);
    ASSERT_TRUE(watch.Watch());
    EXPECT_FALSE(watch.Owned());
    EXPECT_EQ(Notices(watch), 0);

    const xcb_window_t first = Take("_NET_SYSTEM_TRAY_S0");
    EXPECT_EQ(Notices(watch), 1) << "a tray came";
    EXPECT_TRUE(watch.Owned());

    // Another tray takes over, as a restarted panel with --replace does.
    Take("_NET_SYSTEM_TRAY_S0");
    EXPECT_EQ(Notices(watch), 1) << "a tray replaced";
    EXPECT_TRUE(watch.Owned());
    xcb_destroy_window(tray_, first);
    Sync(tray_);
    EXPECT_EQ(Notices(watch), 0) << "the old owner's window is no longer the owner";

    // The tray's client ends: the server drops its selections.
    xcb_disconnect(tray_);
    tray_ = nullptr;
    EXPECT_TRUE(WaitForNotice(watch)) << "a tray gone";
    EXPECT_FALSE(watch.Owned());
}

TEST_F(TraySelectionTest, OtherSelectionsGiveNoNotice) {
    X11TraySelection watch(program_, 0);
    ASSERT_TRUE(watch.Watch());
    // The toolkit watches the clipboard on the same connection: those notices are not the tray's.
    xcb_xfixes_select_selection_input(program_, Root(program_, 0), Atom(program_, "CLIPBOARD"),
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    Sync(program_);
    int clipboardEvents = 0;
    Take("CLIPBOARD");
    Sync(program_);
    while (xcb_generic_event_t* e = xcb_poll_for_queued_event(program_)) {
        if (!watch.IsOwnerChange(e))
            ++clipboardEvents;
        else
            ADD_FAILURE() << "the clipboard taken counted as a tray";
        std::free(e);
    }
    EXPECT_EQ(clipboardEvents, 1) << "the clipboard's notice reached the connection";
    Take("_NET_SYSTEM_TRAY_S1", 1);
    EXPECT_EQ(Notices(watch), 0) << "the other screen's tray";
    EXPECT_FALSE(watch.Owned());
}

TEST_F(TraySelectionTest, TheScreensOwnTray) {
    X11TraySelection watch(program_, 1);
    ASSERT_TRUE(watch.Watch());
    Take("_NET_SYSTEM_TRAY_S0");
    EXPECT_EQ(Notices(watch), 0) << "screen 0's tray";
    EXPECT_FALSE(watch.Owned());
    Take("_NET_SYSTEM_TRAY_S1", 1);
    EXPECT_EQ(Notices(watch), 1) << "screen 1's tray";
    EXPECT_TRUE(watch.Owned());
}

TEST(DisplayScreenNumberTest, FromDisplay) {
    const char* saved = std::getenv("DISPLAY");
    const std::string keep = saved ? saved : "";
    const struct {
        const char* display;
        int screen;
    } cases[] = {{":3", 0}, {":3.1", 1}, {"host:7.2", 2}, {"nonsense", 0}, {nullptr, 0}};
    for (const auto& c : cases) {
        if (c.display)
            ::setenv("DISPLAY", c.display, 1);
        else
            ::unsetenv("DISPLAY");
        EXPECT_EQ(DisplayScreenNumber(), c.screen) << (c.display ? c.display : "(unset)");
    }
    if (saved)
        ::setenv("DISPLAY", keep.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}

}  // namespace
