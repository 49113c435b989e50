#pragma once
// The district's control room on the HTTP side, under /admin: the sign-in form, the sessions
// (a cookie holding a random token, an expiry, a CSRF token in every form), the sign-in's rate
// limit, and the page a signed-in administrator sees. It never looks at the clients' Basic
// authorization: only an administrator's own password opens it.

#include "admin_store.h"
#include "audit_log.h"
#include "pc_registry.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <string>

namespace httplib {
struct Request;
struct Response;
}

namespace kks {

class StateDatabase;
class SchoolContent;

inline constexpr char kSessionCookie[] = "kolokord_admin";
inline constexpr int kAuditShown = 100;  // entries on the control room's page
inline constexpr std::size_t kMaxFormBytes = 4096;

// Sends a control room page: never cached, framed or allowed to run script.
void sendPage(httplib::Response &res, int status, const std::string &html);

// The value of cookie `name` in a Cookie header; empty when it has none.
std::string cookieValue(const std::string &header, const std::string &name);

class ControlRoom
{
public:
    using Clock = std::function<QDateTime()>;  // UTC

    // `contentFolder` is the school's content its administrators edit; empty: none to edit.
    explicit ControlRoom(StateDatabase &db, Clock clock = &QDateTime::currentDateTimeUtc, const QString &contentFolder = {});
    ~ControlRoom();

    // GET of /admin and below: the page, the sign-in form or the style sheet.
    void get(const httplib::Request &req, httplib::Response &res);
    // POST of /admin/login: no session yet, so no CSRF token; rate-limited instead.
    void signIn(const httplib::Request &req, httplib::Response &res);
    // Any other POST under /admin: refused (403) without a live session and its CSRF token.
    void post(const httplib::Request &req, httplib::Response &res);

    AdminStore &store() { return m_store; }
    AuditLog &audit() { return m_audit; }

private:
    // The scheme pages (control_room_edit.cpp): false when the path is none of theirs.
    bool getEdit(const AdminSession &session, const httplib::Request &req, httplib::Response &res);
    bool postEdit(const AdminSession &session, const httplib::Request &req, httplib::Response &res);
    static bool isEditPage(const std::string &path);

    // POST of /admin/pcs/forget: forgets the computer of the form's "pc" and logs it.
    void forgetPc(const AdminSession &session, const httplib::Request &req);
    void signOut(const AdminSession &session, const std::string &token, const httplib::Request &req,
                 httplib::Response &res);

    AdminStore m_store;
    AuditLog m_audit;
    PcRegistry m_pcs;
    Clock m_clock;
    std::unique_ptr<SchoolContent> m_content;
};

// The control room's pages (plain HTML in Russian, no script), for ControlRoom and its tests.
namespace pages {
std::string styleSheet();
std::string signInForm(const QString &message, const QString &name);
std::string controlRoom(const AdminSession &session, const std::vector<AuditEntry> &entries);
std::string notice(const QString &title, const QString &text);
std::string document(const QString &title, const QString &body);
QString roleText(const std::optional<int> &school);
} // namespace pages

} // namespace kks
