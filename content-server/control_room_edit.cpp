// The control room's scheme pages: the scheme list with its texts, each scheme's week as a form
// of native boxes, and the forms that publish them through SchoolContent.

#include "control_room.h"
#include "publish.h"

#include "bells/bell_clock.h"
#include "schemes/scheme_editing.h"

#include <httplib.h>

#include <QUrl>

namespace kks {

namespace {

// Days are numbered from 1 to 7, which leaves 0 free to mean "no valid day" in weekdayParam.
constexpr int kWeekdays = 7;
constexpr int kTextMax = 80;  // a day text's characters in the form: the whole form stays within 4 KiB

QString escaped(const QString &text)
{
    // Double quotes are escaped along with the angle brackets and the ampersand, so the result
    // also fits inside the double-quoted attributes used below. In a single-quoted attribute it
    // could end the value early.
    return text.toHtmlEscaped();
}

QString param(const httplib::Request &req, const char *key)
{
    return req.has_param(key) ? QString::fromStdString(req.get_param_value(key)) : QString();
}

QString csrfField(const AdminSession &session)
{
    // Every form on these pages has to include this field, because ControlRoom::post answers 403
    // to a form without the session's token.
    return QStringLiteral("<input type=\"hidden\" name=\"csrf\" value=\"%1\">").arg(escaped(session.csrf));
}

QString nameField(const QString &name)
{
    return QStringLiteral("<input type=\"hidden\" name=\"name\" value=\"%1\">").arg(escaped(name));
}

QString schemeLink(const QString &name)
{
    // Encoding keeps a name with spaces or an ampersand together as one query value: "A & B"
    // becomes "A%20%26%20B". The encoded form is pure ASCII, so fromLatin1 loses nothing.
    return QStringLiteral("/admin/scheme?name=") + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

// The result of a change above a page: a refusal in red, else what was published.
QString outcomeText(const Published &outcome)
{
    if (!outcome.done)
        return QStringLiteral("<p class=\"error\" role=\"alert\">%1</p>").arg(escaped(outcome.message));
    // A successful change may bring its own message, which then replaces the plain "published"
    // line below.
    if (!outcome.message.isEmpty())
        return QStringLiteral("<p role=\"status\">%1</p>").arg(escaped(outcome.message));
    return QStringLiteral("<p role=\"status\"><b>Опубликовано.</b></p>");
}

QString header(const QString &title)
{
    // Takes the title as plain text and escapes it here. A caller that escaped it first would show
    // the entities to the reader.
    return QStringLiteral("<header><div><h1>%1</h1><p><a href=\"/admin\">Страница управления</a> · "
                          "<a href=\"/admin/schemes\">Схемы звонков</a></p></div></header>\n")
        .arg(escaped(title));
}

QString textBox(const char *key, const QString &label, const QString &value)
{
    return QStringLiteral("<label for=\"%1\">%2</label><input id=\"%1\" name=\"%1\" value=\"%3\" maxlength=\"%4\">")
        .arg(QLatin1String(key), escaped(label), escaped(value))
        .arg(kTextMax);
}

std::string schemesPage(const AdminSession &session, const kk::SchemeListFile &list, quint64 revision,
                        const QString &outcome)
{
    // `outcome` is put into the page as ready HTML, so it has to come from outcomeText or be
    // empty. The scheme names in `list` are plain text and are escaped as each item is built.
    QString items;
    for (qsizetype i = 0; i < list.names.size(); ++i) {
        const QString &name = list.names.at(i);
        items += QStringLiteral("<li><b><a href=\"%1\">%2</a></b>").arg(escaped(schemeLink(name)), escaped(name));
        // The form names the scheme, not its position, so a page loaded before someone else
        // reordered the list still moves the scheme the user meant.
        items += QStringLiteral("<form method=\"post\" action=\"/admin/schemes/move\">%1%2").arg(csrfField(session), nameField(name));
        // The ends of the list get no button that leads outside it. With three schemes, the first
        // has only "down", the second both and the third only "up"; a single scheme has neither.
        if (i > 0)
            items += QStringLiteral("<button name=\"step\" value=\"up\">Выше</button> ");
        if (i + 1 < list.names.size())
            items += QStringLiteral("<button name=\"step\" value=\"down\">Ниже</button>");
        // The hidden "name" carries the current name and "to" the new one, which starts out filled
        // with the current name for small corrections.
        items += QStringLiteral("</form><form method=\"post\" action=\"/admin/schemes/rename\">%1%2"
                                "<label>Новое название<input name=\"to\" value=\"%3\" maxlength=\"64\" required></label>"
                                "<button>Переименовать</button></form>"
                                "<p><a href=\"/admin/schemes/delete?name=%4\">Удалить схему…</a></p></li>\n")
                     .arg(csrfField(session), nameField(name), escaped(name),
                          escaped(QString::fromLatin1(QUrl::toPercentEncoding(name))));
    }
    if (items.isEmpty())
        items = QStringLiteral("<li>В списке нет схем: клиенты не звонят по расписанию сервера.</li>");
    QString add;
    // A full list gets a sentence in place of the form. An add sent from a page loaded earlier
    // still reaches addScheme, whose outcome is then shown.
    if (list.names.size() < kk::kMaxListedSchemes)
        add = QStringLiteral("<form method=\"post\" action=\"/admin/schemes/add\">%1"
                             "<label for=\"new\">Новая схема</label><input id=\"new\" name=\"name\" maxlength=\"64\" required>"
                             "<button>Добавить</button></form>")
                  .arg(csrfField(session));
    else
        add = QStringLiteral("<p>В списке %1 схем, больше добавить нельзя.</p>").arg(kk::kMaxListedSchemes);
    const kk::DayTexts &t = list.texts;
    // One arg() call fills all eight markers in a single pass, so a "%2" inside a scheme name is
    // not taken for a marker. Splitting it into chained calls would lose that. The last marker
    // takes two text boxes joined together.
    return pages::document(
        QStringLiteral("Схемы звонков"),
        header(QStringLiteral("Схемы звонков"))
            + QStringLiteral("<main>%1<p>Клиенты звонят по схемам в этом порядке. Версия содержимого: %2.</p>"
                             "<ol class=\"log\">%3</ol>%4"
                             "<h2>Тексты до и после уроков</h2>"
                             "<form method=\"post\" action=\"/admin/schemes/texts\">%5%6%7%8"
                             "<button>Сохранить тексты</button></form></main>")
                  .arg(outcome, QString::number(revision), items, add, csrfField(session),
                       textBox("a1", QStringLiteral("После уроков"), t.afterLessons),
                       textBox("a2", QStringLiteral("После уроков, вторая строка"), t.afterLessonsKept),
                       textBox("b1", QStringLiteral("До уроков"), t.beforeLessons)
                           + textBox("b2", QStringLiteral("До уроков, вторая строка"), t.beforeLessonsKept)));
}

std::string deletePage(const AdminSession &session, const QString &name)
{
    // The link in the list only opens this question. The deletion itself is a POST with the CSRF
    // token, so following or preloading a link removes nothing.
    return pages::document(
        QStringLiteral("Удаление схемы"),
        header(QStringLiteral("Удаление схемы"))
            + QStringLiteral("<main><p>Удалить схему «%1» из списка вместе с ее файлом? Клиенты перестанут по ней "
                             "звонить.</p><form method=\"post\" action=\"/admin/schemes/delete\">%2%3"
                             "<button>Удалить</button></form><p><a href=\"/admin/schemes\">Отмена</a></p></main>")
                  .arg(escaped(name), csrfField(session), nameField(name)));
}

QString selectBox(const QString &key, int column, const QString &chosen, const QString &label)
{
    // The options have no value attribute, so the browser submits the text shown. The blank item
    // is shown as empty text and therefore comes back as an empty string, not as kBlankItem.
    // `chosen` has to be spelled exactly as in gridItems, or no option is marked and the browser
    // falls back to the first.
    QString html = QStringLiteral("<select name=\"%1\" aria-label=\"%2\">").arg(key, escaped(label));
    for (const QString &item : kk::gridItems(column)) {
        html += QStringLiteral("<option%1>%2</option>")
                    .arg(item == chosen ? QStringLiteral(" selected") : QString(),
                         item == kk::kBlankItem ? QString() : item);
    }
    return html + QStringLiteral("</select>");
}

QString dayOptions()
{
    QString html;
    // The form sends the day's number, which weekdayParam reads back; the name is only for
    // display.
    for (int day = 1; day <= kWeekdays; ++day)
        html += QStringLiteral("<option value=\"%1\">%2</option>").arg(day).arg(kk::weekdayName(day));
    return html;
}

std::string schemePage(const AdminSession &session, const QString &name, const kk::SchemeFields &fields,
                       const QString &outcome)
{
    // `fields` need not be what is published: after a copied day or a refused save it holds what
    // the user last submitted. Everything shown here must therefore come from `fields`, never from
    // the stored scheme.
    QString days;
    for (int day = 1; day <= kWeekdays; ++day) {
        const kk::DayPage page = kk::pageOfDay(fields, day, kk::blankPage());
        const QString dayName = kk::weekdayName(day);
        QString rows;
        for (int row = 1; row <= kk::kLessonRows; ++row) {
            QString time;
            // The time is plain text, not a form field; only the day's start, the lesson lengths
            // and the breaks are submitted. Cells holding 8, 30, 9 and 10 show as "8:30–9:10". A
            // row with a blank start or end hour shows no time, as happens past the end of the
            // day.
            if (page(row, kk::ColStartHour) != kk::kBlankItem && page(row, kk::ColEndHour) != kk::kBlankItem)
                time = QStringLiteral("%1:%2–%3:%4")
                           .arg(page(row, kk::ColStartHour), page(row, kk::ColStartMinute), page(row, kk::ColEndHour),
                                page(row, kk::ColEndMinute));
            // The last lesson is never followed by a break, as in the client's editor.
            const QString breakBox = row < kk::kLessonRows
                ? selectBox(formKey('b', day, row), kk::ColBreak, page(row, kk::ColBreak),
                            QStringLiteral("%1, перемена после урока %2").arg(dayName).arg(row))
                : QString();
            // The letter in formKey tells the boxes apart: 'l' is a lesson's length, 'b' the break
            // after it, 'h' and 'm' the hour and minute the day starts. The same keys are asked
            // for when the form comes back, so a change here has to be matched in schemeFromForm.
            rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                        .arg(QString::number(row), time,
                             selectBox(formKey('l', day, row), kk::ColLength, page(row, kk::ColLength),
                                       QStringLiteral("%1, длина урока %2").arg(dayName).arg(row)),
                             breakBox);
        }
        // Only the first row's start can be chosen, since the later rows follow from it and the
        // lengths and breaks.
        days += QStringLiteral("<h2>%1</h2><p>Начало первого урока: %2 ч %3 мин</p>"
                               "<table><tr><th>№</th><th>Время</th><th>Урок, мин</th><th>Перемена, мин</th></tr>"
                               "%4</table>\n")
                    .arg(dayName,
                         selectBox(formKey('h', day), kk::ColStartHour, page(1, kk::ColStartHour),
                                   QStringLiteral("%1, час начала").arg(dayName)),
                         selectBox(formKey('m', day), kk::ColStartMinute, page(1, kk::ColStartMinute),
                                   QStringLiteral("%1, минуты начала").arg(dayName)),
                         rows);
    }
    // Both buttons are named "do", and the browser sends only the one pressed, which is how
    // postEdit tells copying from publishing. They share one form so that copying also submits the
    // boxes the user has changed. The %5 marker occurs twice, and the same seven days fill both
    // lists.
    return pages::document(
        QStringLiteral("Схема «%1»").arg(name),
        header(QStringLiteral("Схема «%1»").arg(name))
            + QStringLiteral("<main>%1<p>Время уроков считается от начала первого урока, длин уроков и перемен. "
                             "Пустая длина урока заканчивает день.</p>"
                             "<form method=\"post\" action=\"/admin/scheme\">%2%3%4"
                             "<h2>Копировать день</h2><p><select name=\"from\" aria-label=\"Какой день\">%5</select> на "
                             "<select name=\"to\" aria-label=\"На какой день\">%5</select> "
                             "<button name=\"do\" value=\"copy\">Копировать день</button></p>"
                             "<p>Скопированный день опубликуется вместе со схемой.</p>"
                             "<button name=\"do\" value=\"save\">Опубликовать схему</button></form></main>")
                  .arg(outcome, csrfField(session), nameField(name), days, dayOptions()));
}

int weekdayParam(const httplib::Request &req, const char *key)
{
    // toInt gives 0 for a missing or non-numeric value, so such input ends up the same as a day
    // out of range: "3" gives 3, while "8", "x" and an absent field give 0.
    const int day = param(req, key).toInt();
    return day >= 1 && day <= kWeekdays ? day : 0;
}

} // namespace

bool ControlRoom::isEditPage(const std::string &path)
{
    // ControlRoom::get also asks this without a session, to choose between the sign-in form and a
    // 404. A new scheme page has to be added here as well as in getEdit.
    return path == "/admin/schemes" || path == "/admin/schemes/delete" || path == "/admin/scheme";
}

bool ControlRoom::getEdit(const AdminSession &session, const httplib::Request &req, httplib::Response &res)
{
    // False leaves the reply untouched for the caller's 404. From here on each path sends a reply,
    // refusals included, and returns true.
    if (!isEditPage(req.path))
        return false;
    const bool list = req.path == "/admin/schemes";
    const bool remove = req.path == "/admin/schemes/delete";
    const bool scheme = req.path == "/admin/scheme";
    // m_content is tested first because it is null when no content folder was given, and the lines
    // below dereference it.
    if (!m_content || !mayEditSchool(session.account, std::nullopt)) {
        sendPage(res, 403, pages::notice(QStringLiteral("Нет доступа"),
                                         QStringLiteral("Схемы этой школы вам недоступны.")));
        return true;
    }
    const kk::SchemeListFile schemes = m_content->list();
    const QString name = param(req, "name");
    if (list) {
        sendPage(res, 200, schemesPage(session, schemes, m_content->revision(), {}));
        return true;
    }
    const std::optional<kk::SchemeFields> fields = m_content->scheme(name);
    // The scheme page needs the scheme's fields, and this test is what makes `*fields` below
    // valid. The delete page needs only a listed name, so a scheme whose fields could not be read
    // can still be removed.
    if (!schemes.names.contains(name) || (scheme && !fields)) {
        sendPage(res, 404, pages::notice(QStringLiteral("Нет такой схемы"),
                                         QStringLiteral("Схемы «%1» нет в списке.").arg(name)));
        return true;
    }
    sendPage(res, 200, remove ? deletePage(session, name) : schemePage(session, name, *fields, {}));
    return true;
}

bool ControlRoom::postEdit(const AdminSession &session, const httplib::Request &req, httplib::Response &res)
{
    static const std::string kList = "/admin/schemes/";
    // True only for paths that begin with the prefix, its final slash included; a POST to
    // "/admin/schemes" itself is left to the caller.
    const bool onList = req.path.rfind(kList, 0) == 0;
    if (!onList && req.path != "/admin/scheme")
        return false;
    if (!m_content || !mayEditSchool(session.account, std::nullopt)) {
        sendPage(res, 403, pages::notice(QStringLiteral("Нет доступа"),
                                         QStringLiteral("Схемы этой школы вам недоступны.")));
        return true;
    }
    // Says who made the change, from which address and when, and goes along with each change
    // below.
    const Publisher who{session.account.name, session.account.school, QString::fromStdString(req.remote_addr),
                        m_clock()};
    const QString name = param(req, "name");

    if (!onList) {
        // schemeFromForm asks for each box by key. The Latin-1 copy of the key is a temporary that
        // lives until param returns, so its pointer must not be kept any longer.
        kk::SchemeFields fields = schemeFromForm([&req](const QString &key) {
            return param(req, key.toLatin1().constData());
        });
        // Copying stores nothing. The submitted boxes are read, one day is overwritten, and the
        // form is drawn again, so unsaved changes to the other days survive until the user
        // publishes. With from=1 and to=3, day 3 becomes like day 1. If either day is invalid, the
        // form returns unchanged and without a message.
        if (param(req, "do") == QLatin1String("copy")) {
            const int from = weekdayParam(req, "from");
            const int to = weekdayParam(req, "to");
            if (from && to)
                kk::copyDay(fields, from, to);
            const QString done = from && to
                ? QStringLiteral("<p role=\"status\">%1 скопирован: %2 теперь такой же день. Схема еще не опубликована.</p>")
                      .arg(kk::weekdayName(from), kk::weekdayName(to).toLower())
                : QString();
            sendPage(res, 200, schemePage(session, name, fields, done));
            return true;
        }
        // After a refusal the page is drawn from the submitted fields, not the stored ones, so the
        // user can correct the entries without typing them again.
        const Published outcome = m_content->saveScheme(who, name, fields);
        sendPage(res, outcome.done ? 200 : 422,
                 schemePage(session, name, fields, outcomeText(outcome)));
        return true;
    }

    const std::string action = req.path.substr(kList.size());
    // Starts as a refusal, so an action that matches no branch below ends as a 422 with this
    // message above the list.
    Published outcome{false, QStringLiteral("Такого действия нет.")};
    if (action == "add") {
        // Only newly typed names are trimmed. The name of an existing scheme is passed on exactly
        // as the page sent it, since it has to match the list.
        outcome = m_content->addScheme(who, name.trimmed());
    } else if (action == "rename") {
        outcome = m_content->renameScheme(who, name, param(req, "to").trimmed());
    } else if (action == "move") {
        // Anything other than "up", a missing step included, counts as down.
        outcome = m_content->moveScheme(who, name, param(req, "step") == QLatin1String("up") ? -1 : 1);
    } else if (action == "delete") {
        outcome = m_content->deleteScheme(who, name);
    } else if (action == "texts") {
        kk::DayTexts texts;
        // The maxlength in the page binds only the browser, so the limit is applied again here.
        // Trimming comes first, so leading spaces do not use up the 80 characters.
        texts.afterLessons = param(req, "a1").trimmed().left(kTextMax);
        texts.afterLessonsKept = param(req, "a2").trimmed().left(kTextMax);
        texts.beforeLessons = param(req, "b1").trimmed().left(kTextMax);
        texts.beforeLessonsKept = param(req, "b2").trimmed().left(kTextMax);
        outcome = m_content->setTexts(who, texts);
    }
    // The list and revision are read again after the change, so the page shows the state it left
    // behind, or the unchanged list after a refusal.
    sendPage(res, outcome.done ? 200 : 422,
             schemesPage(session, m_content->list(), m_content->revision(), outcomeText(outcome)));
    return true;
}

} // namespace kks
