#pragma once
// A class timetable file of any number of classes, as the window tests and the paint benchmark
// feed the timetable window: eight lessons with the long subjects and rooms schools write.

#include <QChar>
#include <QString>
#include <QStringList>

namespace kk::testing {

inline QString timetableOfClasses(int classes)
{
    static const QStringList subjects{
        QStringLiteral("Математика"),          QStringLiteral("Русский язык"),
        QStringLiteral("Физкультура"),         QStringLiteral("Основы безопасности жизнедеятельности"),
        QStringLiteral("Литературное чтение"), QStringLiteral("ИЗО"),
        QStringLiteral("Обществознание"),      QStringLiteral("Англ. яз./нем. яз."),
        QStringLiteral("Информатика и ИКТ"),
    };
    static const QStringList rooms{QStringLiteral("12"), QStringLiteral("201/305"), QStringLiteral("Спортзал")};
    constexpr int kLessons = 8;
    QString text = QStringLiteral("rasp||x||%1||%2||").arg(kLessons).arg(classes);
    for (int c = 0; c < classes; ++c)
        text += QStringLiteral("%1%2$").arg(5 + c % 7).arg(QChar(0x0410 + c / 7 % 32));
    text += QStringLiteral("||");
    for (int l = 0; l < kLessons; ++l) {
        for (int c = 0; c < classes; ++c)
            text += QStringLiteral("%1$%2$Учитель %3$").arg(subjects[(l + c) % subjects.size()], rooms[(l * 3 + c) % rooms.size()]).arg(c % 40);
        text += QLatin1Char('|');
    }
    return text;
}

} // namespace kk::testing
