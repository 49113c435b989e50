/*
 * Holds the program's settings as typed values in memory and mirrors them as text cells of a
 * database table. load() reads the cells, replaces what it cannot use and then announces each key
 * whose value differs; a setter writes its cell, updates memory and announces only a real change.
 * Signals about a value go out after memory holds it, so a slot can read the new state at once.
 * The template for a new installation is made from the same defaults and the same cell mapping. A
 * new setting therefore needs matching entries in cellsOf(), differingKeys(), loadValues() and a
 * setter.
 */
#include "core/settings.h"

#include "core/server_address.h"

#include "core/settings_store.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <atomic>

namespace kk {

namespace {

// Used for both writing and reading the reset date. With another format the stored dates would no
// longer parse, and loadValues() would start the count again from today.
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");
constexpr int kGridResetDays = 60;

// The written half of a pair: the `on` lambda in loadValues() takes exactly "1" as true and any
// other text as false.
QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

struct SoundCells
{
    SettingCell random;
    SettingCell chosen;
};

// Every kind but Begin and Break, None included, gets the cells of the end sound. soundMember(),
// soundKey() and SettingValues::sound() choose the same way; if one differed, a setter would store
// one sound and change or announce another.
SoundCells soundCells(RingKind kind)
{
    switch (kind) {
    case RingKind::Begin:
        return {cell::BeginRandom, cell::BeginChosen};
    case RingKind::Break:
        return {cell::BreakRandom, cell::BreakChosen};
    default:
        return {cell::EndRandom, cell::EndChosen};
    }
}

// The cells as text, for the values given: what the template holds and what the setters store.
std::map<std::pair<QString, int>, QString> cellsOf(const SettingValues &v)
{
    // Keyed by column and row, so two settings given the same cell would not clash visibly: the
    // later put() would replace the earlier text.
    std::map<std::pair<QString, int>, QString> cells;
    auto put = [&cells](SettingCell c, const QString &text) { cells[{QString::fromLatin1(c.column), c.id}] = text; };
    put(cell::ServerAddress, v.serverAddress);
    put(cell::ServerPort, v.serverPort);
    put(cell::AnnouncementsOn, flag(v.announcementsOn));
    put(cell::VoiceMode, flag(v.voiceMode));
    put(cell::SchemeSource, flag(v.source == SchemeSource::Local));
    put(cell::WhiteText, flag(v.textColour == TextColour::White));
    put(cell::SidePanelShown, flag(v.sidePanelShown));
    put(cell::AnnouncementVolume, QString::number(v.announcementVolume));
    put(cell::MusicVolume, QString::number(v.musicVolume));
    for (RingKind kind : {RingKind::Begin, RingKind::Break, RingKind::End}) {
        const SoundCells c = soundCells(kind);
        put(c.random, flag(v.sound(kind).random));
        put(c.chosen, QString::number(v.sound(kind).chosenIndex));
    }
    put(cell::StripShown, flag(v.stripShown));
    put(cell::BreakMusicOn, flag(v.breakMusicOn));
    put(cell::LessonZero, flag(v.lessonZero));
    put(cell::BreakInsteadOfEnd, flag(v.breakInsteadOfEnd));
    put(cell::Autostart, flag(v.autostart));
    put(cell::PlayInOrder, flag(v.playInOrder));
    put(cell::ColumnWidth, QString::number(v.columnWidth));
    put(cell::GridClasses, QString::number(v.gridClasses));
    put(cell::GridLessons, QString::number(v.gridLessons));
    put(cell::GridResetDate, v.gridResetDate.isValid() ? v.gridResetDate.toString(kDateFormat) : QString(QLatin1String("")));
    put(cell::Placement, v.placement.code());
    put(cell::RingOffset, QString::number(v.ringOffsetSecs));
    return cells;
}

} // namespace

// Looser than isUsablePort(): any text that reads as an int passes, so "0" or "70000" is kept as
// stored. The range 1..65535 is applied by ServerAddress::parse().
bool isStoredPort(const QString &text)
{
    bool ok = false;
    text.toInt(&ok);
    return ok;
}

// Two digits, top first and left second, with 2 for yes and 1 for no: top without left is "21",
// neither is "11".
QString StripPlacement::code() const
{
    return QString(QChar(top ? u'2' : u'1')) + QChar(left ? u'2' : u'1');
}

// Accepts any text without failing. Empty and "0" count as "11", any character other than '1'
// means yes, and a missing second digit means left, so "2" gives top and left.
StripPlacement StripPlacement::fromCode(const QString &code)
{
    const QString c = (code.isEmpty() || code == QLatin1String("0")) ? QStringLiteral("11") : code;
    StripPlacement p;
    p.top = c.at(0) != u'1';
    p.left = c.size() < 2 || c.at(1) != u'1';
    return p;
}

// The reference points into this object and lives no longer than it does. None yields the end
// sound, as in soundCells().
const SoundChoice &SettingValues::sound(RingKind kind) const
{
    switch (kind) {
    case RingKind::Begin:
        return beginSound;
    case RingKind::Break:
        return breakSound;
    default:
        return endSound;
    }
}

// A default-made SettingValues is the one source of the defaults: the template gets them here, and
// loadValues() falls back to them through `fresh`.
std::map<std::pair<QString, int>, QString> templateCells()
{
    return cellsOf(SettingValues{});
}

// Expects an open database without a Setting table, since the CREATE fails if there is one. `ok`
// runs through every step, so the first failure skips the rest and the transaction is rolled back:
// the table, its nine rows and their values appear together or not at all.
bool fillSettingsTemplate(QSqlDatabase &db, QString *error)
{
    QSqlQuery q(db);
    bool ok = db.transaction()
              && q.exec(QStringLiteral("CREATE TABLE Setting (id INTEGER PRIMARY KEY, set_1 TEXT, set_2 TEXT, "
                                       "set_3 TEXT, set_4 TEXT)"));
    // Rows 1 to 9 always exist: the program only ever updates them. Cells it never uses stay NULL.
    for (int id = 1; ok && id <= 9; ++id)
        ok = q.exec(QStringLiteral("INSERT INTO Setting (id) VALUES (%1)").arg(id));
    for (const auto &[cellName, text] : templateCells()) {
        if (!ok)
            break;
        // A column name cannot be a bound parameter, so it is put into the statement's text; it
        // comes from the constants behind cellsOf(), not from input. The value and the row id are
        // bound.
        ok = q.prepare(QStringLiteral("UPDATE Setting SET %1 = :value WHERE id = :id").arg(cellName.first));
        q.bindValue(QStringLiteral(":value"), text.isNull() ? QString(QLatin1String("")) : text);
        q.bindValue(QStringLiteral(":id"), cellName.second);
        ok = ok && q.exec();
    }
    if (ok)
        ok = db.commit();
    else
        db.rollback();
    // A failed statement leaves its error in the query. When the query has none, the failure lies
    // with the connection, as with a commit that did not go through.
    if (!ok && error)
        *error = q.lastError().isValid() ? q.lastError().text() : db.lastError().text();
    return ok;
}

bool writeSettingsTemplate(const QString &path, QString *error)
{
    // Qt replaces an open connection when another is added under its name, so each call takes a
    // number of its own; the atomic counter keeps them distinct across threads too.
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("kk_template_%1").arg(counter.fetch_add(1));
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ok = db.open() && fillSettingsTemplate(db, error);
        // Only a failed open is reported here: when the database did open, fillSettingsTemplate()
        // has already set the error, and this must not overwrite it.
        if (!db.isOpen() && error)
            *error = db.lastError().text();
        db.close();
    }
    // Has to stay after the inner block: Qt requires that no QSqlDatabase object for the
    // connection is alive when it is removed, and the block's end destroys `db`.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Nothing is read here; the stored values arrive only with load().
Settings::Settings(SettingsStore &store, QObject *parent) : QObject(parent), m_store(store) {}

namespace {
// The keys whose values differ between two sets of settings, in the order of SettingKey.
QList<SettingKey> differingKeys(const SettingValues &a, const SettingValues &b)
{
    // The grid's two numbers share one key, so a change of either gives a single GridSize. The
    // reset date is left out because it has no key: moving it is not announced.
    const std::pair<SettingKey, bool> keys[] = {
        {SettingKey::ServerAddress, a.serverAddress != b.serverAddress},
        {SettingKey::ServerPort, a.serverPort != b.serverPort},
        {SettingKey::AnnouncementsOn, a.announcementsOn != b.announcementsOn},
        {SettingKey::VoiceMode, a.voiceMode != b.voiceMode},
        {SettingKey::Source, a.source != b.source},
        {SettingKey::TextColour, a.textColour != b.textColour},
        {SettingKey::SidePanelShown, a.sidePanelShown != b.sidePanelShown},
        {SettingKey::AnnouncementVolume, a.announcementVolume != b.announcementVolume},
        {SettingKey::MusicVolume, a.musicVolume != b.musicVolume},
        {SettingKey::BeginSound, a.beginSound != b.beginSound},
        {SettingKey::BreakSound, a.breakSound != b.breakSound},
        {SettingKey::EndSound, a.endSound != b.endSound},
        {SettingKey::StripShown, a.stripShown != b.stripShown},
        {SettingKey::BreakMusicOn, a.breakMusicOn != b.breakMusicOn},
        {SettingKey::LessonZero, a.lessonZero != b.lessonZero},
        {SettingKey::BreakInsteadOfEnd, a.breakInsteadOfEnd != b.breakInsteadOfEnd},
        {SettingKey::Autostart, a.autostart != b.autostart},
        {SettingKey::PlayInOrder, a.playInOrder != b.playInOrder},
        {SettingKey::ColumnWidth, a.columnWidth != b.columnWidth},
        {SettingKey::GridSize, a.gridClasses != b.gridClasses || a.gridLessons != b.gridLessons},
        {SettingKey::Placement, a.placement != b.placement},
        {SettingKey::RingOffset, a.ringOffsetSecs != b.ringOffsetSecs},
    };
    QList<SettingKey> out;
    for (const auto &[key, differs] : keys) {
        if (differs)
            out.append(key);
    }
    return out;
}
} // namespace

void Settings::load(const QDate &today)
{
    // Owners made before the load hold the values they were made with; each value the load
    // changes is told, so that no owner can miss the stored one.
    const SettingValues before = m_values;
    loadValues(today);
    // Runs only after loadValues() has finished, so a slot called for the first key already sees
    // the complete new set.
    for (SettingKey key : differingKeys(before, m_values))
        Q_EMIT changed(key);
}

// Fills most values in a local `v`, then handles the grid and the ring offset on m_values itself,
// because those may write defaults back to the store. It emits no changed(); a failed write can
// still send userMessage() midway.
void Settings::loadValues(const QDate &today)
{
    const SettingValues fresh;
    auto on = [this](SettingCell c) { return m_store.read(c) == QLatin1String("1"); };
    // A number the program cannot read (empty, "50.5", too large) is the new installation's
    // value: an unreadable volume must never mean silence.
    auto number = [this](SettingCell c, int fallback) {
        // The raw text is kept beside the number form because the latter cannot tell an empty or
        // wordy cell from a zero.
        const QString raw = m_store.read(c).trimmed();
        if (raw.isEmpty())
            return fallback;
        bool ok = false;
        const int value = m_store.read(c, CellMode::Number).toInt(&ok);
        if (!ok)
            return fallback;
        // The number form reads any text that is no number as "0": only a real zero is zero.
        if (value == 0) {
            bool isNumber = false;
            QString(raw).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&isNumber);
            if (!isNumber)
                return fallback;
        }
        return value;
    };

