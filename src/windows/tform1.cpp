/*
 * Runs the bell clock behind a thin frameless strip. Each timeout of Timer2 calls Soob, which
 * gathers the time, the shared state and the choices of the settings window, lets computeTick
 * decide, and then carries out the outcome: text, music, ring, next scheme. The shared variables,
 * such as shem_num, zvon and start_prog, are also written by TForm3, whose LoadSpisok starts the
 * timer. The file of a ring is chosen and loaded up to 30 seconds early, and Ring then prefers
 * that choice. Form2 and Form3 may be null, so uses of them are checked.
 */
#include "windows/tform1.h"

#include "bells/bell_clock.h"
#include "bells/scheme_file.h"
#include "bells/sound.h"
#include "core/clock.h"
#include "core/shared_state.h"
#include "core/trace.h"
#include "schemes/scheme_list_file.h"
#include "windows/forms.h"
#include "windows/guarded.h"
#include "windows/tform2.h"
#include "windows/tform3.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QSlider>

namespace kk {

namespace {
// The ring file is loaded this long before its bell, so the bell starts the moment it is due.
constexpr int kPrepareAheadSecs = 30;

QLabel *makeArrow(QWidget *parent, const char *name, const QString &glyph, const QColor &colour, bool left)
{
    auto *arrow = new QLabel(glyph, parent);
    arrow->setObjectName(QLatin1String(name));
    arrow->setFixedSize(15, 36);
    arrow->setAlignment(Qt::AlignCenter);
    arrow->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(colour.name()));
    // The parent must already have its final width: at 302 the right arrow lands at x = 287.
    // Height 36 at y = 2 leaves 2 pixels above and below in the 40-pixel strip.
    arrow->move(left ? 0 : parent->width() - 15, 2);
    arrow->hide();
    return arrow;
}
} // namespace

