// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Each test class of the Jet reader runs through one of these.

int runRealFileTests(int argc, char** argv);
int runWrittenFileTests(int argc, char** argv);
int runLoadTests(int argc, char** argv);
int runDamageTests(int argc, char** argv);
int runDumpCommandTests(int argc, char** argv);
int runAccessFileTests(int argc, char** argv);