    SettingValues v;
    // Dropped rather than used: the server link then says that the server data is missing.
    v.serverAddress = m_store.read(cell::ServerAddress);
    if (!isServerAddress(v.serverAddress))
        v.serverAddress.clear();
    v.serverPort = m_store.read(cell::ServerPort);
    if (!isStoredPort(v.serverPort))
        v.serverPort.clear();
    v.announcementsOn = on(cell::AnnouncementsOn);
    v.voiceMode = on(cell::VoiceMode);
    v.source = on(cell::SchemeSource) ? SchemeSource::Local : SchemeSource::Server;
    v.textColour = on(cell::WhiteText) ? TextColour::White : TextColour::Black;
    v.sidePanelShown = on(cell::SidePanelShown);
    // The fallback comes first and the limits second: a stored 250 becomes 100, -5 becomes 0, and
    // "abc" becomes the default. The cell itself is not rewritten.
    v.announcementVolume = qBound(0, number(cell::AnnouncementVolume, fresh.announcementVolume), 100);
    v.musicVolume = qBound(0, number(cell::MusicVolume, fresh.musicVolume), 100);
    for (RingKind kind : {RingKind::Begin, RingKind::Break, RingKind::End}) {
        const SoundCells c = soundCells(kind);
        // sound() gives only const access, so the member is picked here by hand; being a
        // reference, `choice` writes straight into `v`.
        SoundChoice &choice = kind == RingKind::Begin ? v.beginSound : kind == RingKind::Break ? v.breakSound : v.endSound;
        choice.random = on(c.random);
        // Taken without limits, unlike the volumes: this class does not know how many sounds a
        // folder holds.
        choice.chosenIndex = number(c.chosen, fresh.sound(kind).chosenIndex);
    }
    v.stripShown = on(cell::StripShown);
    v.breakMusicOn = on(cell::BreakMusicOn);
    v.lessonZero = on(cell::LessonZero);
    v.breakInsteadOfEnd = on(cell::BreakInsteadOfEnd);
    v.autostart = on(cell::Autostart);
    v.playInOrder = on(cell::PlayInOrder);
    v.columnWidth = qBound(55, number(cell::ColumnWidth, fresh.columnWidth), 100);
    // A cell whose text is no number comes back from this read as "0", which fromCode() treats as
    // "11".
    v.placement = StripPlacement::fromCode(m_store.read(cell::Placement, CellMode::Number));
    // Must come before the grid and offset steps: they set fields of m_values that `v` holds only
    // as defaults, and a later assignment would undo them.
    m_values = v;

