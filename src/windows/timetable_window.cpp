// The timetable window: its top bar, the grid, the menu view and the empty state, filled with
// what the timetable day answers.
#include "windows/timetable_window.h"

#include "core/clock.h"
#include "core/settings.h"
#include "core/trace.h"
#include "timetable/grid_geometry.h"
#include "timetable/timetable_copy.h"
#include "timetable/timetable_day.h"
#include "windows/clipboard.h"
#include "windows/eliding_combo_box.h"
#include "windows/empty_state_panel.h"
#include "windows/free_rooms_window.h"
#include "windows/timetable_grid.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kk {

namespace {

const QString kNoTeacher = QStringLiteral("(не выбран)");
constexpr int kTopSpacer = 10;
constexpr int kClientTop = kTopSpacer + GridGeometry::kTopBarHeight + 10;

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

QFrame *plate(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setGeometry(geometry);
    // Texts are sized in pixels, as the plates are laid out in pixels.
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
    return frame;
}

QLabel *label(QWidget *parent, const QString &text, const QPoint &at)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->move(at);
    l->adjustSize();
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
    resize(QSize(927, 480).boundedTo(screenArea().size()));

    buildTopBar();

    m_gridArea = new QScrollArea(this);
    m_gridArea->setObjectName(QStringLiteral("gridArea"));
    m_gridArea->setFrameShape(QFrame::NoFrame);
    // The grid takes the area's width, so that its columns share it; a wider day scrolls.
    m_gridArea->setWidgetResizable(true);
    m_gridArea->setStyleSheet(QStringLiteral("QScrollArea { background: white; }"));
    m_grid = new TimetableGrid;
    m_gridArea->setWidget(m_grid);
    m_gridArea->viewport()->setAutoFillBackground(true);
    m_gridArea->viewport()->setPalette(pal);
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
    emptyLayout->setContentsMargins(10, 10, 10, 0);
    m_emptyText = new QLabel(m_emptyPage);
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    m_emptyText->setTextFormat(Qt::PlainText);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    m_emptyText->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; color: #4B4B4B; }"));
    emptyLayout->addWidget(m_emptyText);
    m_empty = new EmptyStatePanel(m_emptyPage);
    m_empty->setMinimumSize(200, 200);
    emptyLayout->addWidget(m_empty, 1);
    showPanel(Panel::None);
}

TimetableWindow::~TimetableWindow() = default;

