// The timetable window: its top bar, the grid, the menu view and the empty state, filled with
// what the timetable day answers.
#include "windows/timetable_window.h"

#include "core/clock.h"
#include "core/settings.h"
#include "core/trace.h"
#include "timetable/timetable_copy.h"
#include "timetable/timetable_day.h"
#include "windows/clipboard.h"
#include "windows/eliding_combo_box.h"
#include "windows/empty_state_panel.h"
#include "windows/free_rooms_window.h"
#include "windows/screen_room.h"
#include "windows/status_strip.h"
#include "windows/timetable_grid.h"
#include "windows/timetable_grid_view.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace kk {

namespace {

const QString kNoTeacher = QStringLiteral("(не выбран)");
// The current-state plate's planned width: the bar keeps its place while the text changes each
// minute; a longer text widens it.
constexpr int kStatePlateWidth = 268;

// A picture held in the page itself (a data: URL), or none.
QImage pictureInPage(const QUrl &url)
{
    if (url.scheme() != QLatin1String("data"))
        return {};
    const QByteArray spec = url.toEncoded(QUrl::RemoveScheme);
    const qsizetype comma = spec.indexOf(',');
    if (comma < 0)
        return {};
    const QByteArray body = QByteArray::fromPercentEncoding(spec.mid(comma + 1));
    return QImage::fromData(spec.left(comma).endsWith(";base64") ? QByteArray::fromBase64(body) : body);
}

// What a picture the page names but does not hold shows: a small grey frame.
QImage missingPicture()
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(QColor(0x9E, 0x9E, 0x9E));
    p.drawRect(0, 0, 15, 15);
    return image;
}

// The menu page comes from the network: it runs no scripts (the view has none) and reads
// nothing but the page. Every resource is answered here: one left unanswered Qt reads itself
// from a local path (a style sheet, or a picture by its name), so whoever writes the page could
// show the computer's files. A picture named by path or URL shows as missing, a style sheet as
// empty; a picture inside the page still shows.
class MenuBrowser : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl &url) override
    {
        if (type != QTextDocument::ImageResource)
            return QString();
        const QImage inPage = pictureInPage(url);
        return inPage.isNull() ? missingPicture() : inPage;
    }
};

// A white plate with a shadow holding `widgets` in a row.
QFrame *plate(QWidget *parent, const char *name, std::initializer_list<QWidget *> widgets)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    // The texts keep the design's sizes; the plates grow with them.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid #9E9E9E; border-radius: 5px; }"
                                        " QLabel, QDateEdit { font-size: 11px; } QComboBox { font-size: 12px; }")
                             .arg(QString::fromLatin1(name)));
    // Each plate casts its own shadow: one effect on the whole bar kept drawing the plates of
    // the teacher bar, empty, after the bar was hidden.
    auto *shadow = new QGraphicsDropShadowEffect(frame);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 1);
    shadow->setColor(QColor(0, 0, 0, 60));
    frame->setGraphicsEffect(shadow);
    auto *row = new QHBoxLayout(frame);
    for (QWidget *w : widgets)
        row->addWidget(w);
    return frame;
}

QLabel *label(const QString &text)
{
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QIcon drawnIcon(const QSize &size, void (*draw)(QPainter &))
{
    QPixmap pixmap(size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return QIcon(pixmap);
}

// An open door: the free rooms.
void drawDoor(QPainter &p)
{
    p.setPen(QPen(QColor::fromRgba(0xFF0061B0), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(8, 5, 16, 23));
    QPainterPath leaf;
    leaf.moveTo(8, 5);
    leaf.lineTo(17, 8);
    leaf.lineTo(17, 30);
    leaf.lineTo(8, 28);
    leaf.closeSubpath();
    p.setBrush(QColor::fromRgba(0xFF0061B0));
    p.drawPath(leaf);
}

// Two sheets: copy.
void drawSheets(QPainter &p)
{
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2, 8, 12, 15));
    p.drawRect(QRectF(7, 12, 12, 15));
}

} // namespace