    // The timetable grid's size: an empty cell is stored as its default, and the size falls back
    // to the defaults on the first start more than 60 days after the last reset.
    const QDate resetDate = QDate::fromString(m_store.read(cell::GridResetDate), kDateFormat);
    m_values.gridResetDate = resetDate;
    // An empty or unreadable date only starts the count from today; the stored sizes stay.
    if (!resetDate.isValid()) {
        m_values.gridResetDate = today;
        store(cell::GridResetDate, today.toString(kDateFormat));
    } else if (resetDate.daysTo(today) > kGridResetDays) {
        // A difference of exactly 60 days keeps the sizes and 61 resets them; a date in the future
        // gives a negative number and changes nothing. Only the cells are reset here, and the loop
        // below reads them back into memory, so it has to follow.
        store(cell::GridClasses, QString::number(fresh.gridClasses));
        store(cell::GridLessons, QString::number(fresh.gridLessons));
        m_values.gridResetDate = today;
        store(cell::GridResetDate, today.toString(kDateFormat));
    }
    for (auto [gridCell, member, fallback] : {std::tuple{cell::GridClasses, &SettingValues::gridClasses, fresh.gridClasses},
                                              std::tuple{cell::GridLessons, &SettingValues::gridLessons, fresh.gridLessons}}) {
        if (m_store.read(gridCell).isEmpty())
            store(gridCell, QString::number(fallback));
        // Reads the cell again after a default may have been written to it. There is a lower limit
        // only: a negative size becomes 0.
        m_values.*member = qMax(0, number(gridCell, fallback));
    }
    loadRingOffset(number);
}

