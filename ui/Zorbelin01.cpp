#include "Zorbelin01.h"

#include <algorithm>
#include <new>

#include "Zorbelin02.h"
#include "zorbelin/core/anime.h"
#include "zorbelin/core/coords.h"
#include "zorbelin/core/follow.h"
#include "zorbelin/core/frames.h"
#include "zorbelin/core/settings.h"
#include "zorbelin/core/shape.h"
#include "zorbelin/core/texts.h"
#include "zorbelin/forms/winapi.h"

using namespace zorbelin::forms;
using namespace zorbelin::forms::winapi;
namespace core = zorbelin::core;

TZorbelinF* ZorbelinF = nullptr;

TZorbelinF::TZorbelinF(TComponent* AOwner) : TForm(AOwner) {
    Name = "ZorbelinF";
    DesignLeft = 344;
    DesignTop = 161;
    DesignWidth = 392;  // no border: the client area is the whole window
    DesignHeight = 373;
    BorderStyle = bsNone;
    Caption = "Zorbelin";
    Font = TFont{SHIFTJIS_CHARSET, clWindowText, -15, "ＭＳ ゴシック", 0};
    PixelsPerInch = 96;

    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->Name = "PopupMenu1";
    About1 = new TMenuItem(PopupMenu1);
    About1->Name = "About1";
    About1->Caption = "关于       ";
    About1->OnClick = [this](TObject* s) { About1Click(s); };
    N1 = new TMenuItem(PopupMenu1);
    N1->Name = "N1";
    N1->Caption = "-";
    Exit1 = new TMenuItem(PopupMenu1);
    Exit1->Name = "Exit1";
    Exit1->Caption = "退出";
    Exit1->OnClick = [this](TObject* s) { Exit1Click(s); };
    PopupMenu1->Items = {About1, N1, Exit1};
    PopupMenu = PopupMenu1;

    // The timer counts from the window's creation.
    Timer1 = new TTimer(this);
    Timer1->Name = "Timer1";
    Timer1->SetInterval(35);
    Timer1->SetOnTimer([this](TObject* s) { Timer1Timer(s); });
    // Between frames, on a desktop where nothing happens, a tick changes nothing but the wait.
    Timer1->SetQuiet([this] { return Timer1QuietTicks(); },
                     [this](std::int64_t n) { Timer1Skipped(n); });

    OnShow = [this](TObject* s) { FormShow(s); };
    OnPaint = [this](TObject* s) { FormPaint(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnActivate = [this](TObject* s) { FormActivate(s); };
    OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        FormMouseDown(s, b, sh, x, y);
    };
    OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        FormMouseUp(s, b, sh, x, y);
    };
    OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { FormMouseMove(s, sh, x, y); };
}

// ---------------------------------------------------------------------------------------------
// Start-up, paint and close

void TZorbelinF::FormShow(TObject* /*Sender*/) {
    bool loaded = false;
    try {
        loaded = LoadSettings();
    } catch (const Exception& e) {
        // A picture that opens but is no bitmap: say so, then end as for a missing picture,
        // rather than run on with a window that was never set up.
        Application->ShowException(e);
        Close();
        return;
    } catch (const std::bad_alloc&) {
        // The loader turns its own failures into EOutOfMemory; this is anything else of the
        // start-up that found no memory. It ends the start the same way.
        Application->ShowException(EOutOfMemory(core::kOutOfMemoryText));
        Close();
        return;
    }
    if (!loaded) {
        Close();
        return;
    }
    // Without a frame 1 there is no picture to shape or show.
    if (!Frames[1]) {
        ShowMessage(core::kPictureMissingMessage);
        Close();
        return;
    }
    FrameNo = 1;
    WaitCount = StartWait;
    DesktopWnd = GetDesktopWindow();
    try {
        CreateShapeRegion(this, Frames[1].get());
    } catch (const Exception& e) {
        // No shape, no picture: say so and end as for a picture that is no bitmap.
        Application->ShowException(e);
        Close();
        return;
    } catch (const std::bad_alloc&) {
        Application->ShowException(EOutOfMemory(core::kOutOfMemoryText));
        Close();
        return;
    }
    SelfWnd = Handle();
    SetWindowPos(SelfWnd, HWND_TOPMOST, Left(), Top(), Width(), Height(), SWP_NOACTIVATE);
    SetTop(-Frames[1]->Height());
    SetLeft(-Frames[1]->Width());

    const core::HidePlace hide = core::HidingPlace(Frames[1]->Width(), Frames[1]->Height(),
                                                   Screen->DesktopLeft(), Screen->DesktopTop());
    HideX = hide.left;
    HideY = hide.top;
}

