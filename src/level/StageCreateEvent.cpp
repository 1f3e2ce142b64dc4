#include "level/StageCreateEvent.h"

namespace sky {

void StageCreateEvent::CheckTrack(const DataView& v) {
  for (std::size_t k = 0; k < v.Count("Events"); ++k) {
    const auto step = v.Record("Events", k);
    if (!step || static_cast<StageBlockCreateEvent::Type>(step->Number("_Type")) != StageBlockCreateEvent::Type::Create)
      continue;
    // The first block made: the chain is hung from its pole when the level starts.
    const std::string at = "Events/" + std::to_string(k) + "/_Block";
    const std::string name = step->Text("_Block");
    const auto block = step->TemplateRoot("_Block", "StageBlock");
    if (!block) return;  // no template, or one that does not load: reported with it
    if (static_cast<StageBlock::Type>(block->Number("_Type")) != StageBlock::Type::Rails) {
      v.Refuse(at, "the first block of a level must be a rails block (\"" + name +
                       "\" is a buildings block): the chain starts hanging from its pole");
      return;
    }
    const auto rails = block->Target("_rails");
    if (rails && rails->IsNull("_poll"))
      v.Refuse(at, "the first block of a level must have a pole (\"" + name +
                       "\" sets no _poll): the chain starts hanging from it");
    return;
  }
  v.Refuse("Events", "no step makes a block (every one is a turn), so the level has no track");
}

}  // namespace sky
