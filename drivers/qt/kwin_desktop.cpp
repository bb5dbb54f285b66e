// The desktop source on KDE Plasma's KWin. KWin tells a client nothing about other windows, but
// it runs scripts: at its start the program loads one (kwin_script.h) that reports the active
// window, its frame as it changes and the list of windows, each report a D-Bus call to an
// object the program exports on its session bus connection. Only the compositor's own
// connection may report; anyone else's call is refused. The reports come through Qt's loop, so
// the source has no descriptor: each report that changes an answer wakes the timers, and the
// tick reads the snapshot the reports made, without a question to KWin.
//
// The script is written to a file only the user can write (the runtime folder), under a name of
// its own per run, and unloaded when the program ends. One left behind by a run that was killed
// reports to that run's connection, which no other connection is ever named after; the next run
// also unloads it, since its file names a process that is gone.
//
// KWin tells scripts nothing of the mouse, so no presses are counted: the picture's claim to the
// foreground after it is shown ends with the first report that names an active window, which
// comes once the program's loop runs; with none active, it ends when the user activates one.

#include "kwin_desktop.h"

#include <sys/types.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "desktop_source.h"
#include "kwin_reports.h"
#include "kwin_script.h"

namespace zorbelin::qt {

namespace {

const QString kKWinService = QStringLiteral("org.kde.KWin");
const QString kScriptingPath = QStringLiteral("/Scripting");
const QString kScriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
const QString kReportPath = QStringLiteral("/org/zorbelin/KWin");
const QString kReportInterface = QStringLiteral("org.zorbelin.KWinReports");
// The scripts' files and names: "zorbelin-kwin-PID-N", in the folder below the runtime folder.
const QString kScriptPrefix = QStringLiteral("zorbelin-kwin-");
// How long the program waits for KWin at its start and at its end, where it waits at all.
constexpr int kCallTimeoutMs = 2000;

class KWinDesktop;

// The object the scripts report to.
class ReportReceiver final : public QDBusVirtualObject {
  public:
    explicit ReportReceiver(KWinDesktop& desktop) : desktop_(desktop) {}
    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

  private:
    KWinDesktop& desktop_;
};

class KWinDesktop final : public DesktopSource {
  public:
    KWinDesktop() : bus_(QDBusConnection::sessionBus()) {}
    ~KWinDesktop() override;
    KWinDesktop(const KWinDesktop&) = delete;
    KWinDesktop& operator=(const KWinDesktop&) = delete;

    // Exports the object, loads the script and starts it; false when KWin cannot be reached.
    bool Start();

    int FileDescriptor() const override { return -1; }
    int Receive() override { return 0; }
    int Pump() override;
    const DesktopSnapshot& Snapshot() const override { return snapshot_; }
    bool HasNews() const override { return news_; }
    bool Knows(DesktopWindowId w) const override;
    bool QueryRect(DesktopWindowId w, DesktopRect& r) override;
    bool RequestActivate(DesktopWindowId w) override;
    void OnNews(std::function<void()> handler) override { onNews_ = std::move(handler); }

    // A call of the report object's method; false when it is to be refused.
    bool TakeReport(const QString& sender, const QString& script, const QString& json);

  private:
    QString Folder() const;
    // Writes a script's file, only the user may read or write it; its path, or empty.
    QString WriteScript(const QString& name, const QString& text);
    QString NextName();
    KWinReportTarget Target(const QString& script) const;
    QDBusMessage Scripting(const QString& method, const QVariantList& args) const;
    bool LoadAndStart(const QString& name, const QString& path, bool wait);
    void Unload(const QString& name, bool wait);
    // Scripts of earlier runs that ended without unloading theirs.
    void UnloadStale();

    void Changed();

    QDBusConnection bus_;
    QString kwinOwner_;  // the unique name of KWin's connection
    std::unique_ptr<ReportReceiver> receiver_;
    bool exported_ = false;
    QString scriptName_;
    QString scriptPath_;
    bool loaded_ = false;
    int scriptsMade_ = 0;
    std::map<QString, QString> oneShots_;  // running one-shot scripts: name -> file

