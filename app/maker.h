// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The maker's details, shown in the About box and in the failure messages.
// The maker is fictional.

inline constexpr const char* kAuthorName = "Idris Velmor";
inline constexpr const char* kMakerName = "Lanternfield Study Press";
inline constexpr const char* kMakerWebAddress = "www.lanternfield-press.example";
inline constexpr const char* kMakerPhone = "1-800-555-0142";
inline constexpr const char* kMakerEmail = "help@lanternfield-press.example";
