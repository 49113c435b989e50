// The system's reasons for a failed call, said in Russian.

#include "core/system_error.h"

#include "core/trace.h"

#include <cerrno>
#include <cstring>

namespace kk {

// Turns an errno value into a lower-case phrase with no full stop, which fits inside a longer
// sentence. The number comes in as an argument, so the caller must copy errno before another call
// can overwrite it.
QString systemErrorText(int error)
{
    switch (error) {
    case ENOENT:
        return QStringLiteral("нет такого файла или папки");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав доступа");
    case ENOSPC:
        return QStringLiteral("на диске нет места");
    case EDQUOT:
        return QStringLiteral("исчерпана квота на диске");
    case EROFS:
        return QStringLiteral("диск доступен только для чтения");
    case EISDIR:
        return QStringLiteral("это папка, а не файл");
    case ENOTDIR:
        return QStringLiteral("часть пути — не папка");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода на диске");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя");
    // EMFILE is the limit of this process, ENFILE that of the whole system; the text does not tell
    // them apart.
    case EMFILE:
    case ENFILE:
        return QStringLiteral("открыто слишком много файлов");
    // ETXTBSY concerns a program file that is being executed.
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("файл занят");
    case EEXIST:
        return QStringLiteral("файл уже существует");
    case ELOOP:
        return QStringLiteral("слишком много символических ссылок");
    case EFBIG:
        return QStringLiteral("файл слишком большой");
    case ENOMEM:
        return QStringLiteral("не хватает памяти");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("устройство недоступно");
    // On Linux EWOULDBLOCK has the same number, so a case of its own would be a duplicate label
    // and not compile.
    case EAGAIN:
        return QStringLiteral("ресурс временно недоступен");
    case EINVAL:
        return QStringLiteral("недопустимое значение");
    // Zero lands here too and would read as "системная ошибка 0", so call this only after a
    // failure.
    default:
        // Unforeseen: the number for whoever helps the school, the system's words in the trace.
        trace(QStringLiteral("system error %1: %2").arg(error).arg(QString::fromLocal8Bit(std::strerror(error))));
        return QStringLiteral("системная ошибка %1").arg(error);
    }
}

} // namespace kk