TForm1::TForm1(Clock &clock, QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Время"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(302, 40);

    Label1 = new QLabel(QStringLiteral("Перейдите в настройки"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(0, 0, width(), height());
    Label1->setAlignment(Qt::AlignCenter);
    QFont font = Label1->font();
    font.setBold(true);
    font.setPixelSize(13);
    Label1->setFont(font);
    // White until the settings choose the colour: the strip lies on a dark taskbar.
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(0xFFFFFFFF));
    Label1->setPalette(palette);

    // Created after Label1, which fills the whole window, so the arrows lie above it. All four
    // start hidden; TForm3::LoadSpisok shows the light or the dark pair.
    Image1 = makeArrow(this, "Image1", QStringLiteral("◀"), QColor::fromRgba(0xFFFFFFFF), true);
    Image2 = makeArrow(this, "Image2", QStringLiteral("▶"), QColor::fromRgba(0xFFFFFFFF), false);
    Image3 = makeArrow(this, "Image3", QStringLiteral("◀"), QColor::fromRgba(0xFF020202), true);
    Image4 = makeArrow(this, "Image4", QStringLiteral("▶"), QColor::fromRgba(0xFF020202), false);

    MediaPlayer2 = new BreakMusic(this);

    // Only connected here: the clock does not tick until TForm3::LoadSpisok has a scheme and
    // starts it.
    connect(&Timer2, &SecondTicker::timeout, this, [this] { guarded(this, [this] { Soob(); }); });

    // Creation: the program folder, out of sight until placed, the clock adopts silently.
    adr = QDir::currentPath();
    move(-width(), -height());
    stop_obnov_spis = 0;
    start_prog = 1;
    star_status = 0;
}

TForm1::~TForm1() = default;

QString TForm1::DenNed(int i)
{
    // The kk:: is needed: the bare name would find this member and call itself without end.
    return kk::DenNed(i);
}

void TForm1::setStatusText(const QString &text)
{
    // Soob sets the text at every tick, so only a changed text is traced.
    if (text != m_statusText)
        trace(QStringLiteral("status: ") + text);
    m_statusText = text;
    // The label breaks lines at LF; the CR belongs to the text others read back.
    Label1->setText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

QString TForm1::activeSchemeName() const
{
    // shem_num counts from 1 and list rows from 0: 1 means item(0). A number outside 1 to count
    // gives an empty name.
    if (!Form3 || shem_num < 1 || shem_num > Form3->sListView2->count())
        return QString();
    return Form3->sListView2->item(shem_num - 1)->text();
}

void TForm1::LoadFile(const QString &im)
{
    // A name that is not a plain file name never becomes a path.
    if (!isUsableSchemeName(im))
        return;
    // The start flag is raised only when the load reports success.
    if (loadClockFile(schemeFilePath(adr, dir_spis, im), zvon))
        start_prog = 1;
}

void TForm1::Soob()
{
    const QDateTime now = m_clock.now();
    TickInput in;
    in.zvon = &zvon;
    in.weekday = now.date().dayOfWeek();
    // Whole seconds since midnight, with the fraction dropped: 08:30:00.900 is 30600900 ms and
    // gives 30600.
    in.nowSecs = now.time().msecsSinceStartOfDay() / 1000;
    in.nul_ur = nul_ur;
    in.start_prog = start_prog;
    in.star_status = star_status;
    in.stop_obnov_spis = stop_obnov_spis;
    in.name = activeSchemeName();
    in.zakonch1 = zakonch1;
    in.zakonch3 = zakonch3;
    in.playInOrder = Form3 && Form3->CheckBox6->isChecked();

    const TickOutcome out = computeTick(in);

    if (Form2)
        Form2->setPlateAvailable(true);
    // Written back before the scheme may change below: LoadFile sets start_prog to 1, and a later
    // write would wipe that out.
    star_status = out.star_status;
    start_prog = out.start_prog;
    stop_obnov_spis = out.stop_obnov_spis;

    // The strip is wanted only while its checkbox is on and neither the settings nor the timetable
    // window is visible. A tick can show the strip but never hides it.
    const bool statusWindowWanted = Form3 && Form3->CheckBox2->isChecked() && !Form3->isVisible()
                                    && !(Form2 && Form2->isVisible());
    if (out.showCheck && statusWindowWanted)
        show();
    setStatusText(out.text);
    // Without a state the plate keeps its last text, while the strip still takes the new one.
    if (out.status != kNoState && Form2)
        Form2->setPlateText(out.text);

    // Music stops before the ring starts, and a request to start it is served after the ring.
    if (out.music == MusicRequest::Stop)
        MediaPlayer2->stop();
    if (out.ring != RingKind::None)
        Ring(out.ring);
    if (out.music == MusicRequest::StartIfIdle)
        MediaPlayer2->startIfIdle();

    // Comes after the ring, because chooseFile passes shem_num on and the ring belongs to the
    // scheme still active. Past the last scheme it wraps: with 3 schemes, 3 becomes 1.
    if (out.nextScheme && Form3 && Form3->sListView2->count() > 0) {
        const int count = Form3->sListView2->count();
        shem_num = shem_num + 1 > count ? 1 : shem_num + 1;
        LoadFile(Form3->sListView2->item(shem_num - 1)->text());
    }

    if (out.nextRing != RingKind::None && out.secondsToNextBell >= 0)
        prepareNextRing(out.nextRing, out.secondsToNextBell);
    Q_EMIT ticked();
}

QString TForm1::chooseFile(RingKind kind, bool preferPrepared)
{
    if (!Form3)
        return QString();
    const RingSettings settings = Form3->ringSettings();
    // A random choice made when the file was loaded early stands, if it is still a choice.
    auto randomIndex = [&](int n) -> int {
        // Keeps the early choice only for the same kind and only if the file is still in a list of
        // exactly n paths. With the file at index 3 of 5 and n = 5 the answer is 3; had the list
        // shrunk to 3 files, a new index is drawn.
        if (preferPrepared && kind == m_preparedKind && !m_preparedFile.isEmpty()) {
            for (const VoiceChoice *choice : {&settings.begin, &settings.peremena, &settings.end}) {
                const int at = choice->fullPaths.indexOf(m_preparedFile);
                if (at >= 0 && at < n && choice->fullPaths.size() == n)
                    return at;
            }
        }
        return uniformRandomIndex(n);
    };
    return chooseRingFile(kind, settings, adr, randomIndex);
}

void TForm1::Ring(RingKind kind)
{
    // Sent before a file is looked for, so listeners hear of the ring even when nothing can be
    // played.
    Q_EMIT ringRequested(kind);
    const QString file = chooseFile(kind, true);
    // Forgotten once used; otherwise prepareNextRing would take the next ring of this kind as
    // already prepared.
    m_preparedKind = RingKind::None;
    m_preparedFile.clear();
    if (!file.isEmpty() && Form3)
        ringPlayer()->ring(file, Form3->TrackBar1->value());
}

void TForm1::prepareNextRing(RingKind kind, int secondsAhead)
{
    // At 31 seconds nothing happens, at 30 the file is chosen, and the later ticks stop here
    // because the kind is already noted.
    if (secondsAhead > kPrepareAheadSecs || kind == m_preparedKind)
        return;
    const QString file = chooseFile(kind, false);
    // Noted even when no file was found, so the search is not repeated each second until the bell.
    m_preparedKind = kind;
    m_preparedFile = file;
    if (!file.isEmpty())
        ringPlayer()->prepare(file);
}

RingPlayer *TForm1::ringPlayer()
{
    // Made when the first bell draws near, not at start: most of the day no ring is due.
    if (!MediaPlayer1)
        MediaPlayer1 = new RingPlayer(this);
    return MediaPlayer1;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // The status window is the main window: closing it ends the program.
    event->accept();
    QApplication::quit();
}

} // namespace kk
