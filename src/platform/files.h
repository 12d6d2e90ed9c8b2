// Files: the program's own path, whole-file reads and writes, rename and removal. Paths are UTF-8.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct pathResult {
  std::string path;
  std::string error;  // empty on success
};

// "\\" on Windows, "/" elsewhere.
extern const char kPathSeparator;

// Full path of the running executable.
pathResult exePath();
// The folder part of a path (without the trailing separator), or empty when there is none.
std::string dirName(const std::string& path);
std::string joinPath(const std::string& dir, const std::string& name);

std::optional<std::string> readFile(const std::string& path);
// Empty on success, else the system's message. On POSIX the file gets exactly `mode`, whatever the
// umask and also when it existed before, and a symbolic link in its place is not followed; Windows
// has no such modes and ignores it.
std::string writeFile(const std::string& path, const std::string& data, unsigned mode = 0644);
// Makes the file's content durable: on the disk, not only in the system's cache.
std::string flushFile(const std::string& path);
// Replaces `to` when it exists; the rename is on the disk when this returns.
std::string renameFile(const std::string& from, const std::string& to);
std::string removeFile(const std::string& path);
// Makes the folder unless it exists: empty on success, else the system's message.
std::string makeFolder(const std::string& path);
// A folder for this user's eyes only: made with its missing parents (0700 on POSIX) unless it exists,
// an existing one of this user's closed to others, and one that is a symbolic link, not a folder or
// (on POSIX) another user's refused, since what is kept there could be read or planted by someone else.
// Empty when it is fit for use, else one line that says why not.
std::string makePrivateFolder(const std::string& path);
// The same refusals without making or changing anything: empty when the folder is fit or not there.
std::string privateFolderProblem(const std::string& path);
// The names of the plain files in a folder, sorted by byte order; none when it cannot be read.
std::vector<std::string> fileNames(const std::string& folder);

}  // namespace platform
