// SPDX-License-Identifier: GPL-3.0-or-later
// Saves two records by turns into the settings file given as its argument,
// until it is killed. Prints "saving" once the first save is done, so that
// the test kills it inside the loop rather than during start-up.

#include "settings.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    SettingsRecord records[2] = {defaultSettings(), defaultSettings()};
    records[0].FontSize = 10;
    records[1].FontSize = 30;
    records[1].FontName = QStringLiteral("Gentium Plus");
    for (unsigned long i = 0;; ++i) {
        if (!writeSettings(path, records[i % 2]))
            return 3;
        if (i == 0) {
            std::fputs("saving\n", stdout);
            std::fflush(stdout);
        }
    }
}