TimetableWindow::TimetableWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("timetableWindow"));
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Расписание Меню Звонки"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    buildTopBar();

    m_gridArea = new TimetableGridView(this);
    m_grid = m_gridArea->grid();
    connect(m_grid, &TimetableGrid::lessonCellClicked, this, &TimetableWindow::onLessonCellClicked);

    m_menu = new MenuBrowser(this);
    m_menu->setObjectName(QStringLiteral("menuView"));
    m_menu->setOpenLinks(false);
    m_menu->setOpenExternalLinks(false);
    m_menu->setFrameShape(QFrame::NoFrame);

    // A sentence says what the picture means: a day without a timetable or a menu.
    m_emptyPage = new QWidget(this);
    m_emptyPage->setObjectName(QStringLiteral("emptyPage"));
    auto *emptyLayout = new QVBoxLayout(m_emptyPage);
    m_emptyText = new QLabel(m_emptyPage);
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    m_emptyText->setTextFormat(Qt::PlainText);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    m_emptyText->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; color: #4B4B4B; }"));
    emptyLayout->addWidget(m_emptyText);
    m_empty = new EmptyStatePanel(m_emptyPage);
    emptyLayout->addWidget(m_empty, 1);

    // The grid, the menu and the empty page reach the window's edges below the top bar; one of
    // them shows at a time and takes the room, or none and the bar stays on top.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_topBar);
    layout->addWidget(m_gridArea, 1);
    layout->addWidget(m_menu, 1);
    layout->addWidget(m_emptyPage, 1);
    layout->addStretch();
    showPanel(Panel::None);
    resize(QSize(927, 480).boundedTo(roomOnScreen()));
}

TimetableWindow::~TimetableWindow() = default;

void TimetableWindow::buildTopBar()
{
    m_topBar = new QWidget(this);
    m_topBar->setObjectName(QStringLiteral("topBar"));
    m_topBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_date = new QDateEdit;
    m_date->setObjectName(QStringLiteral("dateEdit"));
    m_date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_date->setCalendarPopup(true);
    m_date->setKeyboardTracking(false);  // a typed date loads once, when it is complete
    m_date->setDate(today());
    connect(m_date, &QDateEdit::dateChanged, this, &TimetableWindow::onDateChanged);
    QFrame *datePlate = plate(m_topBar, "datePlate", {label(QStringLiteral("дата")), m_date});

    m_teacherBar = new QWidget(m_topBar);
    m_teacherBar->setObjectName(QStringLiteral("teacherBar"));

    m_teachers = new ElidingComboBox;
    m_teachers->setObjectName(QStringLiteral("teacherList"));
    m_teachers->setMaxVisibleItems(12);
    // As wide as a usual name, whatever the day's longest: a longer one is shortened with «…».
    m_teachers->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_teachers->setMinimumContentsLength(16);
    m_teachers->addItem(kNoTeacher);
    connect(m_teachers, &QComboBox::currentIndexChanged, this, &TimetableWindow::onTeacherChosen);
    QFrame *teacherPlate = plate(m_teacherBar, "teacherPlate", {label(QStringLiteral("учитель")), m_teachers});

    m_stateLabel = new QLabel;
    m_stateLabel->setObjectName(QStringLiteral("stateLabel"));
    m_stateLabel->setTextFormat(Qt::PlainText);
    m_stateLabel->setAlignment(Qt::AlignCenter);
    m_stateLabel->setMinimumWidth(kStatePlateWidth);
    m_statePlate = plate(m_teacherBar, "statePlate", {m_stateLabel});

    m_freeRoomsButton = new QToolButton;
    m_freeRoomsButton->setObjectName(QStringLiteral("freeRoomsButton"));
    m_freeRoomsButton->setAutoRaise(true);
    m_freeRoomsButton->setIconSize(QSize(33, 33));
    m_freeRoomsButton->setIcon(drawnIcon(QSize(33, 33), drawDoor));
    m_freeRoomsButton->setToolTip(QStringLiteral("Свободные кабинеты"));
    connect(m_freeRoomsButton, &QToolButton::clicked, this, &TimetableWindow::freeRoomsWanted);
    m_copyButton = new QToolButton;
    m_copyButton->setObjectName(QStringLiteral("copyButton"));
    m_copyButton->setAutoRaise(true);
    m_copyButton->setIconSize(QSize(22, 33));
    m_copyButton->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy"), drawnIcon(QSize(22, 33), drawSheets)));
    m_copyButton->setToolTip(QStringLiteral("Копировать в буфер обмена"));
    connect(m_copyButton, &QToolButton::clicked, this, &TimetableWindow::copyDay);
    QFrame *tools = plate(m_teacherBar, "toolsPlate", {m_freeRoomsButton, m_copyButton});

    // The teacher's plates line up with the date's, in the same row.
    auto *teacherRow = new QHBoxLayout(m_teacherBar);
    teacherRow->setContentsMargins(0, 0, 0, 0);
    teacherRow->addWidget(teacherPlate);
    teacherRow->addWidget(m_statePlate);
    teacherRow->addWidget(tools);

    auto *bar = new QHBoxLayout(m_topBar);
    bar->addWidget(datePlate);
    bar->addWidget(m_teacherBar);
    bar->addStretch(1);
}

