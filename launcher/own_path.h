// SPDX-License-Identifier: Zlib
// Where the launcher is, and where the installed program and sample are from there.
#pragma once

#include <string>

// The launcher's own file, canonical (symbolic links and "." resolved), from
// the system where it can say, else from `argv0` and PATH; "" if not found.
std::string own_file(const std::string& argv0);

// `path` canonical, as own_file gives the launcher's; "" when it is not there.
std::string own_file_at(const std::string& path);

// The installed `relative` (as "share/norvale") for the launcher file
// `launcher`: under its parent's parent when there, so that a moved tree
// works; else under the prefix that `cmake --install` recorded at the end of
// the launcher's file, so that a copy or a hard link works; else the first.
std::string installed_file(const std::string& launcher, const std::string& relative);

// `path` made absolute against the working directory, unchanged if it is.
std::string absolute(const std::string& path);

// The line that `cmake --install` appends to the launcher's file, before the prefix.
extern const char* const PREFIX_RECORD;
