// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Each test class of the app room runs through one of these.

int runSettingsTests(int argc, char** argv);
int runCenterFormTests(int argc, char** argv);
int runDatabaseLocationTests(int argc, char** argv);
int runPlatformTests(int argc, char** argv);
