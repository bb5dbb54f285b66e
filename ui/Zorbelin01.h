#pragma once
// The main window: the picture itself, riding on the foreground window.

#include <cstdint>
#include <memory>
#include <string>

#include "zorbelin/forms/forms.h"
#include "zorbelin/forms/winapi.h"

class TZorbelinF : public zorbelin::forms::TForm {
    // The form code reads like the library it is written for.
    using TBitmap = zorbelin::forms::TBitmap;
    using TCloseAction = zorbelin::forms::TCloseAction;
    using TComponent = zorbelin::forms::TComponent;
    using TMenuItem = zorbelin::forms::TMenuItem;
    using TMouseButton = zorbelin::forms::TMouseButton;
    using TObject = zorbelin::forms::TObject;
    using TPopupMenu = zorbelin::forms::TPopupMenu;
    using TShiftState = zorbelin::forms::TShiftState;
    using TTimer = zorbelin::forms::TTimer;
    using HWND = zorbelin::forms::winapi::HWND;
    using HRGN = zorbelin::forms::winapi::HRGN;

  public:
    // Components
    TPopupMenu* PopupMenu1;
    TMenuItem* Exit1;
    TTimer* Timer1;
    TMenuItem* N1;
    TMenuItem* About1;

    // Event handlers
    void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void FormMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void FormMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void FormShow(TObject* Sender);
    void Exit1Click(TObject* Sender);
    void FormActivate(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormPaint(TObject* Sender);
    void About1Click(TObject* Sender);

    explicit TZorbelinF(TComponent* AOwner);

    // Program state, all 0 until the start-up sequence fills it.
    HWND DesktopWnd = 0;
    HWND SelfWnd = 0;
    HWND TargetWnd = 0;
    std::int32_t Dragging = 0;
    std::int32_t DragX = 0;
    std::int32_t DragY = 0;
    HRGN ShapeRgn = 0;
    // Frames 1 .. FrameLimit(); slot 0 is never used. The table owns them.
    std::unique_ptr<TBitmap> Frames[256];
    std::int32_t WaitCount = 0;
    std::int32_t FrameNo = 0;
    std::int32_t GrpWidth = 0;
    std::int32_t GrpHeight = 0;
    std::int32_t PosiX = 0;
    std::int32_t PosiY = 0;
    std::int32_t AnimeMode = 0;
    std::int32_t StartWait = 0;
    std::int32_t DispTime = 0;
    std::int32_t PatCount = 0;

    // Where a hidden picture goes: (-300, -300) unless frame 1 is too large to vanish there.
    int HideX = -300;
    int HideY = -300;

  private:
    bool LoadSettings();
    bool FileCanOpen(const std::string& Path);
    // Raises zorbelin::forms::Exception when the window system refuses the shape.
    void CreateShapeRegion(TForm* Window, TBitmap* Frame);
    void AddShapeSpan(int Left, int Right, int Row);
    void MoveToTarget();
    int FrameLimit() const;
    // The ticks to come that only count the animation's wait down, and catching up on them.
    std::int64_t Timer1QuietTicks() const;
    void Timer1Skipped(std::int64_t Ticks);
};

extern TZorbelinF* ZorbelinF;
