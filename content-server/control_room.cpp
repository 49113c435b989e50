/*
 * Answers requests under /admin and decides what a visitor may see or do. A GET looks up the
 * session behind the cookie's token and gets the page or, without a session, the sign-in form.
 * Signing in passes the rate limit, then the password check, then the creation of a session, and
 * its token goes back as the cookie. Other POSTs need both that session and the CSRF token from
 * the form, and only then reach sign-out, the scheme pages or the computer list. Sign-ins,
 * sign-outs and the content editor share one audit log, and the time comes from the clock given to
 * the constructor.
 */
#include "control_room.h"

#include "control_room_pcs.h"

#include "login_limit.h"
#include "password_hash.h"
#include "publish.h"
#include "state_database.h"

#include <httplib.h>

#include <algorithm>

namespace kks {

namespace {

constexpr char kHtml[] = "text/html; charset=utf-8";

// Nothing of the control room is cached, framed or allowed to run script.
void secure(httplib::Response &res)
{
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    // With 'none' as the default, scripts, images and fonts are refused as well. Style sheets load
    // only from this server, so an inline style in a page would have no effect.
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
}

void page(httplib::Response &res, int status, const std::string &html)
{
    sendPage(res, status, html);
}

void seeOther(httplib::Response &res, const std::string &cookie)
{
    // Status 303 makes the browser fetch /admin with a GET, so reloading the page afterwards does
    // not send the sign-in form again.
    secure(res);
    res.status = 303;
    res.set_header("Location", "/admin");
    res.set_header("Set-Cookie", cookie);
    res.set_content("", kHtml);
}

std::string sessionCookie(const QString &token, std::chrono::seconds maxAge)
{
    // An empty token with Max-Age=0 makes the browser drop the cookie; signOut relies on this.
    // Path has to stay the same in both uses, or the browser would treat them as two different
    // cookies.
    return std::string(kSessionCookie) + "=" + token.toStdString() + "; Max-Age=" + std::to_string(maxAge.count())
           + "; Path=/admin; HttpOnly; SameSite=Strict";
}

QString formField(const httplib::Request &req, const char *key)
{
    return req.has_param(key) ? QString::fromStdString(req.get_param_value(key)) : QString();
}

QString tokenOf(const httplib::Request &req)
{
    return QString::fromStdString(cookieValue(req.get_header_value("Cookie"), kSessionCookie));
}

QString addressOf(const httplib::Request &req)
{
    return QString::fromStdString(req.remote_addr);
}

} // namespace

void sendPage(httplib::Response &res, int status, const std::string &html)
{
    secure(res);
    res.status = status;
    res.set_content(html, kHtml);
}

// Walks the header pair by pair and returns the first match. In "a=1; kolokord_admin=xyz" the
// first pair fails, the second loses its leading space, its 14-character name matches, and "xyz"
// is returned.
std::string cookieValue(const std::string &header, const std::string &name)
{
    std::size_t at = 0;
    while (at < header.size()) {
        // find gives npos for the last pair, which has no semicolon; min turns that into the
        // header's end.
        const std::size_t end = std::min(header.find(';', at), header.size());
        std::string_view pair(header.data() + at, end - at);
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        // The strict size comparison guarantees that pair[name.size()] exists. Requiring '=' there
        // keeps a cookie whose name merely starts with this one from matching.
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
            return std::string(pair.substr(name.size() + 1));
        at = end + 1;
    }
    return {};
}

ControlRoom::ControlRoom(StateDatabase &db, Clock clock, const QString &contentFolder)
    : m_store(db), m_audit(db), m_pcs(db), m_clock(std::move(clock))
{
    prepareNobody();
    // Without a folder m_content stays null, and the scheme pages test for that before using it.
    // It is declared after m_audit, which it is given, so it is destroyed first.
    if (!contentFolder.isEmpty())
        m_content = std::make_unique<SchoolContent>(contentFolder, m_audit);
}

// Defined here because destroying the unique_ptr needs the complete SchoolContent, which the
// header only declares.
ControlRoom::~ControlRoom() = default;

void ControlRoom::get(const httplib::Request &req, httplib::Response &res)
{
    // Answered before any session lookup, since the sign-in form links the style sheet too. These
    // replies skip secure(), whose no-store would rule out the hour of caching.
    if (req.path == "/admin/style.css" || req.path == "/admin/pcs.css") {
        res.status = 200;
        res.set_header("Cache-Control", "max-age=3600");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_content(req.path == "/admin/pcs.css" ? pages::pcsStyleSheet() : pages::styleSheet(), "text/css; charset=utf-8");
        return;
    }
    if (req.path != "/admin" && req.path != "/admin/" && req.path != "/admin/pcs") {
        const std::optional<AdminSession> session = m_store.session(tokenOf(req), m_clock());
        // With a session, getEdit sends the reply itself and returns true if the path is one of
        // its own. Without one, a scheme page's address brings up the sign-in form and any other
        // path gets the 404.
        if (session ? getEdit(*session, req, res) : isEditPage(req.path)) {
            if (!session)
                page(res, 200, pages::signInForm({}, {}));
            return;
        }
        page(res, 404, pages::notice(QStringLiteral("Нет такой страницы"), QStringLiteral("Такой страницы нет.")));
        return;
    }
    const std::optional<AdminSession> session = m_store.session(tokenOf(req), m_clock());
    if (!session) {
        page(res, 200, pages::signInForm({}, {}));
        return;
    }
    if (req.path == "/admin/pcs") {
        page(res, 200, pages::pcs(*session, m_pcs.all(), m_clock()));
        return;
    }
    page(res, 200, pages::controlRoom(*session, m_audit.latest(kAuditShown, session->account.school)));
}

void ControlRoom::signIn(const httplib::Request &req, httplib::Response &res)
{
    const QDateTime now = m_clock();
    const QString address = addressOf(req);
    // Trimmed and cut once here, so the rate limit, the account lookup and the log all work with
    // the same name.
    const QString name = formField(req, "name").trimmed().left(kAdminNameMax);
    const QString password = formField(req, "password");

    // Comes before the password check, so a refused attempt costs no hashing. It returns before
    // the audit entry is made.
    const AdminStore::Attempt attempt = m_store.beginAttempt(address, name, now);
    if (attempt.refusedFor) {
        res.set_header("Retry-After", std::to_string(attempt.refusedFor->count()));
        page(res, 429,
             pages::signInForm(QStringLiteral("Слишком много попыток входа. Попробуйте через %1 мин.")
                                   .arg(minutesToWait(*attempt.refusedFor)),
                               name));
        return;
    }

    const std::optional<AdminAccount> account = m_store.account(name);
    bool good = false;
    // An overlong password fails without being hashed, whether or not the name exists. For an
    // unknown name a check is still run, so that the reply time does not tell which names have
    // accounts.
    if (password.toUtf8().size() <= kMaxPasswordBytes) {
        if (account)
            good = verifyPassword(account->passwordHash, password);
        else
            verifyAgainstNobody(password);
    }
    AuditEntry entry;
    entry.at = now;
    entry.actor = name;
    entry.school = account ? account->school : std::nullopt;
    entry.address = address;
    if (!good) {
        entry.action = QString::fromLatin1(audit::kSignInFailed);
        m_audit.record(entry);
        // An unknown name and a wrong password get the same message, for the same reason.
        page(res, 403, pages::signInForm(QStringLiteral("Неверное имя или пароль."), name));
        return;
    }
    m_store.signedIn(attempt, name);
    const std::optional<NewSession> session = m_store.startSession(*account, address, now);
    // If no session could be started, no cookie is sent and no successful sign-in is logged.
    if (!session) {
        page(res, 503, pages::notice(QStringLiteral("Вход не удался"),
                                     QStringLiteral("Сервер не смог записать сеанс. Попробуйте еще раз позже.")));
        return;
    }
    entry.action = QString::fromLatin1(audit::kSignIn);
    m_audit.record(entry);
    seeOther(res, sessionCookie(session->token, AdminStore::kSessionLength));
}

void ControlRoom::post(const httplib::Request &req, httplib::Response &res)
{
    const QString token = tokenOf(req);
    const std::optional<AdminSession> session = m_store.session(token, m_clock());
    // A form from another site, an old page or no session at all: nothing is done.
    if (!session || !csrfMatches(session->csrf, req.has_param("csrf") ? req.get_param_value("csrf") : std::string())) {
        page(res, 403,
             pages::notice(QStringLiteral("Действие отклонено"),
                           QStringLiteral("Форма устарела или отправлена не со страницы управления. Откройте "
                                          "страницу управления заново.")));
        return;
    }
    if (req.path == "/admin/logout") {
        signOut(*session, token.toStdString(), req, res);
        return;
    }
    // True means that postEdit has already written the reply, refusals included, so nothing may be
    // added to it.
    if (postEdit(*session, req, res))
        return;
    if (req.path == "/admin/pcs/forget") {
        forgetPc(*session, req);
        secure(res);
        res.status = 303;
        res.set_header("Location", "/admin/pcs");
        res.set_content("", kHtml);
        return;
    }
    page(res, 404, pages::notice(QStringLiteral("Нет такой страницы"), QStringLiteral("Такого действия нет.")));
}

void ControlRoom::signOut(const AdminSession &session, const std::string &token, const httplib::Request &req,
                          httplib::Response &res)
{
    // Sign-out works on both sides: the session is ended in the store, and the reply below clears
    // the browser's cookie.
    m_store.endSession(QString::fromStdString(token));
    AuditEntry entry;
    entry.at = m_clock();
    entry.actor = session.account.name;
    entry.school = session.account.school;
    entry.action = QString::fromLatin1(audit::kSignOut);
    entry.address = addressOf(req);
    m_audit.record(entry);
    seeOther(res, sessionCookie(QString(), std::chrono::seconds(0)));
}

} // namespace kks
