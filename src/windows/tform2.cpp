/*
 * Shows the bell clock's current state on a plate in the timetable window. TForm1::Soob sends the
 * text and marks the plate available at each tick; TForm3::LoadSpisok marks it unavailable when no
 * scheme is left. The flag lives in a property of the frame, not in a field.
 */
#include "windows/tform2.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace kk {

namespace {
// Shared by the writer and the reader: a differing name would silently make a second property.
const char *const kTag = "Tag";
}

TForm2::TForm2(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Расписание Меню Звонки"));
    resize(1000, 640);

    Rectangle3 = new QFrame(this);
    Rectangle3->setObjectName(QStringLiteral("Rectangle3"));
    Rectangle3->setFrameShape(QFrame::StyledPanel);
    Rectangle3->setProperty(kTag, 0);
    Label3 = new QLabel(Rectangle3);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setAlignment(Qt::AlignCenter);
    auto *plateLayout = new QVBoxLayout(Rectangle3);
    plateLayout->addWidget(Label3);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Rectangle3);
    layout->addStretch();

    Timer1.setInterval(40);
}

void TForm2::setPlateText(const QString &text)
{
    // Works on a copy, so the caller's text keeps its CR LF.
    Label3->setText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

void TForm2::setPlateAvailable(bool available)
{
    Rectangle3->setProperty(kTag, available ? 1 : 0);
}

bool TForm2::plateAvailable() const
{
    return Rectangle3->property(kTag).toInt() == 1;
}

} // namespace kk