void TZorbelinF::FormPaint(TObject* /*Sender*/) { Canvas()->Draw(0, 0, Frames[1].get()); }

void TZorbelinF::FormClose(TObject* /*Sender*/, TCloseAction& /*Action*/) {
    for (int n = 1; n <= FrameLimit(); ++n) Frames[n].reset();
}

// The table holds frames 1 to 255: a larger PATCNT uses the first 255.
int TZorbelinF::FrameLimit() const { return std::min<std::int32_t>(PatCount, core::kMaxFrames); }

// ---------------------------------------------------------------------------------------------
// Settings and frames

bool TZorbelinF::LoadSettings() {
    bool Result = true;
    const std::string IniPath = JoinPath(GetCurrentDir(), core::kSettingsFileName);
    const std::string GrpPath = JoinPath(GetCurrentDir(), core::kPictureFolderName);

    if (!FileCanOpen(IniPath)) {
        ShowMessage(core::kSettingsMissingMessage);
        return false;
    }
    // A settings file too large to read stops the start the same way, saying why.
    const std::string Refusal = SettingsFileRefusal(IniPath);
    if (!Refusal.empty()) {
        ShowMessage(Refusal);
        return false;
    }

    std::int32_t* const fields[8] = {&GrpWidth,  &GrpHeight, &PosiY,    &PosiX,
                                     &AnimeMode, &StartWait, &DispTime, &PatCount};
    for (int i = 0; i < 8; ++i) {
        *fields[i] = static_cast<std::int32_t>(GetPrivateProfileIntA(
            core::kSettingKeys[i].section, core::kSettingKeys[i].key, 0, IniPath.c_str()));
    }

    for (int n = 1; n <= FrameLimit(); ++n) {
        const std::string Key = core::FrameKey(n);
        char FileName[core::kFrameNameBuffer];
        GetPrivateProfileStringA(core::kFrameSection, Key.c_str(), "", FileName, sizeof FileName,
                                 IniPath.c_str());
        const std::string FramePath = JoinPath(GrpPath, FileName);
        if (!FileCanOpen(FramePath)) {
            ShowMessage(core::kPictureMissingMessage);
            Result = false;
            break;
        }
        Frames[n] = std::make_unique<TBitmap>();
        Frames[n]->LoadFromFile(FramePath);
    }
    return Result;
}

