// The desktop source on GNOME Shell: the program's Shell extension reports the focused window,
// its frame and the windows there are on the session bus (signal StateChanged), and places the
// program's picture where it asks. The news come through Qt's loop: the tick only reads what
// arrived, and nothing it sends waits for a reply.

#include "gnome_desktop.h"

#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <cstdio>

#include "desktop_source.h"
#include "gnome_state.h"

namespace zorbelin::qt {

namespace {

const char kService[] = "org.zorbelin.Zorbelin.Shell";
const char kPath[] = "/org/zorbelin/Zorbelin/Shell";
const char kInterface[] = "org.zorbelin.Zorbelin.Shell";
const char kUuid[] = "zorbelin@zorbelin.org";
// At the start only: the shell answers in milliseconds when the extension runs.
constexpr int kStartTimeoutMs = 2000;

QString Latin(const char* s) { return QString::fromLatin1(s); }

// The state as the extension sends it: (ttubbiiiia(tub)t).
bool Unpack(const QList<QVariant>& args, ShellState& s) {
    if (args.size() != 11) return false;
    s.serial = args[0].toULongLong();
    s.window = args[1].toULongLong();
    s.xid = args[2].toUInt();
    s.desktop = args[3].toBool();
    s.hasFrame = args[4].toBool();
    s.frame = DesktopRect{args[5].toInt(), args[6].toInt(), args[7].toInt(), args[8].toInt()};
    s.windows.clear();
    if (!args[9].canConvert<QDBusArgument>()) return false;
    const QDBusArgument list = args[9].value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        ShellWindow w;
        qulonglong id = 0;
        uint xid = 0;
        bool desktop = false;
        list.beginStructure();
        list >> id >> xid >> desktop;
        list.endStructure();
        w.id = id;
        w.xid = xid;
        w.desktop = desktop;
        s.windows.push_back(w);
    }
    list.endArray();
    s.presses = args[10].toULongLong();
    return true;
}

void SayExtensionMissing(const char* why) {
    std::fprintf(stderr,
                 "zorbelin: GNOME Shell's Zorbelin extension (%s) is not running (%s), so only "
                 "XWayland's windows can be ridden.\n"
                 "zorbelin: enable it with: gnome-extensions enable %s\n"
                 "zorbelin: (a newly installed extension is seen after logging in again)\n",
                 kUuid, why, kUuid);
}

// A state the shell sent, or its going away.
struct Notice {
    bool lost = false;
    ShellState state;
};

class GnomeDesktop final : public QObject, public DesktopSource {
    Q_OBJECT

  public:
    GnomeDesktop() : bus_(QDBusConnection::sessionBus()) {
        // Signals are taken only from the connection that owns the extension's name: Qt
        // follows the name's owner and leaves out what any other client sends.
        bus_.connect(Latin(kService), Latin(kPath), Latin(kInterface),
                     QStringLiteral("StateChanged"), this, SLOT(OnState(QDBusMessage)));
        auto* watcher = new QDBusServiceWatcher(Latin(kService), bus_,
                                                QDBusServiceWatcher::WatchForOwnerChange, this);
        QObject::connect(
            watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { OnOwner(owner); });
    }

    // The first state, asked at the start (and waited for): the signals are already followed, so
    // none can be missed between. A message on standard error when the extension does not answer.
    bool Start() {
        const QDBusMessage reply =
            bus_.call(Call(QStringLiteral("GetState")), QDBus::Block, kStartTimeoutMs);
        ShellState first;
        if (reply.type() != QDBusMessage::ReplyMessage || !Unpack(reply.arguments(), first)) {
            SayExtensionMissing(reply.type() == QDBusMessage::ErrorMessage
                                    ? reply.errorMessage().toLocal8Bit().constData()
                                    : "its answer was not understood");
            return false;
        }
        shell_.Take(first);
        pending_.clear();
        arrived_ = 0;
        return true;
    }

    int FileDescriptor() const override { return -1; }
    // The news came through Qt's loop already: what arrived since the last look.
    int Receive() override {
        const int arrived = arrived_;
        arrived_ = 0;
        return arrived;
    }
    // What arrived is taken into the snapshot here only, so that the answers stay those of the
    // last Pump while the loop goes on between.
    int Pump() override {
        int taken = 0;
        for (const Notice& n : pending_) {
            if (n.lost) {
                shell_.Lose();
                ++taken;
            } else if (shell_.Take(n.state)) {
                ++taken;
            }
        }
        pending_.clear();
        return taken;
    }
    const DesktopSnapshot& Snapshot() const override { return shell_.Snapshot(); }
    bool HasNews() const override { return !pending_.empty(); }
    bool Knows(DesktopWindowId w) const override { return shell_.Knows(w); }

