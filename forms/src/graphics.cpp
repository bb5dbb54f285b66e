/*
 * Loads picture files into driver bitmaps and draws them on forms. All bitmaps share one pixel
 * budget, counted in pixelsHeld_: a load may use what the others leave free, and the destructor
 * gives its share back. LoadFromFile replaces the held picture only when the new one is complete,
 * and otherwise reports failures as exceptions.
 */
#include <new>

#include "zorbelin/core/bmp.h"
#include "zorbelin/core/limits.h"
#include "zorbelin/core/texts.h"
#include "zorbelin/forms/forms.h"

namespace zorbelin::forms {

std::size_t TBitmap::pixelsHeld_ = 0;

TBitmap::~TBitmap() {
    if (handle_) CurrentDriver().DestroyBitmap(handle_);
    pixelsHeld_ -= static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
}

void TBitmap::LoadFromFile(const std::string& FileName) {
    // What this bitmap holds now is given back if the new picture takes its place.
    const std::size_t own = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    const std::size_t others = pixelsHeld_ - own;
    // With a budget of 1000 pixels and 300 held, 100 of them by this bitmap, the others hold 200
    // and 800 are left. The test keeps the unsigned subtraction from wrapping to a huge allowance.
    const std::size_t left =
        others < core::kPictureBudgetPixels ? core::kPictureBudgetPixels - others : 0;
    int width = 0, height = 0;
    BitmapHandle h = 0;
    try {
        std::vector<std::uint8_t> bytes;
        switch (CurrentFiles().ReadExclusive(FileName, kMaxFileBytes, bytes)) {
            case FileReadResult::Ok:
                break;
            case FileReadResult::OpenFailed:
            case FileReadResult::TooLarge:
                throw EFOpenError(core::OpenErrorMessage(CurrentFiles().DisplayPath(FileName)));
            case FileReadResult::ReadFailed:
                throw EReadError(core::kReadErrorMessage);
        }
        if (bytes.empty()) return;  // a file of length 0 is a bitmap with no picture
        core::BmpResult r = core::DecodeBmp(bytes.data(), bytes.size(), left);
        std::vector<std::uint8_t>().swap(bytes);  // the file's bytes go before the bitmap comes
        switch (r.error) {
            case core::BmpError::None:
                break;
            case core::BmpError::ReadError:
                throw EReadError(core::kReadErrorMessage);
            case core::BmpError::InvalidPicture:
                throw EInvalidGraphic(core::kInvalidGraphicMessage);
            case core::BmpError::TooLarge:
                throw EOutOfMemory(core::PictureTooLargeMessage(
                    CurrentFiles().DisplayPath(FileName), r.info.width, r.info.height));
        }
        width = r.image.width;
        height = r.image.height;
        h = CurrentDriver().CreateBitmap(std::move(r.image));
    } catch (const std::bad_alloc&) {
        // Running out of memory while reading, decoding or creating the bitmap ends in this one
        // message, which names the file.
        throw EOutOfMemory(core::OutOfMemoryMessage(CurrentFiles().DisplayPath(FileName)));
    }
    if (!h) throw EInvalidGraphic(core::kInvalidGraphicMessage);
    // The old bitmap is destroyed only now, so a load that failed above leaves the former picture
    // and its count as they were.
    if (handle_) CurrentDriver().DestroyBitmap(handle_);
    handle_ = h;
    width_ = width;
    height_ = height;
    pixelsHeld_ = others + static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// Valid positions run from 0 to width_ - 1 and height_ - 1; others, or a bitmap without a handle,
// give kNoColor.
TColor TBitmap::Pixel(int X, int Y) const {
    if (!handle_ || X < 0 || Y < 0 || X >= width_ || Y >= height_) return core::kNoColor;
    return CurrentDriver().BitmapPixel(handle_, X, Y);
}

void TCanvas::Draw(int X, int Y, const TBitmap* Graphic) {
    if (!Graphic || Graphic->Empty() || !Graphic->Handle() || !form_.Handle()) return;
    CurrentDriver().DrawBitmap(form_.Handle(), Graphic->Handle(), X, Y);
}

}  // namespace zorbelin::forms
