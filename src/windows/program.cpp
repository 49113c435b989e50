#include "windows/program.h"

#include "bells/bell_day.h"
#include "bells/break_music.h"
#include "bells/clock_check.h"
#include "bells/clock_step_watch.h"
#include "bells/ring_recorder.h"
#include "bells/engine_sound_port.h"
#include "bells/music_scan.h"
#include "bells/sound_library.h"
#include "core/clock.h"
#include "core/settings_file.h"
#include "core/text_file.h"
#include "core/trace.h"
#include "desktop/autostart.h"
#include "desktop/strip_placement.h"
#include "schemes/day_planner.h"
#include "schemes/scheme_list.h"
#include "schemes/school_calendar.h"
#include "server/server_link.h"
#include "server/status_reporter.h"
#include "timetable/timetable_day.h"
#include "windows/free_rooms_window.h"
#include "windows/journal_window.h"
#include "windows/message_window.h"
#include "windows/settings_window.h"
#include "windows/side_panel.h"
#include "windows/status_strip.h"
#include "windows/strip_presenter.h"
#include "windows/timetable_window.h"
#include "windows/tray_presence.h"
#include "windows/window_flags.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>

#include <utility>

namespace kk {

namespace {
template <class Window>
bool isShown(const std::unique_ptr<Window> &window)
{
    return window && window->isVisible();
}
} // namespace

namespace {
const QString kNoOutput = QStringLiteral("Не найдено устройство вывода звука: звонки не будут слышны");
}

Program::Program(const Clock &clock, const QString &folder, std::unique_ptr<SoundPort> sound, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_folder(folder)
    , m_settings(m_store)
    , m_schoolClock(clock, m_settings)
    , m_sound(sound ? std::move(sound) : std::make_unique<EngineSoundPort>(clock))
{
    m_schemes = std::make_unique<SchemeList>(m_folder);
    m_calendar = std::make_unique<SchoolCalendar>(m_folder.schemeFolder(SchemeSource::Local),
                                                  m_folder.schemeFolder(SchemeSource::Server));
    m_planner = std::make_unique<DayPlanner>(*m_calendar, *m_schemes);
    m_bellDay = std::make_unique<BellDay>(m_schoolClock, m_settings, *m_sound, m_folder);
    m_music = std::make_unique<BreakMusic>(*m_sound);
    m_steps = std::make_unique<ClockStepWatch>(m_schoolClock);
    m_musicScan = std::make_unique<MusicScan>();
    m_serverLink = std::make_unique<ServerLink>(*m_schemes, m_folder);
    m_timetableDay = std::make_unique<TimetableDay>(m_serverLink->content(), m_settings);

    // The windows seen from the start; the others are made when first wanted. The strip is shown
    // from the start, out of sight until the placement puts it where the settings say.
    m_strip = std::make_unique<StatusStrip>();
    m_strip->move(-m_strip->width(), -m_strip->height());
    m_strip->show();
    m_tray = std::make_unique<TrayPresence>(m_folder.root() + QStringLiteral("/logo.ico"));
    m_sidePanel = std::make_unique<SidePanel>();
    m_strip->hide();
    m_messages = std::make_unique<MessageWindow>();
    m_stripPresenter = std::make_unique<StripPresenter>(m_settings, *m_strip, *m_sidePanel,
                                                        [this] { return isShown(m_settingsWindow) || isShown(m_timetable); });
    makeJournal();
    wire();
    wireDesktop();
    wireCalendar();
    wireJournal();
}

Program::~Program() = default;

SettingsWindow &Program::settingsWindow()
{
    if (!m_settingsWindow)
        makeSettingsWindow();
    return *m_settingsWindow;
}

void Program::makeSettingsWindow()
{
    // Made in the state the start left: the sounds listed, the settings and the calendar read.
    m_settingsWindow = std::make_unique<SettingsWindow>(m_settings, *m_schemes, *m_sound, m_folder);
    SettingsWindow &window = *m_settingsWindow;
    showStartInSettingsWindow();
    window.attachCalendar(*m_calendar, *m_planner);
    showMessagesOf(m_messages.get(), &window);
    connect(&window, &SettingsWindow::visibilityChanged, this, &Program::placeStrip);
    connect(&window, &SettingsWindow::bellDayRestartWanted, m_bellDay.get(), &BellDay::resume);
    connect(&window, &SettingsWindow::fullyClosed, this, &Program::loadSchemes);
}

void Program::showStartInSettingsWindow()
{
    m_settingsWindow->setLibrary(m_library);
    m_settingsWindow->applyStartupSettings();
    m_settingsWindow->setToday(m_schoolClock.now().date());
}

TimetableWindow &Program::timetableWindow()
{
    if (!m_timetable)
        makeTimetableWindow();
    return *m_timetable;
}

FreeRoomsWindow &Program::freeRoomsWindow()
{
    if (!m_timetable)
        makeTimetableWindow();
    return *m_freeRooms;
}

void Program::makeTimetableWindow()
{
    // The free rooms open from the timetable only: the two are made together.
    m_timetable = std::make_unique<TimetableWindow>();
    m_freeRooms = std::make_unique<FreeRoomsWindow>();
    TimetableWindow &timetable = *m_timetable;
    timetable.setPlateText(m_plateText);
    timetable.setPlateAvailable(m_plateAvailable);
    timetable.follow(*m_timetableDay);
    timetable.setSettings(&m_settings);
    timetable.setClock(&m_clock);
    timetable.setFreeRoomsWindow(m_freeRooms.get());
    feedFreeRooms(*m_timetableDay, timetable, *m_freeRooms);
    showMessagesOf(m_messages.get(), &timetable);
}

void Program::wire()
{
    BellDay &day = *m_bellDay;
    // A step of the clock is told before the tick of the same second reaches its boundaries.
    connect(&day, &BellDay::second, m_steps.get(), &ClockStepWatch::look);
    connect(&day, &BellDay::second, this, &Program::placeStrip);
    connect(&day, &BellDay::viewChanged, this, &Program::showDay);
    connect(&day, &BellDay::nextSchemeWanted, m_schemes.get(), &SchemeList::activateNext);
    day.follow(*m_schemes);
    m_music->follow(day);
    m_music->follow(m_settings);
    m_serverLink->drive(day);

    SchemeList &schemes = *m_schemes;
    // Sound lost while the program runs (a speaker unplugged, the sound server gone), and a bell
    // file that cannot be played, are said at once: a silent bell must not go unnoticed.
    connect(m_sound.get(), &SoundPort::outputChanged, this, [this](bool audible, const QString &) {
        if (audible)
            m_saidNoOutput = false;  // the next loss is said again
        else if (m_firstCopy)
            sayNoOutput();
    });
    connect(m_sound.get(), &SoundPort::ringFailed, this, [this](const QByteArray &path, const QString &reason) {
        if (!m_sound->audible())
            return;  // already said: no output at all
        m_messages->show(QStringLiteral("Звонок не прозвучал: файл «%1» не воспроизводится (%2)")
                             .arg(QDir::toNativeSeparators(QFile::decodeName(path)), reason),
                         MessageKind::Info);
    });
    // The owners' and the windows' sentences for the user, all on one path.
    showMessagesOf(m_messages.get(), &schemes, m_serverLink.get(), &m_settings, m_sidePanel.get(), m_musicScan.get());

    // The scheme source: the local list, or the content server's.
    ServerLink &link = *m_serverLink;
    link.setBellSoon([this] { return m_bellDay->bellSoon(); });
    link.setClock(m_clock);

    connect(m_strip.get(), &StatusStrip::previousSchemeClicked, &schemes, &SchemeList::activatePrevious);
    connect(m_strip.get(), &StatusStrip::nextSchemeClicked, &schemes, &SchemeList::activateNext);
    connect(m_strip.get(), &StatusStrip::doubleClicked, this, [this] { openSettings(false); });
    connect(m_strip.get(), &StatusStrip::closed, this, &Program::exitCleanly);

    connect(&m_settings, &Settings::changed, this, [this](SettingKey key) {
        if (key == SettingKey::TextColour)
            m_strip->setTextColour(m_settings.values().textColour);
        if (key == SettingKey::StripShown || key == SettingKey::Placement)
            placeStrip();
        if (key == SettingKey::ServerAddress || key == SettingKey::ServerPort)
            m_serverLink->setServer(ServerAddress::parse(m_settings.values().serverAddress, m_settings.values().serverPort));
    });

    // The other always-on-top windows step back while a message is on screen.
    connect(m_messages.get(), &MessageWindow::messageShown, this, [this] {
        for (QWidget *window : windowsOnTop()) {
            if (window->isVisible())
                setStaysOnTop(window, false);
        }
    });
    connect(m_messages.get(), &MessageWindow::messageClosed, this, [this](MessageKind kind) {
        for (QWidget *window : windowsOnTop())
            setStaysOnTop(window, true);
        if (kind == MessageKind::Fatal)
            Q_EMIT exitRequested(1);
    });
}

QList<QWidget *> Program::windowsOnTop() const
{
    QList<QWidget *> windows;
    if (m_timetable)
        windows << m_timetable.get();
    if (m_settingsWindow) {
        windows << m_settingsWindow.get();
        if (QWidget *calendar = m_settingsWindow->calendarWindow())
            windows << calendar;
    }
    return windows;
}

void Program::wireDesktop()
{
    TrayPresence &tray = *m_tray;
    connect(&tray, &TrayPresence::settingsWanted, this, [this] { openSettings(false); });
    connect(&tray, &TrayPresence::reloadWanted, this, &Program::loadSchemes);
    connect(&tray, &TrayPresence::exitWanted, this, &Program::exitCleanly);
    connect(&tray, &TrayPresence::menuOpenChanged, m_stripPresenter.get(), &StripPresenter::setTrayMenuOpen);
    // The timetable stays above the strip.
    connect(m_stripPresenter.get(), &StripPresenter::placed, this, [this] {
        if (isShown(m_timetable))
            m_timetable->raise();
    });
    connect(&tray, &TrayPresence::noTray, this, [this] {
        m_messages->show(QStringLiteral("Значок Колокорда не может появиться: на этом рабочем столе нет области "
                                        "уведомлений. Меню Колокорда открывается щелчком правой кнопки мыши по "
                                        "информации на панели задач (%1 экрана), настройки — двойным щелчком по ней.")
                             .arg(m_settings.values().placement.top ? QStringLiteral("вверху") : QStringLiteral("внизу")),
                         MessageKind::Info);
    });
    // The strip grows about its anchor when a text needs it, and the strip and the side panel
    // follow the primary screen: placed again at once.
    connect(m_strip.get(), &StatusStrip::resized, this, &Program::placeStrip);
    onScreensChanged(this, [this] { placeStrip(); });
    // The same commands on the strip itself, for desktops without a tray.
    m_strip->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_strip.get(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_tray->menu()->popup(m_strip->mapToGlobal(at)); });
    // The tray waits for its host on the bell day's own second: no timer of its own. Only the
    // copy that runs has an icon: a second copy, which only says so, must not leave a second bell
    // in the tray for as long as its message is open.
    connect(m_bellDay.get(), &BellDay::second, &tray, [this] {
        if (m_firstCopy)
            m_tray->poll();
    });
    // The timetable and the menu come from the content server: reachable in server mode only.
    connect(m_serverLink.get(), &ServerLink::serverCommandsEnabled, this, [this](bool on) {
        m_tray->setServerMode(on);
        m_sidePanel->setServerMode(on);
    });

    const auto showTimetable = [this] { timetableWindow().showTimetable(); };
    const auto showMenu = [this] { timetableWindow().showMenu(); };
    connect(&tray, &TrayPresence::timetableWanted, this, showTimetable);
    connect(&tray, &TrayPresence::menuWanted, this, showMenu);

    SidePanel &panel = *m_sidePanel;
    connect(&panel, &SidePanel::timetableWanted, this, showTimetable);
    connect(&panel, &SidePanel::menuWanted, this, showMenu);
    // The strip steps aside at once when the timetable comes up, not at the next second.
    for (auto wanted : {&TrayPresence::timetableWanted, &TrayPresence::menuWanted})
        connect(&tray, wanted, this, &Program::placeStrip);
    for (auto wanted : {&SidePanel::timetableWanted, &SidePanel::menuWanted})
        connect(&panel, wanted, this, &Program::placeStrip);
    connect(&panel, &SidePanel::bellsWanted, this, [this] {
        if (m_freeRooms)
            m_freeRooms->hide();
        openSettings(true);
    });
    connect(&m_settings, &Settings::changed, this, [this](SettingKey key) {
        if (key == SettingKey::SidePanelShown)
            m_sidePanel->setVisible(m_settings.values().sidePanelShown);
    });
}

void Program::wireCalendar()
{
    SchoolCalendar &calendar = *m_calendar;
    m_bellDay->follow(*m_planner);
    showMessagesOf(m_messages.get(), &calendar, m_planner.get());
    calendar.follow(m_serverLink->sourceState());
    connect(m_serverLink.get(), &ServerLink::calendarDownloaded, &calendar, &SchoolCalendar::load);
}

void Program::showDay(const DayView &view)
{
    // The one place the strip's text and arrows and the timetable's plate are set.
    m_strip->showStatus(view.status);
    m_strip->setArrowsShown(view.arrows);
    m_plateText = view.plate;
    m_plateAvailable = view.plateAvailable;
    if (m_timetable) {
        m_timetable->setPlateText(view.plate);
        m_timetable->setPlateAvailable(view.plateAvailable);
    }
    if (view.stripWanted)
        m_stripPresenter->showIfAllowed();
}

void Program::feedFreeRooms(TimetableDay &day, TimetableWindow &timetable, FreeRoomsWindow &freeRooms)
{
    connect(&day, &TimetableDay::freeRooms, &freeRooms, [&timetable, &freeRooms](const QStringList &perLesson) {
        freeRooms.setFreeRooms(perLesson);
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect s = screen->geometry();
            freeRooms.move(s.x() + (s.width() - freeRooms.width()) / 2, s.y() + (s.height() - freeRooms.height()) / 2);
        }
        timetable.hide();
        freeRooms.show();
    });
    connect(&day, &TimetableDay::userMessage, &timetable, &TimetableWindow::userMessage);
}

