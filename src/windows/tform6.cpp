/*
 * Brings the program up and shows its messages. FormCreate() takes the one-copy guard before it
 * loads anything, and a copy that fails to get it only reports this with code 1. Soob() keeps the
 * code in the hidden LabError; closeEvent() reads it back there and emits fatalClosed() for 1.
 * Soob() also takes the stay-on-top flag from an open Form2 or Form3, and closeEvent() gives it
 * back.
 */
#include "windows/tform6.h"

#include "bells/sound.h"
#include "core/instance_guard.h"
#include "core/shared_state.h"
#include "core/trace.h"
#include "windows/forms.h"
#include "windows/tform1.h"
#include "windows/tform2.h"
#include "windows/tform3.h"
#include "windows/tform4.h"
#include "windows/window_flags.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace kk {

TForm6::TForm6(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("Информация"));
    setFixedSize(237, 142);

    Label1 = new QLabel(QStringLiteral("Сообщение"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 0, 221, 104);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);

    LabError = new QLabel(this);
    LabError->setObjectName(QStringLiteral("LabError"));
    LabError->hide();

    Button1 = new QPushButton(QStringLiteral("Понятно"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(78, 106, 81, 28);
    connect(Button1, &QPushButton::clicked, this, &TForm6::FClose);

    connect(&Timer1, &SecondTicker::timeout, this, &TForm6::Timer1Timer);
}

void TForm6::Soob(const QString &s, int er)
{
    trace(QStringLiteral("message %1: %2").arg(er).arg(s));
    LabError->setText(QString::number(er));
    Label1->setText(s);
    // The settings and timetable windows stay on top too; let the message come in front of them.
    if (Form2 && Form2->isVisible())
        setStaysOnTop(Form2, false);
    if (Form3 && Form3->isVisible())
        setStaysOnTop(Form3, false);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // With a 1920 by 1080 screen at the origin the centre is (959, 539), so the box goes to
        // (841, 468).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    activateWindow();
}

void TForm6::FClose()
{
    close();
}

void TForm6::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Restored without asking for visibility, as a window may have been hidden since Soob() took
    // its flag.
    if (Form2)
        setStaysOnTop(Form2, true);
    if (Form3)
        setStaysOnTop(Form3, true);
    if (LabError->text() == QLatin1String("1"))
        Q_EMIT fatalClosed();
}

void TForm6::FormCreate()
{
    Timer1.start();
    m_guard = std::make_unique<InstanceGuard>();
    m_firstCopy = m_guard->tryAcquire(10);
    if (!m_firstCopy) {
        Soob(QStringLiteral("Программа уже запущена"), 1);
        return;
    }
    LabError->hide();
    if (!Form1 || !Form3)
        return;

    // The lists come first: a stored choice is an index into them, so LoadSetting() needs the
    // combo boxes filled.
    Form3->BuildSoundLists();
    Form3->LoadSetting();
    for (const char *folder : {"local", "music", "server"})
        QDir(adr).mkpath(QLatin1String(folder));
    // Schemes come from the program folder; the server link switches to "server" when it lands.
    Switch = 1;
    dir_spis = QStringLiteral("local");
    Form3->tek_spis.clear();
    Form3->LoadSpisok();
    // The height must be set before the tick below, which subtracts it from the desktop's: 1080 -
    // 40 gives y = 1040 at the bottom.
    Form1->setFixedHeight(40);
    // Place the strip now rather than a second from now.
    if (Form4)
        Form4->Timer3Timer();

    // Without any audio output the players "play" in silence; say so once.
    if (!hasAudioOutput())
        Soob(QStringLiteral("Не найдено устройство вывода звука: звонки не будут слышны"), 0);
}

QString TForm6::lockPath() const
{
    return m_guard ? m_guard->lockPath() : QString();
}

// Defined here, where InstanceGuard is complete; the header only declares it, and unique_ptr needs
// the full type to delete it.
TForm6::~TForm6() = default;

// While IsMenuOpen is set the placement ticks stay stopped, so Timer3Timer() neither moves nor
// raises a window; the first tick here after it clears starts them again.
void TForm6::Timer1Timer()
{
    if (!Form4)
        return;
    if (IsMenuOpen)
        Form4->Timer3.stop();
    else if (!Form4->Timer3.isActive())
        Form4->Timer3.start();
}

} // namespace kk
