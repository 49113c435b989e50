// The report's contract from both ends: what the client's path carries is what the server's
// request parsing and checks take from it, for names and versions at and past their bounds, with
// control characters, markup, URL syntax and text beyond Latin, and counts out of range; and the
// newer reports' identity and misses beside the older reports without them.
#include "file_service.h"

#include "server/report_contract.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <climits>
#include <string>

namespace {

// The report the server's handler takes from `target`, or nullopt with `error`. The request line's
// target is split and its query read as the HTTP library does for every request.
std::optional<kk::StatusReport> serverReads(const QByteArray &target, QString *error)
{
    const std::string text = target.toStdString();
    // The first question mark splits the target, so a later one belongs to the query. The npos
    // test must come first, as the query is cut at question + 1.
    const size_t question = text.find('?');
    if (question == std::string::npos || text.substr(0, question) != kk::kReportPath) {
        *error = QStringLiteral("not the report's path: ") + QString::fromStdString(text);
        return std::nullopt;
    }
    // The request is filled with nothing but the parsed parameters, so reportOfRequest is tested
    // without a socket or headers. A refusal there leaves its reason in error.
    httplib::Request request;
    httplib::detail::parse_query_text(text.substr(question + 1), request.params);
    return kks::reportOfRequest(request, error);
}

TEST(ReportContract, WhatTheClientSendsTheServerReadsBack)
{
    // One character but two UTF-16 units in a QString, which lets a case below place the length
    // cut in the middle of it.
    const QString bell = QString::fromUcs4(U"\U0001F514");  // a character outside the BMP
    // Long enough that one more unit is the last to fit: a blank added here ends up at the very
    // end of the cut name, and a surrogate pair is split by the cut.
    const QString x63(63, u'x');
    const struct {
        const char *what;
        // The version with a NUL is built with an explicit length of 4, because the NUL would
        // otherwise end the string early; its literal is split so that the 4 is not read as part
        // of the escape.
        QString name, version;
        kk::ClockSync sync;
        int missed;
        // What the server must read, which differs from the input wherever the client cleans it:
        // texts are stripped and cut, a count is held between 0 and kReportMissedMax, so INT_MIN
        // gives 0, and a name or version with nothing left becomes «?», since a blank name would
        // be refused.
        kk::StatusReport expected;
    } cases[] = {
        {"plain", "kab-12", "1.4", kk::ClockSync::Synchronised, 0, {"kab-12", "1.4", kk::ClockSync::Synchronised, 0}},
        {"Cyrillic and spaces", "Кабинет 5", "1.0.6", kk::ClockSync::NotSynchronised, 3,
         {"Кабинет 5", "1.0.6", kk::ClockSync::NotSynchronised, 3}},
        {"the query's own syntax in the texts", "a&b=c+d%20;#?/ x", "1+2&3", kk::ClockSync::Unknown, 7,
         {"a&b=c+d%20;#?/ x", "1+2&3", kk::ClockSync::Unknown, 7}},
        {"markup is text", "<b>ПК</b>", "1", kk::ClockSync::Synchronised, 1,
         {"<b>ПК</b>", "1", kk::ClockSync::Synchronised, 1}},
        {"control characters dropped", QString::fromUtf8("\tКаб\x01инет\n 7\x7f"), QString::fromUtf8("1.\0" "4", 4),
         kk::ClockSync::Synchronised, 2, {"Кабинет 7", "1.4", kk::ClockSync::Synchronised, 2}},
        {"nothing but control characters and blanks", "\t\n \r", "  ", kk::ClockSync::Unknown, 0,
         {"?", "?", kk::ClockSync::Unknown, 0}},
        {"characters that hide in a name dropped", QStringLiteral("PC\u200b-1\u202e\ufeff\u2028\u0085"), "1\u200d",
         kk::ClockSync::Unknown, 0, {"PC-1", "1", kk::ClockSync::Unknown, 0}},
        {"blanks of other scripts around the name", QStringLiteral("\u00a0Библиотека\u3000"), "1",
         kk::ClockSync::Unknown, 0, {"Библиотека", "1", kk::ClockSync::Unknown, 0}},
        {"a character outside the BMP", "Звонок " + bell, "1", kk::ClockSync::Synchronised, 0,
         {"Звонок " + bell, "1", kk::ClockSync::Synchronised, 0}},
        {"name and version at their bounds", QString(kk::kReportNameMax, u'Я'), QString(kk::kReportVersionMax, u'9'),
         kk::ClockSync::Synchronised, kk::kReportMissedMax,
         {QString(kk::kReportNameMax, u'Я'), QString(kk::kReportVersionMax, u'9'), kk::ClockSync::Synchronised,
          kk::kReportMissedMax}},
        {"name and version past their bounds are cut", QString(200, u'Я'), QString(100, u'9'),
         kk::ClockSync::NotSynchronised, kk::kReportMissedMax + 1,
         {QString(kk::kReportNameMax, u'Я'), QString(kk::kReportVersionMax, u'9'), kk::ClockSync::NotSynchronised,
          kk::kReportMissedMax}},
        // The cut ends on a blank, which the server trims.
        {"a cut before a blank", x63 + " y", "1", kk::ClockSync::Unknown, INT_MAX, {x63, "1", kk::ClockSync::Unknown, kk::kReportMissedMax}},
        // The cut falls inside a surrogate pair: the pair goes whole.
        {"a cut inside a surrogate pair", x63 + bell, "1", kk::ClockSync::Unknown, -5, {x63, "1", kk::ClockSync::Unknown, 0}},
        {"a count below zero", "PC", "1", kk::ClockSync::Unknown, INT_MIN, {"PC", "1", kk::ClockSync::Unknown, 0}},
    };
    for (const auto &c : cases) {
        const QByteArray path = kk::statusReportPath(c.name, c.version, c.sync, c.missed);
        QString why;
        const std::optional<kk::StatusReport> read = serverReads(path, &why);
        // Stops the test before an empty optional is dereferenced, and prints the path so that the
        // failing encoding can be seen.
        ASSERT_TRUE(read.has_value()) << c.what << ": " << path.toStdString() << ": " << why.toStdString();
        EXPECT_EQ(read->name, c.expected.name) << c.what << ": " << read->name.toStdString();
        EXPECT_EQ(read->version, c.expected.version) << c.what << ": " << read->version.toStdString();
        EXPECT_EQ(read->sync, c.expected.sync) << c.what;
        EXPECT_EQ(read->missedToday, c.expected.missedToday) << c.what;
    }
}

// A name that hides a character is refused, so that two computers' rows cannot look alike on the
// status page («PC-1» and «PC-1» with a zero-width space): whoever sends it, the client strips them.
TEST(ReportContract, TheServerRefusesANameThatHidesACharacter)
{
    const struct {
        const char *what;
        // Already percent-encoded UTF-8, put straight into the query. Going through
        // statusReportPath would strip the hidden characters and the server's own check would not
        // be reached.
        QByteArray name;
        bool accepted;
    } cases[] = {
        {"a plain name", "PC-1", true},
        {"a name in Cyrillic", "%D0%9A%D0%B0%D0%B1%D0%B8%D0%BD%D0%B5%D1%82", true},
        {"a zero-width space", "PC-1%E2%80%8B", false},
        {"a right-to-left override", "%E2%80%AE1-CP", false},
        {"a byte-order mark", "PC%EF%BB%BF-1", false},
        {"a C1 control", "PC%C2%851", false},
        {"a line separator", "PC%E2%80%A81", false},
        {"a tag character outside the BMP", "PC-1%F3%A0%80%81", false},
    };
    for (const auto &c : cases) {
        QString why;
        // The other parameters are valid and the same for each case, so the name alone decides the
        // outcome.
        const std::optional<kk::StatusReport> read =
            serverReads("/report?name=" + c.name + "&version=1&sync=yes&missed=0", &why);
        EXPECT_EQ(read.has_value(), c.accepted) << c.what << ": " << why.toStdString();
    }
}

// An older client's report and a newer one's, written and read back by the one contract.
TEST(ReportContract, TheIdentityAndTheMissesGoThereAndBack)
{
    // Both halves have the accepted form, 32 lower-case hex digits.
    const kk::ReportIdentity identity{QString(32, u'a'), QStringLiteral("0123456789abcdef0123456789abcdef")};
    QList<kk::ReportMiss> sixty;
    // One miss a minute from 8:00 to 8:59, in order of time. The path carries the latest 50, so
    // sixty.mid(10) expects those from 8:10 on.
    for (int i = 0; i < 60; ++i)
        sixty.append({8 * 3600 + i * 60, QStringLiteral("file")});
    const struct {
        const char *what;
        kk::StatusReport sent;
        // Identity and misses as expected after the trip. Times go by the minute, so 23:59:59
        // returns as 23:59:00, and a time of -5 as 0. A reason keeps its lower-case letters up to
        // 16: «No-Output &=,x» leaves «outputx», 7 letters, and 9 of the 30 z fill the rest. One
        // bad half drops the whole identity.
        kk::ReportIdentity identity;
        QList<kk::ReportMiss> misses;
    } cases[] = {
        {"an older client's report", {"PC", "1.0.6", kk::ClockSync::Synchronised, 0}, {}, {}},
        {"an identity without misses", {"PC", "1.1", kk::ClockSync::Synchronised, 0, identity}, identity, {}},
        {"misses with their times and reasons",
         {"PC", "1.1", kk::ClockSync::Unknown, 2, identity, {{8 * 3600 + 30 * 60, "output"}, {23 * 3600 + 59 * 60 + 59, "off"}}},
         identity,
         {{8 * 3600 + 30 * 60, "output"}, {23 * 3600 + 59 * 60, "off"}}},
        {"a reason cut to its letters and bound", {"PC", "1", kk::ClockSync::Unknown, 1, {}, {{60, "No-Output &=,x" + QString(30, u'z')}}},
         {}, {{60, "outputx" + QString(9, u'z')}}},
        {"a reason without letters", {"PC", "1", kk::ClockSync::Unknown, 1, {}, {{-5, "=,;"}}}, {}, {{0, "other"}}},
        {"only the latest misses", {"PC", "1", kk::ClockSync::Unknown, 60, {}, sixty}, {}, sixty.mid(10)},
        {"an identity not of the form is left out",
         {"PC", "1", kk::ClockSync::Unknown, 0, {QStringLiteral("ABC"), QString(32, u'0')}}, {}, {}},
    };
    for (const auto &c : cases) {
        const QByteArray path = kk::statusReportPath(c.sent);
        QString why;
        const std::optional<kk::StatusReport> read = serverReads(path, &why);
        ASSERT_TRUE(read.has_value()) << c.what << ": " << path.toStdString() << ": " << why.toStdString();
        EXPECT_EQ(read->name, c.sent.name) << c.what;
        // The count is compared with what was sent, not with the list's length: of sixty misses
        // the list keeps 50 while the count stays 60.
        EXPECT_EQ(read->missedToday, c.sent.missedToday) << c.what;
        EXPECT_EQ(read->identity, c.identity) << c.what << ": " << path.toStdString();
        EXPECT_EQ(read->misses, c.misses) << c.what << ": " << path.toStdString();
    }
    // A report close to the largest: name, version and misses all past their bounds, and Cyrillic
    // letters that take six characters each once percent-encoded (two UTF-8 bytes, three
    // characters a byte).
    EXPECT_LE(kk::statusReportPath({QString(200, u'Я'), QString(100, u'9'), kk::ClockSync::Unknown, 60, identity, sixty}).size(),
              4096)
        << "a report fits a request head";
}

TEST(ReportContract, TheServerRefusesAHalfIdentityAndMissesNotOfTheForm)
{
    // A complete report of the older kind. The cases append to it, so a refusal comes from the
    // added identity or misses.
    const std::string base = "/report?name=PC&version=1&sync=yes&missed=0";
    const std::string id = "&pc=" + std::string(32, 'a');
    const std::string key = "&key=" + std::string(32, 'b');
    std::string fiftyOne;
    // One entry more than the 50 the client sends at most, with a comma before each entry but the
    // first.
    for (int i = 0; i < 51; ++i)
        fiftyOne += (i ? "," : "") + std::string("08:00-file");
    // The server refuses what the client would have repaired or left out, such as upper-case hex
    // or a reason with a space. Identity and misses are independent, so misses without an id are
    // accepted, and two listed misses pass beside missed=0: the list is not checked against the
    // count.
    const struct {
        const char *what;
        std::string query;
        bool accepted;
    } cases[] = {
        {"both", id + key, true},
        {"an id alone", id, false},
        {"a secret alone", key, false},
        {"upper-case hex", "&pc=" + std::string(32, 'A') + key, false},
        {"a short secret", id + "&key=abc", false},
        {"misses of the form", "&misses=08:00-file,13:45-off", true},
        {"an empty list", "&misses=", true},
        {"an hour out of range", "&misses=24:00-file", false},
        {"no reason", "&misses=08:00-", false},
        {"a reason not a word", "&misses=08:00-a%20b", false},
        {"no time", "&misses=file", false},
        {"too many", "&misses=" + fiftyOne, false},
    };
    for (const auto &c : cases) {
        QString why;
        const std::optional<kk::StatusReport> read = serverReads(QByteArray::fromStdString(base + c.query), &why);
        EXPECT_EQ(read.has_value(), c.accepted) << c.what << ": " << why.toStdString();
    }
}

} // namespace
