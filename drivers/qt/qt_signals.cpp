// SIGINT, SIGTERM and SIGHUP (the terminal closed): the handler only writes a byte; the message
// loop reads it and ends the program as Exit does. SIGPIPE is ignored.

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>
#include <iterator>

#include "qt_internal.h"
#include "qt_process.h"

namespace zorbelin::qt {

namespace {

int g_pipe[2] = {-1, -1};
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_before[std::size(kEndSignals)];
bool g_caught[std::size(kEndSignals)] = {};

void OnSignal(int) {
    const char byte = 1;
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &byte, 1);
    errno = saved;
}

}  // namespace

SignalPipe::SignalPipe(QtDriver& driver) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) return;
    notifier_ = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, [&driver] {
        char buffer[16];
        [[maybe_unused]] const ssize_t n = ::read(g_pipe[1], buffer, sizeof buffer);
        driver.RequestEnd();
    });
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
        if (::sigaction(kEndSignals[i], nullptr, &g_before[i]) != 0) continue;
        // Started under nohup: the hang-up was meant to pass the program by.
        if (kEndSignals[i] == SIGHUP && g_before[i].sa_handler == SIG_IGN) continue;
        g_caught[i] = ::sigaction(kEndSignals[i], &action, nullptr) == 0;
    }
}

SignalPipe::~SignalPipe() {
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
        if (g_caught[i]) ::sigaction(kEndSignals[i], &g_before[i], nullptr);
        g_caught[i] = false;
    }
    delete notifier_;
    if (g_pipe[0] >= 0) ::close(g_pipe[0]);
    if (g_pipe[1] >= 0) ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void IgnoreBrokenPipes() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace zorbelin::qt
