#include "zorbelin/core/bmp.h"
#include "zorbelin/core/texts.h"
#include "zorbelin/forms/forms.h"

namespace zorbelin::forms {

TBitmap::~TBitmap() {
    if (handle_) CurrentDriver().DestroyBitmap(handle_);
}

void TBitmap::LoadFromFile(const std::string& FileName) {
    std::vector<std::uint8_t> bytes;
    switch (CurrentFiles().ReadExclusive(FileName, kMaxFileBytes, bytes)) {
        case FileReadResult::Ok:
            break;
        case FileReadResult::OpenFailed:
        case FileReadResult::TooLarge:
            throw EFOpenError(core::OpenErrorMessage(FileName));
        case FileReadResult::ReadFailed:
            throw EReadError(core::kReadErrorMessage);
    }
    if (bytes.empty()) return;  // a file of length 0 is a bitmap with no picture
    core::BmpResult r = core::DecodeBmp(bytes.data(), bytes.size());
    switch (r.error) {
        case core::BmpError::None:
            break;
        case core::BmpError::ReadError:
            throw EReadError(core::kReadErrorMessage);
        case core::BmpError::InvalidPicture:
            throw EInvalidGraphic(core::kInvalidGraphicMessage);
    }
    const int width = r.image.width, height = r.image.height;
    const BitmapHandle h = CurrentDriver().CreateBitmap(std::move(r.image));
    if (!h) throw EInvalidGraphic(core::kInvalidGraphicMessage);
    if (handle_) CurrentDriver().DestroyBitmap(handle_);
    handle_ = h;
    width_ = width;
    height_ = height;
}

TColor TBitmap::Pixel(int X, int Y) const {
    if (!handle_ || X < 0 || Y < 0 || X >= width_ || Y >= height_) return core::kNoColor;
    return CurrentDriver().BitmapPixel(handle_, X, Y);
}

void TCanvas::Draw(int X, int Y, const TBitmap* Graphic) {
    if (!Graphic || Graphic->Empty() || !Graphic->Handle() || !form_.Handle()) return;
    CurrentDriver().DrawBitmap(form_.Handle(), Graphic->Handle(), X, Y);
}

}  // namespace zorbelin::forms
