// The program's ring journal, clock check and reports to the content server: made, wired and
// started here, beside the rest of the program's wiring.

#include "windows/program.h"

#include "bells/bell_day.h"
#include "bells/clock_check.h"
#include "bells/clock_step_watch.h"
#include "bells/ring_recorder.h"
#include "core/clock.h"
#include "core/clock_sync.h"
#include "schemes/scheme_list.h"
#include "server/server_link.h"
#include "server/pc_identity.h"
#include "server/status_reporter.h"
#include "windows/journal_window.h"
#include "windows/message_window.h"
#include "windows/tray_presence.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QSysInfo>

namespace kk {

void Program::makeJournal()
{
    m_recorder = std::make_unique<RingRecorder>(m_folder.journalFolder(), m_schoolClock, *m_sound);
    m_clockSync = std::make_unique<ClockSyncReader>();
    m_clockCheck = std::make_unique<ClockCheck>([this] { m_clockSync->refresh(); });
    m_reporter = std::make_unique<StatusReporter>(m_serverLink->content(), QSysInfo::machineHostName(),
                                                  QStringLiteral(KK_VERSION));
    m_reporter->setIdentity(loadOrMakeIdentity(m_folder.identityFile()));
}

JournalWindow &Program::journalWindow()
{
    if (!m_journalWindow) {
        m_journalWindow = std::make_unique<JournalWindow>();
        showMessagesOf(m_messages.get(), m_journalWindow.get());
        connect(m_journalWindow.get(), &JournalWindow::dayWanted, this, &Program::showJournal);
    }
    return *m_journalWindow;
}

void Program::wireJournal()
{
    BellDay &day = *m_bellDay;
    m_recorder->follow(day);
    m_recorder->follow(*m_steps);
    m_clockCheck->follow(day);
    showMessagesOf(m_messages.get(), m_recorder.get(), m_clockCheck.get());

    connect(m_clockSync.get(), &ClockSyncReader::read, m_clockCheck.get(), &ClockCheck::onRead);
    connect(m_clockCheck.get(), &ClockCheck::stateChanged, this, [this](ClockSync state) {
        m_tray->setClockSyncText(clockSyncText(state));
        m_reporter->setSyncState(state);
    });
    m_tray->setClockSyncText(clockSyncText(ClockSync::Unknown));

    // The district hears of each boundary and each refresh (server mode only).
    m_reporter->follow(*m_recorder, *m_serverLink, m_schoolClock);

    // An open journal shows a new entry of its day at once.
    connect(m_recorder.get(), &RingRecorder::recorded, this, [this](const JournalEntry &e) {
        if (m_journalWindow && m_journalWindow->isVisible() && e.date == m_journalWindow->date())
            m_journalWindow->showDay(e.date, m_recorder->day(e.date), m_schoolClock.offsetSecs());
    });
    connect(m_tray.get(), &TrayPresence::journalWanted, this, [this] { showJournal(m_schoolClock.now().date()); });
    connect(m_tray.get(), &TrayPresence::aboutWanted, this, &Program::showAbout);
}

void Program::startJournal()
{
    // The session's end quits the application without «Выход»: the stop is journaled then too.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_recorder->recordStop(); });
    m_recorder->recordStart();
    m_clockCheck->start();
}

void Program::showJournal(QDate date)
{
    JournalWindow &window = journalWindow();
    window.showDay(date, m_recorder->day(date), m_schoolClock.offsetSecs());
    window.show();
    window.raise();
    window.activateWindow();
}

void Program::showAbout()
{
    const SettingValues &v = m_settings.values();
    const QString source = m_serverLink->source() == SchemeSource::Server
        ? QStringLiteral("с сервера %1, порт %2").arg(v.serverAddress, v.serverPort)
        : QStringLiteral("из папки программы");
    const QString text = QStringList{
        QStringLiteral("Колокорд «Каленур», версия %1").arg(QStringLiteral(KK_VERSION)),
        QStringLiteral("Папка программы: %1").arg(QDir::toNativeSeparators(m_folder.root())),
        QStringLiteral("Расписание звонков: %1").arg(source),
        clockSyncText(m_clockCheck->state()),  // a sentence of its own: «Часы сверены по сети»
        QStringLiteral("Журнал звонков: %1").arg(QDir::toNativeSeparators(m_folder.journalFolder())),
    }.join(u'\n');
    if (!m_about) {
        // Shown, not run: the bells go on ticking while it is open.
        m_about = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("О программе"), QString());
        // A button of our own: the standard one would say «Close» without a Russian translation.
        m_about->addButton(QStringLiteral("Закрыть"), QMessageBox::RejectRole);
        m_about->setObjectName(QStringLiteral("aboutBox"));
        m_about->setWindowModality(Qt::NonModal);
        m_about->setTextFormat(Qt::PlainText);
        // The folders can be selected and copied.
        m_about->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    m_about->setText(text);
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

} // namespace kk