void TimetableWindow::follow(TimetableDay &day)
{
    connect(this, &TimetableWindow::timetableWanted, &day, &TimetableDay::requestTimetable);
    connect(this, &TimetableWindow::menuWanted, &day, &TimetableDay::requestMenu);
    connect(this, &TimetableWindow::freeRoomsWanted, &day, &TimetableDay::requestFreeRooms);
    connect(&day, &TimetableDay::timetableShown, this, &TimetableWindow::showTimetableDay);
    connect(&day, &TimetableDay::timetableEmpty, this, &TimetableWindow::showTimetableEmpty);
    connect(&day, &TimetableDay::menuShown, this, [this](const QDate &, const QString &page) { showMenuPage(page); });
    connect(&day, &TimetableDay::menuEmpty, this, &TimetableWindow::showMenuEmpty);
    connect(&day, &TimetableDay::failed, this, &TimetableWindow::showFailure);
}

void TimetableWindow::setSettings(Settings *settings)
{
    m_settings = settings;
    applyColumnWidth();
    connect(settings, &Settings::changed, this, [this](SettingKey key) {
        if (key == SettingKey::ColumnWidth)
            applyColumnWidth();
    });
}

void TimetableWindow::setFreeRoomsWindow(FreeRoomsWindow *window)
{
    m_freeRooms = window;
    connect(window, &FreeRoomsWindow::closedByUser, this, [this] { show(); });
}

