// An empty Qt Widgets program with what the picture needs from Qt at rest: one window shown and
// a precise 35 ms timer that does nothing. The idle benchmark runs it beside the program, as the
// part of a tick's cost that Qt's event loop takes whatever the tick does.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "xcb", 0);
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    window.resize(96, 96);
    window.move(-200, -200);
    window.show();
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(35);
    QObject::connect(&timer, &QTimer::timeout, [] {});
    timer.start();
    return QApplication::exec();
}
