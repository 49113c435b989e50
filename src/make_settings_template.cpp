// Build step: writes the settings template data.000 that a new installation starts from.

#include "core/settings.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const QString path = QFile::decodeName(argv[1]);
    QFile::remove(path);
    QString error;
    if (!kk::writeSettingsTemplate(path, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(error));
        return 1;
    }
    return 0;
}
