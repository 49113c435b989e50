#pragma once
// A count with its noun in the form Russian gives that number: 1 название, 2 названия,
// 5 названий, 21 название, 111 названий.

#include <QString>

namespace kk {

inline QString countOf(qint64 n, const QString &one, const QString &few, const QString &many)
{
    const qint64 tens = n % 100;
    const qint64 last = n % 10;
    const QString &noun = (tens >= 11 && tens <= 14) ? many : last == 1 ? one : (last >= 2 && last <= 4) ? few : many;
    return QStringLiteral("%1 %2").arg(n).arg(noun);
}

} // namespace kk
