#pragma once
// A combo box that shortens a name too long for its field with «…» and shows the whole name
// as its tool tip; the drop-down list shows every name whole.

#include <QComboBox>

namespace kk {

class ElidingComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ElidingComboBox(QWidget *parent = nullptr);

    // The current text as it is drawn in the field.
    QString drawnText() const;
    // The tool tip the field shows: the whole name when it is shortened, else the box's own.
    QString shownToolTip() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRect fieldRect() const;
};

} // namespace kk
