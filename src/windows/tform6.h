#pragma once
// Message window: the small always-on-top box through which the program tells the user things.

#include "bells/second_ticker.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace kk {

class InstanceGuard;

class TForm6 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm6(QWidget *parent = nullptr);
    ~TForm6() override;

    // Code 0 informs; code 1 ends the program when the window is closed.
    void Soob(const QString &s, int er);
    void FClose();

    // Brings the system up: the one-copy guard, the sound lists, the settings, the schemes.
    void FormCreate();
    // This copy passed the one-copy guard; the lock file it holds.
    bool isFirstCopy() const { return m_firstCopy; }
    QString lockPath() const;

    QLabel *Label1 = nullptr;
    QLabel *LabError = nullptr;
    QPushButton *Button1 = nullptr;
    SecondTicker Timer1;  // menu guard for the placement timer, once a second

Q_SIGNALS:
    // Emitted instead of ending the process when a code 1 message is closed; main() quits on it.
    void fatalClosed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Timer1Timer();

    std::unique_ptr<InstanceGuard> m_guard;
    bool m_firstCopy = false;
};

} // namespace kk