bool TZorbelinF::FileCanOpen(const std::string& Path) {
    try {
        return FileCanOpenShared(Path);
    } catch (const EInOutError&) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Shape

void TZorbelinF::CreateShapeRegion(TForm* Window, TBitmap* Frame) {
    ShapeRgn = CreateRectRgn(0, 0, 0, 0);
    try {
        // Spans beyond the window's edges show nothing: only what the window can show is
        // scanned.
        core::ScanShapeWithin(
            Frame->Width(), Frame->Height(), Window->Width(), Window->Height(),
            [Frame](int x, int y) { return Frame->Pixel(x, y); },
            [this](int left, int right, int row) { AddShapeSpan(left, right, row); });
    } catch (...) {
        // No memory for the outline: the half-built region goes with it.
        DeleteObject(ShapeRgn);
        ShapeRgn = 0;
        throw;
    }
    if (!SetWindowRgn(Window->Handle(), ShapeRgn, true)) {
        // Refused: the region is still ours to release.
        const Region* Refused = RegionOf(ShapeRgn);
        const std::size_t Count = Refused ? Refused->Count() : 0;
        DeleteObject(ShapeRgn);
        ShapeRgn = 0;
        throw Exception(core::ShapeRefusedMessage(Count));
    }
}

void TZorbelinF::AddShapeSpan(int Left, int Right, int Row) {
    const HRGN R = CreateRectRgn(Left, Row, Right, Row + 1);
    try {
        CombineRgn(ShapeRgn, ShapeRgn, R, RGN_OR);
    } catch (...) {
        DeleteObject(R);
        throw;
    }
    DeleteObject(R);
}

// ---------------------------------------------------------------------------------------------
// The tick: one animation step, then follow the foreground window

void TZorbelinF::Timer1Timer(TObject* /*Sender*/) {
    const core::AnimeSettings anime{AnimeMode, FrameLimit(), StartWait, DispTime};
    core::AnimeState counters{FrameNo, WaitCount};
    const std::int32_t frame = core::AnimeStep(anime, counters);
    FrameNo = counters.frameNo;
    WaitCount = counters.waitCount;
    if (frame != core::kNoFrame) Canvas()->Draw(0, 0, Frames[frame].get());

    const HWND F = GetForegroundWindow();
    const HWND L = GetWindow(F, GW_HWNDLAST);
    core::FollowInput in;
    in.foreground = F;
    in.lastSibling = L;
    in.self = SelfWnd;
    in.desktop = DesktopWnd;
    in.target = TargetWnd;
    in.posiX = PosiX;
    in.posiY = PosiY;
    in.hideLeft = HideX;
    in.hideTop = HideY;
    const core::FollowDecision next = core::DecideFollow(in);
    for (int i = 0; i < next.moveCount; ++i) {
        if (next.moves[i].axis == core::Move::Top)
            SetTop(next.moves[i].value);
        else
            SetLeft(next.moves[i].value);
    }
    TargetWnd = next.newTarget;
    if (next.needsTargetRect) MoveToTarget();
}

std::int64_t TZorbelinF::Timer1QuietTicks() const {
    const core::AnimeSettings anime{AnimeMode, FrameLimit(), StartWait, DispTime};
    return core::AnimeQuietTicks(anime, core::AnimeState{FrameNo, WaitCount});
}

void TZorbelinF::Timer1Skipped(std::int64_t Ticks) {
    const core::AnimeSettings anime{AnimeMode, FrameLimit(), StartWait, DispTime};
    core::AnimeState counters{FrameNo, WaitCount};
    core::AnimeSkip(anime, counters, Ticks);
    FrameNo = counters.frameNo;
    WaitCount = counters.waitCount;
}

void TZorbelinF::MoveToTarget() {
    RECT R;
    // A window gone between the two queries: stay put, the next tick corrects it.
    if (!GetWindowRect(TargetWnd, &R)) return;
    core::Move moves[2];
    core::TargetMoves(core::RectI{R.left, R.top, R.right, R.bottom}, PosiX, PosiY, moves);
    SetTop(moves[0].value);
    SetLeft(moves[1].value);
}

void TZorbelinF::FormActivate(TObject* /*Sender*/) { SetForegroundWindow(TargetWnd); }

// ---------------------------------------------------------------------------------------------
// Dragging with the left button

void TZorbelinF::FormMouseDown(TObject* /*Sender*/, TMouseButton Button, TShiftState /*Shift*/,
                               int X, int Y) {
    if (Button != mbLeft) return;
    Dragging = 1;
    DragX = X;
    DragY = Y;
}

void TZorbelinF::FormMouseMove(TObject* /*Sender*/, TShiftState /*Shift*/, int /*X*/, int /*Y*/) {
    if (Dragging != 1) return;
    POINT P;
    GetCursorPos(&P);
    SetLeft(core::SaturatingSub(P.x, DragX));
    SetTop(core::SaturatingSub(P.y, DragY));
}

void TZorbelinF::FormMouseUp(TObject* /*Sender*/, TMouseButton Button, TShiftState /*Shift*/,
                             int /*X*/, int /*Y*/) {
    if (Button != mbLeft) return;
    Dragging = 0;
    SetForegroundWindow(TargetWnd);
}

// ---------------------------------------------------------------------------------------------
// Menu commands

void TZorbelinF::About1Click(TObject* /*Sender*/) { VersionFormF->ShowModal(); }

void TZorbelinF::Exit1Click(TObject* /*Sender*/) { Close(); }