// A template because `number` is a lambda of loadValues(), whose type has no name to write here.
template <typename Number>
void Settings::loadRingOffset(const Number &number)
{
    // A settings file from before the offset has no value: the default is written once.
    if (m_store.read(cell::RingOffset).trimmed().isEmpty())
        store(cell::RingOffset, QString::number(SettingValues{}.ringOffsetSecs));
    // An empty cell got the default above, so this fallback of 0 serves text that cannot be read
    // as a number: such an offset means no shift at all.
    m_values.ringOffsetSecs = qBound(-SettingValues::kRingOffsetMaxSecs, number(cell::RingOffset, 0),
                                     SettingValues::kRingOffsetMaxSecs);
}

// A SettingsError goes no further than a message to the user, and callers are not told. They go on
// to change memory, so after a failed write the new value holds for this run while the cell keeps
// what it had.
void Settings::store(const SettingCell &c, const QString &text)
{
    try {
        m_store.write(c, text);
    } catch (const SettingsError &e) {
        Q_EMIT userMessage(QString::fromUtf8(e.what()), MessageKind::Info);
    }
}

// Assigns before emitting, so a slot reads the new value. An equal value is silent, which also
// ends the circle when a slot passes the same value back to the setter.
template <typename T>
void Settings::update(T SettingValues::*member, const T &value, SettingKey key)
{
    const bool differs = !(m_values.*member == value);
    m_values.*member = value;
    if (differs)
        Q_EMIT changed(key);
}