void TimetableWindow::setPlateText(const QString &text)
{
    m_stateLabel->setText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

QString TimetableWindow::plateText() const
{
    return m_stateLabel->text();
}

TimetableWindow::Panel TimetableWindow::panel() const
{
    if (!m_gridArea->isHidden())
        return Panel::Grid;
    if (!m_menu->isHidden())
        return Panel::Menu;
    if (!m_emptyPage->isHidden())
        return Panel::Empty;
    return Panel::None;
}

QDate TimetableWindow::date() const
{
    return m_date->date();
}

const Timetable &TimetableWindow::day() const
{
    return m_grid->day();
}

QDate TimetableWindow::today() const
{
    return m_clock ? m_clock->now().date() : QDate::currentDate();
}

void TimetableWindow::showTimetable()
{
    prepare(false);
    loadTimetable();
}

void TimetableWindow::showMenu()
{
    prepare(true);
    loadMenu();
}

// Both commands start from today with everything below the top bar hidden; the loader shows
// what its outcome needs.
void TimetableWindow::prepare(bool menu)
{
    setDateQuietly(today());
    if (m_freeRooms)
        m_freeRooms->hide();
    showPanel(Panel::None);
    m_teacherBar->hide();
    if (menu)
        m_statePlate->hide();
}

void TimetableWindow::setDateQuietly(const QDate &date)
{
    m_dateReacts = false;
    m_date->setDate(date);
    m_dateReacts = true;
}

void TimetableWindow::onDateChanged(const QDate &date)
{
    if (!m_dateReacts || date == m_shownDate)
        return;
    if (m_freeRooms)
        m_freeRooms->hide();
    if (m_mode == Mode::Menu)
        loadMenu();
    else if (m_mode == Mode::Timetable)
        loadTimetable();
}

void TimetableWindow::showPanel(Panel panel)
{
    m_gridArea->setVisible(panel == Panel::Grid);
    m_menu->setVisible(panel == Panel::Menu);
    m_emptyPage->setVisible(panel == Panel::Empty);
    if (panel == Panel::Empty)
        m_empty->start();
}

void TimetableWindow::loadTimetable()
{
    m_shownDate = m_date->date();
    Q_EMIT timetableWanted(m_shownDate);
}

void TimetableWindow::showTimetableDay(const QDate &, const Timetable &day)
{
    m_mode = Mode::Timetable;
    showDay(day);
    finishTimetable();
}

void TimetableWindow::showTimetableEmpty()
{
    m_mode = Mode::Timetable;
    // The window keeps its size, but never smaller than its top bar and the picture.
    m_teacherBar->hide();
    m_emptyText->setText(QStringLiteral("На %1 расписания нет.").arg(m_shownDate.toString(QStringLiteral("dd.MM.yyyy"))));
    showPanel(Panel::Empty);
    keepOnScreen(size());
    finishTimetable();
}

void TimetableWindow::finishTimetable()
{
    // Without the trailing space of the old caption: the desktop adds « — Колокорд», and two spaces would show.
    setWindowTitle(QStringLiteral("Расписание уроков"));
    centre();
    show();
    // Once shown, the frame may be known: sized and centred again with it.
    if (panel() == Panel::Grid)
        fitToDay();
    centre();
    m_teachers->setFocus();
}

void TimetableWindow::showFailure(const QString &text)
{
    // The day cannot be shown; the last one stays for the next good file.
    m_empty->stop();
    hide();
    Q_EMIT userMessage(text, MessageKind::Info);
}

void TimetableWindow::showDay(const Timetable &day)
{
    m_empty->stop();
    m_grid->setDay(day);
    m_teachersReact = false;
    m_teachers->clear();
    m_teachers->addItem(kNoTeacher);
    m_teachers->addItems(day.teachers);
    m_teachers->setCurrentIndex(0);
    m_teachersReact = true;

    m_statePlate->setVisible(m_plateAvailable && m_shownDate == today());
    m_teacherBar->show();
    showPanel(Panel::Grid);
    fitToDay();
}

void TimetableWindow::loadMenu()
{
    m_mode = Mode::Menu;
    setWindowTitle(QStringLiteral("Меню"));
    m_shownDate = m_date->date();
    Q_EMIT menuWanted(m_shownDate);
}

void TimetableWindow::showMenuPage(const QString &page)
{
    m_menu->setHtml(page);
    keepOnScreen(QSize(480, 700));
    centre();
    // A page with nothing to read or see (the server's answer to a date without a file is empty)
    // is no menu, rather than a blank white page. A picture stands in the text as one character.
    const QString shown = m_menu->document()->toPlainText();
    if (std::all_of(shown.cbegin(), shown.cend(), [](QChar c) { return c.isSpace(); })) {
        showMenuEmpty();
        return;
    }
    m_empty->stop();
    showPanel(Panel::Menu);
    show();
}

void TimetableWindow::showMenuEmpty()
{
    m_emptyText->setText(QStringLiteral("На %1 меню столовой нет.").arg(m_shownDate.toString(QStringLiteral("dd.MM.yyyy"))));
    showPanel(Panel::Empty);
    keepOnScreen(size());
    if (!isVisible())
        centre();
    show();
}

void TimetableWindow::onTeacherChosen(int index)
{
    if (!m_teachersReact || index < 0)
        return;
    m_grid->setHighlightedTeacher(index == 0 ? QString() : m_teachers->itemText(index));
}

void TimetableWindow::onLessonCellClicked()
{
    m_grid->setHighlightedTeacher(QString());
    m_teachersReact = false;
    m_teachers->setCurrentIndex(0);
    m_teachersReact = true;
}

void TimetableWindow::applyColumnWidth()
{
    if (!m_settings)
        return;
    m_grid->setColumnWidth(m_settings->values().columnWidth);
    // The menu keeps its own size.
    if (m_mode == Mode::Timetable && panel() == Panel::Grid)
        fitToDay();
}

void TimetableWindow::copyDay()
{
    QString error;
    if (!copyHtmlToClipboard(timetableHtml(m_grid->day()), &error))
        Q_EMIT userMessage(error, MessageKind::Info);
}

QRect TimetableWindow::screenArea() const
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QSize TimetableWindow::roomOnScreen() const
{
    // The status strip lies along the screen's top or bottom edge over every window, and some
    // desktops leave their panel out of the free area they report: a window as tall as a day
    // wants leaves that much free.
    return screenRoom(this) - QSize(0, StatusStrip::kHeight);
}

void TimetableWindow::keepOnScreen(const QSize &wanted)
{
    // The least size follows what the layout shows now: the top bar whole, a lesson or the picture.
    layout()->activate();
    resize(wanted.boundedTo(roomOnScreen()).expandedTo(minimumSize()));
}

void TimetableWindow::fitToDay()
{
    layout()->activate();
    const QSize room = roomOnScreen();
    // The top bar above the whole grid, unscrolled.
    QSize wanted = sizeHint();
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_gridArea);
    // A scroll bar takes room from the other direction.
    if (wanted.width() > room.width())
        wanted.rheight() += scrollBar;
    if (wanted.height() > room.height())
        wanted.rwidth() += scrollBar;
    keepOnScreen(wanted);
}

void TimetableWindow::centre()
{
    const QRect s = screenArea();
    move(s.x() + (s.width() - frameGeometry().width()) / 2, s.y() + (s.height() - frameGeometry().height()) / 2);
}

void TimetableWindow::closeEvent(QCloseEvent *event)
{
    m_empty->stop();
    if (m_freeRooms)
        m_freeRooms->hide();
    QWidget::closeEvent(event);
}

} // namespace kk
