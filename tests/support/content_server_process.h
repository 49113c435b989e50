#pragma once
// Runs the real kolokord-server on loopback for a test: free ports, the given folder and
// credentials; the ports are read from the line it prints once it listens.

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <QFile>

#include <unistd.h>

namespace kk::testing {

inline QString contentServerBinary()
{
#ifdef KK_CONTENT_SERVER_BIN
    return QStringLiteral(KK_CONTENT_SERVER_BIN);
#else
    return {};
#endif
}

class ContentServerProcess
{
public:
    ContentServerProcess(const QString &contentFolder, const QString &user, const QString &password,
                         const QString &extraConfig = {})
    {
        m_configPath = m_dir.path() + QStringLiteral("/server.conf");
        QFile config(m_configPath);
        if (config.open(QIODevice::WriteOnly)) {
            QTextStream(&config) << "listen = 127.0.0.1\nhandshake_port = auto\nhttp_port = auto\n"
                                 << "user = " << user << "\npassword = " << password << "\ncontent = " << contentFolder
                                 << "\n"
                                 // The server refuses root unless told; test machines often have no one else.
                                 << (::geteuid() == 0 ? "run_as = root\n" : "") << extraConfig << "\n";
        }
    }

    ~ContentServerProcess() { stop(); }

    // Starts the server and waits (at most 10 s) for its ports.
    bool start()
    {
        m_process.setProgram(contentServerBinary());
        m_process.setArguments({m_configPath});
        // Its log goes to a file: a pipe nobody reads would fill and stall the server.
        m_process.setStandardErrorFile(m_dir.path() + QStringLiteral("/server.log"));
        // Under AddressSanitizer freed memory is held in a quarantine of up to 256 MB, which the
        // tests' bounds on the server's memory would read as the server's own: none is kept.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (env.contains(QStringLiteral("ASAN_OPTIONS")))
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                       env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=0"));
        m_process.setProcessEnvironment(env);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        QByteArray out;
        while (!out.contains('\n') && m_process.waitForReadyRead(10000))
            out += m_process.readAllStandardOutput();
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("handshake port (\\d+), http port (\\d+)")).match(QString::fromUtf8(out));
        if (!m.hasMatch())
            return false;
        handshakePort = m.captured(1).toUShort();
        httpPort = m.captured(2).toUShort();
        return true;
    }

    // Ends the server the way systemd does (SIGTERM) and waits for it.
    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    qint64 pid() const { return m_process.processId(); }
    QByteArray log() const
    {
        QFile file(m_dir.path() + QStringLiteral("/server.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    quint16 handshakePort = 0;
    quint16 httpPort = 0;

private:
    QTemporaryDir m_dir;
    QString m_configPath;
    QProcess m_process;
};

} // namespace kk::testing
