// Every text a window shows is whole: each window is built with a school's real-sized data and
// every visible label, button, check box, combo box, date field, group title and table cell is measured with
// its own font against the room it is drawn in (the widget's text area, cut by its parents and by
// siblings lying on top of it). A failure names the window, the widget and the text.

#include "bells/bell_day.h"
#include "core/clock.h"
#include "core/text_file.h"
#include "schemes/day_planner.h"
#include "schemes/scheme_list.h"
#include "schemes/school_calendar.h"
#include "server/content_access.h"
#include "support/fake_content_server.h"
#include "support/fake_sound_port.h"
#include "support/journal_entries.h"
#include "support/monday_table.h"
#include "timetable/timetable_day.h"
#include "windows/calendar_page.h"
#include "windows/confirm_dialog.h"
#include "windows/eliding_combo_box.h"
#include "windows/free_rooms_window.h"
#include "windows/journal_window.h"
#include "windows/message_window.h"
#include "windows/program.h"
#include "windows/settings_window.h"
#include "windows/side_panel.h"
#include "windows/status_strip.h"
#include "windows/timetable_window.h"
#include "windows/tray_presence.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QStyleOptionSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include <map>

using namespace kk;

namespace {

using kk::testing::kMonday;

// The widest text of its lines, by the widget's own font.
int widestLine(const QFontMetrics &metrics, const QString &text)
{
    // An empty text splits into one empty line, so the result is 0 for it. The lines are measured
    // one by one because horizontalAdvance() takes a string as a single row and would add their
    // widths together.
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// The part of `widget`'s rectangle `area` that can be seen: cut by every parent up to the window,
// and by visible siblings created after it (they lie on top).
QRect visiblePart(const QWidget *widget, QRect area)
{
    // `area` stays in the coordinates of `widget` all the way up, while `w` climbs from parent to
    // parent. The loop stops at the window, so for a window itself `area` comes back uncut.
    // Whether something lies on top of the text is asked separately, in coveringSiblings().
    for (const QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        const QWidget *parent = w->parentWidget();
        // mapFrom() gives the parent's top left corner as seen from `widget`. For a widget at (10,
        // 5) in a parent of 100 x 50 that is (-10, -5), so a text reaching from 0 to 95 px is cut
        // to 90.
        area = area.intersected(QRect(widget->mapFrom(parent, QPoint(0, 0)), parent->size()));
    }
    return area;
}

// Names the visible siblings stacked above `widget` that touch `textRect`, which is in the
// coordinates of `widget`. A sibling without an object name adds an empty string, so the list is
// still not empty and checkPlaced() still fails the text.
QStringList coveringSiblings(const QWidget *widget, const QRect &textRect)
{
    QStringList covering;
    const QWidget *parent = widget->parentWidget();
    if (!parent || widget->isWindow())
        return covering;
    const QObjectList &siblings = parent->children();
    // Qt keeps a parent's children in stacking order, the last on top, so just those after
    // `widget` can cover it. The const_cast is there because the list holds non-const pointers;
    // nothing is changed through it.
    for (qsizetype i = siblings.indexOf(const_cast<QWidget *>(widget)) + 1; i < siblings.size(); ++i) {
        const auto *sibling = qobject_cast<const QWidget *>(siblings[i]);
        // A sibling that is a window of its own floats apart from this layout and doesn't count.
        // isVisible() is true only while the window itself is shown, so a cover is found only in a
        // window that has been shown before it is measured.
        if (!sibling || sibling->isWindow() || !sibling->isVisible())
            continue;
        // pos() is in the parent's coordinates and is brought into those of `widget`, to be
        // comparable with `textRect`.
        const QRect theirs(widget->mapFrom(parent, sibling->pos()), sibling->size());
        if (theirs.intersects(textRect))
            covering << sibling->objectName();
    }
    return covering;
}

// Where a text of `need` pixels lands in `area` by `alignment`.
QRect placed(const QRect &area, int need, int height, Qt::Alignment alignment)
{
    // Left is the fallback when neither flag is set. QRect::right() is the last pixel inside,
    // hence the + 1: in an area from 0 of width 100, a text of 30 px lands at 99 + 1 - 30 = 70
    // when aligned right and at 35 when centred.
    int left = area.left();
    if (alignment & Qt::AlignHCenter)
        left = area.left() + (area.width() - need) / 2;
    else if (alignment & Qt::AlignRight)
        left = area.right() + 1 - need;
    // The same rule for the height, with the top as the fallback.
    int top = area.top();
    if (alignment & Qt::AlignVCenter)
        top = area.top() + (area.height() - height) / 2;
    else if (alignment & Qt::AlignBottom)
        top = area.bottom() + 1 - height;
    return QRect(left, top, need, height);
}

// Builds the sentence a failure prints. The class name stands in for an empty object name. The
// arg() overload with several strings replaces all the places in one pass, so a «%1» inside the
// text itself is left as it is. journalWindow() filters these sentences by the text they quote.
QString describe(const QString &window, const QWidget *widget, const QString &text, const QString &problem)
{
    const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                        : widget->objectName();
    return QStringLiteral("%1 / %2: «%3» %4").arg(window, name, text, problem);
}

// Checks one text of `need` × `height` pixels placed in `area` of `widget`.
QString checkPlaced(const QWidget *widget, const QRect &area, int need, int height, Qt::Alignment alignment)
{
    // The checks run from the widget outwards: width, height, cut by the parents, covered by
    // siblings. The first that fails is reported and ends the check; an empty string means the
    // text is whole.
    if (need > area.width())
        return QStringLiteral("needs %1 px, has %2").arg(need).arg(area.width());
    // With 16 px of room a text of 18 px passes and one of 19 px fails.
    if (height > area.height() + 2)  // a pixel of leading either side is no cut
        return QStringLiteral("needs %1 px of height, has %2").arg(height).arg(area.height());
    // The height is limited to the area's so that the 2 px tolerated above are not reported as
    // lying outside further down.
    const QRect text = placed(area, need, std::min(height, area.height()), alignment);
    const QRect seen = visiblePart(widget, text);
    // The whole rectangle is compared but the message gives widths, so two equal numbers in it
    // mean that the text is cut at its top or bottom.
    if (seen != text)
        return QStringLiteral("lies partly outside its window (%1 of %2 px seen)").arg(seen.width()).arg(text.width());
    const QStringList covering = coveringSiblings(widget, text);
    if (!covering.isEmpty())
        return QStringLiteral("is covered by %1").arg(covering.join(QStringLiteral(", ")));
    return {};
}

// Checks a label in one of two ways: a wrapped or rich text is laid out in a QTextDocument, a
// plain one is measured with the font's metrics. The result holds one sentence or none, so that
// cutTexts() can append it as it is. A label that shows a picture has no text to check.
QStringList checkLabel(const QString &window, const QLabel *label)
{
    const QString text = label->text();
    if (text.isEmpty() || !label->pixmap().isNull())
        return {};
    // QLabel keeps its margin inside the contents rectangle, so it comes off all four sides.
    const QRect area = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const QFontMetrics metrics(label->font());
    // With AutoText a QLabel decides by mightBeRichText() whether to read tags; the same question
    // is asked here, so that markup is not measured as if it were shown.
    const bool rich = label->textFormat() == Qt::RichText
                      || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    QString problem;
    if (label->wordWrap() || rich) {
        // The document takes the label's font and no margin of its own. The default margin of a
        // QTextDocument would be added on every side and make texts that fit look too large.
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        if (rich)
            document.setHtml(text);
        else
            document.setPlainText(text);
        if (label->wordWrap()) {
            // Fixing the width makes the document break its lines where the label has to, so its
            // height afterwards is that of the wrapped text.
            document.setTextWidth(area.width());
            // A single word wider than the line is cut, not wrapped.
            const int widestWord = [&] {
                // toPlainText() has the tags removed, so just the words a reader sees are
                // measured.
                int widest = 0;
                for (const QString &word : document.toPlainText().split(QRegularExpression(QStringLiteral("\\s+"))))
                    widest = std::max(widest, metrics.horizontalAdvance(word));
                return widest;
            }();
            // Once every word fits the line, the width is settled and the ideal width is capped at
            // the room there is. What can still fail is the height of the wrapped lines, or a cut
            // or cover further out.
            if (widestWord > area.width())
                problem = QStringLiteral("has a word of %1 px in a line of %2").arg(widestWord).arg(area.width());
            else
                problem = checkPlaced(label, area, std::min(area.width(), int(std::ceil(document.idealWidth()))),
                                      int(std::ceil(document.size().height())), label->alignment());
        } else {
            // No text width has been set here, so the ideal width is that of the longest line
            // unbroken, which is what a label without word wrap draws.
            problem = checkPlaced(label, area, int(std::ceil(document.idealWidth())), int(std::ceil(document.size().height())),
                                  label->alignment());
        }
    } else {
        // A text without a newline is one line. With a font 15 px high, "a\nb" counts as two lines
        // and needs 30 px.
        const int lines = int(text.count(QLatin1Char('\n'))) + 1;
        problem = checkPlaced(label, area, widestLine(metrics, text), lines * metrics.height(), label->alignment());
    }
    return problem.isEmpty() ? QStringList{} : QStringList{describe(window, label, text, problem)};
}

// Asks the style where this kind of button puts its contents, then measures the text against that
// rectangle. The branches differ in the area and in the alignment; the measuring at the end is
// shared.
QStringList checkButton(const QString &window, QAbstractButton *button)
{
    const QString text = button->text();
    if (text.isEmpty())
        return {};
    const QFontMetrics metrics(button->font());
    QRect area;
    Qt::Alignment alignment = Qt::AlignCenter;
    if (auto *check = qobject_cast<QCheckBox *>(button)) {
        // initFrom() fills the general part of the option, such as rectangle, state and font
        // metrics. The text belongs to the button option and has to be set by hand.
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = text;
        // The contents rectangle leaves out the box with the tick, so the text starts at its left
        // edge and is not centred as on a push button.
        area = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
        alignment = Qt::AlignLeft | Qt::AlignVCenter;
    } else if (auto *radio = qobject_cast<QRadioButton *>(button)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = text;
        area = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
        alignment = Qt::AlignLeft | Qt::AlignVCenter;
    } else if (auto *push = qobject_cast<QPushButton *>(button)) {
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = text;
        // Half the style's button margin is kept free on each side: with a margin of 6 px the room
        // is 3 px narrower on the left and 3 px on the right.
        const int margin = push->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, push);
        area = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push).adjusted(margin / 2, 0, -margin / 2, 0);
    } else {
        // A tool button draws its text over the whole button, less a small frame.
        const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        // The frame's width is taken off on all four sides.
        area = button->rect().adjusted(frame, frame, -frame, -frame);
        // A tool button set to show its icon alone draws no text, so there is nothing to measure.
        // Without an icon Qt draws the text even in that style, which is why the icon is asked for
        // as well.
        if (auto *tool = qobject_cast<QToolButton *>(button); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly
                                                             && !tool->icon().isNull())
            return {};
    }
    const int lines = int(text.count(QLatin1Char('\n'))) + 1;
    const QString problem = checkPlaced(button, area, widestLine(metrics, text), lines * metrics.height(), alignment);
    return problem.isEmpty() ? QStringList{} : QStringList{describe(window, button, text, problem)};
}

