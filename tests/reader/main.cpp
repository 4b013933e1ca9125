// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader_fixture.h"

#include <QApplication>

// Runs the four reader test groups in turn under one QApplication and returns 1 if the failures
// add up to anything but zero.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int failures = 0;
    failures += runWindowTests(argc, argv);
    failures += runPagesTests(argc, argv);
    failures += runSearchJumpTests(argc, argv);
    failures += runCommandsTests(argc, argv);
    return failures == 0 ? 0 : 1;
}
