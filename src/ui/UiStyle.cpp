/*
 * Builds the UiStyle sheets that need a widget or an argument; the fixed sheets are inline
 * constants.
 */
#include "ui/UiStyle.h"

#include <QGroupBox>

using namespace Qt::StringLiterals;

namespace UiStyle {

void SetBoldCaption(QGroupBox *Box)
{
    Box->setStyleSheet(u"QGroupBox { font-weight: bold; }"_s);
}

QString SideBarGroup(const QString &Name)
{
    return u"QFrame#%1 { border: 1px solid #9db9e0; }"_s.arg(Name);
}

} // namespace UiStyle
