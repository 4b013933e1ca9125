// SPDX-License-Identifier: GPL-3.0-or-later
#include "jet_tests.h"

#include <QCoreApplication>

// Runs the six test groups in turn under one application object, even after failures, and exits 0
// only when their summed failure counts are zero.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    failures += runRealFileTests(argc, argv);
    failures += runWrittenFileTests(argc, argv);
    failures += runLoadTests(argc, argv);
    failures += runDamageTests(argc, argv);
    failures += runDumpCommandTests(argc, argv);
    failures += runAccessFileTests(argc, argv);
    return failures == 0 ? 0 : 1;
}
