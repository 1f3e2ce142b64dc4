#pragma once
// The user dir holds progress, logs and event logs: private to the user who plays.
#include <string>

namespace sky {

/// Creates `dir` and any missing parents with mode 0700 (folders that exist keep their mode);
/// false with a one-line reason in `error` (a file in the way, no permission).
bool CreateUserDir(const std::string& dir, std::string& error);

}  // namespace sky
