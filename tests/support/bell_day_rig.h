#pragma once
// The bell day of one program for the logic tests: settings from the template in a folder of the
// test's own, a manual clock on a Monday morning, the school's clock over it, a sound port that
// records what it is asked, the break music and the clock's step watch, all wired as the program
// wires them. The test ticks by hand.

#include "bells/bell_day.h"
#include "bells/break_music.h"
#include "bells/clock_step_watch.h"
#include "core/clock.h"
#include "core/program_folder.h"
#include "core/school_clock.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "support/fake_sound_port.h"
#include "support/monday_table.h"
#include "support/template_settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

namespace kk::testing {

// The computer's moment of `time` on `date`, as the sound side is told it.
inline qint64 msAt(QTime time, QDate date = kMonday)
{
    return QDateTime(date, time).toMSecsSinceEpoch();
}

class BellDayRig
{
public:
    // The voice files `voices` (in /voices/) for every kind of ring, and the Monday table loaded as
    // "Основное", the first of two schemes.
    explicit BellDayRig(std::initializer_list<const char *> voices = {"one.mp3", "two.mp3", "three.mp3"})
    {
        if (!dir.isValid())
            ADD_FAILURE() << "no folder for the test";
        prepareTemplateSettings(dir.path(), store);
        settings.load(kMonday);
        day.ticker().stop();  // the test ticks by hand
        // Real time passes one second a tick; a wall clock that moves more has stepped.
        steps.setMonotonicClock([this] { return elapsedMs; });
        QObject::connect(&day, &BellDay::second, &steps, &ClockStepWatch::look);
        music.follow(day);
        music.follow(settings);
        SoundLibrary library;
        for (const char *name : voices)
            library.begin.append({QByteArray("/voices/") + name, name, QString::fromLatin1(name)});
        library.breaks = library.begin;
        library.end = library.begin;
        day.ringer().setLibrary(library);
        day.loadScheme(QStringLiteral("Основное"), mondayTable(), 1, 2);
        day.restart();
    }

    // One tick at `time` of `date`, after the step watch's look, as the ticker does it. On later
    // days the test's time really passes between its ticks: no step of the clock.
    void tickAt(QTime time, QDate date = kMonday)
    {
        const qint64 wallStep = clock.now().msecsTo(QDateTime(date, time));
        clock.set(QDateTime(date, time));
        elapsedMs += date == kMonday ? 1000 : std::max<qint64>(wallStep, 1000);
        steps.look();
        day.tick();
    }

    QTemporaryDir dir;
    qint64 elapsedMs = 0;
    ManualClock clock{QDateTime(kMonday, QTime(7, 0))};
    ProgramFolder folder{QStringLiteral("/school")};
    SettingsStore store;
    Settings settings{store};
    SchoolClock school{clock, settings};
    FakeSoundPort sound;
    BellDay day{school, settings, sound, folder};
    BreakMusic music{sound};
    ClockStepWatch steps{school};
};

} // namespace kk::testing
