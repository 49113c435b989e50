// The message window: what it shows, which message wins, what closing it does to the program
// and to the other always-on-top windows, and the menu guard.

#include "core/shared_state.h"
#include "windows/forms.h"
#include "windows/tform2.h"
#include "windows/tform3.h"
#include "windows/tform4.h"
#include "windows/tform6.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace kk;

class MessageWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        resetSharedState();
        Form2 = new TForm2;
        Form3 = new TForm3;
        Form4 = new TForm4;
        Form6 = new TForm6;
    }

    void cleanup()
    {
        delete Form6;
        delete Form4;
        delete Form3;
        delete Form2;
        Form2 = nullptr;
        Form3 = nullptr;
        Form4 = nullptr;
        Form6 = nullptr;
    }

    void designState()
    {
        QCOMPARE(Form6->windowTitle(), QStringLiteral("Информация"));
        QCOMPARE(Form6->size(), QSize(237, 142));
        QVERIFY(Form6->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(Form6->Button1->text(), QStringLiteral("Понятно"));
        QCOMPARE(Form6->Label1->text(), QStringLiteral("Сообщение"));
        QVERIFY(!Form6->isVisible());
    }

    void aNewerMessageReplacesTheOlder()
    {
        Form6->Soob(QStringLiteral("Данные сохранены"), 0);
        QVERIFY(Form6->isVisible());
        QCOMPARE(Form6->Label1->text(), QStringLiteral("Данные сохранены"));
        QCOMPARE(Form6->LabError->text(), QStringLiteral("0"));
        QVERIFY(!Form6->LabError->isVisible());

        Form6->Soob(QStringLiteral("Программа уже запущена"), 1);
        QCOMPARE(Form6->Label1->text(), QStringLiteral("Программа уже запущена"));
        QCOMPARE(Form6->LabError->text(), QStringLiteral("1"));
    }

    void closingEndsTheProgramOnlyForCodeOne_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("byButton");
        QTest::addColumn<int>("fatal");
        QTest::newRow("information, button") << 0 << true << 0;
        QTest::newRow("information, close box") << 0 << false << 0;
        QTest::newRow("fatal, button") << 1 << true << 1;
        QTest::newRow("fatal, close box") << 1 << false << 1;
    }

    void closingEndsTheProgramOnlyForCodeOne()
    {
        QFETCH(int, code);
        QFETCH(bool, byButton);
        QFETCH(int, fatal);
        QSignalSpy ended(Form6, &TForm6::fatalClosed);
        Form6->Soob(QStringLiteral("Текст"), code);
        if (byButton)
            QTest::mouseClick(Form6->Button1, Qt::LeftButton);
        else
            Form6->close();
        QVERIFY(!Form6->isVisible());
        QCOMPARE(ended.size(), fatal);
    }

    void otherWindowsStepBackWhileAMessageIsShown()
    {
        Form3->show();
        Form2->show();
        Form6->Soob(QStringLiteral("Данные сохранены"), 0);
        QVERIFY(!Form3->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!Form2->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(Form3->isVisible());
        QVERIFY(Form2->isVisible());

        Form6->FClose();
        QVERIFY(Form3->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(Form2->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(Form3->isVisible());
        QVERIFY(Form2->isVisible());
    }

    void hiddenWindowsKeepTheirStyle()
    {
        Form6->Soob(QStringLiteral("Данные сохранены"), 0);
        QVERIFY(Form3->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!Form3->isVisible());
    }

    void menuGuardStopsThePlacementWhileTheTrayMenuIsOpen()
    {
        QVERIFY(Form4->Timer3.isActive());
        IsMenuOpen = true;
        Q_EMIT Form6->Timer1.timeout();
        QVERIFY(!Form4->Timer3.isActive());
        IsMenuOpen = false;
        Q_EMIT Form6->Timer1.timeout();
        QVERIFY(Form4->Timer3.isActive());
    }
};

QTEST_MAIN(MessageWindowTest)
#include "test_message_window.moc"
