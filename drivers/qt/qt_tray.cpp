// The tray icon: the picture has no taskbar button here, so the tray gives the way to its menu.

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <utility>

#include "qt_internal.h"
#include "x11_tray_selection.h"

namespace zorbelin::qt {

namespace {

const char kWatcher[] = "org.kde.StatusNotifierWatcher";
const char kWatcherPath[] = "/StatusNotifierWatcher";

// The bus is used only where the session names one: starting a bus for the display is not the
// tray's business, and an XEmbed tray needs none.
bool SessionBusNamed() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address && *address;
}

bool SameCaptions(const std::vector<forms::MenuEntry>& a, const std::vector<forms::MenuEntry>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].caption != b[i].caption) return false;
    return true;
}

}  // namespace

// The tray's receiver of notices: a D-Bus signal needs a slot to call.
class TrayEvents final : public QObject {
    Q_OBJECT
  public:
    explicit TrayEvents(std::function<void()> hostMayHaveCome)
        : hostMayHaveCome_(std::move(hostMayHaveCome)) {}

  public slots:
    void HostMayHaveCome() { hostMayHaveCome_(); }

  private:
    std::function<void()> hostMayHaveCome_;
};

Tray::Tray(QtDriver& driver)
    : driver_(driver), events_(std::make_unique<TrayEvents>([this] { MakeIconOnceTray(); })) {
    if (xcb_connection_t* c = QtConnection()) {
        selection_ = std::make_unique<X11TraySelection>(c, DisplayScreenNumber());
        if (selection_->Watch())
            qApp->installNativeEventFilter(this);
        else
            selection_.reset();
    }
    if (!selection_) {
        // No notice of an XEmbed tray to come: the icon now, which Qt docks once one comes.
        MakeIcon();
        return;
    }
    if (SessionBusNamed() && QDBusConnection::sessionBus().isConnected()) {
        bus_ = true;
        QDBusConnection bus = QDBusConnection::sessionBus();
        auto* watcher =
            new QDBusServiceWatcher(QString::fromLatin1(kWatcher), bus,
                                    QDBusServiceWatcher::WatchForRegistration, events_.get());
        QObject::connect(watcher, &QDBusServiceWatcher::serviceRegistered, events_.get(),
                         &TrayEvents::HostMayHaveCome);
        bus.connect(QString(), QString::fromLatin1(kWatcherPath), QString::fromLatin1(kWatcher),
                    QStringLiteral("StatusNotifierHostRegistered"), events_.get(),
                    SLOT(HostMayHaveCome()));
    }
    MakeIconOnceTray();
}

Tray::~Tray() {
    qApp->removeNativeEventFilter(this);
    delete icon_;
    delete menu_;
}

bool Tray::nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) {
    if (!icon_ && type == "xcb_generic_event_t" &&
        selection_->IsOwnerChange(static_cast<const xcb_generic_event_t*>(message)))
        // After Qt's own handling of the event, not inside it.
        QTimer::singleShot(0, events_.get(), [this] { MakeIconOnceTray(); });
    return false;
}

void Tray::MakeIconOnceTray() {
    if (icon_) return;
    if (HostOnBus() || selection_->Owned()) MakeIcon();
}

bool Tray::HostOnBus() const {
    if (!bus_) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QString::fromLatin1(kWatcher), QString::fromLatin1(kWatcherPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(kWatcher) << QStringLiteral("IsStatusNotifierHostRegistered");
    get.setAutoStartService(false);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

void Tray::MakeIcon() {
    // From now on Qt follows the tray itself.
    qApp->removeNativeEventFilter(this);
    icon_ = new QSystemTrayIcon(QApplication::windowIcon());
    icon_->setToolTip(QString::fromStdString(driver_.ProgramTitle()));
    // A host that shows the menu itself gets one exported over D-Bus: Qt gives the menu a platform
    // menu then. An XEmbed icon would pop the same menu up beside the program's own, so it has
    // none: its right click opens the program's menu as a right click on the picture does.
    menu_ = new QMenu;
    icon_->setContextMenu(menu_);
    if (menu_->platformMenu()) {
        FillMenu();
        QObject::connect(menu_, &QMenu::aboutToShow, events_.get(), [this] { LearnMenu(); });
    } else {
        icon_->setContextMenu(nullptr);
        delete menu_;
        menu_ = nullptr;
    }
    QObject::connect(
        icon_, &QSystemTrayIcon::activated, events_.get(),
        [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
                driver_.OpenMainMenuAtPointer();
        });
    icon_->show();
}

void Tray::LearnMenu() {
    std::vector<forms::MenuEntry> entries = driver_.MainMenuEntries();
    // Closed now (a box open): what was learned stays.
    if (entries.empty() || SameCaptions(entries, entries_)) return;
    entries_ = std::move(entries);
    FillMenu();
}

void Tray::FillMenu() {
    if (!menu_) return;
    menu_->clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::string caption = entries_[i].caption;
        if (caption == "-") {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(QString::fromStdString(caption));
        // Later, not inside the host's call: the entry may open a box with a loop of its own.
        QObject::connect(
            action, &QAction::triggered, events_.get(),
            [this, i, caption] { driver_.ChooseMainMenuEntry(i, caption); }, Qt::QueuedConnection);
    }
}

}  // namespace zorbelin::qt

#include "qt_tray.moc"
