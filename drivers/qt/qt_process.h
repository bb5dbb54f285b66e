#pragma once
// What the process sets up before the toolkit starts: the platform and the scale.

namespace zorbelin::qt {

// Sets the environment the toolkit reads as it starts: X11 through xcb, and one pixel of the
// program for one pixel of the screen whatever scale the user asked Qt or the X resources for.
// Call it before the QApplication exists.
void PrepareEnvironment();

}  // namespace zorbelin::qt
