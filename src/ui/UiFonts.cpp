#include "ui/UiFonts.h"

#include <QFontDatabase>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// Families with Chinese coverage, best first; the first installed one stands in for every design
// font that the system lacks.
const QStringList CjkFamilies = {u"Microsoft YaHei"_s, u"WenQuanYi Micro Hei"_s,
                                 u"Noto Sans CJK SC"_s, u"Source Han Sans SC"_s,
                                 u"Droid Sans Fallback"_s};

} // namespace

void InstallFontSubstitutes()
{
    const QStringList installed = QFontDatabase::families();
    QStringList fallbacks;
    for (const QString &family : CjkFamilies)
        if (installed.contains(family, Qt::CaseInsensitive))
            fallbacks.append(family);
    for (const QString &design : {u"Tahoma"_s, u"宋体"_s, u"SimSun"_s, u"微软雅黑"_s})
        if (!installed.contains(design, Qt::CaseInsensitive))
            QFont::insertSubstitutions(design, fallbacks);
}

QFont DesignFont(const QString &Family, int PixelSize, bool Bold)
{
    QFont font(Family);
    font.setPixelSize(PixelSize);
    font.setBold(Bold);
    return font;
}
