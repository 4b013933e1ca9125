// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Each test class of the windows room runs through one of these.

int runOptionsTests(int argc, char** argv);
int runTempWindowTests(int argc, char** argv);
int runAboutTests(int argc, char** argv);
int runLayoutTests(int argc, char** argv);
int runLineBreaksTests(int argc, char** argv);
