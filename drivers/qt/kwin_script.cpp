// The KWin scripts' text. KWin 5's scripting: `workspace` with clientActivated, clientAdded and
// clientRemoved, a client's frameGeometry (title bar included) and frameGeometryChanged, and
// callDBus to report.

#include "kwin_script.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace zorbelin::qt {

namespace {

// A JavaScript string literal for any text.
QString Quoted(const QString& text) {
    // A JSON document's root must be an array or an object, so the text goes in as an array's one
    // element and the brackets are cut off again: a"b becomes ["a\"b"], and the middle is "a\"b",
    // quotes included. The escapes are JSON's, which JavaScript reads too.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// The common head of both scripts. It has to come before a body, because the bodies call send() as
// they load and send() reads target.
QString Preamble(const KWinReportTarget& target) {
    // The four values go in with one arg() call, which replaces them in a single pass: a %2 inside
    // a value stays text, where chained calls would fill it in.
    return QStringLiteral(
               "var target = {service: %1, path: %2, iface: %3, script: %4};\n"
               "function send(value) {\n"
               "    callDBus(target.service, target.path, target.iface, \"Report\",\n"
               "             target.script, JSON.stringify(value));\n"
               "}\n")
        .arg(Quoted(target.service), Quoted(target.path), Quoted(target.interface),
             Quoted(target.script));
}

// Signals are connected before the first windows() and activated(), so the opening reports go out
// last, the list ahead of the active window. track() holds one frameGeometryChanged connection at
// a time and drops the old one first. A switch from A to B that passes through no window starts
// the timer, and B's activation stops it, so only B is told. windows(gone) leaves the removed
// client out even if KWin still lists it.
constexpr char kReportBody[] = R"js(
function rect(c) {
    var g = c.frameGeometry;
    return [g.x, g.y, g.width, g.height];
}
function describe(c) {
    return {id: "" + c.internalId, x11: c.windowId || 0, desktop: !!c.desktopWindow,
            frame: rect(c)};
}
// The program's picture as a Wayland surface (no X11 client, of the program's process): never
// the foreground, so that the window under it stays so. The program's X11 windows (its boxes)
// are told, by their X ids.
function own(c) {
    return !c.windowId && c.pid == ownPid;
}

var tracked = null;
function frameChanged() {
    if (tracked !== null) send({kind: "frame", window: describe(tracked)});
}
function track(c) {
    if (tracked === c) return;
    if (tracked !== null) tracked.frameGeometryChanged.disconnect(frameChanged);
    tracked = c;
    if (tracked !== null) tracked.frameGeometryChanged.connect(frameChanged);
}

// On its way from one window to the next KWin activates none for a moment: that is told only
// when no window followed it in the same turn of KWin's loop.
var none = new QTimer();
none.singleShot = true;
none.interval = 0;
none.timeout.connect(function () {
    if (workspace.activeClient) return;
    track(null);
    send({kind: "active", window: null});
});
function activated(c) {
    if (!c) {
        none.start();
        return;
    }
    none.stop();
    if (own(c)) return;
    track(c);
    send({kind: "active", window: describe(c)});
}

function windows(gone) {
    var all = workspace.clientList();
    var out = [];
    for (var i = 0; i < all.length; ++i)
        if (all[i] !== gone && !own(all[i])) out.push(describe(all[i]));
    send({kind: "windows", windows: out});
}

workspace.clientActivated.connect(activated);
workspace.clientAdded.connect(function (c) { windows(null); });
workspace.clientRemoved.connect(function (c) {
    if (c === tracked) track(null);
    windows(c);
});
windows(null);
if (workspace.activeClient) activated(workspace.activeClient);
else send({kind: "active", window: null});
)js";

// An x11 of 0 is false in JavaScript, so the internal id decides then, in the same string form
// that describe() reports. "done" is sent even when no window matched: it tells that the script
// ran, not that a window was activated.
constexpr char kActivateBody[] = R"js(
var all = workspace.clientList();
for (var i = 0; i < all.length; ++i) {
    var c = all[i];
    if (x11 ? c.windowId == x11 : "" + c.internalId == id) workspace.activeClient = c;
}
send({kind: "done"});
)js";

}  // namespace

QString KWinReportScript(const KWinReportTarget& target, qint64 ownPid) {
    // The body is appended after arg() has run, so nothing in it is ever taken for a placeholder.
    return Preamble(target) + QStringLiteral("var ownPid = %1;\n").arg(ownPid) +
           QString::fromUtf8(kReportBody);
}

QString KWinActivateScript(const KWinReportTarget& target, const QString& internalId,
                           quint32 x11Window) {
    return Preamble(target) +
           QStringLiteral("var id = %1, x11 = %2;\n").arg(Quoted(internalId)).arg(x11Window) +
           QString::fromUtf8(kActivateBody);
}

}  // namespace zorbelin::qt
