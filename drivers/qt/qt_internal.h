#pragma once
// The driver's own widgets and helpers, shared by its source files.

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "qt_driver.h"

class QSocketNotifier;
class QSystemTrayIcon;
struct xcb_connection_t;

namespace zorbelin::qt {

class X11TraySelection;
class TrayEvents;

// Qt's own X connection, on which the program's windows live (null without one).
xcb_connection_t* QtConnection();

// A picture. Its pixels live once on each side that needs them: in the X server as a pixmap,
// uploaded once, so that drawing a frame is one small copy request; in the program only where
// the server has no copy, or once they are asked for (read back from the server, then kept).
struct Picture {
    int width = 0, height = 0;
    std::uint32_t pixmap = 0;  // 0: none on the server
    QImage image;              // RGB32; null until needed where there is a pixmap
};

// A top-level window of the program. A borderless one is the picture: an override-redirect
// window (the window manager neither places it nor keeps it on the screen, so it can stand at
// negative places, stays above the managed windows and never takes the focus). Where the
// pictures are on the server it is drawn there straight from them, also for the paints the
// window system asks for, and the toolkit keeps no image of it; else the toolkit shows an
// image into which the program draws. A framed one is an ordinary managed window.
class FormWidget final : public QWidget {
  public:
    FormWidget(QtDriver& driver, const forms::WindowDesc& desc);

    forms::WindowHandle Handle() const { return handle_; }
    bool Borderless() const { return borderless_; }
    // Drawn straight from the pictures on the server, in their depth.
    bool Direct() const { return direct_; }
    // Copies the picture onto the window at (x, y) from its copy on the server; without one,
    // or where the window cannot take it, draws into the window's image and shows it.
    void DrawPicture(Picture& picture, int x, int y);
    // The last place the picture window was sent to, and whether it was sent at all.
    bool SentTo(int x, int y) const { return sent_ && sentX_ == x && sentY_ == y; }
    void Sent(int x, int y) {
        sent_ = true;
        sentX_ = x;
        sentY_ = y;
        if (placeKnown_) place_ = forms::Rect{x, y, x + place_.Width(), y + place_.Height()};
    }
    // Where the server has the picture window: read from it once, then moved with each place
    // sent, which the server takes as it is (no window manager has a say over the window).
    bool KnownPlace(forms::Rect& r) const {
        if (placeKnown_) r = place_;
        return placeKnown_;
    }
    void KnowPlace(const forms::Rect& r) {
        placeKnown_ = true;
        place_ = r;
    }
    // The size the toolkit was last told of by a notice of the window's (it takes notices in
    // its own time, so its own idea may not have caught up yet).
    bool ToolkitHasSize(int width, int height) const {
        return toolkitWidth_ == width && toolkitHeight_ == height;
    }
    void ToolkitTold(int width, int height) {
        toolkitWidth_ = width;
        toolkitHeight_ = height;
    }
    // The events the toolkit selects on the window (0: not read yet), and whether the notices
    // of its structure are kept from the toolkit's connection for now.
    std::uint32_t ToolkitEvents() const { return toolkitEvents_; }
    void SetToolkitEvents(std::uint32_t mask) { toolkitEvents_ = mask; }
    bool StructureMuted() const { return structureMuted_; }
    void MuteStructure(bool muted) { structureMuted_ = muted; }
    // The first showing of a framed window: its outer rectangle is the one designed.
    void PlaceDesigned();
    void AddButton() { ++buttons_; }
    int ButtonCount() const { return buttons_; }

  protected:
    QPaintEngine* paintEngine() const override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

  private:
    void Press(QMouseEvent* e, bool dbl);
    QtDriver& driver_;
    forms::WindowHandle handle_ = 0;
    bool borderless_ = false;
    QImage surface_;
    bool ownUpdate_ = false;
    bool painting_ = false;
    bool placed_ = false;
    // Drawn straight from the pictures on the server: the window's depth is theirs (a copy
    // between drawables of different depths is an error).
    bool direct_ = false;
    bool sent_ = false;
    int sentX_ = 0, sentY_ = 0;
    bool placeKnown_ = false;
    forms::Rect place_;
    int toolkitWidth_ = 0, toolkitHeight_ = 0;
    std::uint32_t toolkitEvents_ = 0;
    bool structureMuted_ = false;
    int buttons_ = 0;
    forms::WindowDesc desc_;
};

// Hands every X event of Qt's connection to the driver before Qt sees it.
class NativeEvents final : public QAbstractNativeEventFilter {
  public:
    explicit NativeEvents(QtDriver& driver) : driver_(driver) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

  private:
    QtDriver& driver_;
};

// The font for a description: the face asked for, then installed faces that have the script's
// glyphs, in a fixed order.
QFont MakeFont(const forms::FontDesc& desc);
// Once per program: the Windows face names the forms ask for go to installed CJK faces.
void InstallFontSubstitutions();

// SIGINT, SIGTERM and SIGHUP, turned into an end of the program from the message loop.
class SignalPipe {
  public:
    explicit SignalPipe(QtDriver& driver);
    ~SignalPipe();
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

  private:
    QSocketNotifier* notifier_ = nullptr;
};

// The tray icon. Qt picks the kind of tray once per run, when a tray is first asked for: a
// StatusNotifierItem host on the session bus if one is registered then, else the screen's XEmbed
// tray, which it follows as trays come and go. Asked at the start, before the panel is up, it
// would never use a host that comes later; so nothing asks, and the icon is made, once a tray
// of either kind is there.
// Where the host shows the icon's menu itself (StatusNotifierItem), the icon exports the main
// window's menu, learned from the class library, and a choice there runs that menu's path.
class Tray final : public QAbstractNativeEventFilter {
  public:
    explicit Tray(QtDriver& driver);
    ~Tray() override;
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    // The main window is up: the menu to export can be learned.
    void LearnMenu();
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

  private:
    void MakeIconOnceTray();
    bool HostOnBus() const;
    void MakeIcon();
    void FillMenu();

    QtDriver& driver_;
    std::unique_ptr<X11TraySelection> selection_;
    std::unique_ptr<TrayEvents> events_;  // the context of the icon's and the bus's notices
    bool bus_ = false;                    // a session bus to look for a host on
    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menu_ = nullptr;  // the exported menu; none where the program shows its own
    std::vector<forms::MenuEntry> entries_;
};

}  // namespace zorbelin::qt
