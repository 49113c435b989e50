// The handshake's request bytes, the reading of replies field by field, the address and port
// checks of the settings load and of the connection, and the source switch's geometry.

#include "core/server_address.h"
#include "server/handshake.h"
#include "server/source_switch.h"

#include <gtest/gtest.h>

using namespace kk;

void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

TEST(HandshakeRequest, IsTheNineLettersAndCrLfInAscii)
{
    const QByteArray expected = QByteArray::fromHex("66746d74734d6c73790d0a");
    EXPECT_EQ(handshakeRequest(), expected);
    EXPECT_EQ(handshakeRequest().size(), 11);
}

struct ReplyCase
{
    const char *what;
    QByteArray reply;
    bool accepted;
    QString port, user, password;
};

TEST(HandshakeReply, FieldsAreReadAsTheirDollarSignsSay)
{
    const ReplyCase cases[] = {
        {"well formed", "conec$8080$a$b$c$d$e$f$user$secret$x$", true, "8080", "user", "secret"},
        {"F0 filled is ignored", "conecJUNK$8080$a$b$c$d$e$f$user$secret$x$", true, "8080", "user", "secret"},
        {"text after F10 ignored", "conec$1$2$3$4$5$6$7$u$p$10$\r\nconec$9$", true, "1", "u", "p"},
        {"F10 without its $ still gives F9", "conec$1$2$3$4$5$6$7$u$p$10", true, "1", "u", "p"},
        {"password without its $ reads empty", "conec$8080$a$b$c$d$e$f$user$secret", true, "8080", "user", ""},
        {"port without its $ empties port, user, password", "conec$8080", true, "", "", ""},
        {"no $ at all", "conec8080", true, "", "", ""},
        {"just conec", "conec", true, "", "", ""},
        {"fields kept unchanged, spaces too", "conec$ 81 $a$b$c$d$e$f$ u $p p$x$", true, " 81 ", " u ", "p p"},
        {"empty fields", "conec$$$$$$$$$$$$", true, "", "", ""},
        {"starts otherwise", "hello conec$8080$a$b$c$d$e$f$user$secret$x$", false, "", "", ""},
        {"fewer than five characters", "cone", false, "", "", ""},
        {"empty", "", false, "", "", ""},
        {"case matters", "CONEC$8080$a$b$c$d$e$f$user$secret$x$", false, "", "", ""},
    };
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<HandshakeReply> reply = parseHandshakeReply(c.reply);
        ASSERT_EQ(reply.has_value(), c.accepted);
        if (reply) {
            EXPECT_EQ(*reply, (HandshakeReply{c.port, c.user, c.password}));
        }
    }
}

TEST(HandshakeReply, AHugeReplyWithoutDollarSignsReadsEmptyFields)
{
    const QByteArray reply = "conec" + QByteArray(kMaxHandshakeReplyBytes, 'x');
    const std::optional<HandshakeReply> parsed = parseHandshakeReply(reply);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, HandshakeReply{});
}

TEST(ServerAddress, OnlyDottedIpv4AddressesPass)
{
    const std::pair<const char *, bool> cases[] = {
        {"192.168.1.10", true},   {"0.0.0.0", true},         {"255.255.255.255", true},
        {"010.001.000.1", true},  {"0000000001.2.3.4", true}, {"10.0.0.256", false},
        {"10.0.0", false},        {"10.0.0.1.", false},      {"10.0.0.1.5", false},
        {"10..0.1", false},       {"", false},               {"school.local", false},
        {"+1.2.3.4", false},      {"-1.2.3.4", false},       {" 1.2.3.4", false},
        {"1.2.3.4 ", false},      {"1.2.3.a", false},        {"1.2.3.99999999999999999999", false},
    };
    for (const auto &[text, ok] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(isServerAddress(QString::fromLatin1(text)), ok);
    }
}

TEST(ServerPort, OnlyIntegersFrom0To65535AreAPort)
{
    const std::pair<const char *, std::optional<quint16>> cases[] = {
        {"0", 0},         {"7001", 7001},         {"65535", 65535},   {"007001", 7001},
        {"65536", {}},    {"-1", {}},             {"", {}},           {"70 01", {}},
        {"port", {}},     {"+80", {}},            {"99999999999", {}}, {"000000000080", 80},
    };
    for (const auto &[text, port] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parsePort(QString::fromLatin1(text)), port);
    }
}

// One check for the window, the load and the link: an address that is not dotted IPv4, or a port
// that no server listens on, makes no address at all.
TEST(ServerAddress, ParseKeepsOnlyAUsableAddressAndPort)
{
    struct Case
    {
        const char *host, *port;
        std::optional<ServerAddress> parsed;
    };
    const Case cases[] = {
        {"10.0.0.5", "7001", ServerAddress{"10.0.0.5", 7001}},
        {"10.0.0.5", "007001", ServerAddress{"10.0.0.5", 7001}},
        {"10.0.0.5", "65535", ServerAddress{"10.0.0.5", 65535}},
        {"10.0.0.256", "7001", std::nullopt},
        {"school.local", "7001", std::nullopt},
        {"", "7001", std::nullopt},
        {"10.0.0.5", "seven", std::nullopt},
        {"10.0.0.5", "70000", std::nullopt},
        {"10.0.0.5", "0", std::nullopt},
        {"10.0.0.5", "-1", std::nullopt},
        {"10.0.0.5", "", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + c.port);
        EXPECT_EQ(ServerAddress::parse(QString::fromLatin1(c.host), QString::fromLatin1(c.port)), c.parsed);
    }
}

TEST(SourceSwitch, AReleaseRightOfTheMiddleChoosesLocalAndTheKnobFollows)
{
    const std::pair<double, SchemeSource> releases[] = {
        {0, SchemeSource::Server},  {27.9, SchemeSource::Server}, {28, SchemeSource::Server},
        {28.1, SchemeSource::Local}, {56, SchemeSource::Local},    {-5, SchemeSource::Server},
    };
    for (const auto &[x, source] : releases) {
        SCOPED_TRACE(x);
        EXPECT_EQ(sourceForRelease(x), source);
    }
    EXPECT_EQ(switchKnobX(SchemeSource::Server), 2);
    EXPECT_EQ(switchKnobX(SchemeSource::Local), 36);
}