// Stores the texts as given, without checking them. Both fields are set before the first signal,
// so a slot for the address never sees the old port. Both signals go out even when only one part
// changed, unlike in load(), where each key is compared alone.
void Settings::setServer(const QString &address, const QString &port)
{
    const bool differs = m_values.serverAddress != address || m_values.serverPort != port;
    m_values.serverAddress = address;
    m_values.serverPort = port;
    store(cell::ServerAddress, address);
    store(cell::ServerPort, port);
    if (differs) {
        Q_EMIT changed(SettingKey::ServerAddress);
        Q_EMIT changed(SettingKey::ServerPort);
    }
}

// As in the other setters, the cell is written even when the value is the same; update() only
// decides whether changed() is sent.
void Settings::setAnnouncementsOn(bool on)
{
    store(cell::AnnouncementsOn, flag(on));
    update(&SettingValues::announcementsOn, on, SettingKey::AnnouncementsOn);
}

void Settings::setVoiceMode(bool voice)
{
    store(cell::VoiceMode, flag(voice));
    update(&SettingValues::voiceMode, voice, SettingKey::VoiceMode);
}

// The cell asks "is it local?", so Local is "1" and Server "0". cellsOf() and loadValues() use the
// same sense, and the three must change together.
void Settings::setSource(SchemeSource source)
{
    store(cell::SchemeSource, flag(source == SchemeSource::Local));
    update(&SettingValues::source, source, SettingKey::Source);
}

void Settings::setTextColour(TextColour colour)
{
    store(cell::WhiteText, flag(colour == TextColour::White));
    update(&SettingValues::textColour, colour, SettingKey::TextColour);
}

void Settings::setSidePanelShown(bool shown)
{
    store(cell::SidePanelShown, flag(shown));
    update(&SettingValues::sidePanelShown, shown, SettingKey::SidePanelShown);
}

void Settings::setAnnouncementVolume(int percent)
{
    // Limited before anything else, so that cell, memory and signal agree: 130 is stored as "100",
    // and a second 130 sends no signal.
    percent = qBound(0, percent, 100);
    store(cell::AnnouncementVolume, QString::number(percent));
    update(&SettingValues::announcementVolume, percent, SettingKey::AnnouncementVolume);
}

void Settings::setMusicVolume(int percent)
{
    percent = qBound(0, percent, 100);
    store(cell::MusicVolume, QString::number(percent));
    update(&SettingValues::musicVolume, percent, SettingKey::MusicVolume);
}

