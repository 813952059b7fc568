// SPDX-License-Identifier: Zlib
// How the launcher writes names and signals in its one line.
#pragma once

#include <string>

// `name` as a shell would take it back: bare when made only of characters that
// need no quoting, in '...' when it holds only printable ones, else in $'...'
// with every control character, backslash and invalid UTF-8 byte escaped, so
// that a name can never split the line or reach the terminal as a command.
std::string shown(const std::string& name);

// "SIGHUP (hangup)" for `number`, or "signal N" for one without a common name.
std::string signal_name(int number);
