// SPDX-License-Identifier: Zlib
// What the launcher's tests ask of Xlib, in a file of its own: Xlib's
// macros clash with GoogleTest's names in the launcher's tests.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

// "instance class" of `window` on `display`; "" when it has none.
std::string window_class(const std::string& display, unsigned long window)
{
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) return "";
    XClassHint hint{};
    std::string names;
    if (XGetClassHint(connection, window, &hint) != 0) {
        names = std::string(hint.res_name == nullptr ? "" : hint.res_name) + " " +
                (hint.res_class == nullptr ? "" : hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    XCloseDisplay(connection);
    return names;
}

// Whether this system's X library reaches the live server of `display` by that name.
bool x_library_reaches(const std::string& display)
{
    Display* connection = XOpenDisplay(display.c_str());
    if (connection != nullptr) XCloseDisplay(connection);
    return connection != nullptr;
}
