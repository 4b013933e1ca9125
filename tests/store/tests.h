// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Each test class of the store room runs through one of these.

int runCriteriaTests(int argc, char** argv);
int runRecordsetTests(int argc, char** argv);
int runPassageTableTests(int argc, char** argv);
int runPassageLoaderTests(int argc, char** argv);
