#include "windows/guarded.h"

#include <QMessageBox>

#include <exception>

namespace kk {

namespace {
QString g_lastError;
bool g_quiet = false;
} // namespace

bool guarded(QWidget *parent, const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const std::exception &e) {
        g_lastError = QString::fromUtf8(e.what());
    } catch (...) {
        g_lastError = QStringLiteral("Непредвиденная ошибка");
    }
    if (!g_quiet) {
        // The error's text may quote a file or a server's answer: shown as written.
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Ошибка"), g_lastError, QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    return false;
}

QString lastGuardedError()
{
    return g_lastError;
}

void setGuardedErrorsQuiet(bool quiet)
{
    g_quiet = quiet;
}

} // namespace kk
