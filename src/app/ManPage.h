#pragma once
// The man page's synopsis and options, written from the command line's own table of commands and
// flags (the one --help prints), so that the two cannot drift apart.

#include <ostream>

namespace CLI {
class App;
}

namespace sky {
/// Writes the SYNOPSIS section, the line `ManPageSplit`, then the OPTIONS section (the top
/// level's options, then each subcommand's own) of `app`, in roff. Hidden options are left out.
void WriteManPage(const CLI::App& app, std::ostream& out);

/// The roff comment line between the two sections.
inline constexpr const char* ManPageSplit = ".\\\" end of synopsis";
}  // namespace sky
