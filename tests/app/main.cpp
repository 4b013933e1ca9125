// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests.h"

#include <QApplication>

// Runs each test class in turn under one QApplication, even after a failure, and exits 1 if any
// failed.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int failures = 0;
    failures += runSettingsTests(argc, argv);
    failures += runCenterFormTests(argc, argv);
    failures += runDatabaseLocationTests(argc, argv);
    failures += runPlatformTests(argc, argv);
    return failures == 0 ? 0 : 1;
}
