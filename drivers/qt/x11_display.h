#pragma once
// Whether the X display the program is to run on is there, asked before the toolkit starts:
// Qt aborts the whole process when it cannot open its display.

#include <string>

namespace zorbelin::qt {

// The display the toolkit will open: the value of a -display argument, else $DISPLAY (null
// when neither names one).
const char* DisplayToOpen(int argc, char** argv);

// Empty when a connection to the display opens; else one line that says which display could
// not be opened.
std::string ProbeDisplay(const char* name);

}  // namespace zorbelin::qt
