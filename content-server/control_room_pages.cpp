// The control room's pages: plain HTML in Russian, one small style sheet, no script; readable on
// a phone 360 px wide (nothing wider than the screen: long names and digests wrap).

#include "control_room.h"

#include <QStringList>

namespace kks::pages {

namespace {

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

QString shortDigest(const QString &digest)
{
    // An empty digest stands for a file that was not there, so a newly created file reads as "no
    // file" before the arrow and a digest after it.
    if (digest.isEmpty())
        return QStringLiteral("нет файла");
    // The first 12 characters are enough to compare entries by eye, and the whole digest appears
    // as a tooltip. It is inserted unescaped, so it must not contain HTML characters.
    return QStringLiteral("<span title=\"%1\">%2…</span>").arg(digest, digest.left(12));
}

} // namespace

std::string document(const QString &title, const QString &body)
{
    // The title is plain text and is escaped here, while the body is ready HTML whose parts the
    // caller has already escaped. Both go into one arg() call, so a percent sign followed by a
    // digit in the body is left alone. toStdString produces UTF-8, which is what the page
    // declares.
    return (QStringLiteral("<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                           "<title>%1</title><link rel=\"stylesheet\" href=\"/admin/style.css\"></head>\n<body>%2</body></html>\n")
                .arg(escaped(title), body))
        .toStdString();
}

std::string styleSheet()
{
    // Styles have to stay in this served sheet, because the pages' Content-Security-Policy blocks
    // inline ones. The border-box rule keeps the full-width inputs, with their padding and border,
    // from growing wider than a phone's screen.
    return R"css(*{box-sizing:border-box}
body{margin:0;font:16px/1.45 "DejaVu Sans",Arial,sans-serif;color:#1b1b1b;background:#f4f5f7;overflow-wrap:anywhere}
main,header{max-width:60rem;margin:0 auto;padding:1rem}
header{background:#fff;border-bottom:1px solid #d6d9de;display:flex;flex-wrap:wrap;gap:.5rem 1rem;align-items:center;justify-content:space-between}
h1{font-size:1.3rem;margin:.2rem 0}
h2{font-size:1.1rem}
form.signin{background:#fff;border:1px solid #d6d9de;border-radius:6px;padding:1rem;max-width:24rem;margin:1rem auto}
label{display:block;margin:.6rem 0 .2rem}
input{width:100%;font:inherit;padding:.5rem;border:1px solid #9aa1ab;border-radius:4px}
button{font:inherit;padding:.5rem 1.2rem;margin-top:1rem;border:0;border-radius:4px;background:#1f5fa8;color:#fff;cursor:pointer}
header button{margin:0}
.error{color:#a40000;font-weight:bold}
ol.log{list-style:none;padding:0;margin:0}
ol.log li{background:#fff;border:1px solid #d6d9de;border-radius:4px;padding:.5rem .7rem;margin:.4rem 0}
.when,.where{color:#555;font-size:.9rem}
)css";
}

QString roleText(const std::optional<int> &school)
{
    // No school means the whole district. The result is fixed text and a number, so controlRoom
    // inserts it without escaping.
    return school ? QStringLiteral("администратор школы %1").arg(*school) : QStringLiteral("администратор района");
}

std::string signInForm(const QString &message, const QString &name)
{
    // An empty message leaves out the error paragraph, as on a first visit. After a failed attempt
    // the name is filled in again, but the password has to be retyped.
    const QString error = message.isEmpty() ? QString() : QStringLiteral("<p class=\"error\" role=\"alert\">%1</p>").arg(escaped(message));
    return document(QStringLiteral("Вход в управление Колокордом"),
                    QStringLiteral("<main><form class=\"signin\" method=\"post\" action=\"/admin/login\">"
                                   "<h1>Вход в управление Колокордом</h1>%1"
                                   "<label for=\"name\">Имя</label>"
                                   "<input id=\"name\" name=\"name\" value=\"%2\" maxlength=\"64\" autocomplete=\"username\" "
                                   "autocapitalize=\"none\" required>"
                                   "<label for=\"password\">Пароль</label>"
                                   "<input id=\"password\" name=\"password\" type=\"password\" "
                                   "autocomplete=\"current-password\" required>"
                                   "<button type=\"submit\">Войти</button></form></main>")
                        .arg(error, escaped(name)));
}

std::string controlRoom(const AdminSession &session, const std::vector<AuditEntry> &entries)
{
    // Entries are shown in the order given. The heading promises the newest first, so the caller
    // has to pass them that way.
    QString log;
    for (const AuditEntry &e : entries) {
        // Times are converted to the server's local zone: with a server at UTC+3, an entry made at
        // 09:00 UTC reads 12:00.
        QString line = QStringLiteral("<li><span class=\"when\">%1</span> <b>%2</b> %3")
                           .arg(e.at.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), escaped(e.actor),
                                escaped(auditActionText(e.action)));
        // The school is named only to a district administrator, whose own account has none; a
        // school's administrator would just see their own number repeated.
        if (e.school && !session.account.school)
            line += QStringLiteral(" (школа %1)").arg(*e.school);
        // Entries without a file, such as sign-ins and sign-outs, skip this part and show only the
        // time, the name, the action and the address.
        if (!e.file.isEmpty())
            line += QStringLiteral("<br>«%1»: %2 → %3").arg(escaped(e.file), shortDigest(e.digestBefore),
                                                            shortDigest(e.digestAfter));
        if (!e.address.isEmpty())
            line += QStringLiteral(" <span class=\"where\">с адреса %1</span>").arg(escaped(e.address));
        log += line + QStringLiteral("</li>\n");
    }
    if (log.isEmpty())
        log = QStringLiteral("<li>Записей пока нет.</li>");
    // Signing out is a form rather than a link because ControlRoom::post requires the CSRF token.
    // The number in the heading is the most entries that are asked for, not how many are listed.
    return document(
        QStringLiteral("Управление Колокордом"),
        QStringLiteral("<header><div><h1>Управление Колокордом</h1><p>Вы вошли как <b>%1</b>, %2.</p></div>"
                       "<form method=\"post\" action=\"/admin/logout\"><input type=\"hidden\" name=\"csrf\" value=\"%3\">"
                       "<button type=\"submit\">Выйти</button></form></header>\n"
                       "<main><p><a href=\"/admin/schemes\">Схемы звонков</a> · <a href=\"/admin/pcs\">Компьютеры со звонками</a></p><h2>Журнал изменений</h2><p>Последние %4 записей, новые сверху.</p><ol class=\"log\">%5</ol></main>")
            .arg(escaped(session.account.name), roleText(session.account.school), escaped(session.csrf),
                 QString::number(kAuditShown), log));
}

std::string notice(const QString &title, const QString &text)
{
    // Both arguments are plain text and are escaped here, so a caller may put a requested scheme
    // name into the text as it came, but markup would show up as literal characters.
    return document(title, QStringLiteral("<main><h1>%1</h1><p>%2</p><p><a href=\"/admin\">Страница управления</a></p></main>")
                               .arg(escaped(title), escaped(text)));
}

} // namespace kks::pages
