/*
 * Draws icons as rounded tiles with one white glyph. Tile fills a vertical gradient running from a
 * lighter shade of the colour down to the colour itself, outlines the tile in a darker shade and
 * centres the glyph. ProgramIcon adds a tile at each listed size so that QIcon can pick a drawn
 * size instead of scaling one.
 */
#include "ui/uToolIcons.h"

#include "ui/UiFonts.h"
#include "ui/UiStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace {

QPixmap Tile(const QString &Glyph, const QColor &Color, int Size)
{
    QPixmap pixmap(Size, Size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, Size);
    fill.setColorAt(0, Color.lighter(135));
    fill.setColorAt(1, Color);
    QPainterPath tile;
    // At 32 pixels the tile is inset by 2 pixels with corners of radius 6.4, and the glyph's font
    // size argument is 18.
    const qreal margin = Size / 16.0;
    tile.addRoundedRect(QRectF(margin, margin, Size - 2 * margin, Size - 2 * margin), Size / 5.0,
                        Size / 5.0);
    painter.fillPath(tile, fill);
    painter.setPen(QPen(Color.darker(130), 1));
    painter.drawPath(tile);
    painter.setPen(Qt::white);
    painter.setFont(DesignFont(u"微软雅黑"_s, Size * 9 / 16, true));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, Glyph);
    return pixmap;
}

} // namespace

QIcon TileIcon(const QString &Glyph, const QColor &Color, int Size)
{
    return QIcon(Tile(Glyph, Color, Size));
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64})
        icon.addPixmap(Tile(u"T"_s, UiStyle::ProgramTile, size));
    return icon;
}