void Program::openSettings(bool reduced)
{
    if (m_timetable)
        m_timetable->hide();
    SettingsWindow &window = settingsWindow();
    window.setReduced(reduced);
    window.setToday(m_schoolClock.now().date());
    window.show();
    window.raise();
    window.activateWindow();
}

void Program::exitCleanly()
{
    if (m_firstCopy)
        m_recorder->recordStop();
    m_bellDay->stop();
    m_sound->stopMusic();
    m_sound->stopRing();
    Q_EMIT exitRequested(0);
}

void Program::start()
{
    const InstanceGuard::Outcome lock = m_guard.tryAcquire(10);
    // Only a live copy holding the lock stops this one: a lock that cannot be made must not
    // silence the bells, so the program runs and says what is wrong.
    m_firstCopy = lock != InstanceGuard::Outcome::HeldByAnother;
    m_stripPresenter->setRunning(m_firstCopy);
    if (!m_firstCopy) {
        m_messages->show(QStringLiteral("Программа уже запущена"), MessageKind::Fatal);
        return;
    }
    if (lock == InstanceGuard::Outcome::Failed) {
        m_messages->show(QStringLiteral("Не удалось проверить, не запущена ли программа второй раз: %1. "
                                        "Звонки идут; вторая копия, если ее запустить, тоже будет звонить.")
                             .arg(m_guard.failure()),
                         MessageKind::Info);
    }
    m_tray->poll();

    // A damaged or missing settings file must never silence the bells: it is put aside and the
    // settings start again from the template; without a writable folder they live in memory.
    const SettingsFilePreparation prepared = prepareSettingsFile(m_folder.root(), m_clock.now());
    m_store.prepare(m_folder.root());
    if (!prepared.usable)
        m_store.useMemory();
    if (!prepared.message.isEmpty())
        m_messages->show(prepared.message, MessageKind::Info);
    m_library = SoundLibrary::scanVoices(m_folder);
    m_bellDay->ringer().setLibrary(m_library);
    m_music->setFiles(m_library.music);
    // The music arrives when listed; a break before that is quiet, never a late bell.
    connect(m_musicScan.get(), &MusicScan::finished, this,
            [this](const QList<SoundFile> &files, bool) { m_music->setFiles(files); });
    m_musicScan->start(QFile::encodeName(m_folder.musicFolder()));
    m_settings.load(m_clock.now().date());
    if (m_settingsWindow)  // made before the start: it shows what the start read
        showStartInSettingsWindow();
    // The entry follows the setting from now on; the load's own changes are not the user's.
    m_autostart = std::make_unique<Autostart>(
        m_settings, AutostartPaths{QCoreApplication::applicationFilePath(), m_folder.root(), userAutostartFolder()});
    m_autostart->applyLoaded();
    m_strip->setTextColour(m_settings.values().textColour);
    m_sidePanel->setVisible(m_settings.values().sidePanelShown);
    m_folder.makeWorkingFolders();
    // Saves cut off by a crash or a power cut leave their temporary files behind.
    for (const QString &f : {m_folder.root(), m_folder.schemeFolder(SchemeSource::Local), m_folder.schemeFolder(SchemeSource::Server)})
        removeStaleTemporaryFiles(f);
    startJournal();
    loadSchemes();

    // Placed now rather than a second from now.
    placeStrip();

    // Without a sound output every bell would ring in silence; say so once. An output not yet
    // known is said when it is, through outputChanged.
    if (m_sound->outputKnown() && !m_sound->audible())
        sayNoOutput();
    reportMissingSounds(m_library);
}

