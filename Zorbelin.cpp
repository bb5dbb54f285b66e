#include "Zorbelin.h"

#include "Zorbelin01.h"
#include "Zorbelin02.h"

using namespace zorbelin::forms;

int ZorbelinMain() {
    Application->Initialize();
    Application->CreateForm(ZorbelinF);
    Application->CreateForm(VersionFormF);
    Application->Run();
    // The windows are gone with the run; nothing may reach them afterwards.
    ZorbelinF = nullptr;
    VersionFormF = nullptr;
    EndApplication();
    return 0;
}
