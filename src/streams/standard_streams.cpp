// SPDX-License-Identifier: Zlib
#include "streams.h"

#include <fcntl.h>
#include <unistd.h>

// open gives the lowest free descriptor, so /dev/null fills the closed ones
// of 0, 1 and 2 in turn; the first descriptor above them is not needed.
bool open_standard_streams()
{
    for (;;) {
        const int null_device = open("/dev/null", O_RDWR);
        if (null_device < 0) return false;
        if (null_device > STDERR_FILENO) {
            close(null_device);
            return true;
        }
    }
}