// Measures the current entry against the style's edit field, which leaves out the arrow. The other
// entries of the list are not looked at.
QStringList checkCombo(const QString &window, QComboBox *combo)
{
    const QString text = combo->currentText();
    if (text.isEmpty())
        return {};
    QStyleOptionComboBox option;
    option.initFrom(combo);
    // The option has to say whether the box is editable, as a style may give the field another
    // rectangle then.
    option.editable = combo->isEditable();
    option.currentText = text;
    option.subControls = QStyle::SC_All;
    const QRect area = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    QString drawn = text;
    // For this class the text drawn may be shorter than the current one, so the drawn one is
    // measured.
    if (auto *eliding = qobject_cast<ElidingComboBox *>(combo)) {
        // An elided name is whole in its tool tip.
        drawn = eliding->drawnText();
        // A shortened text has to end in U+2026, the character «…», and have the full text as its
        // tool tip; missing either is a failure by itself. One shortened by these rules goes on to
        // be measured like any other, since the short form must fit too.
        if (drawn != text && (!drawn.endsWith(QChar(0x2026)) || eliding->shownToolTip() != text))
            return {describe(window, combo, text, QStringLiteral("is shortened without «…» and a tool tip of the whole"))};
    }
    const QFontMetrics metrics(combo->font());
    const QString problem = checkPlaced(combo, area, metrics.horizontalAdvance(drawn), metrics.height(),
                                        Qt::AlignLeft | Qt::AlignVCenter);
    return problem.isEmpty() ? QStringList{} : QStringList{describe(window, combo, text, problem)};
}

