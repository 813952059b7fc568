// SPDX-License-Identifier: Zlib
// The standard streams, made sure of before anything else opens a file. It
// needs no SDL, so that the launcher makes sure of them the same way.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no
// file, X connection or library lands on one of them and is taken for stdin,
// stdout or stderr; false when /dev/null could not be opened.
bool open_standard_streams();
