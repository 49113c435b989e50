#include "password_hash.h"

#include <sodium.h>

#include <mutex>
#include <semaphore>

namespace kks {

namespace {

// INTERACTIVE costs (64 MiB, a fraction of a second) rather than MODERATE (256 MiB, about a
// second): verifications run on the HTTP workers, several at once, on a school's small server,
// and the sign-in's rate limit, not the hash's cost, is what holds back guessing over the network.
constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// At most two hashes in memory at once, however many sign-ins arrive together.
std::counting_semaphore<2> g_hashing(2);

struct HashTurn
{
    HashTurn() { g_hashing.acquire(); }
    ~HashTurn() { g_hashing.release(); }
};

} // namespace

bool startSodium()
{
    return sodium_init() >= 0;
}

std::string hashPassword(const QString &password)
{
    const QByteArray bytes = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES] = {};
    HashTurn turn;
    if (crypto_pwhash_str(hash, bytes.constData(), static_cast<unsigned long long>(bytes.size()), kOpsLimit, kMemLimit)
        != 0)
        return {};
    return hash;
}

bool verifyPassword(const std::string &hash, const QString &password)
{
    const QByteArray bytes = password.toUtf8();
    HashTurn turn;
    return crypto_pwhash_str_verify(hash.c_str(), bytes.constData(), static_cast<unsigned long long>(bytes.size()))
           == 0;
}

namespace {

// A hash of a random password with the same costs, made once.
const std::string &nobodyHash()
{
    static const std::string nobody = [] {
        unsigned char random[16];
        randombytes_buf(random, sizeof random);
        return hashPassword(QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(random), sizeof random).toHex()));
    }();
    return nobody;
}

} // namespace

void verifyAgainstNobody(const QString &password)
{
    verifyPassword(nobodyHash(), password);
}

void prepareNobody()
{
    nobodyHash();
}

QString passwordProblem(const QString &password)
{
    if (password.toUcs4().size() < kMinPasswordLength)
        return QStringLiteral("Пароль слишком короткий: нужно не меньше %1 знаков.").arg(kMinPasswordLength);
    if (password.toUtf8().size() > kMaxPasswordBytes)
        return QStringLiteral("Пароль слишком длинный.");
    return {};
}

} // namespace kks
