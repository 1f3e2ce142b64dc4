#pragma once
// The user dir holds progress, logs and event logs: private to the user who plays.
#include <cstddef>
#include <string>

namespace sky {

/// Creates `dir` and any missing parents with mode 0700 (folders that exist keep their mode);
/// false with a one-line reason in `error` (a file in the way, no permission).
bool CreateUserDir(const std::string& dir, std::string& error);

/// Reads a file of the user dir (or one a user names) whole, at most `maxBytes`. Opened without
/// blocking and read only if it is a regular file: a FIFO, a device or a folder in its place is
/// refused with a one-line reason in `error` rather than waited on or read for ever. A missing
/// file is false with `error` "".
bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& error);

/// Takes the group and other permission bits from `dir` and everything in it (symbolic links are
/// neither followed nor changed), with one log line when there were any: a user dir left by an
/// older version, or copied in, may be open to other users of the machine.
void MakeUserDirPrivate(const std::string& dir);

}  // namespace sky
