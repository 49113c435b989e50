// Draws the combo box's current text shortened with «…» where the field is too narrow.
#include "windows/eliding_combo_box.h"

#include <QStyleOptionComboBox>
#include <QHelpEvent>
#include <QStylePainter>
#include <QToolTip>

namespace kk {

ElidingComboBox::ElidingComboBox(QWidget *parent) : QComboBox(parent)
{
    // Long names must not widen the settings window beyond the screen.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
}

QRect ElidingComboBox::fieldRect() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
}

QString ElidingComboBox::drawnText() const
{
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, fieldRect().width());
}

QString ElidingComboBox::shownToolTip() const
{
    return drawnText() == currentText() ? toolTip() : currentText();
}

bool ElidingComboBox::event(QEvent *event)
{
    // Asked for when the pointer rests: the names change without signals while the list is filled.
    if (event->type() == QEvent::ToolTip) {
        const QString tip = shownToolTip();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            // Escaped inside a tag, so that a file name is never read as markup.
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(),
                               QStringLiteral("<span>%1</span>").arg(tip.toHtmlEscaped()), this);
        return true;
    }
    return QComboBox::event(event);
}

void ElidingComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = drawnText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace kk
