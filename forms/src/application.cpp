/*
 * Runs a forms program through the global Application, which registers itself with the driver as
 * the receiver of its events. Run shows the main form and enters the driver's message loop; the
 * driver then calls back with window, control or timer handles, which are matched to objects in
 * forms_ and timers_ and forwarded inside Guard. Terminate stops the handling of events and asks
 * the loop to quit, and Finish afterwards deletes the forms. UseDriver has to come before anything
 * that reaches for the current driver or files.
 */
#include <algorithm>

#include "zorbelin/forms/forms.h"

namespace zorbelin::forms {

TApplication* Application = nullptr;

namespace {
Driver* g_driver = nullptr;
FileSystem* g_files = nullptr;
}  // namespace

// The old application goes first, while g_driver still names the driver that made its windows,
// because form destructors call CurrentDriver(). Only the addresses are kept, so both objects must
// outlive their use here.
void UseDriver(Driver& driver, FileSystem& files) {
    delete Application;
    g_driver = &driver;
    g_files = &files;
    Application = new TApplication(driver);
}

Driver& CurrentDriver() { return *g_driver; }
FileSystem& CurrentFiles() { return *g_files; }

void EndApplication() {
    delete Application;
    Application = nullptr;
}

TApplication::TApplication(Driver& driver) : TComponent(nullptr), driver_(driver) {
    driver_.SetEvents(this);
}

// Form destructors reach RemoveForm through the global Application, so it is cleared only after
// Finish has deleted them.
TApplication::~TApplication() {
    Finish();
    driver_.SetEvents(nullptr);
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize() { Title = driver_.ProgramTitle(); }

// MainForm is set before CreateHandle, which reads it to choose the owner window: the main form
// gets none, later forms get the main form.
void TApplication::AddForm(TForm* form) {
    forms_.push_back(form);
    if (!MainForm) MainForm = form;  // the first form made is the main window
    form->CreateHandle();
}

void TApplication::RemoveForm(TForm* f) {
    forms_.erase(std::remove(forms_.begin(), forms_.end(), f), forms_.end());
    if (MainForm == f) MainForm = nullptr;
    if (lastActive_ == f) lastActive_ = nullptr;
}

void TApplication::AddTimer(TTimer* t) { timers_.push_back(t); }

void TApplication::RemoveTimer(TTimer* t) {
    timers_.erase(std::remove(timers_.begin(), timers_.end(), t), timers_.end());
}

// Showing the main form runs its OnShow, which may call Terminate, hence the second test before
// the loop is entered.
void TApplication::Run() {
    if (MainForm && !terminated_) {
        MainForm->Show();
        if (!terminated_) driver_.RunMessageLoop();
    }
    Finish();
}

// Deletes nothing, as a handler of one of the forms may still be running; the forms stay until
// Finish.
void TApplication::Terminate() {
    if (terminated_) return;
    terminated_ = true;
    driver_.QuitMessageLoop();
}

// The loop ends because each form's destructor takes it out of forms_ through RemoveForm. The
// flags are set first, so events raised while windows are destroyed are dropped by Guard.
void TApplication::Finish() {
    if (finished_) return;
    finished_ = true;
    terminated_ = true;
    while (!forms_.empty()) delete forms_.back();
}

void TApplication::ShowException(const std::exception& e) {
    MessageBox(e.what(), Title, BoxIcon::Stop);
}

void TApplication::MessageBox(const std::string& Text, const std::string& Caption, BoxIcon icon) {
    driver_.ShowMessageBox(Text, Caption, icon);
}

void ShowMessage(const std::string& Msg) {
    Application->MessageBox(Msg, Application->Title, BoxIcon::None);
}

TForm* TApplication::FindForm(WindowHandle w) const {
    for (TForm* f : forms_) {
        if (f->Handle() == w) return f;
    }
    return nullptr;
}

// Every event runs guarded: an error that escapes a handler is shown and the program goes on.
// Once the program has been ended nothing more is handled.
template <typename Fn>
void TApplication::Guard(Fn&& fn) {
    if (terminated_) return;
    // Only errors derived from std::exception are shown; anything else thrown passes on to the
    // caller.
    try {
        fn();
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

void TApplication::Paint(WindowHandle w) {
    Guard([&] {
        if (TForm* f = FindForm(w)) f->DoPaint();
    });
}

void TApplication::Activated(WindowHandle w) {
    Guard([&] {
        TForm* f = FindForm(w);
        // The program becoming active again, or a box handing back, raises nothing.
        if (!f || f == lastActive_) return;
        // Noted before the handler runs, so a nested activation of the same form does not call it
        // again.
        lastActive_ = f;
        f->DoActivate();
    });
    WakeTimers();
}

void TApplication::MouseDown(WindowHandle w, MouseButton b, unsigned shift, int x, int y) {
    Guard([&] {
        if (TForm* f = FindForm(w)) f->DoMouseDown(b, shift, x, y);
    });
    WakeTimers();
}

void TApplication::MouseUp(WindowHandle w, MouseButton b, unsigned shift, int x, int y) {
    Guard([&] {
        if (TForm* f = FindForm(w)) f->DoMouseUp(b, shift, x, y);
    });
    WakeTimers();
}

void TApplication::MouseMove(WindowHandle w, unsigned shift, int x, int y) {
    Guard([&] {
        if (TForm* f = FindForm(w)) f->DoMouseMove(shift, x, y);
    });
    WakeTimers();
}

void TApplication::CaptureLost(WindowHandle w) {
    Guard([&] {
        if (TForm* f = FindForm(w)) f->DoCaptureLost();
    });
    WakeTimers();
}

void TApplication::CloseRequested(WindowHandle w) {
    Guard([&] {
        if (TForm* f = FindForm(w)) f->Close();
    });
    WakeTimers();
}

TTimer* TApplication::FindTimer(TimerHandle t) const {
    for (TTimer* timer : timers_)
        if (timer->Handle() == t) return timer;
    return nullptr;
}

void TApplication::Timer(TimerHandle t) {
    Guard([&] {
        TTimer* timer = FindTimer(t);
        if (!timer) return;
        // An unchanged moves_ after the handler tells Settle that the tick moved nothing, the only
        // case in which it asks the driver for quiet ticks.
        const std::uint64_t moves = moves_;
        timer->Fire();
        // The handler may have ended the program, and the timer with it.
        if (FindTimer(t) == timer) timer->Settle(moves_ == moves);
    });
}

void TApplication::SkippedTicks(TimerHandle t, std::int64_t n) {
    Guard([&] {
        if (TTimer* timer = FindTimer(t)) timer->Skipped(n);
    });
}

// Input handlers may change what a sleeping timer's quiet count was based on, so they end with
// this call. It stands outside Guard and so also runs after a handler that threw.
void TApplication::WakeTimers() {
    if (terminated_) return;
    for (TTimer* timer : timers_) timer->Wake();
}

void TApplication::Clicked(WindowHandle control) {
    Guard([&] {
        for (TForm* f : forms_) {
            if (TButton* b = f->FindButton(control)) {
                // The loop is left right after the click, since the handler may add or delete
                // forms and so change forms_.
                b->Click();
                return;
            }
        }
    });
    WakeTimers();
}

}  // namespace zorbelin::forms
