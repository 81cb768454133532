// Starting the program with the user's session: a desktop entry in the
// user's autostart folder ($XDG_CONFIG_HOME/autostart), "vesora.desktop"
// while the start option says "at every session start", and a once-entry
// "vesora-once.desktop" written when a session ends with the option "at
// session start when it was running at the end"; the next start of the
// program removes the once-entry.
//
// The program's path goes into the entry's Exec key escaped as desktop
// entries require (quoted when it holds a blank or another reserved
// character, "%" doubled, backslashes escaped for the quoting and again for
// the file), and an entry is written whole: a temporary file beside it,
// renamed over it.
#pragma once

#include <string>
#include <string_view>

namespace vesora::TAutostart {

// One argument of an Exec key, as the desktop entry file holds it.
std::string ExecArgument(std::string_view argument);
// The whole entry for the program's path.
std::string DesktopEntry(std::string_view title, std::string_view programPath);

std::string AutostartFolder();
std::string RunEntryPath();
std::string RunOnceEntryPath();

// Writes the entry for the program whole; raises vesora::Exception with the
// system's reason when it cannot.
void WriteEntry(const std::string& path, std::string_view programPath);

// The start option 0 on demand, 1 every session, 2 when running at the end:
// 1 writes the entry for this program, 0 and 2 remove it.
void Apply(int startOption);
// At the end of a session with start option 2.
void WriteRunOnce();
// At start.
void RemoveRunOnce();

}  // namespace vesora::TAutostart
