#pragma once
// Which of the school's rooms no class uses at each lesson of a day.

#include "timetable/timetable.h"

#include <QString>
#include <QStringList>

namespace kk {

// The room list file: names each ending in "/"; whatever follows the last "/" is not a name.
QStringList readRoomList(const QString &text);

// A school has a few hundred rooms; a longer list is refused rather than searched and shown.
inline constexpr int kMaxRooms = 2000;

// True when some class of `day` has `room` at `lesson` (1-based). A cell's room text holds one
// room, several joined by "/", or two joined by a backslash; only the first backslash joins.
bool roomBusy(const Timetable &day, const QString &room, int lesson);

// For each lesson of `day`, the rooms of `rooms` that are free then, in list order, joined by ", ".
QStringList freeRoomsPerLesson(const Timetable &day, const QStringList &rooms);

// The rooms column is wide enough for the longest list (5 pixels a character), at least 70.
int freeRoomsColumnWidth(const QStringList &freeRooms);

} // namespace kk
