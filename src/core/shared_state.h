#pragma once
// Process-wide state that every window reads and writes on the GUI thread.
// The names are the ones the whole code base uses for these values.

#include <QString>

#include <array>
#include <cassert>

namespace kk {

// A table indexed from 1, the way the scheme files and the clock talk about rows and fields.
template <int Rows, int Cols>
class Table
{
public:
    static constexpr int rows = Rows;
    static constexpr int cols = Cols;

    QString &operator()(int row, int col)
    {
        assert(row >= 1 && row <= Rows && col >= 1 && col <= Cols);
        return m_cells[static_cast<size_t>((row - 1) * Cols + (col - 1))];
    }
    const QString &operator()(int row, int col) const
    {
        assert(row >= 1 && row <= Rows && col >= 1 && col <= Cols);
        return m_cells[static_cast<size_t>((row - 1) * Cols + (col - 1))];
    }
    void fill(const QString &value) { m_cells.fill(value); }
    bool operator==(const Table &) const = default;

private:
    std::array<QString, static_cast<size_t>(Rows * Cols)> m_cells{};
};

constexpr int kLessonRows = 10;
constexpr int kSchemeFields = 42;  // 6 fields x 7 weekdays
constexpr int kClockEntries = 21;  // start, end, break x 7 weekdays

// Field table of the scheme being edited: the file's fields as written.
using FieldTable = Table<kLessonRows, kSchemeFields>;
// Clock table of the active scheme: start "H:MM", end "H:MM", break minutes per weekday.
using ClockTable = Table<kLessonRows, kClockEntries>;

// Clock states.
enum ClockState : int {
    kNoState = 0,
    kBeforeLessons = 1,
    kLesson = 2,
    kBreak = 3,
    kAfterLessons = 4,
};

// --- Paths and folders
inline QString adr;       // program folder, no trailing separator
inline QString dir_spis;  // "local" or "server"
inline QString avtozagr;  // autostart folder

// --- Server parameters
inline QString ip_serv;
inline QString port_serv;
inline QString port_HTTP;
inline QString login_HTTP;
inline QString pas_HTTP;  // memory only: never written or shown

// --- Bell scheme tables and texts
inline FieldTable shema;
inline ClockTable zvon;
inline QString zakonch1;
inline QString zakonch2;
inline QString zakonch3;
inline QString zakonch4;
inline int shem_num = 0;

// --- Bell clock bookkeeping
inline int start_prog = 0;
inline int star_status = 0;
inline int stop_obnov_spis = 0;
inline int nul_ur = 0;

// --- Break music
inline int mus_pl2_kol = 0;
inline int mus_pl2_num = 0;
inline int mus_peremen = 0;

// --- Guards and modes
inline int combo_vibor = 0;
inline int dat_vibor = 0;
inline int Switch = 0;

// --- Timetable grid size
inline int klass = 0;
inline int max_ur = 0;

// --- Desktop presence
inline bool IsMenuOpen = false;

// Puts every variable back to its process-start value (tests use it between cases).
void resetSharedState();

// Path of a file of the program folder: adr + "/" + the parts joined by "/".
QString adrPath(const QString &suffix);

} // namespace kk