// Date fields come here as well, since QDateEdit derives from QAbstractSpinBox. text() is what the
// field shows, with any prefix and suffix, so the date is measured in the format it is displayed
// in.
QStringList checkSpinBox(const QString &window, QAbstractSpinBox *box)
{
    const QString text = box->text();
    if (text.isEmpty())
        return {};
    QStyleOptionSpinBox option;
    option.initFrom(box);
    option.subControls = QStyle::SC_All;
    // Whether the box has a frame can change the room the style leaves for the text, so the option
    // carries it.
    option.frame = box->hasFrame();
    const QRect area = box->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, box);
    const QFontMetrics metrics(box->font());
    const QString problem = checkPlaced(box, area, metrics.horizontalAdvance(text), metrics.height(),
                                        Qt::AlignLeft | Qt::AlignVCenter);
    return problem.isEmpty() ? QStringList{} : QStringList{describe(window, box, text, problem)};
}

QStringList checkGroupTitle(const QString &window, QGroupBox *group)
{
    const QString text = group->title();
    if (text.isEmpty())
        return {};
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = text;
    option.subControls = QStyle::SC_GroupBoxLabel;
    // The style works out the title's rectangle for the text in the option, and that can reach
    // past the group box. Cutting it by the group's own rectangle below makes a title that is too
    // long show up as lacking width.
    const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    const QFontMetrics metrics(group->font());
    const QString problem = checkPlaced(group, label.intersected(group->rect()), metrics.horizontalAdvance(text),
                                        metrics.height(), Qt::AlignLeft | Qt::AlignVCenter);
    return problem.isEmpty() ? QStringList{} : QStringList{describe(window, group, text, problem)};
}

// Checks two things: that every column can be seen within the table's parents, and that every
// cell's text fits the width of its column. Row heights and header texts are not measured. Unlike
// the other checks it can return many sentences.
QStringList checkTable(const QString &window, QTableWidget *table)
{
    QStringList found;
    // This is the margin Qt's common style keeps on both sides of an item's text. With a focus
    // margin of 2 px it comes to 3, so a column 100 px wide has room for 94 px.
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    for (int column = 0; column < table->columnCount(); ++column) {
        const int room = table->columnWidth(column) - 2 * margin;
        // The column itself must be within the window's reach.
        const QRect columnArea(table->viewport()->mapTo(table, QPoint(table->columnViewportPosition(column), 0)),
                               QSize(table->columnWidth(column), 1));
        // A strip one pixel high stands for the column, as it is the column's reach to the side
        // that matters here. Its position is mapped from the viewport to the table, because
        // visiblePart() expects the coordinates of the widget it is given.
        if (visiblePart(table, columnArea) != columnArea)
            found << describe(window, table, QStringLiteral("column %1").arg(column), QStringLiteral("lies outside its window"));
        for (int row = 0; row < table->rowCount(); ++row) {
            // A cell that was never filled has no item and so no text.
            const QTableWidgetItem *item = table->item(row, column);
            if (!item)
                continue;
            // An item without a font of its own is drawn in the table's font. item->font() would
            // return a default QFont for it, so it is asked only when the font role is set.
            QFont font = table->font();
            if (item->data(Qt::FontRole).isValid())
                font = item->font();
            const int need = QFontMetrics(font).horizontalAdvance(item->text());
            if (need > room)
                found << describe(window, table, item->text(),
                                  QStringLiteral("needs %1 px in column %2 of %3").arg(need).arg(column).arg(room));
        }
    }
    return found;
}