    bool QueryRect(DesktopWindowId w, DesktopRect& r) override {
        const std::uint64_t id = shell_.ShellIdOf(w);
        if (id == 0) return false;
        QDBusMessage call = Call(QStringLiteral("GetFrame"));
        call << QVariant::fromValue(qulonglong{id});
        const QDBusMessage reply = bus_.call(call, QDBus::Block, kStartTimeoutMs);
        const QList<QVariant> a = reply.arguments();
        if (reply.type() != QDBusMessage::ReplyMessage || a.size() != 5 || !a[0].toBool()) {
            return false;
        }
        r = DesktopRect{a[1].toInt(), a[2].toInt(), a[3].toInt(), a[4].toInt()};
        return true;
    }

    bool RequestActivate(DesktopWindowId w) override {
        const std::uint64_t id = shell_.ShellIdOf(w);
        if (id == 0) return false;
        QDBusMessage call = Call(QStringLiteral("Activate"));
        call << QVariant::fromValue(qulonglong{id});
        return bus_.send(call);
    }

    void OnNews(std::function<void()> handler) override { onNews_ = std::move(handler); }

    bool PlacePicture(int x, int y, bool shown) override {
        placed_ = true;
        placeX_ = x;
        placeY_ = y;
        placeShown_ = shown;
        return SendPlace();
    }

  private Q_SLOTS:
    void OnState(const QDBusMessage& message) {
        ShellState s;
        if (!Unpack(message.arguments(), s)) return;
        Take(s);
    }

  private:
    QDBusMessage Call(const QString& method) const {
        return QDBusMessage::createMethodCall(Latin(kService), Latin(kPath), Latin(kInterface),
                                              method);
    }

    void Arrived(Notice n) {
        pending_.push_back(std::move(n));
        ++arrived_;
        if (onNews_) onNews_();
    }

    void Take(const ShellState& s) {
        // The first state of an extension that came (back) proves its object is there: the
        // picture is placed again, since the places sent meanwhile went to nobody, and a place
        // that does not change is not sent again.
        if (replaceOnState_ && placed_) SendPlace();
        replaceOnState_ = false;
        Arrived(Notice{false, s});
    }

    bool SendPlace() {
        QDBusMessage call = Call(QStringLiteral("PlacePicture"));
        call << QVariant::fromValue(uint(getpid())) << placeX_ << placeY_ << placeShown_;
        // The reply tells only whether the shell took the place (for the picture's window now, or
        // once the shell has it); nothing waits for it.
        return bus_.send(call);
    }

    void OnOwner(const QString& owner) {
        // The extension went away (disabled, or the shell restarting), or another instance
        // took its name, which counts its states from the start again: nothing to ride until
        // it has told its own.
        Arrived(Notice{true, ShellState{}});
        if (owner.isEmpty()) return;
        replaceOnState_ = true;
        // Its first state, without waiting here.
        QDBusPendingCall pending = bus_.asyncCall(Call(QStringLiteral("GetState")));
        auto* watch = new QDBusPendingCallWatcher(pending, this);
        QObject::connect(
            watch, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
                const QDBusMessage reply = w->reply();
                ShellState s;
                if (reply.type() == QDBusMessage::ReplyMessage && Unpack(reply.arguments(), s)) {
                    Take(s);
                }
                w->deleteLater();
            });
    }

    QDBusConnection bus_;
    ShellSnapshot shell_;
    std::vector<Notice> pending_;  // arrived since the last Pump
    int arrived_ = 0;              // since the last Receive
    std::function<void()> onNews_;
    // The picture's last place asked for, sent again to an extension that comes back.
    bool placed_ = false;
    int placeX_ = 0, placeY_ = 0;
    bool placeShown_ = false;
    bool replaceOnState_ = false;
};

}  // namespace

std::unique_ptr<DesktopSource> ConnectGnomeShell() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return nullptr;
    if (!bus.interface()->isServiceRegistered(Latin(kService)).value()) {
        SayExtensionMissing("not installed or not enabled");
        return nullptr;
    }
    auto source = std::make_unique<GnomeDesktop>();
    if (!source->Start()) return nullptr;
    return source;
}

}  // namespace zorbelin::qt

#include "gnome_desktop.moc"
