// The modules of a QR code, for the front ends to draw.
#pragma once

#include <vector>

#include "webtext/text.h"

namespace quorrin::ui {

// A square of modules, row by row; dark is true. Size 0: no code.
struct QrModules {
  int size = 0;
  std::vector<bool> dark;

  bool Dark(int x, int y) const { return dark[static_cast<size_t>(y) * size + x]; }
};

// The QR code of the bytes of `text` (byte mode, marked as UTF-8 by an ECI
// when any byte is not ASCII), in the smallest version
// that holds them at error correction level M, at the highest level that
// version still holds.
// Size 0 when the text is too long for any QR code.
QrModules EncodeQr(const Utf8& text);

}  // namespace quorrin::ui
