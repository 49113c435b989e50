#pragma once
// Timetable window. Its grid, menu and date picker come later; the bell clock already mirrors
// its status text into the current-state plate here.

#include <QTimer>
#include <QWidget>

class QFrame;
class QLabel;

namespace kk {

class TForm2 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    void setPlateText(const QString &text);
    // The availability flag of the current-state plate (its Rectangle3 tag).
    void setPlateAvailable(bool available);
    bool plateAvailable() const;

    QFrame *Rectangle3 = nullptr;  // current-state plate
    QLabel *Label3 = nullptr;      // its text
    QTimer Timer1;                 // empty-state animation
};

} // namespace kk
