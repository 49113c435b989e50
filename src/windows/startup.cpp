#include "windows/startup.h"

#include "windows/forms.h"
#include "windows/tform1.h"
#include "windows/tform2.h"
#include "windows/tform3.h"
#include "windows/tform4.h"
#include "windows/tform6.h"
#include "windows/tform7.h"

#include <QApplication>

namespace kk {

void createWindows(Clock &clock)
{
    Form1 = new TForm1(clock);
    Form1->show();  // visible, but out of sight until the placement timer puts it in place
    Form2 = new TForm2;
    Form3 = new TForm3;
    Form3->FormCreate();
    Form4 = new TForm4;
    Form6 = new TForm6;
    // A code 1 message ends the program when it is closed.
    QObject::connect(Form6, &TForm6::fatalClosed, qApp, [] { QApplication::exit(1); });
    Form6->FormCreate();
    Form7 = new TForm7;
}

void destroyWindows()
{
    delete Form7;
    delete Form6;
    delete Form4;
    delete Form3;
    delete Form2;
    delete Form1;
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
    Form4 = nullptr;
    Form6 = nullptr;
    Form7 = nullptr;
}

} // namespace kk
