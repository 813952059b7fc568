// SPDX-License-Identifier: Zlib
// The process exit statuses, the program's only report of how a run ended:
// each one's number, name and meaning, written here and nowhere else. It
// needs no SDL, so that the launcher and the page's build take their words
// from here too.
#pragma once

enum ExitStatus : unsigned char {
    STATUS_QUIT = 0,
    STATUS_NO_VIDEO = 1,
    STATUS_NO_SHEET = 2,
    STATUS_NO_MAP = 3,
    STATUS_FLIP_FAILED = 4
};

struct ExitStatusWords {
    ExitStatus status;
    const char* name;   // the enumerator's name, for code made from this table
    const char* words;  // what it means; for 2 and 3, after the sheet's or the map's name
};

// One row a status, in the statuses' order.
inline constexpr ExitStatusWords EXIT_STATUS_WORDS[] = {
    {STATUS_QUIT, "STATUS_QUIT", "the window was closed"},
    {STATUS_NO_VIDEO, "STATUS_NO_VIDEO", "the 640 × 480 video mode could not start"},
    {STATUS_NO_SHEET, "STATUS_NO_SHEET", "is missing, not an image, or damaged"},
    {STATUS_NO_MAP, "STATUS_NO_MAP", "is missing or not a valid map"},
    {STATUS_FLIP_FAILED, "STATUS_FLIP_FAILED", "the screen could not be updated"},
};
