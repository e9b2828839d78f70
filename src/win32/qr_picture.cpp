/*
 * Draws a QR code for `text` into a new 24-bit top-down DIB section `side` pixels square, on
 * white. With a non-empty caption it adds a coloured frame and a bold white caption band below the
 * code. The QrModules from EncodeQr are painted as whole-pixel squares centred in the space the
 * frame leaves.
 */
#include "win32/qr_picture.h"

#include <algorithm>

#include "ui/qr_code.h"

namespace quorrin::win32 {
namespace {

// Writes into the DIB's pixel bytes directly; Fill clips its half-open rectangle to the square, so
// parts outside are ignored.
struct Canvas {
  BYTE* bits;
  int side;
  int stride;
  void Fill(int x0, int y0, int x1, int y1, COLORREF c) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, side);
    y1 = std::min(y1, side);
    for (int y = y0; y < y1; ++y) {
      BYTE* p = bits + static_cast<ptrdiff_t>(y) * stride + 3 * x0;
      for (int x = x0; x < x1; ++x, p += 3) {
        // A 24-bit DIB stores each pixel as blue, green, red.
        p[0] = GetBValue(c);
        p[1] = GetGValue(c);
        p[2] = GetRValue(c);
      }
    }
  }
};

}  // namespace

HBITMAP QrBitmap(const Utf8& text, int side, const std::wstring& caption, COLORREF frame,
                 const LOGFONTW& font) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = side;
  info.bmiHeader.biHeight = -side;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  // DIB rows are padded to four bytes: side 10 gives 30 bytes, (30 + 3) & ~3 = 32.
  Canvas canvas{static_cast<BYTE*>(bits), side, (side * 3 + 3) & ~3};
  canvas.Fill(0, 0, side, side, RGB(255, 255, 255));

  const ui::QrModules code = ui::EncodeQr(text);
  // An empty code returns the plain white square, with no frame or caption even if one was asked
  // for.
  if (code.size == 0) return bitmap;
  const bool decorated = !caption.empty();
  // Side 280 gives a 20-pixel border and a 31-pixel caption band.
  const int border = decorated ? side / 14 : 0;
  const int captionHeight = decorated ? side / 9 : 0;
  if (decorated) {
    canvas.Fill(0, 0, side, side, frame);
    canvas.Fill(border, border, side - border, side - border - captionHeight, RGB(255, 255, 255));
  }
  // Whole pixels per module keep the code sharp; four modules of quiet zone.
  const int area = side - 2 * border - captionHeight;
  // Side 280 with a 21-module code: area 280 − 40 − 31 = 209, cell 209 / 29 = 7, so the code is
  // 147 pixels, left (280 − 147) / 2 = 66, top 20 + 31 = 51.
  const int cell = std::max(1, area / (code.size + 8));
  const int left = (side - code.size * cell) / 2;
  const int top = border + (area - code.size * cell) / 2;
  for (int y = 0; y < code.size; ++y) {
    for (int x = 0; x < code.size; ++x) {
      if (code.Dark(x, y))
        canvas.Fill(left + x * cell, top + y * cell, left + (x + 1) * cell, top + (y + 1) * cell,
                    RGB(0, 0, 0));
    }
  }

  if (decorated) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    LOGFONTW face = font;
    // A negative height asks for that character height in pixels: two thirds of the caption band.
    face.lfHeight = -(captionHeight * 2 / 3);
    face.lfWidth = 0;
    face.lfWeight = FW_BOLD;
    face.lfQuality = ANTIALIASED_QUALITY;
    HFONT bold = CreateFontIndirectW(&face);
    HGDIOBJ oldFont = SelectObject(dc, bold);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    RECT line{0, side - border - captionHeight, side, side - border};
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &line,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    DeleteObject(bold);
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
  }
  return bitmap;
}

}  // namespace quorrin::win32