// Every cut text in `window` as a sentence, or none.
QStringList cutTexts(const QString &name, QWidget *window)
{
    // The common entry of all the tests: gathers the window and its descendants, sends each to the
    // check for its class and joins the sentences. A class without a branch here adds nothing, so
    // a new kind of widget that shows text needs a branch of its own to be covered.
    QStringList found;
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    // findChildren() does not return the widget it is called on, so the window is added by hand in
    // case it shows a text itself.
    widgets.prepend(window);
    for (QWidget *w : std::as_const(widgets)) {
        // isVisibleTo() asks whether the widget would show together with the window, which skips
        // parts hidden on purpose. Descendants that are windows of their own are skipped too; they
        // have to be passed to cutTexts() separately, as settingsWindow() does for the calendar.
        if (!w->isVisibleTo(window) || (w != window && w->window() != window))
            continue;
        if (auto *label = qobject_cast<QLabel *>(w))
            found << checkLabel(name, label);
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            found << checkButton(name, button);
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            found << checkCombo(name, combo);
        else if (auto *spin = qobject_cast<QAbstractSpinBox *>(w))
            found << checkSpinBox(name, spin);
        else if (auto *group = qobject_cast<QGroupBox *>(w))
            found << checkGroupTitle(name, group);
        else if (auto *table = qobject_cast<QTableWidget *>(w))
            found << checkTable(name, table);
    }
    return found;
}

// What a desktop takes from a screen beside the windows: a taskbar along its bottom or top edge,
// and the title bar and borders a window manager draws around a window with a frame.
constexpr int kTaskbar = 40;
// In the order left, top, right, bottom: a window of 800 x 600 takes 808 x 634 with these borders.
constexpr QMargins kDecoration(4, 30, 4, 4);

// Both flags leave a window without a manager's frame: one asks for none, the other keeps the
// window manager out altogether.
bool framed(const QWidget *window)
{
    return !window->windowFlags().testFlag(Qt::FramelessWindowHint)
           && !window->windowFlags().testFlag(Qt::BypassWindowManagerHint);
}

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

// Whether `window` lies wholly on its screen's free area where the platform put it (less the part
// `hidden` that its design keeps off the screen), and whether, with a window manager's frame, it
// would fit there beside a taskbar as well.
QStringList offScreen(const QString &name, const QWidget *window, const QMargins &hidden = {})
{
    QStringList found;
    const QRect area = window->screen()->availableGeometry();
    // `hidden` is taken off the frame before the comparison. A panel 200 px wide at x = -180 with
    // 180 px hidden on the left, for example, is left with 20 px starting at x = 0 and passes.
    const QRect shown = window->frameGeometry().marginsRemoved(hidden);
    if (!area.contains(shown))
        found << QStringLiteral("%1: lies partly off its %2 screen: %3 at %4, %5")
                     .arg(name, sizeText(area.size()), sizeText(shown.size()))
                     .arg(shown.x())
                     .arg(shown.y());
    // size() is without any frame, so the assumed one is added, whether or not the test's platform
    // draws one. On a free area 768 px high the taskbar leaves 728, so a framed window may be at
    // most 694 px high, as 694 + 34 = 728.
    const QSize outer = framed(window) ? window->size().grownBy(kDecoration) : window->size();
    if (outer.width() > area.width() || outer.height() > area.height() - kTaskbar)
        found << QStringLiteral("%1: needs %2 with its frame, a %3 screen with a taskbar leaves %4")
                     .arg(name, sizeText(outer), sizeText(area.size()), sizeText(area.size() - QSize(0, kTaskbar)));
    return found;
}

// Every way `window` fails its screen: as opened, and, when a user can make it smaller by its
// frame, at its least size, every text whole there as well. The window is left at the size it had.
QStringList screenProblems(const QString &name, QWidget *window, const QMargins &hidden = {})
{
    QStringList found = offScreen(name, window, hidden);
    // The larger of the two minimums, width and height each by itself. A window without a size
    // hint reports an invalid one of -1, and the explicit minimum wins.
    const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint());
    // There is no smaller size to try when the window has no frame to drag, when its size is fixed
    // (maximum equal to minimum), or when it already stands at its least size.
    if (!framed(window) || window->maximumSize() == window->minimumSize() || least == window->size())
        return found;
    const QSize opened = window->size();
    window->resize(least);
    // Layouts react to the new size through events. Without handling them here, the texts would be
    // measured in their old places.
    QCoreApplication::processEvents();
    // Names the size the window really took, which can differ from the one asked for.
    const QString smallest = QStringLiteral("%1 at its least size %2").arg(name, sizeText(window->size()));
    found << offScreen(smallest, window) << cutTexts(smallest, window);
    window->resize(opened);
    QCoreApplication::processEvents();
    return found;
}

// A timetable window fed by its own content server on loopback, as the program feeds it.
struct ServedTimetable
{
    // `access` gets its host and credentials before TimetableDay is built on it, and the window
    // follows the day last. Settings and clock are passed on by address, so they have to outlive
    // this object; in the tests they belong to the fixture and this is a local variable.
    explicit ServedTimetable(Settings &settings, const Clock &clock)
    {
        access.setHost(QStringLiteral("127.0.0.1"));
        access.setCredentials(QString::number(server.port()), QStringLiteral("u"), QStringLiteral("p"));
        day = std::make_unique<TimetableDay>(access, settings);
        window.follow(*day);
        window.setClock(&clock);
        window.setSettings(&settings);
    }
    // The order of the members matters: they are destroyed from the last to the first, so the
    // window goes before the day it follows, and the day before the access and the server.
    kk::testing::FakeContentServer server;
    ContentAccess access;
    std::unique_ptr<TimetableDay> day;
    TimetableWindow window;
};

