// Колокорд: rings the school's bells and shows the school day.

#include "core/clock.h"
#include "windows/forms.h"
#include "windows/tform1.h"
#include "windows/tform2.h"
#include "windows/tform3.h"
#include "windows/tform4.h"
#include "windows/tform6.h"
#include "windows/tform7.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Qt 6.4's FFmpeg media backend crashes without an audio server; GStreamer does not.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("kolokord"));
    app.setApplicationDisplayName(QStringLiteral("Колокорд"));
    // Hidden windows must not end the program; closing the status window does.
    app.setQuitOnLastWindowClosed(false);

    kk::SystemClock clock;
    using namespace kk;
    Form1 = new TForm1(clock);
    Form1->show();
    Form2 = new TForm2;
    Form3 = new TForm3;
    Form3->FormCreate();
    Form4 = new TForm4;
    Form6 = new TForm6;
    QObject::connect(Form6, &TForm6::fatalClosed, &app, [] { QApplication::exit(1); });
    Form6->FormCreate();
    Form7 = new TForm7;

    return app.exec();
}
