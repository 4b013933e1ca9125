// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests.h"

#include <QApplication>

// Runs the five test classes one after another under a single QApplication and exits with 1 unless
// their results sum to zero.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int failures = 0;
    failures += runOptionsTests(argc, argv);
    failures += runTempWindowTests(argc, argv);
    failures += runAboutTests(argc, argv);
    failures += runLayoutTests(argc, argv);
    failures += runLineBreaksTests(argc, argv);
    return failures == 0 ? 0 : 1;
}
