// The floor for the program's idle CPU: a minimal Qt program with a tray icon, one small window and
// a timer once a second, which is the least such a program can do.

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkYellow);
    QSystemTrayIcon icon{QIcon(pixmap)};
    icon.show();
    QLabel label(QStringLiteral("0"));
    label.show();
    int n = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &label, [&] { label.setText(QString::number(++n)); });
    timer.start(1000);
    return app.exec();
}
