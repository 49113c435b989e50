#pragma once
// The timetable window. Its grid, menu and date picker come with the timetable; the bell day
// already repeats its status text on the current-state plate here.

#include <QWidget>

class QFrame;
class QLabel;

namespace kk {

class TimetableWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TimetableWindow(QWidget *parent = nullptr);

    void setPlateText(const QString &text);
    QString plateText() const;
    // The plate may be shown while a bell scheme runs.
    void setPlateAvailable(bool available) { m_plateAvailable = available; }
    bool plateAvailable() const { return m_plateAvailable; }

private:
    QFrame *m_statePlate = nullptr;
    QLabel *m_stateLabel = nullptr;
    bool m_plateAvailable = false;
};

} // namespace kk
