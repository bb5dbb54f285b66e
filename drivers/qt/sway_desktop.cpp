// The desktop source on sway and other compositors that speak i3-ipc, over the socket that
// $SWAYSOCK (or $I3SOCK) names. Two connections: one subscribed to the window and workspace
// events, the descriptor the message loop watches, and one for the questions (GET_TREE) and
// the commands.
//
// sway tells of focus changes, new and closed windows, floating and fullscreen changes, but of no
// move or resize: a window dragged, a layout that changes its sizes, say nothing. While a window
// is ridden a poll therefore asks for the tree, every tick's interval while the frame moves and
// less often the longer it keeps still; when the frame changed it wakes the ticks, and the next
// tick takes what it found without asking again. Events make the tick ask at once. With no
// window focused (an empty workspace), nothing is asked until an event comes.

#include "sway_desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "desktop_source.h"
#include "sway_ipc.h"

namespace zorbelin::qt {

namespace {

// How long a question may take before the compositor counts as gone: far more than the
// 0.6 ms a tree takes, short enough that a hung compositor does not hang the program.
constexpr int kAnswerTimeoutMs = 2000;
// How often the poll looks at the ridden window: the tick's own interval while it moves (or
// after an event), so that a move is followed tick by tick; a window that kept still for
// kStillMs is asked about at twice the interval, and so on up to kPollMaxMs, which is how late
// the picture may start following a window that begins to move.
constexpr int kPollMs = 35;
constexpr int kPollMaxMs = 140;
constexpr int kStillMs = 1000;
// sway's root node: the desktop behind every window.
constexpr DesktopWindowId kRoot = kNativeWindowBit | 1;

const char* SocketPath() {
    for (const char* name : {"SWAYSOCK", "I3SOCK"}) {
        const char* v = std::getenv(name);
        if (v && *v) return v;
    }
    return nullptr;
}

int ConnectTo(const char* path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof addr.sun_path) return -1;
    std::strcpy(addr.sun_path, path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool SameRect(const DesktopRect& a, const DesktopRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class SwayDesktop final : public DesktopSource {
  public:
    ~SwayDesktop() override {
        delete poll_;
        if (events_ >= 0) close(events_);
        if (queries_ >= 0) close(queries_);
    }

    bool Connect(const char* path) {
        events_ = ConnectTo(path);
        queries_ = ConnectTo(path);
        if (events_ < 0 || queries_ < 0) return false;
        // The subscription's answer comes before any event; then the socket is read without
        // waiting.
        sway::Message reply;
        if (!SendAll(events_, sway::Encode(sway::kSubscribe, R"(["window","workspace"])")) ||
            !Await(events_, eventsIn_, sway::kSubscribe, reply) || !sway::Succeeded(reply.payload))
            return false;
        fcntl(events_, F_SETFL, fcntl(events_, F_GETFL) | O_NONBLOCK);
        snapshot_.desktop = kRoot;
        stale_ = true;
        if (!Refresh()) return false;
        poll_ = new QTimer;
        poll_->setTimerType(Qt::PreciseTimer);
        poll_->setInterval(kPollMs);
        QObject::connect(poll_, &QTimer::timeout, [this] { Poll(); });
        sinceChange_.start();
        return true;
    }

    int FileDescriptor() const override { return events_; }

    int Receive() override {
        if (events_ < 0 || lost_) return 0;
        char buffer[16384];
        for (;;) {
            const ssize_t n = recv(events_, buffer, sizeof buffer, 0);
            if (n > 0) {
                eventsIn_.Feed(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            Lost("the compositor closed its IPC connection");
            return 0;
        }
        int notices = 0;
        sway::Message m;
        while (eventsIn_.Next(m)) {
            ++notices;
            switch (sway::MeaningOf(m.type, m.payload)) {
                case sway::EventMeaning::kFocus:
                    focusMoved_ = true;
                    stale_ = true;
                    break;
                case sway::EventMeaning::kChange:
                    stale_ = true;
                    break;
                case sway::EventMeaning::kNothing:
                    break;
            }
        }
        if (eventsIn_.Broken()) Lost("the compositor's IPC stream is not i3-ipc");
        return notices;
    }

    int Pump() override {
        // An event: the tree is asked for now. A move the poll found: what it read is taken.
        if (stale_) {
            Refresh();
        } else if (moved_) {
            Take(polled_);
        }
        moved_ = false;
        return 0;
    }

    const DesktopSnapshot& Snapshot() const override { return snapshot_; }

    bool HasNews() const override { return stale_ || moved_; }

    bool Knows(DesktopWindowId w) const override {
        return std::binary_search(known_.begin(), known_.end(), w);
    }

    bool QueryRect(DesktopWindowId w, DesktopRect& r) override {
        std::string tree;
        return AskTree(tree) && sway::FrameIn(tree, w, r);
    }

    bool RequestActivate(DesktopWindowId w) override {
        if (queries_ < 0 || w == 0 || w == kRoot) return false;
        // The answer is read, and passed over, before the next question's.
        if (!SendAll(queries_, sway::Encode(sway::kRunCommand, sway::FocusCommand(w)))) {
            Lost("the compositor's IPC socket failed");
            return false;
        }
        ++pendingCommands_;
        return true;
    }

    void OnNews(std::function<void()> handler) override { onNews_ = std::move(handler); }

  private:
    bool Riding() const { return snapshot_.foreground != 0 && snapshot_.hasFrame; }

    // Reads messages from fd until one of `type` is whole; false on failure or after the
    // deadline.
    bool Await(int fd, sway::Decoder& in, std::uint32_t type, sway::Message& out) {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            while (in.Next(out)) {
                if (out.type == type) return true;
                if (out.type == sway::kRunCommand && pendingCommands_ > 0) --pendingCommands_;
                // An event on the subscribed connection before the subscription's answer
                // cannot be: sway sends none until it answered.
            }
            if (in.Broken()) return false;
            const int left = kAnswerTimeoutMs - static_cast<int>(waited.elapsed());
            if (left <= 0) return false;
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, left);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
            char buffer[65536];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            in.Feed(buffer, static_cast<std::size_t>(n));
        }
    }

    bool AskTree(std::string& tree) {
        if (queries_ < 0) return false;
        ++roundTrips_;
        sway::Message reply;
        if (!SendAll(queries_, sway::Encode(sway::kGetTree, {})) ||
            !Await(queries_, queriesIn_, sway::kGetTree, reply)) {
            Lost("the compositor closed its IPC connection or did not answer");
            return false;
        }
        tree = std::move(reply.payload);
        return true;
    }

    bool Refresh() {
        std::string text;
        if (!AskTree(text)) return false;
        sway::TreeFacts facts = sway::ReadTree(text);
        if (!facts.valid) return false;
        stale_ = false;
        Take(facts);
        return true;
    }

    void Take(const sway::TreeFacts& facts) {
        // A switch to another window and back between two looks at the tree is a change too:
        // the user activated a window.
        if (facts.focused != snapshot_.foreground || focusMoved_) ++snapshot_.foregroundChanges;
        focusMoved_ = false;
        snapshot_.foreground = facts.focused;
        snapshot_.hasFrame = facts.hasFrame;
        snapshot_.frame = facts.frame;
        known_ = facts.windows;
        UpdatePoll();
    }

    // Only while a window is ridden can anything change without an event; after an event the
    // poll starts again at its quickest.
    void UpdatePoll() {
        if (!poll_) return;
        if (!Riding()) {
            poll_->stop();
            return;
        }
        Hurry();
        if (!poll_->isActive()) poll_->start();
    }

    void Hurry() {
        sinceChange_.restart();
        if (poll_->interval() != kPollMs) poll_->setInterval(kPollMs);
    }

    void Poll() {
        // What the last poll found is not taken yet, or an event made the tree stale: the
        // coming tick asks anyway.
        if (stale_ || moved_) return;
        std::string text;
        if (!AskTree(text)) return;
        sway::TreeFacts facts = sway::ReadTree(text);
        if (!facts.valid) return;
        if (facts.focused == snapshot_.foreground && facts.hasFrame == snapshot_.hasFrame &&
            SameRect(facts.frame, snapshot_.frame) && facts.windows == known_) {
            if (sinceChange_.elapsed() >= kStillMs && poll_->interval() < kPollMaxMs) {
                poll_->setInterval(std::min(poll_->interval() * 2, kPollMaxMs));
                sinceChange_.restart();
            }
            return;
        }
        Hurry();
        polled_ = std::move(facts);
        moved_ = true;
        if (onNews_) onNews_();
    }

    void Lost(const char* why) {
        if (!lost_) std::fprintf(stderr, "zorbelin: %s\n", why);
        lost_ = true;
        // What the tick reads from here on: no window; the picture hides.
        snapshot_.foreground = 0;
        snapshot_.hasFrame = false;
        known_.clear();
        stale_ = false;
        if (poll_) poll_->stop();
        // The message loop watches the events' descriptor: it stays open, on something never
        // readable, so that a closed stream does not wake the loop for ever and the number is
        // not given to another file meanwhile.
        if (events_ >= 0) {
            const int quiet = eventfd(0, EFD_CLOEXEC);
            if (quiet >= 0) {
                dup3(quiet, events_, O_CLOEXEC);
                close(quiet);
            }
        }
        if (queries_ >= 0) close(queries_);
        queries_ = -1;
    }

    int events_ = -1;
    int queries_ = -1;
    sway::Decoder eventsIn_;
    sway::Decoder queriesIn_;
    DesktopSnapshot snapshot_;
    std::vector<DesktopWindowId> known_;
    bool stale_ = false;       // an event since the last tree that may change an answer
    bool focusMoved_ = false;  // a focus event since the last tree taken
    bool moved_ = false;       // the poll found a change since the last Pump, in polled_
    sway::TreeFacts polled_;
    bool lost_ = false;
    int pendingCommands_ = 0;
    std::uint64_t roundTrips_ = 0;
    QTimer* poll_ = nullptr;
    QElapsedTimer sinceChange_;  // since the poll last found a change, or sped up or down
    std::function<void()> onNews_;
};

}  // namespace

std::unique_ptr<DesktopSource> ConnectSway() {
    const char* path = SocketPath();
    if (!path) return nullptr;
    auto desktop = std::make_unique<SwayDesktop>();
    if (!desktop->Connect(path)) return nullptr;
    return desktop;
}

}  // namespace zorbelin::qt
