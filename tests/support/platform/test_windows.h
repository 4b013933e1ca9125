// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tidying up the windows a test leaves behind.

// Deletes every top-level window without a parent, then runs the pending
// deferred deletions. A window with a parent (a list's popup) goes with its
// parent: deleting it first would leave the parent with a dangling popup.
void deleteAllWindows();
