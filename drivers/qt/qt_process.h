#pragma once
// What the process sets up before the toolkit starts: the platform, the scale, the session bus,
// and what a broken pipe does.

#include <string>

namespace zorbelin::qt {

// Sets the environment the toolkit reads as it starts: X11 through xcb, one pixel of the
// program for one pixel of the screen whatever scale the user asked Qt or the X resources for,
// and a session bus address that never starts a bus. Call it before the QApplication exists.
void PrepareEnvironment();

// A write to a pipe or socket whose reader has gone fails instead of ending the process: the
// toolkit writes its warnings to standard error, which may be such a pipe. (In qt_signals.cpp.)
void IgnoreBrokenPipes();

// The session bus address for a process whose environment names none: the user's bus at
// runtimeDir/bus where that is a socket, else an address that fails to connect at once, so that
// libdbus does not autolaunch a bus that would outlive the program.
std::string FallbackSessionBus(const char* runtimeDir);

// A value as a D-Bus address carries it: bytes outside the optionally escaped set as %xx.
std::string EscapeAddressValue(const std::string& value);

}  // namespace zorbelin::qt
