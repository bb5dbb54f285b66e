// The tick's questions about every application's windows, answered from one snapshot of the
// desktop a tick (desktop_source.h), and who among the program's windows counts as the
// foreground meanwhile (foreground_claim.h).

#include <QMenu>
#include <QSocketNotifier>

#include "qt_internal.h"
#include "x11_desktop.h"

namespace zorbelin::qt {

using forms::WindowHandle;

void QtDriver::ConnectDesktop() {
    x11_ = X11Desktop::Connect();
    desktop_ = x11_.get();
    source_ = desktop_;
    session_ = DetectSession();
    sessionSource_ = ConnectSessionDesktop(session_);
    if (sessionSource_) {
        source_ = sessionSource_.get();
        sessionSource_->OnNews([this] { WakeTimers(); });
        if (desktop_ && desktop_->FileDescriptor() >= 0) {
            x11Events_ = std::make_unique<QSocketNotifier>(desktop_->FileDescriptor(),
                                                           QSocketNotifier::Read);
            QObject::connect(x11Events_.get(), &QSocketNotifier::activated,
                             [this] { desktop_->Receive(); });
        }
    }
    // From the session alone: an overlay needs no source of the compositor's.
    ConnectPictureSurface();
    if (!source_ || source_->FileDescriptor() < 0) return;
    // While the timers sleep, the message loop reads the desktop's news as they come, and news
    // that change an answer of the tick's wake them; while a tick is coming, the tick reads them.
    desktopEvents_ = new QSocketNotifier(source_->FileDescriptor(), QSocketNotifier::Read);
    QObject::connect(desktopEvents_, &QSocketNotifier::activated, [this] { ReceiveDesktop(); });
}

void QtDriver::ReceiveDesktop() {
    if (!source_) return;
    if (source_->Receive() > 0 && !boxes_.empty()) ScheduleKeepPictureBelow();
    if (source_->HasNews()) WakeTimers();
}

bool QtDriver::DesktopRectOf(WindowHandle w, forms::Rect& r) {
    const DesktopSnapshot& s = source_->Snapshot();
    if (w == s.desktop) {
        r = VirtualScreen();
        return true;
    }
    DesktopRect d;
    if (w == s.foreground && s.hasFrame) {
        d = s.frame;
    } else if (!source_->QueryRect(w, d)) {
        return false;
    }
    r = forms::Rect{d.left, d.top, d.right, d.bottom};
    return true;
}

void QtDriver::ClaimForeground(WindowHandle w, bool endsOnPress) {
    if (!source_) return;
    // Counted from the desktop as it is now, not as the last tick saw it: a switch made before
    // the claim must not end it.
    if (source_->Receive() > 0 && !boxes_.empty()) ScheduleKeepPictureBelow();
    source_->Pump();
    const DesktopSnapshot& s = source_->Snapshot();
    claim_.Claim(w, endsOnPress, s.foregroundChanges, s.presses);
}

void QtDriver::DropClaim() { claim_.Drop(); }

WindowHandle QtDriver::ForegroundWindow() {
    if (!source_) return 0;
    // The tick's one look at the desktop; everything after it reads the snapshot. The socket is
    // read here too: while a tick is coming, the message loop leaves it alone.
    if (source_->Receive() > 0 && !boxes_.empty()) ScheduleKeepPictureBelow();
    source_->Pump();
    SendStraysBack();
    const DesktopSnapshot& s = source_->Snapshot();
    // A compositor's own windows are not XWayland's, which the menu's grab holds: clicks on
    // them pass the menu by. The user's switch to one of them closes it, as a click outside it
    // does under X11.
    if (openMenu_ && source_ != desktop_ && s.foregroundChanges != menuForegroundChanges_)
        openMenu_->close();
    ClaimInput in;
    in.capture = capture_;
    in.menuOpen = openMenu_ != nullptr;
    in.box = boxes_.empty() ? 0 : static_cast<WindowHandle>(boxes_.back()->winId());
    in.desktop = s.foreground == 0 || s.foregroundIsDesktop ? s.desktop : s.foreground;
    in.desktopIsOwn = OwnWindow(s.foreground);
    in.foregroundChanges = s.foregroundChanges;
    in.presses = s.presses;
    return claim_.Resolve(in);
}

WindowHandle QtDriver::BottomWindow(WindowHandle sibling) {
    if (sibling == 0 || !source_) return 0;
    const DesktopSnapshot& s = source_->Snapshot();
    if (sibling == s.desktop) return sibling;
    // The picture is alone in the band above the managed windows.
    if (FormWidget* form = FormOf(sibling); form && form->Borderless()) return sibling;
    if (!source_->Knows(sibling)) return 0;
    // Where the desktop has no window behind the others, the desktop itself stands for it, so
    // that a user's only window, or the lowest one, is ridden.
    return s.bottom ? s.bottom : s.desktop;
}

WindowHandle QtDriver::DesktopWindow() { return source_ ? source_->Snapshot().desktop : 0; }

bool QtDriver::BringToForeground(WindowHandle w) {
    if (w == 0 || !source_) return false;
    DropClaim();
    if (FormWidget* form = FormOf(w)) {
        if (form->Borderless()) return false;
        form->activateWindow();
        return true;
    }
    return source_->RequestActivate(w);
}

void QtDriver::OnPress(WindowHandle w) {
    FormWidget* form = FormOf(w);
    if (!form || !form->Borderless()) return;
    ClaimForeground(w);
    TellToolkitPlace(*form);
}

}  // namespace zorbelin::qt
