#include "ui/qr_code.h"

#include <qrcodegen.hpp>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace quorrin::ui {
namespace {

// The ECI assignment number of UTF-8. Without it, byte mode means ISO 8859-1
// by the standard, and readers guess (Shift JIS, often, for Chinese UTF-8).
constexpr long kEciUtf8 = 26;

}  // namespace

QrModules EncodeQr(const Utf8& text) {
  using qrcodegen::QrCode;
  using qrcodegen::QrSegment;
  const std::vector<std::uint8_t> bytes(text.value.begin(), text.value.end());
  std::vector<QrSegment> segments;
  if (std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b >= 0x80; }))
    segments.push_back(QrSegment::makeEci(kEciUtf8));
  segments.push_back(QrSegment::makeBytes(bytes));
  QrModules modules;
  try {
    const QrCode code = QrCode::encodeSegments(segments, QrCode::Ecc::MEDIUM);
    modules.size = code.getSize();
    modules.dark.reserve(static_cast<size_t>(modules.size) * modules.size);
    for (int y = 0; y < modules.size; ++y)
      for (int x = 0; x < modules.size; ++x) modules.dark.push_back(code.getModule(x, y));
  } catch (const std::length_error&) {
    // The library tells of a text beyond the largest version only by throwing.
    return {};
  }
  return modules;
}

}  // namespace quorrin::ui