// A Monday of ten lessons: 45 minutes each, breaks of 10 and 20 minutes, the last lessons in
// two-digit hours.
QString tenLessonScheme()
{
    // Lesson 1 runs from 8:00 to 8:45 and gives "8:00:8:45:45:10:". Lesson 2 starts at 8:55,
    // lesson 3 after the first long break at 10:00, and lesson 10 runs from 16:35 to 17:20. Hours
    // are written without a leading zero, minutes with one.
    QString text;
    int start = 8 * 60;
    for (int lesson = 1; lesson <= 10; ++lesson) {
        const int end = start + 45;
        // -1 marks the last lesson, after which there is no break: its field is written as a
        // blank, and std::max() below keeps the mark from being counted as minutes.
        const int pause = lesson == 10 ? -1 : (lesson == 2 || lesson == 3 ? 20 : 10);
        const QString monday = QStringLiteral("%1:%2:%3:%4:45:%5:")
                                   .arg(start / 60)
                                   .arg(start % 60, 2, 10, QLatin1Char('0'))
                                   .arg(end / 60)
                                   .arg(end % 60, 2, 10, QLatin1Char('0'))
                                   .arg(pause < 0 ? QStringLiteral(" ") : QString::number(pause));
        // Monday fills six fields and 36 blank ones follow, as many as six more days of six fields
        // take. The bells are therefore on Monday alone, which is why the tests set their clock to
        // kMonday.
        text += monday + QStringLiteral(" :").repeated(36) + QStringLiteral("\r\n");
        start = end + std::max(pause, 0);
    }
    return text;
}

// A timetable day of `classes` classes and `lessons` lessons with real subject, room and
// teacher names.
QString timetableDay(int classes, int lessons)
{
    static const QStringList subjects = {QStringLiteral("Математика"), QStringLiteral("Русский язык"),
                                         QStringLiteral("Литература"), QStringLiteral("Физическая культура"),
                                         QStringLiteral("Информатика"), QStringLiteral("История")};
    static const QStringList teachers = {QStringLiteral("Петрова А.А."), QStringLiteral("Константинопольский В.В."),
                                         QStringLiteral("Иванов И.И."), QStringLiteral("Орлова Е.Н.")};
    // Four letters to a year, starting at 5: class number 5 gives 5 + 5 / 4 = 6 and the second
    // letter, «6Б». Twenty classes run from «5А» to «9Г».
    QString names;
    for (int c = 0; c < classes; ++c)
        names += QStringLiteral("%1%2$").arg(5 + c / 4).arg(QString(QChar(u'А' + c % 4)));
    // One row for each lesson, closed by «|», with subject, room and teacher for each class, every
    // one closed by «$». The indexes shift by lesson and class so that long names meet in
    // different cells: lesson 1, class 2 (from 0) has subjects[3], room 103 and teachers[5 % 4 =
    // 1], the longest subject with the longest teacher's name.
    QString rows;
    for (int l = 0; l < lessons; ++l) {
        for (int c = 0; c < classes; ++c)
            rows += subjects[(l + c) % subjects.size()] + u'$' + QString::number(101 + c) + u'$'
                    + teachers[(l * 3 + c) % teachers.size()] + u'$';
        rows += u'|';
    }
    // The number of lessons comes before the number of classes. With 0 and 0 the lists of names
    // and rows are empty but their separators stay.
    return QStringLiteral("rasp||x||%1||%2||%3||%4").arg(lessons).arg(classes).arg(names, rows);
}

} // namespace

