// The Windows program entry: the real window system drives the class library.

#include "Zorbelin.h"
#include "win32_driver.h"
#include "zorbelin/forms/forms.h"

// Last: its macros (SHIFTJIS_CHARSET, MessageBox, ...) would clash with the library's names.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    zorbelin::win32::Win32Driver driver(instance);
    zorbelin::forms::UseDriver(driver);
    return ZorbelinMain();
}