void Program::sayNoOutput()
{
    // The sound server's answer can come while the start is still under way: one message for it.
    if (std::exchange(m_saidNoOutput, true))
        return;
    m_messages->show(kNoOutput, MessageKind::Info);
}

void Program::reportMissingSounds(const SoundLibrary &library)
{
    // A kind of ring with nothing to play would be silent every day without a word.
    const SettingValues &v = m_settings.values();
    if (!v.announcementsOn)
        return;
    QStringList missing;
    for (RingKind kind : {RingKind::Begin, RingKind::Break, RingKind::End}) {
        if (v.voiceMode && library.voices(kind).isEmpty())
            missing << QDir::toNativeSeparators(m_folder.voiceFolder(kind));
        else if (!v.voiceMode && !QFileInfo(m_folder.bellFile(kind)).isFile())
            missing << QDir::toNativeSeparators(m_folder.bellFile(kind));
    }
    if (!missing.isEmpty())
        m_messages->show(QStringLiteral("Нет звуковых файлов для звонка: %1").arg(missing.join(QStringLiteral(", "))),
                         MessageKind::Info);
}

void Program::loadSchemes()
{
    // The local list, or in server mode the handshake; the list follows when the server answers.
    const SettingValues &v = m_settings.values();
    m_serverLink->setServer(ServerAddress::parse(v.serverAddress, v.serverPort));
    m_serverLink->applySource(v.source);
}

void Program::placeStrip()
{
    m_stripPresenter->place();
}

} // namespace kk
