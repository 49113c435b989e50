/*
 * Takes an administrator's name and optional school, reads the password from standard input and
 * stores the account, its hash and an audit entry. The checks that need no password come first,
 * then the password is read and judged, and only then is the state database opened, so refused
 * input never touches it. On a terminal the echo is switched off while typing, and the saved
 * terminal settings are shared with a signal handler that puts them back if the program is
 * interrupted.
 */
#include "admin_command.h"

#include "admin_store.h"
#include "audit_log.h"
#include "password_hash.h"
#include "state_database.h"

#include <sodium.h>

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>

namespace kks {

namespace {

termios g_savedTerminal;
volatile std::sig_atomic_t g_echoOff = 0;

// Interrupted at the prompt: the terminal gets its echo back before the process ends.
extern "C" void restoreTerminalAndExit(int signal)
{
    // Settings are put back only while the echo is off, since before the first prompt nothing has
    // been saved. The exit status follows the shell's convention: SIGINT, number 2, ends with 130.
    if (g_echoOff)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    ::_exit(128 + signal);
}

// False only when nothing more could be read; an empty line counts as read and is left for the
// caller to judge.
bool readLine(std::string &line)
{
    if (!std::getline(std::cin, line))
        return false;
    // A line piped in with Windows line ends arrives as "secret\r", because getline removes only
    // the \n.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// One line typed without echo; false at the end of input.
bool askHidden(const QString &prompt, std::string &line, std::FILE *out)
{
    std::fputs(prompt.toUtf8().constData(), out);
    // The prompt ends without a newline, so a buffered stream could hold it back while the program
    // already waits for input.
    std::fflush(out);
    termios quiet{};
    ::tcgetattr(STDIN_FILENO, &g_savedTerminal);
    quiet = g_savedTerminal;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    // With ECHO off, ECHONL still shows the Enter key, so the next message starts on its own line.
    quiet.c_lflag |= ECHONL;
    std::signal(SIGINT, restoreTerminalAndExit);
    std::signal(SIGTERM, restoreTerminalAndExit);
    std::signal(SIGHUP, restoreTerminalAndExit);
    // Set before the echo goes off and cleared only after it is back. A signal in between may
    // restore settings that are already right, but can never leave the terminal silent.
    g_echoOff = 1;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    const bool read = readLine(line);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    g_echoOff = 0;
    return read;
}

// Wipes the typed password from memory once it is hashed.
struct Wiped
{
    std::string &text;
    // Holds a reference, so it must be declared after its string: destructors run in reverse
    // order, and the wipe then happens while the string still exists, on every return path.
    ~Wiped() { sodium_memzero(text.data(), text.size()); }
};

} // namespace

std::optional<int> schoolNumber(const QString &text)
{
    // "12" gives 12, while "0", "-3", "+5", "5a" and a number too large for int all give nullopt.
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || number < 1 || text.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return number;
}

// Returns 0 when saved, 2 when the name, the configuration or the database stops the command, and
// 1 when encryption, the password or the saving fails.
int addAdmin(const ServerConfig &config, const QString &name, const std::optional<int> &school, std::FILE *out)
{
    if (const QString problem = adminNameProblem(name); !problem.isEmpty()) {
        std::fprintf(out, "%s\n", problem.toUtf8().constData());
        return 2;
    }
    if (config.stateFolder.isEmpty()) {
        std::fprintf(out, "%s\n",
                     QStringLiteral("В настройках сервера не задана папка состояния: администраторов негде хранить.")
                         .toUtf8().constData());
        return 2;
    }
    if (!startSodium()) {
        std::fprintf(out, "%s\n", QStringLiteral("Не удалось запустить шифрование.").toUtf8().constData());
        return 1;
    }
    std::string password;
    std::string again;
    Wiped wipePassword{password};
    Wiped wipeAgain{again};
    // Only a person at a terminal is asked twice, since hidden typing can't be checked by eye; a
    // pipe gives a single line.
    if (::isatty(STDIN_FILENO)) {
        if (!askHidden(QStringLiteral("Пароль администратора %1: ").arg(name), password, out)
            || !askHidden(QStringLiteral("Еще раз: "), again, out))
            return 1;
        if (password != again) {
            std::fprintf(out, "%s\n", QStringLiteral("Пароли не совпадают. Администратор не изменен.").toUtf8().constData());
            return 1;
        }
    } else if (!readLine(password)) {
        std::fprintf(out, "%s\n", QStringLiteral("Пароль не получен.").toUtf8().constData());
        return 1;
    }
    const QString typed = QString::fromStdString(password);
    if (const QString problem = passwordProblem(typed); !problem.isEmpty()) {
        std::fprintf(out, "%s\n", problem.toUtf8().constData());
        return 1;
    }
    QString error;
    const std::unique_ptr<StateDatabase> db = StateDatabase::open(
        config.stateFolder + QLatin1Char('/') + QLatin1String(StateDatabase::kFileName), &error);
    if (!db) {
        std::fprintf(out, "kolokord-server: %s\n", error.toUtf8().constData());
        return 2;
    }
    const std::string hash = hashPassword(typed);
    // One moment for both the account and its audit entry, so the two records agree.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // An empty hash means hashing failed, and it must not reach the store as an account's
    // password.
    const AdminStore::Saved saved = hash.empty() ? AdminStore::Saved::Failed
                                                 : AdminStore(*db).saveAccount(name, school, hash, now);
    if (saved == AdminStore::Saved::Failed) {
        std::fprintf(out, "%s\n", QStringLiteral("Не удалось записать администратора в базу сервера.").toUtf8().constData());
        return 1;
    }
    AuditEntry entry;
    entry.at = now;
    // The command has no signed-in user, so the account is recorded as the actor of its own
    // change.
    entry.actor = name;
    entry.school = school;
    entry.action = QString::fromLatin1(saved == AdminStore::Saved::Added ? audit::kAccountAdded : audit::kPasswordReplaced);
    AuditLog(*db).record(entry);
    const QString role = school ? QStringLiteral("школы %1").arg(*school) : QStringLiteral("района");
    const QString done = saved == AdminStore::Saved::Added
                             ? QStringLiteral("Администратор %1 (%2) добавлен.").arg(name, role)
                             : QStringLiteral("Пароль администратора %1 (%2) заменен, его прежние сеансы завершены.")
                                   .arg(name, role);
    std::fprintf(out, "%s\n", done.toUtf8().constData());
    return 0;
}

} // namespace kks
