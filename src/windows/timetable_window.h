#pragma once
// The timetable window: a day's timetable as a grid with its teacher filter, or the canteen
// menu of a day, chosen by date; the free rooms and the copy of the day start here. It asks the
// timetable day for a date and shows what that answers. It also repeats the bell day's status
// text on its current-state plate.

#include "core/user_message.h"
#include "timetable/timetable.h"

#include <QDate>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QTextBrowser;
class QToolButton;

namespace kk {

class Clock;
class EmptyStatePanel;
class FreeRoomsWindow;
class Settings;
class TimetableDay;
class TimetableGrid;
class TimetableGridView;

class TimetableWindow : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { None, Timetable, Menu };
    enum class Panel { None, Grid, Menu, Empty };

    explicit TimetableWindow(QWidget *parent = nullptr);
    ~TimetableWindow() override;

    // What the window needs; each must outlive it. Without a clock the system's is used.
    // The window asks `day` for what it shows and shows what it answers.
    void follow(TimetableDay &day);
    void setSettings(Settings *settings);
    void setClock(const Clock *clock) { m_clock = clock; }
    void setFreeRoomsWindow(FreeRoomsWindow *window);

    void setPlateText(const QString &text);
    QString plateText() const;
    // The plate may be shown while a bell scheme runs.
    void setPlateAvailable(bool available) { m_plateAvailable = available; }
    bool plateAvailable() const { return m_plateAvailable; }

    // The commands of the tray menu and the side panel: today's timetable, today's menu.
    void showTimetable();
    void showMenu();

    Mode mode() const { return m_mode; }
    Panel panel() const;
    QDate date() const;
    const Timetable &day() const;

    // What the timetable day answers.
    void showTimetableDay(const QDate &date, const Timetable &day);
    void showTimetableEmpty();
    void showMenuPage(const QString &page);
    void showMenuEmpty();
    void showFailure(const QString &text);

Q_SIGNALS:
    // A sentence for the message window.
    void userMessage(const QString &text, kk::MessageKind kind);
    // The date's timetable or menu, the free rooms of the day shown: asked of the timetable day.
    void timetableWanted(const QDate &date);
    void menuWanted(const QDate &date);
    void freeRoomsWanted();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildTopBar();
    void prepare(bool menu);
    void setDateQuietly(const QDate &date);
    void onDateChanged(const QDate &date);
    void loadTimetable();
    void loadMenu();
    void showPanel(Panel panel);
    void showDay(const Timetable &day);
    void finishTimetable();
    void onTeacherChosen(int index);
    void onLessonCellClicked();
    void applyColumnWidth();
    void copyDay();
    void centre();
    // The window as large as the day's grid wants, within the screen: a wider or longer day scrolls.
    void fitToDay();
    // Resizes to `wanted`, no larger than the screen's free area and no smaller than the layout's least.
    void keepOnScreen(const QSize &wanted);
    // The window's screen's free area (without panels), and what of it the window's inside may take.
    QRect screenArea() const;
    QSize roomOnScreen() const;
    QDate today() const;

    Settings *m_settings = nullptr;
    const Clock *m_clock = nullptr;
    FreeRoomsWindow *m_freeRooms = nullptr;

    QWidget *m_topBar = nullptr;
    QDateEdit *m_date = nullptr;
    QWidget *m_teacherBar = nullptr;
    QComboBox *m_teachers = nullptr;
    QWidget *m_statePlate = nullptr;
    QLabel *m_stateLabel = nullptr;
    QToolButton *m_freeRoomsButton = nullptr;
    QToolButton *m_copyButton = nullptr;
    TimetableGridView *m_gridArea = nullptr;
    TimetableGrid *m_grid = nullptr;
    QTextBrowser *m_menu = nullptr;
    QWidget *m_emptyPage = nullptr;
    QLabel *m_emptyText = nullptr;
    EmptyStatePanel *m_empty = nullptr;

    Mode m_mode = Mode::None;
    QDate m_shownDate;
    bool m_plateAvailable = false;
    bool m_dateReacts = true;      // off while the window sets the date itself
    bool m_teachersReact = true;   // off while the window sets the teacher list itself
};

} // namespace kk