    KWinReports reports_;
    DesktopSnapshot snapshot_;
    bool news_ = false;
    int taken_ = 0;  // reports since the last Pump
    std::function<void()> onNews_;
};

QString ReportReceiver::introspect(const QString& /*path*/) const {
    return QStringLiteral(
               "<interface name=\"%1\"><method name=\"Report\">"
               "<arg name=\"script\" type=\"s\" direction=\"in\"/>"
               "<arg name=\"report\" type=\"s\" direction=\"in\"/>"
               "</method></interface>")
        .arg(kReportInterface);
}

bool ReportReceiver::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    if (message.interface() != kReportInterface || message.member() != QLatin1String("Report") ||
        message.signature() != QLatin1String("ss"))
        return false;
    const QList<QVariant> args = message.arguments();
    if (!desktop_.TakeReport(message.service(), args.at(0).toString(), args.at(1).toString())) {
        connection.send(message.createErrorReply(QDBusError::AccessDenied,
                                                 QStringLiteral("Only KWin reports here")));
        return true;
    }
    connection.send(message.createReply());
    return true;
}

KWinDesktop::~KWinDesktop() {
    // The end of the program, SIGTERM's too: KWin is to run the scripts no more. The one-shot
    // ones that have not reported yet first: the last, awaited, call takes them along.
    for (const auto& [name, path] : oneShots_) {
        Unload(name, false);
        QFile::remove(path);
    }
    if (loaded_) Unload(scriptName_, true);
    if (!scriptPath_.isEmpty()) QFile::remove(scriptPath_);
    if (exported_) bus_.unregisterObject(kReportPath);
}

QString KWinDesktop::Folder() const {
    // XDG_RUNTIME_DIR is the user's alone; Qt checks that it is, and falls back to a folder of
    // its own that is.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) return {};
    const QString folder = runtime + QStringLiteral("/zorbelin");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

QString KWinDesktop::WriteScript(const QString& name, const QString& text) {
    const QString folder = Folder();
    if (folder.isEmpty()) return {};
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".js");
    QFile file(path);
    // A new file, never one that is there already (nor a link someone put in its place).
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        return {};
    const QByteArray bytes = text.toUtf8();
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written) {
        QFile::remove(path);
        return {};
    }
    return path;
}

QString KWinDesktop::NextName() {
    return kScriptPrefix + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-') +
           QString::number(++scriptsMade_);
}

KWinReportTarget KWinDesktop::Target(const QString& script) const {
    return KWinReportTarget{bus_.baseService(), kReportPath, kReportInterface, script};
}

QDBusMessage KWinDesktop::Scripting(const QString& method, const QVariantList& args) const {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kKWinService, kScriptingPath, kScriptingInterface, method);
    call.setArguments(args);
    return call;
}

bool KWinDesktop::LoadAndStart(const QString& name, const QString& path, bool wait) {
    const QDBusMessage load = Scripting(QStringLiteral("loadScript"), {path, name});
    const QDBusMessage start = Scripting(QStringLiteral("start"), {});
    if (!wait) {
        // In order on the one connection: KWin loads before it starts.
        return bus_.send(load) && bus_.send(start);
    }
    const QDBusMessage loaded = bus_.call(load, QDBus::Block, kCallTimeoutMs);
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().isEmpty() ||
        loaded.arguments().at(0).toInt() < 0)
        return false;
    loaded_ = true;
    const QDBusMessage started = bus_.call(start, QDBus::Block, kCallTimeoutMs);
    return started.type() == QDBusMessage::ReplyMessage;
}

void KWinDesktop::Unload(const QString& name, bool wait) {
    const QDBusMessage unload = Scripting(QStringLiteral("unloadScript"), {name});
    if (wait)
        bus_.call(unload, QDBus::Block, kCallTimeoutMs);
    else
        bus_.send(unload);
}

void KWinDesktop::UnloadStale() {
    const QString folder = Folder();
    if (folder.isEmpty()) return;
    const QStringList files =
        QDir(folder).entryList({kScriptPrefix + QStringLiteral("*.js")}, QDir::Files);
    for (const QString& file : files) {
        const QString name = file.chopped(3);
        const QStringList parts = name.mid(kScriptPrefix.size()).split(QLatin1Char('-'));
        bool ok = false;
        const qint64 pid = parts.isEmpty() ? 0 : parts.first().toLongLong(&ok);
        if (!ok || pid <= 0 || pid == QCoreApplication::applicationPid()) continue;
        // Only a process that is gone: another run of the program may be riding meanwhile.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        Unload(name, true);
        QFile::remove(folder + QLatin1Char('/') + file);
    }
}

