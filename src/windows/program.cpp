#include "windows/program.h"

#include "bells/bell_day.h"
#include "bells/engine_sound_port.h"
#include "bells/sound_library.h"
#include "core/clock.h"
#include "core/trace.h"
#include "desktop/strip_placement.h"
#include "schemes/scheme_list.h"
#include "windows/free_rooms_window.h"
#include "windows/message_window.h"
#include "windows/settings_window.h"
#include "windows/side_panel.h"
#include "windows/status_strip.h"
#include "windows/timetable_window.h"
#include "windows/window_flags.h"

#include <QGuiApplication>
#include <QScreen>

namespace kk {

namespace {
const QString kNoSchemes = QStringLiteral("Список звонков пуст");
}

Program::Program(const Clock &clock, const QString &folder, std::unique_ptr<SoundPort> sound, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_folder(folder)
    , m_settings(m_store)
    , m_sound(sound ? std::move(sound) : std::make_unique<EngineSoundPort>(clock))
{
    m_schemes = std::make_unique<SchemeList>(m_folder);
    m_bellDay = std::make_unique<BellDay>(m_clock, m_settings, *m_sound, m_folder);

    // The six windows, in their order. The strip is shown from the start, out of sight until the
    // placement puts it where the settings say.
    m_strip = std::make_unique<StatusStrip>();
    m_strip->move(-m_strip->width(), -m_strip->height());
    m_strip->show();
    m_timetable = std::make_unique<TimetableWindow>();
    m_settingsWindow = std::make_unique<SettingsWindow>(m_settings, *m_schemes, *m_sound, m_folder);
    m_sidePanel = std::make_unique<SidePanel>();
    m_strip->hide();
    m_messages = std::make_unique<MessageWindow>();
    m_freeRooms = std::make_unique<FreeRoomsWindow>();
    wire();
}

Program::~Program() = default;

void Program::wire()
{
    BellDay &day = *m_bellDay;
    connect(&day, &BellDay::second, this, &Program::placeStrip);
    connect(&day, &BellDay::statusChanged, m_strip.get(), &StatusStrip::showStatus);
    connect(&day, &BellDay::plateText, m_timetable.get(), &TimetableWindow::setPlateText);
    connect(&day, &BellDay::ticked, this, [this] { m_timetable->setPlateAvailable(true); });
    connect(&day, &BellDay::stripWanted, this, [this] {
        if (m_settings.values().stripShown && !m_settingsWindow->isVisible() && !m_timetable->isVisible())
            m_strip->show();
    });
    connect(&day, &BellDay::nextSchemeWanted, m_schemes.get(), &SchemeList::activateNext);

    SchemeList &schemes = *m_schemes;
    connect(&schemes, &SchemeList::activated, this,
            [this](const QString &name, const std::optional<ClockTable> &table, int position, int count) {
                m_bellDay->setDayTexts(m_schemes->dayTexts());
                m_bellDay->loadScheme(name, table, position, count);
            });
    connect(&schemes, &SchemeList::emptied, this, [this] {
        m_bellDay->stop();
        m_strip->setArrowsShown(false);
        m_bellDay->showText(kNoSchemes);
        m_timetable->setPlateAvailable(false);
    });
    connect(&schemes, &SchemeList::readFailed, this, [this](const QString &message) {
        m_messages->show(message, MessageKind::Info);
    });

    connect(m_strip.get(), &StatusStrip::previousSchemeClicked, &schemes, &SchemeList::activatePrevious);
    connect(m_strip.get(), &StatusStrip::nextSchemeClicked, &schemes, &SchemeList::activateNext);
    connect(m_strip.get(), &StatusStrip::doubleClicked, this, [this] {
        m_timetable->hide();
        m_settingsWindow->show();
        m_settingsWindow->raise();
        m_settingsWindow->activateWindow();
    });
    connect(m_strip.get(), &StatusStrip::closed, this, [this] { Q_EMIT exitRequested(0); });
    connect(m_settingsWindow.get(), &SettingsWindow::visibilityChanged, this, &Program::placeStrip);

    connect(&m_settings, &Settings::changed, this, [this](SettingKey key) {
        if (key == SettingKey::TextColour)
            m_strip->setTextColour(m_settings.values().textColour);
        if (key == SettingKey::StripShown || key == SettingKey::Placement)
            placeStrip();
    });
    connect(&m_settings, &Settings::storeFailed, this, [this](const QString &message) {
        m_messages->show(message, MessageKind::Info);
    });

    // The other always-on-top windows step back while a message is on screen.
    connect(m_messages.get(), &MessageWindow::messageShown, this, [this] {
        for (QWidget *window : {static_cast<QWidget *>(m_timetable.get()), static_cast<QWidget *>(m_settingsWindow.get())}) {
            if (window->isVisible())
                setStaysOnTop(window, false);
        }
    });
    connect(m_messages.get(), &MessageWindow::messageClosed, this, [this](MessageKind kind) {
        setStaysOnTop(m_timetable.get(), true);
        setStaysOnTop(m_settingsWindow.get(), true);
        if (kind == MessageKind::Fatal)
            Q_EMIT exitRequested(1);
    });
}

void Program::start()
{
    m_firstCopy = m_guard.tryAcquire(10);
    if (!m_firstCopy) {
        m_messages->show(QStringLiteral("Программа уже запущена"), MessageKind::Fatal);
        return;
    }

    m_store.prepare(m_folder.root());
    const SoundLibrary library = SoundLibrary::scan(m_folder);
    m_bellDay->setLibrary(library);
    m_settings.load(m_clock.now().date());
    m_settingsWindow->setLibrary(library);
    m_settingsWindow->showSettings();
    m_strip->setTextColour(m_settings.values().textColour);
    m_folder.makeWorkingFolders();
    loadSchemes();

    // Placed now rather than a second from now.
    placeStrip();

    // Without a sound output every bell would ring in silence; say so once.
    if (!m_sound->audible())
        m_messages->show(QStringLiteral("Не найдено устройство вывода звука: звонки не будут слышны"), MessageKind::Info);
}

void Program::loadSchemes()
{
    // Schemes come from the program folder; server mode switches to the downloaded copies.
    m_bellDay->stop();
    m_schemes->setSource(SchemeSource::Local);
    m_schemes->setReselectName(QString());
    m_schemes->load();
    if (m_schemes->count() > 0) {
        m_strip->setArrowsShown(true);
        m_bellDay->restart();
    }
}

void Program::placeStrip()
{
    if (!m_firstCopy)
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The whole desktop, not its work area: at the bottom the strip lies over the taskbar.
    m_strip->move(stripPosition(m_settings.values().placement, screen->virtualGeometry().size(), m_strip->size()));
    const bool otherWindowOpen = m_settingsWindow->isVisible() || m_timetable->isVisible();
    if (otherWindowOpen || !m_settings.values().stripShown)
        m_strip->hide();
    else if (!m_strip->isVisible())
        m_strip->show();
    if (!m_stripShownOnce && m_strip->isVisible()) {
        m_stripShownOnce = true;
        trace(QStringLiteral("status window shown"));
    }
    if (m_strip->isVisible())
        m_strip->raise();
    if (m_timetable->isVisible())
        m_timetable->raise();
}

} // namespace kk