void TimetableWindow::buildTopBar()
{
    m_topBar = new QWidget(this);
    m_topBar->setObjectName(QStringLiteral("topBar"));
    m_topBar->setGeometry(0, kTopSpacer, 2000, GridGeometry::kTopBarHeight);

    QFrame *datePlate = plate(m_topBar, "datePlate", QRect(10, 0, 137, 33));
    label(datePlate, QStringLiteral("дата"), QPoint(8, 8));
    m_date = new QDateEdit(datePlate);
    m_date->setObjectName(QStringLiteral("dateEdit"));
    m_date->setGeometry(45, 5, 81, 22);
    m_date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_date->setCalendarPopup(true);
    m_date->setKeyboardTracking(false);  // a typed date loads once, when it is complete
    m_date->setDate(today());
    connect(m_date, &QDateEdit::dateChanged, this, &TimetableWindow::onDateChanged);
    // Wider than planned where the desktop's font needs it: a date cut to "15.12.202" is no date.
    const int dateWidth = std::max(81, m_date->sizeHint().width());
    m_date->resize(dateWidth, 22);
    datePlate->resize(45 + dateWidth + 11, 33);

    m_teacherBar = new QWidget(m_topBar);
    m_teacherBar->setObjectName(QStringLiteral("teacherBar"));
    m_teacherBar->setGeometry(datePlate->geometry().right() + 11, 0, 606, 33);

    QFrame *teacherPlate = plate(m_teacherBar, "teacherPlate", QRect(0, 0, 232, 33));
    label(teacherPlate, QStringLiteral("учитель"), QPoint(8, 8));
    m_teachers = new ElidingComboBox(teacherPlate);
    m_teachers->setObjectName(QStringLiteral("teacherList"));
    m_teachers->setGeometry(56, 5, 161, 22);
    m_teachers->setMaxVisibleItems(12);
    m_teachers->addItem(kNoTeacher);
    connect(m_teachers, &QComboBox::currentIndexChanged, this, &TimetableWindow::onTeacherChosen);

    m_statePlate = new QWidget(m_teacherBar);
    m_statePlate->setObjectName(QStringLiteral("statePlate"));
    m_statePlate->setGeometry(232, 0, 280, 33);
    QFrame *stateInner = plate(m_statePlate, "stateInner", QRect(10, 0, 270, 33));
    m_stateLabel = new QLabel(stateInner);
    m_stateLabel->setObjectName(QStringLiteral("stateLabel"));
    m_stateLabel->setTextFormat(Qt::PlainText);
    m_stateLabel->setAlignment(Qt::AlignCenter);
    m_stateLabel->setGeometry(1, 1, 268, 31);

    QFrame *tools = plate(m_teacherBar, "toolsPlate", QRect(522, 0, 84, 33));
    m_freeRoomsButton = new QToolButton(tools);
    m_freeRoomsButton->setObjectName(QStringLiteral("freeRoomsButton"));
    m_freeRoomsButton->setGeometry(10, 0, 33, 33);
    m_freeRoomsButton->setAutoRaise(true);
    m_freeRoomsButton->setIconSize(QSize(33, 33));
    m_freeRoomsButton->setIcon(drawnIcon(QSize(33, 33), drawDoor));
    m_freeRoomsButton->setToolTip(QStringLiteral("Свободные кабинеты"));
    connect(m_freeRoomsButton, &QToolButton::clicked, this, &TimetableWindow::freeRoomsWanted);
    m_copyButton = new QToolButton(tools);
    m_copyButton->setObjectName(QStringLiteral("copyButton"));
    m_copyButton->setGeometry(53, 0, 22, 33);
    m_copyButton->setAutoRaise(true);
    m_copyButton->setIconSize(QSize(22, 33));
    m_copyButton->setIcon(drawnIcon(QSize(22, 33), drawSheets));
    m_copyButton->setToolTip(QStringLiteral("Копировать в буфер обмена"));
    connect(m_copyButton, &QToolButton::clicked, this, &TimetableWindow::copyDay);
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
    // The window keeps its size, but never narrower than its top bar (after a day of no classes).
    m_teacherBar->hide();
    m_emptyText->setText(QStringLiteral("На %1 расписания нет.").arg(m_shownDate.toString(QStringLiteral("dd.MM.yyyy"))));
    keepOnScreen(QSize(std::max(width(), topBarWidth()), height()));
    showPanel(Panel::Empty);
    finishTimetable();
}

void TimetableWindow::finishTimetable()
{
    setWindowTitle(QStringLiteral("Расписание уроков "));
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
    relayGrid();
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
    setWindowTitle(QStringLiteral("Меню "));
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
    keepOnScreen(size());
    showPanel(Panel::Empty);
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
    relayGrid();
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

int TimetableWindow::topBarWidth() const
{
    // Everything the top bar shows now, with the margin it keeps on its left.
    return m_topBar->childrenRect().right() + 1 + m_topBar->childrenRect().left();
}

QRect TimetableWindow::screenArea() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QSize TimetableWindow::roomOnScreen() const
{
    QSize frame = frameGeometry().size() - size();
    // The window manager's frame is known once the window is shown (on X11 a little later):
    // until then a title bar and thin borders are assumed, so that the first show fits too.
    if (frame.isNull()) {
        const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
        frame = QSize(2 * border, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + 2 * border);
    }
    return screenArea().size() - frame;
}

void TimetableWindow::keepOnScreen(const QSize &wanted)
{
    const QSize room = roomOnScreen();
    // Never narrower than the top bar, where the screen has room for it.
    setMinimumSize(std::min(topBarWidth(), room.width()), std::min(kClientTop + 2 * GridGeometry::kLessonHeight, room.height()));
    resize(wanted.boundedTo(room));
}

void TimetableWindow::relayGrid()
{
    // The scroll area lays its widget out again on its own events only: the grid's new least size
    // would otherwise wait for the next resize.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_gridArea, &request);
}

void TimetableWindow::fitToDay()
{
    const QSize room = roomOnScreen();
    const QSize grid = m_grid->minimumSizeHint();
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_gridArea);
    QSize wanted(std::max(grid.width(), topBarWidth()), kClientTop + grid.height());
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

void TimetableWindow::resizeEvent(QResizeEvent *event)
{
    const QRect client(0, kClientTop, width(), std::max(0, height() - kClientTop));
    m_gridArea->setGeometry(client);
    m_menu->setGeometry(client);
    m_emptyPage->setGeometry(client);
    QWidget::resizeEvent(event);
}

} // namespace kk
