#include "level/StageCreateEvent.h"

namespace sky {
namespace {

// Why the block a step makes would stop the run (a rails block the chain cannot hang from), or "".
std::string StopsTheRun(const DataView& step) {
  const auto block = step.TemplateRoot("_Block", "StageBlock");
  // No template, or one that does not load, is reported with it; the roofs need no pole.
  if (!block || static_cast<StageBlock::Type>(block->Number("_Type")) != StageBlock::Type::Rails) return "";
  const auto rails = block->Target("_rails");
  if (!rails) return "";
  const std::string name = "\"" + step.Text("_Block") + "\"";
  if (rails->IsNull("_poll")) return "the rails block " + name + " has no pole (_poll): the run would stop on it";
  if (const auto pole = rails->Target("_poll"); pole && pole->IsNull("Body"))
    return "the pole of the rails block " + name + " has no Body: the run would stop on it";
  return "";
}

}  // namespace

void StageCreateEvent::CheckTrack(const DataView& v) {
  bool track = false;
  for (std::size_t k = 0; k < v.Count("Events"); ++k) {
    const auto step = v.Record("Events", k);
    if (!step || static_cast<StageBlockCreateEvent::Type>(step->Number("_Type")) != StageBlockCreateEvent::Type::Create)
      continue;
    track = true;
    if (const std::string why = StopsTheRun(*step); !why.empty())
      v.Refuse("Events/" + std::to_string(k) + "/_Block", why + ", and the level would never end");
  }
  if (!track) v.Refuse("Events", "no step makes a block (every one is a turn), so the level has no track");
}

}  // namespace sky
