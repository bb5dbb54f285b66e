/*
 * Answers a small set of Windows window, region and profile calls from the current driver and file
 * system. Regions live in one static table under number handles: CreateRectRgn adds one,
 * CombineRgn merges them, and SetWindowRgn or DeleteObject takes them out again.
 */
#include "zorbelin/forms/winapi.h"

#include <cstring>
#include <memory>
#include <unordered_map>

namespace zorbelin::forms::winapi {

namespace {

// Handles count upwards and are not given out again after a delete, so an old handle finds nothing
// instead of a newer region.
struct RegionTable {
    std::unordered_map<HRGN, Region> regions;
    HRGN next = 0x1000;
};

RegionTable& Regions() {
    static RegionTable table;
    return table;
}

// The pointer holds until that region is erased; adding others does not move it.
Region* Find(HRGN r) {
    auto& t = Regions().regions;
    auto it = t.find(r);
    return it == t.end() ? nullptr : &it->second;
}

TForm* FormOf(HWND w) { return Application ? Application->FindForm(w) : nullptr; }

}  // namespace

HWND GetForegroundWindow() { return CurrentDriver().ForegroundWindow(); }

HWND GetWindow(HWND w, int cmd) {
    if (cmd != GW_HWNDLAST) return 0;
    return CurrentDriver().BottomWindow(w);
}

HWND GetDesktopWindow() { return CurrentDriver().DesktopWindow(); }

BOOL GetWindowRect(HWND w, RECT* r) { return r && CurrentDriver().WindowRect(w, *r); }

BOOL SetWindowPos(HWND w, InsertAfter after, int x, int y, int /*cx*/, int /*cy*/, UINT flags) {
    Driver& d = CurrentDriver();
    bool ok = true;
    if (!(flags & SWP_NOZORDER) && after == InsertAfter::Topmost) ok = d.MakeTopmost(w) && ok;
    // The driver call stands before && so that the move is still tried when the topmost step
    // failed.
    if (!(flags & SWP_NOMOVE)) ok = d.MoveForm(w, x, y) && ok;
    // The move did not go through TForm::MoveTo, so the form's cached place is refreshed here.
    if (TForm* f = FormOf(w)) f->UpdatePlace();
    return ok;
}

BOOL SetForegroundWindow(HWND w) { return CurrentDriver().BringToForeground(w); }

BOOL GetCursorPos(POINT* p) { return p && CurrentDriver().CursorPos(*p); }

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    RegionTable& t = Regions();
    const HRGN h = t.next++;
    t.regions.emplace(h, Region(Rect{left, top, right, bottom}));
    return h;
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
    Region* d = Find(dest);
    const Region* ra = Find(a);
    const Region* rb = Find(b);
    if (mode != RGN_OR || !d || !ra || !rb) return RGN_ERROR;
    // dest may be one of the sources. Union works in either order, so the other source is simply
    // added to it; a separate dest has its old content replaced.
    if (d == ra) {
        d->Unite(*rb);
    } else if (d == rb) {
        d->Unite(*ra);
    } else {
        Region u = *ra;
        u.Unite(*rb);
        *d = std::move(u);
    }
    const std::size_t n = d->Count();
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL DeleteObject(HRGN r) { return Regions().regions.erase(r) == 1; }

// On success the form has taken the shape and the handle is gone, so the caller must not use it
// again. On failure the caller still holds it.
int SetWindowRgn(HWND w, HRGN r, BOOL /*redraw*/) {
    const Region* region = Find(r);
    TForm* form = FormOf(w);
    if (!region || !form) return 0;
    if (!form->SetShape(*region)) return 0;
    Regions().regions.erase(r);
    return 1;
}

std::size_t RegionsHeld() { return Regions().regions.size(); }

const Region* RegionOf(HRGN r) { return Find(r); }

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT def, LPCSTR path) {
    return static_cast<UINT>(CurrentFiles().ProfileInt(section, key, def, path));
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, DWORD size,
                               LPCSTR path) {
    if (!buf || size == 0) return 0;
    const std::string value =
        CurrentFiles().ProfileString(section, key, def ? def : "", size, path);
    // One byte is kept for the terminator, which the result does not count: "abcdef" with size 4
    // stores "abc" and returns 3.
    const std::size_t n = value.size() < size ? value.size() : size - 1;
    std::memcpy(buf, value.data(), n);
    buf[n] = '\0';
    return static_cast<DWORD>(n);
}

}  // namespace zorbelin::forms::winapi
