#pragma once
// The command line: play, sim, validate.

namespace sky {
/// Runs the program; returns the exit code (0 done, 1 runtime failure, 2 bad data or usage).
int RunCli(int argc, char** argv);
}  // namespace sky
