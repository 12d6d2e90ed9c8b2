// What a console program needs of the system: its arguments as UTF-8, whether standard output is a
// terminal, bytes written as they are (the texts carry their own line ends), and Ctrl+C.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The program's arguments after its name, as UTF-8 (on Windows from the wide command line).
std::vector<std::string> programArgs(int argc, char** argv);
// Standard output takes UTF-8 text unchanged: no line-end translation; a console shows it as
// Unicode, a file or pipe gets the bytes.
void prepareConsole();
bool stdoutIsTerminal();
void writeOut(std::string_view bytes);
void writeErr(std::string_view bytes);
// "\r\n" on Windows, "\n" elsewhere.
std::string_view lineEnd();
// After this, the first Ctrl+C sets the flag; a second one ends the process with status 130.
void catchInterrupt(std::atomic<bool>& flag);

}  // namespace platform
