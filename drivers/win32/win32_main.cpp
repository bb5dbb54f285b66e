// The Windows program entry: the real window system and file system drive the class library.

#include "Zorbelin.h"
#include "win32_driver.h"
#include "win32_files.h"
#include "zorbelin/forms/forms.h"

// Last: its macros (SHIFTJIS_CHARSET, ...) would clash with the library's names.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    zorbelin::win32::Win32Driver driver(instance);
    zorbelin::win32::Win32Files files;
    zorbelin::forms::UseDriver(driver, files);
    return ZorbelinMain();
}
