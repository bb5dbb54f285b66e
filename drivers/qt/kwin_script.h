#pragma once
// The KWin scripts the program loads into the compositor: the one that reports the desktop to
// the program for as long as it runs, and the one-shot ones that act on a window. Each is the
// script's whole text, with the names it reports to set at its top.

#include <QString>

namespace zorbelin::qt {

// Where the scripts report: the program's own connection's unique name (never given to another
// connection, so a script left behind by a run that was killed reports to nobody), its object
// and interface, and the script's own name, which every report carries.
struct KWinReportTarget {
    QString service;
    QString path;
    QString interface;
    QString script;
};

// Reports the active window (never the program's own Wayland surfaces: the process `ownPid`'s
// windows that are no X11 clients), the frame of the active window as it moves and resizes,
// and the list of windows whenever one comes or goes.
QString KWinReportScript(const KWinReportTarget& target, qint64 ownPid);

// Activates the window with KWin's internal id `internalId` (or, where `x11Window` is not 0,
// the X11 client with that window), then reports "done".
QString KWinActivateScript(const KWinReportTarget& target, const QString& internalId,
                           quint32 x11Window);

}  // namespace zorbelin::qt