bool KWinDesktop::Start() {
    if (!bus_.isConnected() || !bus_.interface()) return false;
    kwinOwner_ = bus_.interface()->serviceOwner(kKWinService).value();
    if (kwinOwner_.isEmpty()) return false;
    // KWin is not replaced under a running program: XWayland, on which the program's own
    // windows live, goes with it.
    receiver_ = std::make_unique<ReportReceiver>(*this);
    exported_ = bus_.registerVirtualObject(kReportPath, receiver_.get());
    if (!exported_) return false;

    UnloadStale();
    snapshot_ = reports_.Live();
    scriptName_ = NextName();
    scriptPath_ = WriteScript(
        scriptName_, KWinReportScript(Target(scriptName_), QCoreApplication::applicationPid()));
    if (scriptPath_.isEmpty()) {
        std::fprintf(stderr, "zorbelin: cannot write KWin's script\n");
        return false;
    }
    if (!LoadAndStart(scriptName_, scriptPath_, true)) {
        std::fprintf(stderr, "zorbelin: KWin did not run the program's script\n");
        return false;
    }
    return true;
}

namespace {

// One window as the script describes it (kwin_script.cpp): its ids, whether it is a desktop
// window, its frame as x, y, width, height.
KWinWindow Decode(const QJsonObject& object) {
    KWinWindow window;
    window.internalId = object.value(QStringLiteral("id")).toString().toStdString();
    const double x11 = object.value(QStringLiteral("x11")).toDouble();
    if (x11 > 0 && x11 < 4294967296.0) window.x11 = static_cast<std::uint32_t>(x11);
    window.desktop = object.value(QStringLiteral("desktop")).toBool();
    // KWin's geometry is in logical pixels, which need not be whole under a fractional scale.
    const QJsonArray a = object.value(QStringLiteral("frame")).toArray();
    if (a.size() == 4) {
        const auto at = [&a](int i) { return qRound(a.at(i).toDouble()); };
        const int x = at(0), y = at(1);
        window.hasFrame = true;
        window.frame = DesktopRect{x, y, x + at(2), y + at(3)};
    }
    return window;
}

}  // namespace

bool KWinDesktop::TakeReport(const QString& sender, const QString& script, const QString& json) {
    // Any process on the bus may call the object; only KWin, running the scripts, may report.
    if (sender.isEmpty() || sender != kwinOwner_) return false;
    const QJsonObject report = QJsonDocument::fromJson(json.toUtf8()).object();
    const QString kind = report.value(QStringLiteral("kind")).toString();
    if (script != scriptName_) {
        const auto oneShot = oneShots_.find(script);
        if (oneShot == oneShots_.end()) return false;
        if (kind == QLatin1String("done")) {
            Unload(script, false);
            QFile::remove(oneShot->second);
            oneShots_.erase(oneShot);
        }
        return true;
    }
    ++taken_;
    bool changed = false;
    if (kind == QLatin1String("active")) {
        const QJsonValue value = report.value(QStringLiteral("window"));
        const KWinWindow window = Decode(value.toObject());
        changed = reports_.Active(value.isObject() ? &window : nullptr);
    } else if (kind == QLatin1String("frame")) {
        changed = reports_.Frame(Decode(report.value(QStringLiteral("window")).toObject()));
    } else if (kind == QLatin1String("windows")) {
        std::vector<KWinWindow> windows;
        for (const QJsonValue& value : report.value(QStringLiteral("windows")).toArray())
            windows.push_back(Decode(value.toObject()));
        changed = reports_.Windows(windows);
    }
    if (changed) Changed();
    return true;
}

void KWinDesktop::Changed() {
    news_ = true;
    if (onNews_) onNews_();
}

int KWinDesktop::Pump() {
    snapshot_ = reports_.Live();
    news_ = false;
    return std::exchange(taken_, 0);
}

bool KWinDesktop::Knows(DesktopWindowId w) const {
    return w != 0 && (w == snapshot_.foreground || reports_.Knows(w));
}

bool KWinDesktop::QueryRect(DesktopWindowId w, DesktopRect& r) {
    // What the last reports said: KWin tells frames as they change only of the active window.
    return reports_.FrameOf(w, r);
}

bool KWinDesktop::RequestActivate(DesktopWindowId w) {
    QString internal;
    quint32 x11 = 0;
    if (w & kNativeWindowBit) {
        const std::string* found = reports_.InternalIdOf(w);
        if (!found) return false;
        internal = QString::fromStdString(*found);
    } else if (w != 0 && w <= 0xFFFFFFFFu) {
        x11 = static_cast<quint32>(w);
    } else {
        return false;
    }
    const QString name = NextName();
    const QString path = WriteScript(name, KWinActivateScript(Target(name), internal, x11));
    if (path.isEmpty()) return false;
    oneShots_.emplace(name, path);
    return LoadAndStart(name, path, false);
}

}  // namespace

std::unique_ptr<DesktopSource> ConnectKWin() {
    auto desktop = std::make_unique<KWinDesktop>();
    if (!desktop->Start()) return nullptr;
    return desktop;
}

}  // namespace zorbelin::qt
