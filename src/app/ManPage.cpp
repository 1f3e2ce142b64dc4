/*
 * Turns a CLI11 command table into roff text in one pass over the app and its subcommands.
 * WriteManPage writes a synopsis line for each subcommand, then the split line, then the options,
 * top level first. The helpers pick the options to show, format their names and values, and escape
 * text from the table through Roff() before it is mixed with font and macro codes.
 */
#include "app/ManPage.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace sky {
namespace {

// Text as roff prints it: backslashes and hyphens escaped, and a line that would start with a
// control character kept as text.
std::string Roff(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  // The `\&` prints nothing but takes the first column, so ".5" is not read as a macro. Only the
  // start of the whole text is guarded, so callers pass single lines.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

// CLI11 hides an option whose group is empty. --help is left out because WriteManPage writes its
// entry by hand.
bool Shown(const CLI::Option* o) { return !o->get_group().empty() && o->get_name() != "--help"; }

std::vector<const CLI::Option*> ShownOptions(const CLI::App& app, bool positional) {
  return app.get_options([positional](const CLI::Option* o) { return Shown(o) && o->get_positional() == positional; });
}

// `--frames N`, `--autoplay`, or a positional's value alone.
std::string Usage(const CLI::Option* o) {
  if (o->get_positional()) return "\\fI" + Roff(o->get_type_name()) + "\\fR";
  std::string usage = "\\fB" + Roff(o->get_name()) + "\\fR";
  // A flag expects no values, so its minimum is 0 and it gets no value name.
  if (o->get_expected_min() > 0) usage += " \\fI" + Roff(o->get_type_name()) + "\\fR";
  return usage;
}

// Sorted by name, not by where the options happen to live in memory, so the page repeats.
std::string Names(const std::set<CLI::Option*>& options) {
  std::vector<std::string> sorted;
  sorted.reserve(options.size());
  for (const CLI::Option* o : options) sorted.push_back(o->get_name());
  std::sort(sorted.begin(), sorted.end());
  std::string names;
  for (const std::string& name : sorted) names += (names.empty() ? "" : ", ") + ("\\fB" + Roff(name) + "\\fR");
  return names;
}

void WriteOption(const CLI::Option* o, std::ostream& out) {
  // The full stop is added at the end of the entry, after any notes, so descriptions come without
  // one.
  out << ".TP\n" << Usage(o) << "\n" << Roff(o->get_description());
  if (!o->get_excludes().empty()) out << "; not with " << Names(o->get_excludes());
  if (!o->get_needs().empty()) out << "; needs " << Names(o->get_needs());
  if (o->get_items_expected_max() > 1) out << "; may be given more than once";
  out << ".\n";
}

void WriteSynopsisLine(const CLI::App& app, const std::string& command, std::ostream& out) {
  out << ".B " << Roff(command) << "\n";
  if (!ShownOptions(app, false).empty()) out << ".RI [ options ]\n";
  for (const CLI::Option* p : ShownOptions(app, true))
    out << (p->get_required() ? "" : "[") << Usage(p) << (p->get_required() ? "" : "]") << "\n";
  out << ".br\n";
}

}  // namespace

void WriteManPage(const CLI::App& app, std::ostream& out) {
  const std::string& program = app.get_name();
  // The filter that accepts everything is needed: without one, CLI11 returns only the subcommands
  // that were parsed.
  const auto subcommands = app.get_subcommands([](const CLI::App*) { return true; });
  out << ".SH SYNOPSIS\n";
  for (const CLI::App* sub : subcommands) WriteSynopsisLine(*sub, program + " " + sub->get_name(), out);
  out << ".B " << Roff(program) << "\n.RI [ options ]\n.br\n";
  out << ".B " << Roff(program) << " \\-\\-help\n.br\n";
  out << ManPageSplit << "\n";

  out << ".SH OPTIONS\n";
  out << "Options of \\fB" << Roff(program)
      << "\\fR itself; given before a command's name, those the command also "
         "takes count for it.\n";
  for (const CLI::Option* o : ShownOptions(app, false)) WriteOption(o, out);
  out << ".TP\n\\fB\\-\\-help\\fR\nPrint the command's options and exit; after a command's name, that command's.\n";
  for (const CLI::App* sub : subcommands) {
    out << ".SS \"" << Roff(program + " " + sub->get_name()) << "\"\n" << Roff(sub->get_description()) << ".\n";
    // The options every command shares are listed once, above.
    for (const CLI::Option* o : ShownOptions(*sub, true)) WriteOption(o, out);
    for (const CLI::Option* o : ShownOptions(*sub, false)) {
      const CLI::Option* common = app.get_option_no_throw(o->get_name());
      // An option is skipped only if a visible top-level one has the same name and the same
      // description; one whose meaning differs here is still listed.
      if (!common || !Shown(common) || common->get_description() != o->get_description()) WriteOption(o, out);
    }
  }
}

}  // namespace sky
