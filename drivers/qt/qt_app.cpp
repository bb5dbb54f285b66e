// The application: the X connection and its event filter, the message loops, the message box,
// the screen and the timers.

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <utility>

#include "desktop_source.h"
#include "qt_internal.h"
#include "tick_schedule.h"
#include "x11_desktop.h"
#include "x11_pictures.h"
#include "x11_window.h"

namespace zorbelin::qt {

using forms::TimerHandle;
using forms::WindowHandle;

struct DriverTimer {
    DriverTimer(std::int64_t now, unsigned intervalMs) : schedule(now, intervalMs) {}
    QTimer qt;  // single-shot, armed for the next tick to deliver
    TickSchedule schedule;
};

namespace {

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool NativeEvents::nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) {
    if (type != "xcb_generic_event_t") return false;
    if (driver_.BeforeToolkit(message)) return true;
    driver_.OnNativeEvent(message);
    return false;  // Qt handles every other event as well
}

QtDriver::QtDriver(const std::string& programPath) : programPath_(programPath) {
    InstallFontSubstitutions();
    // Caught before the desktop is connected: a compositor's source may leave something of the
    // program's in the compositor (KWin's script) that only the driver's end takes away.
    HandleTerminationSignals();
    ConnectDesktop();
    nativeEvents_ = std::make_unique<NativeEvents>(*this);
    if (qApp) qApp->installNativeEventFilter(nativeEvents_.get());
}

QtDriver::~QtDriver() {
    if (qApp) qApp->removeNativeEventFilter(nativeEvents_.get());
    delete desktopEvents_;
    desktopEvents_ = nullptr;
    tray_.reset();
    signals_.reset();
    timers_.clear();
}

void QtDriver::SetEvents(forms::DriverEvents* events) { events_ = events; }

std::string QtDriver::ProgramTitle() {
    std::string name = programPath_;
    const std::size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    return name;
}

int QtDriver::ScreenDpi() {
    // One pixel of the program is one of the screen's (qt_process.cpp): the forms keep the
    // sizes they were designed with at 96 dpi, as the picture keeps its frames' size.
    return 96;
}

forms::Rect QtDriver::VirtualScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return forms::Rect{};
    const QRect g = screen->virtualGeometry();
    return forms::Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void QtDriver::RunMessageLoop() {
    if (quitting_) return;
    // The main window is up: its menu can be learned now.
    if (tray_) tray_->LearnMenu();
    QApplication::exec();
}

void QtDriver::QuitMessageLoop() {
    quitting_ = true;
    // exit, not quit: quit would first ask every window to close.
    QCoreApplication::exit(0);
}

void QtDriver::RunModalLoop(WindowHandle box, const bool& done) {
    FormWidget* form = FormOf(box);
    if (form) boxes_.push_back(form);
    WatchDesktop();
    while (!done && !quitting_) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (form) PopBox(form);
}

void QtDriver::PopBox(QWidget* box) {
    boxes_.erase(std::remove(boxes_.begin(), boxes_.end(), box), boxes_.end());
    WatchDesktop();
    if (SurfaceMakesRoom()) return;
    // The picture goes back above every window once no box needs to be above it.
    if (boxes_.empty())
        for (FormWidget* f : formOrder_)
            if (f->Borderless() && f->isVisible()) f->raise();
}

void QtDriver::ShowMessageBox(const std::string& text, const std::string& caption,
                              forms::BoxIcon icon) {
    if (quitting_) return;
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    box.setIcon(icon == forms::BoxIcon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.setFont(MakeFont(forms::FontDesc{"", 0, false, false, forms::FontScript::Japanese}));
    // Window managers put a new window where they like: centre it on the screen, as Windows
    // does with a box.
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        box.move(s.center() - QPoint(box.width() / 2, box.height() / 2));
    }
    // What the box says, where tools that read the screen's windows can find it, as they read
    // a Windows box's text.
    if (X11Windows* windows = Windows())
        windows->SetBoxText(static_cast<std::uint32_t>(box.winId()), text);
    boxes_.push_back(&box);
    WatchDesktop();
    box.exec();
    PopBox(&box);
}

void QtDriver::OnNativeEvent(const void* message) {
    if (boxes_.empty()) return;
    // A box that was framed, mapped or restacked: the picture goes below it again. The
    // picture's own notices are left out, or restacking it would call for itself.
    const std::uint32_t window = X11Windows::StackingChange(message);
    if (window == 0) return;
    if (FormWidget* f = FormOf(window); f && f->Borderless()) return;
    ScheduleKeepPictureBelow();
}

void QtDriver::ScheduleKeepPictureBelow() {
    if (boxFixPending_) return;
    boxFixPending_ = true;
    QTimer::singleShot(0, [this] {
        boxFixPending_ = false;
        if (!boxes_.empty()) KeepPictureBelow(boxes_.back());
    });
}

// --- Timers ---

TimerHandle QtDriver::CreateTimer(unsigned intervalMs) {
    const TimerHandle id = nextTimer_++;
    auto timer = std::make_unique<DriverTimer>(NowMs(), intervalMs);
    timer->qt.setTimerType(Qt::PreciseTimer);
    timer->qt.setSingleShot(true);
    QObject::connect(&timer->qt, &QTimer::timeout, [this, id] { TimerDue(id); });
    ArmTimer(*timer);
    timers_[id] = std::move(timer);
    WatchDesktop();
    return id;
}

void QtDriver::KillTimer(TimerHandle t) {
    const auto it = timers_.find(t);
    if (it == timers_.end()) return;
    timers_.erase(it);
    WatchDesktop();
}

void QtDriver::ArmTimer(DriverTimer& timer) {
    const std::int64_t due = timer.schedule.Due();
    if (due == TickSchedule::kNever) {
        timer.qt.stop();
        return;
    }
    const std::int64_t wait = std::max<std::int64_t>(due - NowMs(), 0);
    timer.qt.start(static_cast<int>(std::min<std::int64_t>(wait, INT_MAX)));
}

void QtDriver::TimerDue(TimerHandle id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    const std::int64_t now = NowMs();
    // A millisecond early is the clocks' rounding; more is a timer to arm again.
    if (now + 1 < it->second->schedule.Due()) {
        ArmTimer(*it->second);
        return;
    }
    const std::int64_t skipped = it->second->schedule.Deliver(now);
    inTick_ = id;
    if (events_) {
        if (skipped > 0) events_->SkippedTicks(id, skipped);
        events_->Timer(id);
    }
    inTick_ = 0;
    // The tick may have ended the program, and the timer with it.
    it = timers_.find(id);
    if (it == timers_.end()) return;
    // Whatever came from the desktop after the tick read it is for the next tick: a timer
    // called quiet sleeps only if nothing did.
    if (it->second->schedule.Asleep()) ReceiveDesktop();
    ArmTimer(*it->second);
    WatchDesktop();
}

void QtDriver::QuietTicks(TimerHandle t, std::int64_t ticks) {
    const auto it = timers_.find(t);
    if (it == timers_.end()) return;
    DriverTimer& timer = *it->second;
    if (ticks > 0) {
        timer.schedule.Quiet(ticks);
    } else if (timer.schedule.Asleep()) {
        timer.schedule.Wake(NowMs());
    } else {
        return;
    }
    // Said during the tick, it takes effect when the tick is over.
    if (inTick_ == t) return;
    ArmTimer(timer);
    WatchDesktop();
}

void QtDriver::WakeTimers() {
    const std::int64_t now = NowMs();
    for (auto& entry : timers_) {
        DriverTimer& timer = *entry.second;
        if (!timer.schedule.Asleep()) continue;
        timer.schedule.Wake(now);
        if (inTick_ != entry.first) ArmTimer(timer);
    }
    WatchDesktop();
}

void QtDriver::WatchDesktop() {
    if (!desktopEvents_) return;
    bool tickComing = false;
    for (const auto& entry : timers_) tickComing = tickComing || !entry.second->schedule.Asleep();
    const bool watch = !boxes_.empty() || !tickComing;
    if (desktopEvents_->isEnabled() != watch) desktopEvents_->setEnabled(watch);
}

// --- The way out ---

void QtDriver::RequestEnd() {
    // As Exit does: the main window is asked to close, which releases the frames and ends the
    // program; an open menu gives way first.
    if (openMenu_) openMenu_->close();
    FormWidget* main = MainForm();
    if (events_ && main) events_->CloseRequested(main->Handle());
    if (!quitting_) QuitMessageLoop();
}

void QtDriver::HandleTerminationSignals() {
    if (!signals_) signals_ = std::make_unique<SignalPipe>(*this);
}

void QtDriver::ShowTrayIcon() {
    if (!tray_) tray_ = std::make_unique<Tray>(*this);
}

void QtDriver::OpenMainMenuAtPointer() { RunMainMenuPath(); }

bool QtDriver::RunMainMenuPath() {
    FormWidget* main = MainForm();
    if (!main || !events_ || !main->isVisible() || !main->isEnabled() || openMenu_ ||
        !boxes_.empty())
        return false;
    // The same menu as a right click on the picture: a release of the right button there,
    // placed so that the menu opens at the pointer.
    forms::Rect r;
    if (!WindowRect(main->Handle(), r)) return false;
    const QPoint at = QCursor::pos();
    events_->MouseUp(main->Handle(), forms::MouseButton::Right, 0, at.x() - r.left, at.y() - r.top);
    return true;
}

std::vector<forms::MenuEntry> QtDriver::MainMenuEntries() {
    learnedEntries_.clear();
    menuPlan_ = MenuPlan::Learn;
    RunMainMenuPath();
    menuPlan_ = MenuPlan::Show;
    return std::move(learnedEntries_);
}

void QtDriver::ChooseMainMenuEntry(std::size_t index, const std::string& caption) {
    menuPlan_ = MenuPlan::Choose;
    plannedChoice_ = index;
    plannedCaption_ = caption;
    RunMainMenuPath();
    // Also when the path never reached a menu: the next right click shows one again.
    menuPlan_ = MenuPlan::Show;
}

}  // namespace zorbelin::qt