// Each test puts a window into the states that show the most text, collects the sentences of
// cutTexts() and screenProblems() and joins them into one failure message. As init() builds a new
// Program for every test and every data row, a test may change settings and clock without putting
// them back.
class WidgetFitTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        // Points the runtime directory at a temporary one, before init() builds the first Program,
        // so that what is put there stays out of the session of whoever runs the tests.
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        // The metrics are those of a Debian desktop only in Debian's default font.
        QCOMPARE(QFontInfo(QApplication::font()).family(), QStringLiteral("DejaVu Sans"));
        const QScreen *screen = QGuiApplication::primaryScreen();
        qInfo("on a %d x %d screen at scale %g", screen->geometry().width(), screen->geometry().height(),
              screen->devicePixelRatio());
    }

    // Lays out a program folder in the temporary directory, then starts a Program on it. The files
    // are written first, so that they are there when start() is called.
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        const QString root = m_folder->path();
        const QString local = root + QStringLiteral("/local");
        QDir().mkpath(local);
        QString error;
        QVERIFY(writeSettingsTemplate(root + QStringLiteral("/data.000"), &error));
        // The sections are divided by «---». The last one lists the schemes, and the loop below
        // writes a file under each of those names, so the two lists have to be changed together.
        writeFileAtomic(local + QStringLiteral("/spisok.ini"),
                        encode1251(QStringLiteral("Уроки закончились.\r\nУроки закончились.\r\n---\r\n"
                                                  "Уроки еще не начались. Ожидайте.\r\nУроки еще не начались. Ожидайте.\r\n---\r\n"
                                                  "Основное расписание\r\nСокращенные уроки\r\n")));
        for (const QString &name : {QStringLiteral("Основное расписание"), QStringLiteral("Сокращенные уроки")})
            writeFileAtomic(local + u'/' + name + QStringLiteral(".ini"), encode1251(tenLessonScheme()));
        // Real announcement files have long names.
        for (const char *kind : {"begin", "peremena", "end"}) {
            // Both kinds of file are created in all three folders. They stay empty, since it is
            // their names that get measured. The temporary QFile closes itself at the end of its
            // statement.
            const QString folder = root + QStringLiteral("/sound/1/") + QLatin1String(kind);
            QDir().mkpath(folder);
            for (const QString &file : {QStringLiteral("vnimanie_urok_nachinaetsya_prigotovtes.mp3"),
                                        QStringLiteral("zvonok_na_peremenu_shkola_2.wav")})
                QFile(folder + u'/' + file).open(QIODevice::WriteOnly);
        }
        // An hour before the first lesson, and set before the Program is built on this clock.
        m_clock.set(QDateTime(kMonday, QTime(7, 0)));
        m_program = std::make_unique<Program>(m_clock, root, std::make_unique<FakeSoundPort>());
        m_program->start();
        // The test settingsWindowSaysWhatItShortens() expects a definite file name in the combo
        // boxes of both kinds, so the random choice is off for them.
        m_program->settings().setSoundRandom(RingKind::Begin, false);
        m_program->settings().setSoundRandom(RingKind::Break, false);
    }

    void cleanup()
    {
        // The Program goes first, because it works in the folder that the second line deletes.
        m_program.reset();
        m_folder.reset();
    }

    // Every text the bell day writes on a school day, minute by minute, in both colours.
    void statusStripOverTheDay()
    {
        StatusStrip &strip = m_program->strip();
        QStringList found;
        // From an hour before the first lesson to ten minutes after the last one ends at 17:20:
        // 631 minutes, two moments in each. The loop ends early once ten sentences are found, to
        // keep the message readable.
        for (int minute = 7 * 60; minute <= 17 * 60 + 30 && found.size() < 10; ++minute) {
            // The morning is measured in the colour set at the start, everything from noon on in
            // black.
            if (minute == 12 * 60)
                m_program->settings().setTextColour(TextColour::Black);
            for (int second : {0, 30}) {
                // The clock is set before tick(), so the tick works on the new time. Nothing waits
                // for real time to pass, which is what lets a whole day run through in one test.
                m_clock.set(QDateTime(kMonday, QTime(minute / 60, minute % 60, second)));
                m_program->bellDay().tick();
                found << cutTexts(QStringLiteral("strip at %1").arg(m_clock.now().time().toString()), &strip);
            }
        }
        // A text from outside the day's course, shown by hand and measured in the same strip.
        m_program->bellDay().showText(QStringLiteral("Сервер временно недоступен"));
        found << cutTexts(QStringLiteral("strip"), &strip);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
        const QStringList screen = screenProblems(QStringLiteral("strip"), &strip);
        QVERIFY2(screen.isEmpty(), qPrintable(screen.join(u'\n')));
    }

    void settingsWindow_data()
    {
        QTest::addColumn<bool>("reduced");
        QTest::newRow("full") << false;
        QTest::newRow("reduced to the bells") << true;
    }

    // The sentences are gathered in three lists and judged at the end, so that one cut text does
    // not keep the later states of the window from being measured.
    void settingsWindow()
    {
        QFETCH(bool, reduced);
        m_program->openSettings(reduced);
        SettingsWindow &window = m_program->settingsWindow();
        // The window has to be on the screen before it is measured: its layout is settled then,
        // and coveringSiblings() counts only siblings that are really visible.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList found = cutTexts(QStringLiteral("settings"), &window);
        QStringList screen = screenProblems(QStringLiteral("settings"), &window);
        QStringList calendarScreen;
        // The calendar's window, opened from the scheme area.
        window.openCalendar();
        QVERIFY(QTest::qWaitForWindowExposed(window.calendarWindow()));
        found << cutTexts(QStringLiteral("settings, calendar"), window.calendarWindow());
        calendarScreen << screenProblems(QStringLiteral("settings, calendar"), window.calendarWindow());
        window.calendarWindow()->hide();
        // Both choices of the source.
        m_program->settings().setSource(SchemeSource::Server);
        found << cutTexts(QStringLiteral("settings, server"), &window);
        // Every part that can show at once: the music folder's button, the strip's placement.
        m_program->settings().setBreakMusicOn(true);
        m_program->settings().setStripShown(true);
        found << cutTexts(QStringLiteral("settings, all shown"), &window);
        // The screen is checked a second time because more visible parts can raise the window's
        // least size.
        screen << screenProblems(QStringLiteral("settings, all shown"), &window);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
        QVERIFY2(screen.isEmpty(), qPrintable(screen.join(u'\n')));
        QVERIFY2(calendarScreen.isEmpty(), qPrintable(calendarScreen.join(u'\n')));
    }

    // A sound file name too long for its field ends in «…» and is whole in the tool tip; the
    // source's two choices say themselves in words.
    void settingsWindowSaysWhatItShortens()
    {
        m_program->openSettings(false);
        SettingsWindow &window = m_program->settingsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Both boxes are expected to show the same name, as init() puts the same files into the
        // folder of each kind.
        for (const char *name : {"beginFileCombo", "breakFileCombo"}) {
            auto *combo = window.findChild<QComboBox *>(QLatin1String(name));
            auto *eliding = qobject_cast<ElidingComboBox *>(combo);
            // The cast of a null pointer is null, so this also fails, with the name in the
            // message, when no such combo box exists.
            QVERIFY2(eliding, name);
            QCOMPARE(combo->currentText(), QStringLiteral("vnimanie_urok_nachinaetsya_prigotovtes.mp3"));
            QVERIFY(eliding->drawnText().endsWith(QChar(0x2026)));
            QVERIFY(eliding->drawnText().size() < combo->currentText().size());
            // The event is sent directly instead of hovering with a mouse. It carries the same
            // point twice, once in the coordinates of the box and once in those of the screen.
            QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), combo->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(combo, &help);
            QTRY_VERIFY(QToolTip::isVisible());
            QVERIFY(QToolTip::text().contains(combo->currentText()));
            // Hidden so that the second round waits for its own tool tip and doesn't find this one
            // still open.
            QToolTip::hideText();
        }
        auto *local = window.findChild<QRadioButton *>(QStringLiteral("sourceLocalRadio"));
        auto *server = window.findChild<QRadioButton *>(QStringLiteral("sourceServerRadio"));
        QVERIFY(local && server);
        // Each source is set in turn and the buttons have to follow: exactly one of the two may be
        // checked after every change.
        m_program->settings().setSource(SchemeSource::Local);
        QVERIFY(local->isChecked() && !server->isChecked());
        QCOMPARE(local->text(), QStringLiteral("Локально"));
        m_program->settings().setSource(SchemeSource::Server);
        QVERIFY(server->isChecked() && !local->isChecked());
        QCOMPARE(server->text(), QStringLiteral("С сервера"));
    }

    void confirmDialog()
    {
        m_program->openSettings(false);
        SettingsWindow &window = m_program->settingsWindow();
        auto *confirm = window.findChild<ConfirmDialog *>();
        QVERIFY(confirm);
        // The answer does not matter here, so the callback is empty. The dialog is measured
        // through the settings window it was found in.
        confirm->ask(QStringLiteral("Вы действительно хотите удалить схему звонков\r\n«Основное расписание»?"),
                     [](bool) {});
        const QStringList found = cutTexts(QStringLiteral("confirm"), &window);
        // Dismissed before the verdict, because a failing QVERIFY2 leaves the function at once and
        // would leave the question open.
        confirm->dismiss();
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

    // Few columns, many columns, and a day without any classes or lessons.
    void timetableWindow_data()
    {
        QTest::addColumn<int>("classes");
        QTest::addColumn<int>("lessons");
        QTest::newRow("2 classes") << 2 << 6;
        QTest::newRow("20 classes") << 20 << 8;
        QTest::newRow("0 classes") << 0 << 0;
    }

    void timetableWindow()
    {
        QFETCH(int, classes);
        QFETCH(int, lessons);
        ServedTimetable served(m_program->settings(), m_clock);
        // The date in the path has to be that of kMonday, the day the clock stands at, for the
        // served file to be the one asked for.
        served.server.set(QStringLiteral("/raspisanie/14.12.2026.ini2"), timetableDay(classes, lessons));
        served.server.set(QStringLiteral("/raspisanie/kab.ini"), QStringLiteral("101/102/"));
        // Nine o'clock falls into the second lesson, 8:55 to 9:40, so the window is measured
        // during a lesson.
        m_clock.set(QDateTime(kMonday, QTime(9, 0)));
        m_program->bellDay().tick();
        TimetableWindow &window = served.window;
        window.showTimetable();
        // The answer comes over a loopback connection, so the test waits until the loading is over
        // and the window is showing, ten seconds at most.
        QTRY_VERIFY_WITH_TIMEOUT(!served.day->isBusy() && window.isVisible(), 10000);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList found = cutTexts(QStringLiteral("timetable"), &window);
        // The next day has no timetable: the empty state keeps the window's size, top bar whole.
        window.findChild<QDateEdit *>(QStringLiteral("dateEdit"))->setDate(kMonday.addDays(1));
        // Nothing was set on the fake server for the following day, and that brings up the empty
        // panel. Waiting for it keeps the old panel from being measured again under the new name.
        QTRY_COMPARE_WITH_TIMEOUT(window.panel(), TimetableWindow::Panel::Empty, 10000);
        found << cutTexts(QStringLiteral("timetable, empty state"), &window);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
        const QStringList screen = screenProblems(QStringLiteral("timetable"), &window);
        QVERIFY2(screen.isEmpty(), qPrintable(screen.join(u'\n')));
    }

    void menu()
    {
        ServedTimetable served(m_program->settings(), m_clock);
        // The menu is served as HTML under the date of the same Monday; the clock still stands at
        // 7:00 from init().
        served.server.set(QStringLiteral("/menu/14.12.2026.ini"), QStringLiteral("<h1>Меню</h1><p>Каша гречневая</p>"));
        TimetableWindow &window = served.window;
        window.showMenu();
        QTRY_VERIFY_WITH_TIMEOUT(!served.day->isBusy() && window.isVisible(), 10000);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QStringList found = cutTexts(QStringLiteral("menu"), &window);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
        const QStringList screen = screenProblems(QStringLiteral("menu"), &window);
        QVERIFY2(screen.isEmpty(), qPrintable(screen.join(u'\n')));
    }

    void freeRooms()
    {
        FreeRoomsWindow &window = m_program->freeRoomsWindow();
        // A long list of twelve rooms, a medium one with long names, and a short one.
        window.setFreeRooms({QStringLiteral("101, 102, 103, 104, 105, 201, 202, 203, 204, 205, Спортзал, Актовый зал"),
                             QStringLiteral("Мастерская, Кабинет информатики №2, 301"), QStringLiteral("WWW, 999")});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QStringList found = cutTexts(QStringLiteral("free rooms"), &window);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
        const QStringList screen = screenProblems(QStringLiteral("free rooms"), &window);
        QVERIFY2(screen.isEmpty(), qPrintable(screen.join(u'\n')));
    }

    void messageWindow()
    {
        // The longest the program says: on a desktop without a tray, where its menu is.
        MessageWindow &window = m_program->messageWindow();
        QStringList found;
        for (const bool top : {false, true}) {
            m_program->settings().setPlacement({top, false});
            // The signal is emitted by hand, so the test runs the same way whether or not the
            // desktop has a tray.
            Q_EMIT m_program->tray().noTray();
            QVERIFY(window.isVisible());
            // The wording is confirmed first, so that the measuring below is of the long message
            // and not of some other text.
            QVERIFY2(window.text().contains(QStringLiteral("Меню Колокорда открывается щелчком правой кнопки мыши по "
                                                           "информации на панели задач (%1 экрана)")
                                                .arg(top ? QStringLiteral("вверху") : QStringLiteral("внизу"))),
                     qPrintable(window.text()));
            found << cutTexts(QStringLiteral("message"), &window) << screenProblems(QStringLiteral("message"), &window);
            // Closed so that isVisible() in the second round shows that the message was opened
            // anew.
            window.close();
        }
        window.show(QStringLiteral("Не найдено устройство вывода звука: звонки не будут слышны"), MessageKind::Info);
        found << cutTexts(QStringLiteral("message"), &window) << screenProblems(QStringLiteral("message"), &window);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

    void sidePanel()
    {
        SidePanel &panel = m_program->sidePanel();
        // Resting off the screen does not trouble cutTexts(), which cuts a text by its parents up
        // to the window and not by the screen. The screen check is told of the hidden part through
        // its left margin.
        panel.show();
        // It rests all but its edge left of the screen and slides out from there.
        QStringList found = cutTexts(QStringLiteral("side panel"), &panel)
                            << screenProblems(QStringLiteral("side panel"), &panel, QMargins(SidePanelMotion::kHidden, 0, 0, 0));
        // The captions are texts that can be measured, each on its own button.
        for (const QString &caption : {QStringLiteral("Расписание"), QStringLiteral("Меню"), QStringLiteral("Звонки")}) {
            // A caption painted by a widget directly would slip past cutTexts() unseen. Requiring
            // a label with exactly this text makes such a change fail here.
            const QList<QLabel *> labels = panel.findChildren<QLabel *>();
            if (std::none_of(labels.begin(), labels.end(), [&](QLabel *l) { return l->text() == caption; }))
                found << QStringLiteral("side panel: «%1» is no label that can be measured").arg(caption);
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

    void journalWindow()
    {
        JournalWindow window;
        // The value 12 goes with a bell that rang and -1 with every other outcome. The long file
        // name is the same in all entries.
        const auto entry = [](int secs, RingKind due, int lesson, RingOutcome outcome, const QString &detail = {}) {
            return kk::testing::boundaryEntry(kMonday, secs, due, lesson, outcome, outcome == RingOutcome::Rang ? 12 : -1,
                                         QStringLiteral("vnimanie_urok_nachinaetsya_prigotovtes.mp3"), detail);
        };
        // Four different outcomes, two of them with a detail text, and lesson 10 for a number of
        // two digits.
        window.showDay(kMonday, {entry(8 * 3600, RingKind::Begin, 10, RingOutcome::Rang),
                                 entry(9 * 3600, RingKind::Break, 10, RingOutcome::ClockStepped),
                                 entry(10 * 3600, RingKind::Begin, 10, RingOutcome::NotRunning,
                                       QStringLiteral("программа не работала с 10:02 до 12:40")),
                                 entry(14 * 3600, RingKind::End, 0, RingOutcome::FileUnreadable,
                                       QStringLiteral("файл не найден"))});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The file column may cut a long name at the window's edge (its tool tip has it whole).
        QStringList found = cutTexts(QStringLiteral("journal"), &window);
        // describe() quotes the cell's text, so this drops the findings about file names alone. A
        // column that lies outside the window is reported by its number and still fails.
        found.removeIf([](const QString &line) { return line.contains(QStringLiteral(".mp3")); });
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
        QStringList screen = screenProblems(QStringLiteral("journal"), &window);
        // The same exception is needed again, because screenProblems() measures the texts once
        // more at the least size, where the file column may be cut as well.
        screen.removeIf([](const QString &line) { return line.contains(QStringLiteral(".mp3")); });
        QVERIFY2(screen.isEmpty(), qPrintable(screen.join(u'\n')));
    }

    void calendarPage()
    {
        const QString local = m_folder->path() + QStringLiteral("/local");
        const QString server = m_folder->path() + QStringLiteral("/server");
        // One line of each kind: a span without bells, a day that runs like another weekday, and a
        // day with a named scheme. The name in the last line is one of the two that init() lists
        // in spisok.ini.
        writeFileAtomic(local + QStringLiteral("/kalendar.ini"),
                        encode1251(QStringLiteral("28.12.2026-11.01.2027; нет звонков; Зимние каникулы\r\n"
                                                  "27.02.2027; как понедельник\r\n05.03.2027; схема; Сокращенные уроки\r\n")));
        SchoolCalendar calendar(local, server);
        calendar.load();
        SchemeList schemes{ProgramFolder(m_folder->path())};
        schemes.load();
        // The planner is built on a calendar and a scheme list that are already loaded. All three
        // are declared before the page, so they are destroyed after it.
        DayPlanner planner(calendar, schemes);
        // Whatever scheme is asked for, the page gets the table of ten lessons, which keeps its
        // preview as full as possible.
        CalendarPage page(calendar, planner, [](const QString &) { return std::optional<ClockTable>(readClockTable(tenLessonScheme())); });
        page.setSchemes({QStringLiteral("Основное расписание"), QStringLiteral("Сокращенные уроки")},
                        QStringLiteral("Основное расписание"), false);
        // The table has bells on Monday alone, so the previewed date must be a Monday for them to
        // appear.
        page.setPreviewDate(kMonday);
        // The page has no parent here and stands as a window of its own, so the test gives it a
        // size. screenProblems() later tries its least size too.
        page.resize(900, 560);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QStringList found = cutTexts(QStringLiteral("calendar page"), &page);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
        const QStringList screen = screenProblems(QStringLiteral("calendar page"), &page);
        QVERIFY2(screen.isEmpty(), qPrintable(screen.join(u'\n')));
    }

private:
    // Lives as long as the test object, since the environment variable points to it throughout;
    // m_folder is renewed for every test.
    QTemporaryDir m_runtime;
    std::unique_ptr<QTemporaryDir> m_folder;
    // Declared before m_program, which is built on it, so that the clock is destroyed after the
    // Program.
    ManualClock m_clock;
    std::unique_ptr<Program> m_program;
};

QTEST_MAIN(WidgetFitTest)
#include "test_widget_fit.moc"
