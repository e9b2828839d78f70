/*
 * Draws two kinds of pictures into QImages with QPainter: the sponsor tab's QR codes and the
 * window icon. A QR picture draws the module grid that EncodeQr returns, centred in the space left
 * over by an optional coloured frame and caption. The icon draws the shapes and colours from
 * ui::icon on a 256-unit canvas scaled to the size asked for.
 */
#include "qt/pictures.h"

#include <QPainter>

#include "ui/app_icon.h"
#include "ui/qr_code.h"

namespace quorrin::qt {

QImage QrPicture(const QString& text, int side, const QString& caption, QColor frame) {
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::white);
  const ui::QrModules code = ui::EncodeQr(Utf8(text.toStdString()));
  // An empty code leaves a plain white square.
  if (code.size == 0) return image;
  QPainter painter(&image);
  const bool decorated = !caption.isEmpty();
  // For side 280 with a caption: border 20, caption strip 31 and a white field 209 high, with the
  // caption in 20-pixel bold white text on the frame colour below that field.
  const int border = decorated ? side / 14 : 0;
  const int captionHeight = decorated ? side / 9 : 0;
  if (decorated) {
    painter.fillRect(image.rect(), frame);
    painter.fillRect(QRect(border, border, side - 2 * border, side - 2 * border - captionHeight),
                     Qt::white);
    QFont font = painter.font();
    font.setPixelSize(captionHeight * 2 / 3);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, side - border - captionHeight, side, captionHeight), Qt::AlignCenter,
                     caption);
  }
  // Continuing that example with a 25-module code: 33 modules including the quiet zone, cell 209 /
  // 33 ≈ 6.33, left (280 − 158.3) / 2 ≈ 60.8 and top 20 + (209 − 158.3) / 2 ≈ 45.3. The cell comes
  // from the height left, the smaller side, and is used both ways.
  const int area = side - 2 * border - captionHeight;
  const int modules = code.size + 8;  // four modules of quiet zone on each side
  const double cell = static_cast<double>(area) / modules;
  const double left = (side - code.size * cell) / 2.0;
  const double top = border + (area - code.size * cell) / 2.0;
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  for (int y = 0; y < code.size; ++y) {
    for (int x = 0; x < code.size; ++x) {
      if (code.Dark(x, y))
        painter.drawRect(QRectF(left + x * cell, top + y * cell, cell + 0.5, cell + 0.5));
    }
  }
  return image;
}

QImage AppIconImage(int side) {
  namespace icon = ui::icon;
  auto colour = [](icon::Colour c) { return QColor(c.r, c.g, c.b); };
  auto rect = [](icon::Box b) { return QRectF(b.x, b.y, b.w, b.h); };
  auto polygon = [](const auto& points) {
    QPolygonF out;
    for (const icon::Point& p : points) out << QPointF(p.x, p.y);
    return out;
  };
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Icon coordinates are in 256 units; side 64 scales them by 0.25.
  p.scale(side / 256.0, side / 256.0);
  QLinearGradient tile(0, 0, 0, 256);
  tile.setColorAt(0, colour(icon::kTileTop));
  tile.setColorAt(1, colour(icon::kTileBottom));
  p.setPen(Qt::NoPen);
  p.setBrush(tile);
  p.drawRoundedRect(rect(icon::kTile), icon::kTileRadius, icon::kTileRadius);
  p.setBrush(colour(icon::kNotes));
  for (const icon::Box& stem : icon::kStems) p.drawRect(rect(stem));
  p.drawPolygon(polygon(icon::kBeam));
  for (const icon::Box& head : icon::kHeads) p.drawEllipse(rect(head));
  p.setBrush(colour(icon::kArrowFill));
  p.setPen(QPen(colour(icon::kArrowOutline), icon::kArrowOutlineWidth, Qt::SolidLine, Qt::RoundCap,
                Qt::RoundJoin));
  p.drawPolygon(polygon(icon::kArrow));
  return image;
}

}  // namespace quorrin::qt