namespace {
// Gives the setters write access to a sound by its kind, where sound() would give only a const
// reference.
SoundChoice SettingValues::*soundMember(RingKind kind)
{
    switch (kind) {
    case RingKind::Begin:
        return &SettingValues::beginSound;
    case RingKind::Break:
        return &SettingValues::breakSound;
    default:
        return &SettingValues::endSound;
    }
}

SettingKey soundKey(RingKind kind)
{
    switch (kind) {
    case RingKind::Begin:
        return SettingKey::BeginSound;
    case RingKind::Break:
        return SettingKey::BreakSound;
    default:
        return SettingKey::EndSound;
    }
}
} // namespace

void Settings::setSoundRandom(RingKind kind, bool random)
{
    store(soundCells(kind).random, flag(random));
    // Works on a copy so that the other half, chosenIndex, is kept and update() can still compare
    // old with new. Changed in place, the two would be equal and no signal would go out.
    SoundChoice choice = m_values.*soundMember(kind);
    choice.random = random;
    update(soundMember(kind), choice, soundKey(kind));
}

void Settings::setSoundChosenIndex(RingKind kind, int index)
{
    // Only the index cell is written; the random flag keeps its own cell and its value.
    store(soundCells(kind).chosen, QString::number(index));
    SoundChoice choice = m_values.*soundMember(kind);
    choice.chosenIndex = index;
    update(soundMember(kind), choice, soundKey(kind));
}

void Settings::setStripShown(bool shown)
{
    store(cell::StripShown, flag(shown));
    update(&SettingValues::stripShown, shown, SettingKey::StripShown);
}

void Settings::setBreakMusicOn(bool on)
{
    store(cell::BreakMusicOn, flag(on));
    update(&SettingValues::breakMusicOn, on, SettingKey::BreakMusicOn);
}

void Settings::setLessonZero(bool on)
{
    store(cell::LessonZero, flag(on));
    update(&SettingValues::lessonZero, on, SettingKey::LessonZero);
}

void Settings::setBreakInsteadOfEnd(bool on)
{
    store(cell::BreakInsteadOfEnd, flag(on));
    update(&SettingValues::breakInsteadOfEnd, on, SettingKey::BreakInsteadOfEnd);
}

void Settings::setAutostart(bool on)
{
    store(cell::Autostart, flag(on));
    update(&SettingValues::autostart, on, SettingKey::Autostart);
}

void Settings::setPlayInOrder(bool on)
{
    store(cell::PlayInOrder, flag(on));
    update(&SettingValues::playInOrder, on, SettingKey::PlayInOrder);
}

void Settings::setColumnWidth(int width)
{
    // The same limits as in loadValues(); if they differed, a width accepted here could change at
    // the next start.
    width = qBound(55, width, 100);
    store(cell::ColumnWidth, QString::number(width));
    update(&SettingValues::columnWidth, width, SettingKey::ColumnWidth);
}

// update() compares one member at a time, so the pair is compared here by hand to give one signal
// for both. The reset date is not touched: the 60 days run from the last reset, not from the last
// change of size.
void Settings::setGridSize(int classes, int lessons)
{
    store(cell::GridClasses, QString::number(classes));
    store(cell::GridLessons, QString::number(lessons));
    const bool differs = m_values.gridClasses != classes || m_values.gridLessons != lessons;
    m_values.gridClasses = classes;
    m_values.gridLessons = lessons;
    if (differs)
        Q_EMIT changed(SettingKey::GridSize);
}

// The limit is the same in both directions, since a negative offset makes the bells ring earlier.
// SchoolClock reads the offset at each call, so the new one applies as soon as update() has set
// it.
void Settings::setRingOffset(int secs)
{
    secs = qBound(-SettingValues::kRingOffsetMaxSecs, secs, SettingValues::kRingOffsetMaxSecs);
    store(cell::RingOffset, QString::number(secs));
    update(&SettingValues::ringOffsetSecs, secs, SettingKey::RingOffset);
}

void Settings::setPlacement(StripPlacement placement)
{
    // code() writes only the digits 1 and 2, so there is no leading zero to lose when loadValues()
    // reads the cell in number form.
    store(cell::Placement, placement.code());
    update(&SettingValues::placement, placement, SettingKey::Placement);
}

} // namespace kk
