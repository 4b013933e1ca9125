// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests.h"

#include <QCoreApplication>

// Runs the four test groups in turn under one QCoreApplication and returns 1 if their results sum
// to nonzero.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    failures += runCriteriaTests(argc, argv);
    failures += runRecordsetTests(argc, argv);
    failures += runPassageTableTests(argc, argv);
    failures += runPassageLoaderTests(argc, argv);
    return failures == 0 ? 0 : 1;
}
