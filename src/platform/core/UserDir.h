#pragma once
// The user dir holds progress, logs and event logs: private to the user who plays.
#include <string>

namespace sky {

/// Creates `dir` and any missing parents with mode 0700 (folders that exist keep their mode);
/// false with a one-line reason in `error` (a file in the way, no permission).
bool CreateUserDir(const std::string& dir, std::string& error);

/// Takes the group and other permission bits from `dir` and everything in it (symbolic links are
/// neither followed nor changed), with one log line when there were any: a user dir left by an
/// older version, or copied in, may be open to other users of the machine.
void MakeUserDirPrivate(const std::string& dir);

}  // namespace sky
