/*
 * Holds the game scene's stage list and looks as an editable JSON document, checks it, draws it
 * and has the bot play it, answering mostly in JSON text for a page. Open must succeed first: it
 * parses the shipped scene twice, as reference and as working document, and copies the data dir to
 * edited/. An edit changes the document, writes the scene file into edited/ and validates that
 * directory from disk. Preview boots from edited/, while Thumbnail and the bot use copies of their
 * own, thumbs/ and bot/. BotStart queues runs, and repeated BotStep calls play them in small
 * slices.
 */
#include "tools/StageEditor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "game/Boot.h"
#include "level/LevelLook.h"
#include "level/StageBlock.h"
#include "level/StageCreateEvent.h"
#include "level/StageInitializer.h"
#include "platform/data/DataFiles.h"
#include "platform/data/Prototype.h"
#include "platform/data/TemplateLibrary.h"
#include "platform/data/Validate.h"
#include "platform/host/Preview.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Engine.h"
#include "tools/StagePreview.h"
#include "tools/StartCheck.h"

namespace sky {

namespace fs = std::filesystem;
using EJson = nlohmann::ordered_json;

namespace {

constexpr double kMaxSeconds = 180;  // as `report` gives a run
// BotStart refuses more. With the shipped stage played as well, one job has at most 128 runs.
constexpr int kMaxSeeds = 64;

// The scene file as the level script writes it: one space a level, UTF-8 as it is, a final newline.
std::string Dump(const EJson& doc) { return doc.dump(1, ' ', false, EJson::error_handler_t::replace) + "\n"; }

std::string ErrorJson(const std::string& why) { return EJson{{"ok", false}, {"error", why}}.dump(); }

bool ReadText(const fs::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  // An empty file counts as read and gives empty text.
  return static_cast<bool>(in) || in.eof();
}

bool WriteText(const fs::path& path, const std::string& text, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Short text may still sit in the stream's buffer; flushing first lets a full disk show in the
  // check below.
  out.flush();
  if (!out) {
    error = "cannot write " + path.string();
    return false;
  }
  return true;
}

// A fresh copy of the data dir at `to`.
bool CopyDataDir(const std::string& from, const fs::path& to, std::string& error) {
  std::error_code ec;
  // Files left from an earlier copy would make the copy below fail, as it has no option to
  // overwrite, and ones since dropped from the source would linger.
  fs::remove_all(to, ec);
  fs::create_directories(to.parent_path(), ec);
  fs::copy(from, to, fs::copy_options::recursive, ec);
  // Each call sets `ec` anew, so this is the copy's own result. A parent directory that could not
  // be made shows up here too, as the copy then has nowhere to go.
  if (ec) {
    error = "cannot copy the data dir " + from + " to " + to.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// A float as the file would spell it (0.33, not 0.3300000131).
double Short(float v) {
  char text[32];
  // Seven significant digits drop the tail that the float's rounding adds. Reading the text back
  // gives the double nearest to it, which the JSON writer prints just as short.
  std::snprintf(text, sizeof text, "%.7g", static_cast<double>(v));
  return std::strtod(text, nullptr);
}

// A field's value as the data file writes it.
EJson ValueJson(const FieldType& type, const void* value) {
  // Recurses through lists and records down to plain values. There is no default label, so a
  // compiler that warns about unhandled enumerators points here when a kind is added.
  switch (type.kind) {
    case FieldKind::Bool:
      return *static_cast<const bool*>(value);
    case FieldKind::Int:
      return *static_cast<const int*>(value);
    case FieldKind::Float:
      return Short(*static_cast<const float*>(value));
    case FieldKind::String:
      return *static_cast<const std::string*>(value);
    case FieldKind::Vec3: {
      const Vec3& v = *static_cast<const Vec3*>(value);
      return EJson::array({Short(v.x), Short(v.y), Short(v.z)});
    }
    case FieldKind::Color: {
      const Color& c = *static_cast<const Color*>(value);
      return EJson::array({Short(c.r), Short(c.g), Short(c.b), Short(c.a)});
    }
    case FieldKind::Enum: {
      // A value without a name is written as its number rather than lost.
      const std::string* name = type.enumInfo ? type.enumInfo->NameOf(type.getEnum(value)) : nullptr;
      return name ? EJson(*name) : EJson(type.getEnum(value));
    }
    case FieldKind::TemplateRef: {
      const auto& ref = *static_cast<const TemplateRef*>(value);
      return ref.Empty() ? EJson(nullptr) : EJson{{"template", ref.name}};
    }
    case FieldKind::List: {
      EJson out = EJson::array();
      // The accessors take a non-const pointer; the value is only read through it, here and in the
      // Record case.
      void* list = const_cast<void*>(value);
      for (std::size_t i = 0; i < type.size(value); ++i) out.push_back(ValueJson(*type.element, type.at(list, i)));
      return out;
    }
    case FieldKind::Record: {
      EJson out = EJson::object();
      for (const FieldInfo& f : type.record->fields)
        out[f.name] = ValueJson(*f.type, f.member(const_cast<void*>(value)));
      return out;
    }
    // References into a scene have no spelling here and come out as null.
    case FieldKind::NodeRef:
    case FieldKind::ComponentRef:
      return nullptr;
  }
  return nullptr;
}

const char* KindName(FieldKind kind) {
  switch (kind) {
    case FieldKind::Bool:
      return "bool";
    case FieldKind::Int:
      return "int";
    case FieldKind::Float:
      return "float";
    case FieldKind::String:
      return "string";
    case FieldKind::Vec3:
      return "vec3";
    case FieldKind::Color:
      return "colour";
    case FieldKind::Enum:
      return "enum";
    case FieldKind::NodeRef:
      return "node";
    case FieldKind::ComponentRef:
      return "component";
    case FieldKind::TemplateRef:
      return "template";
    case FieldKind::List:
      return "list";
    case FieldKind::Record:
      return "record";
  }
  return "?";
}

// The records the form is made of, named for the page.
struct KnownRecord {
  const RecordInfo* info;
  const char* name;
};
std::vector<KnownRecord> KnownRecords() {
  // Records are matched by the address of their RecordInfo. The names must equal the keys Schema()
  // puts under "records", since the page looks up a field's "record" there.
  return {{&RecordOf<StageCreateEvent>(), "StageCreateEvent"},
          {&RecordOf<StageBlockCreateEvent>(), "StageBlockCreateEvent"},
          {&RecordOf<LevelLookEntry>(), "LevelLookEntry"}};
}

std::string RecordName(const RecordInfo* info) {
  for (const KnownRecord& r : KnownRecords())
    if (r.info == info) return r.name;
  return info ? info->name : "";
}

EJson TypeJson(const FieldType& type, const FieldRules& rules) {
  EJson out{{"type", KindName(type.kind)}};
  // An int field's bounds are whole numbers, and read as such.
  const auto bound = [&](double v) {
    return type.kind == FieldKind::Int ? EJson(static_cast<long long>(v)) : EJson(v);
  };
  // An infinite bound means no bound. It is left out, as JSON has no way to write infinity.
  if (rules.min > -std::numeric_limits<double>::infinity()) out["min"] = bound(rules.min);
  if (rules.max < std::numeric_limits<double>::infinity()) out["max"] = bound(rules.max);
  if (type.kind == FieldKind::Int) out["step"] = 1;
  if (rules.minItems > 0) out["minItems"] = rules.minItems;
  if (rules.required) out["required"] = true;
  if (type.kind == FieldKind::Enum && type.enumInfo) {
    EJson values = EJson::array();
    for (const auto& [name, v] : type.enumInfo->values) values.push_back(name);
    out["values"] = values;
  }
  if (type.kind == FieldKind::TemplateRef && type.componentType == std::type_index(typeid(StageBlock)))
    out["accepts"] = "StageBlock";
  if (type.kind == FieldKind::Record) out["record"] = RecordName(type.record);
  if (type.kind == FieldKind::List) {
    // A number rule of a list bounds each of its numbers.
    FieldRules each = rules;
    each.minItems = 0;
    // The element takes over the number bounds, while the item count stays with the list. A list
    // of ints with min 0 and minItems 2 becomes
    // {"type":"list","minItems":2,"element":{"type":"int","min":0,"step":1}}; the bounds already
    // written on the list are erased below.
    out["element"] = TypeJson(*type.element, each);
    out.erase("min");
    out.erase("max");
  }
  return out;
}

template <class R>
EJson RecordSchema() {
  // The form's defaults come from a freshly made record, so they follow the struct's own
  // initialisers with no second table to keep in step.
  const R defaults{};
  EJson fields = EJson::array();
  for (const FieldInfo& f : RecordOf<R>().fields) {
    EJson field{{"name", f.name}};
    field.update(TypeJson(*f.type, f.rules));
    field["default"] = ValueJson(*f.type, f.member(const_cast<R*>(&defaults)));
    fields.push_back(field);
  }
  return EJson{{"fields", fields}};
}

// Where the stage list and the looks are in the scene file, as JSON pointers.
struct Places {
  // Empty means not found. Edits replace whole stages or looks below these places, so the pointers
  // stay good for the document's lifetime.
  std::string list, looks;
};

void FindPlaces(const EJson& node, const std::string& at, Places& out) {
  // Walks depth first, a node's own components before its children, and the first match wins. `at`
  // grows into a JSON pointer such as /nodes/0/children/2/components/1. A StageDataListM without a
  // CreateDatas array is passed over, so a later one can still be found.
  if (!node.is_object()) return;
  if (const auto c = node.find("components"); c != node.end() && c->is_array())
    for (std::size_t i = 0; i < c->size(); ++i) {
      const EJson& component = (*c)[i];
      if (!component.is_object() || !component.contains("type")) continue;
      const std::string here = at + "/components/" + std::to_string(i);
      if (component["type"] == "StageDataListM" && out.list.empty() && component.contains("CreateDatas") &&
          component["CreateDatas"].is_array())
        out.list = here + "/CreateDatas";
      // This points at the component, not at its list of looks, because LookOf also needs
      // `_levelsPerLook` beside it.
      if (component["type"] == "LevelLook" && out.looks.empty()) out.looks = here;
    }
  if (const auto c = node.find("children"); c != node.end() && c->is_array())
    for (std::size_t i = 0; i < c->size(); ++i) FindPlaces((*c)[i], at + "/children/" + std::to_string(i), out);
}

Places FindPlaces(const EJson& doc) {
  Places out;
  if (doc.is_object() && doc.contains("nodes") && doc["nodes"].is_array())
    for (std::size_t i = 0; i < doc["nodes"].size(); ++i)
      FindPlaces(doc["nodes"][i], "/nodes/" + std::to_string(i), out);
  return out;
}

// GL's rows run bottom first; a canvas's top first.
void FlipRows(std::vector<unsigned char>& rgba, int width, int height) {
  // Four bytes a pixel. Half the rows are walked and each is swapped with its mirror: with height
  // 5, row 0 goes with 4 and 1 with 3, and row 2 stays.
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height / 2; ++y)
    std::swap_ranges(rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
                     rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                     rgba.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * row));
}

}  // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): only its implicit destructor is named, which throws nothing
struct StageEditor::Doc {
  // The ordered JSON type keeps keys in the order of the file, so an edited scene is written back
  // without reshuffling the rest.
  EJson json;
  Places places;
  // at() throws when the pointer leads nowhere. Parse hands out a Doc only after it has found the
  // list, which is what makes this call valid.
  EJson& List() { return json.at(EJson::json_pointer(places.list)); }
  const EJson& List() const { return json.at(EJson::json_pointer(places.list)); }
  int Count() const { return static_cast<int>(List().size()); }
  // The looks' component, or nullptr when the scene has none with a list of looks.
  const EJson* LookComponent() const {
    if (places.looks.empty()) return nullptr;
    const EJson& c = json.at(EJson::json_pointer(places.looks));
    return c.contains("_looks") && c["_looks"].is_array() && !c["_looks"].empty() ? &c : nullptr;
  }
  // Which look stage `stage` is given, as the level driver picks it.
  int LookOf(int stage) const {
    // LookComponent refuses an empty list, so the modulo below cannot divide by zero.
    const EJson* c = LookComponent();
    if (!c) return -1;
    const int count = static_cast<int>((*c)["_looks"].size());
    int per = LevelLook{}._levelsPerLook;
    if (c->contains("_levelsPerLook") && (*c)["_levelsPerLook"].is_number_integer())
      per = std::max(1, (*c)["_levelsPerLook"].get<int>());
    // With 5 levels a look and 3 looks, stage 17 gives 17 / 5 = 3 and 3 % 3 = 0, the first look
    // again. The floor of 1 on `per` keeps a 0 in the file from dividing by zero.
    return (std::max(0, stage) / per) % count;
  }

  // The document in `text`, or a one-line reason it cannot be edited.
  static std::unique_ptr<Doc> Parse(const std::string& text, std::string& error) {
    auto doc = std::make_unique<Doc>();
    // With exceptions off, broken text gives a discarded value instead of a throw. Beyond being
    // JSON, the text is checked here only for a stage list; single stages may still be malformed.
    doc->json = EJson::parse(text, nullptr, false);
    if (doc->json.is_discarded()) {
      error = "not JSON";
      return nullptr;
    }
    doc->places = FindPlaces(doc->json);
    if (doc->places.list.empty()) {
      error = "no StageDataListM with a CreateDatas list";
      return nullptr;
    }
    return doc;
  }
};

StageEditor::BotJob::~BotJob() = default;

// Stores the two paths only; Open does the reading and copying.
StageEditor::StageEditor(std::string shippedDir, std::string workDir)
    : _shippedDir(std::move(shippedDir)), _workDir(std::move(workDir)) {}

StageEditor::~StageEditor() = default;

std::string StageEditor::EditedDir() const { return (fs::path(_workDir) / "edited").string(); }

bool StageEditor::Open(std::string& error) {
  if (!ReadText(fs::path(_shippedDir) / kSceneFile, _shippedText)) {
    error = "cannot read " + (fs::path(_shippedDir) / kSceneFile).string();
    return false;
  }
  std::string why;
  _shipped = Doc::Parse(_shippedText, why);
  if (!_shipped) {
    error = std::string(kSceneFile) + ": " + why;
    return false;
  }
  // The same text has just been parsed successfully. `_shipped` stays as the reference for
  // comparisons, while `_doc` takes the edits.
  _doc = Doc::Parse(_shippedText, why);
  if (!CopyDataDir(_shippedDir, EditedDir(), error)) return false;
  // The block templates a stage may name: those whose root carries a StageBlock.
  TemplateLibrary lib(_shippedDir);
  _templates.clear();
  for (const std::string& file : ListDataFiles(_shippedDir, "templates", ".json")) {
    // 15 is the length of "templates/" (10) plus ".json" (5): "templates/blocks/ramp.json" has 26
    // characters, so 11 are taken from position 10, giving "blocks/ramp".
    const std::string name = file.substr(std::string("templates/").size(), file.size() - 15);
    if (name.rfind("blocks/", 0) != 0) continue;
    const Prototype* proto = lib.Template(name);
    if (!proto || proto->roots.empty()) continue;
    const ProtoNode& root = proto->nodes[static_cast<std::size_t>(proto->roots.front())];
    const bool block = std::any_of(root.components.begin(), root.components.end(), [](const ProtoComponent& c) {
      return c.type && c.type->type == std::type_index(typeid(StageBlock));
    });
    if (block) _templates.push_back(name);
  }
  std::sort(_templates.begin(), _templates.end());
  return WriteEdited(error);
}

bool StageEditor::WriteEdited(std::string& error) {
  // The scene file is the one file rewritten; the rest of edited/ stays as Open copied it.
  return WriteText(fs::path(EditedDir()) / kSceneFile, SceneFile(), error);
}

std::string StageEditor::SceneFile() const {
  // Nothing changed: the shipped bytes, whatever their spelling.
  if (_doc->json == _shipped->json) return _shippedText;
  return Dump(_doc->json);
}

std::string StageEditor::Stages() const {
  EJson stages = EJson::array();
  const EJson& list = _doc->List();
  const EJson& shipped = _shipped->List();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const EJson& s = list[i];
    EJson entry{{"index", i}, {"level", i + 1}};
    // The document may hold stages that failed validation, so the shape is tested before it is
    // read; a stage without an Events array shows 0 blocks.
    entry["blocks"] = s.is_object() && s.contains("Events") && s["Events"].is_array() ? s["Events"].size() : 0;
    entry["capacity"] = s.is_object() && s.contains("EndRewardCapacityCount")
                            ? s["EndRewardCapacityCount"]
                            : EJson(StageCreateEvent{}.EndRewardCapacityCount);
    // The range test comes first, so a stage added past the end of the shipped list counts as
    // changed without reading beyond that list.
    entry["changed"] = i >= shipped.size() || shipped[i] != s;
    stages.push_back(entry);
  }
  return EJson{{"file", kSceneFile}, {"listPath", _doc->places.list}, {"count", list.size()}, {"stages", stages}}
      .dump();
}

int StageEditor::StageCount() const { return _doc->Count(); }

std::string StageEditor::Stage(int index, bool shipped) const {
  const Doc& doc = shipped ? *_shipped : *_doc;
  if (index < 0 || index >= doc.Count())
    return ErrorJson("stage " + std::to_string(index) + " is outside 0 to " + std::to_string(doc.Count() - 1));
  return doc.List()[static_cast<std::size_t>(index)].dump();
}

std::string StageEditor::SetStage(int index, const std::string& text) {
  // A refusal has the same fields as the answer of Validated, so the page can show both the same
  // way; "applied" false tells it that the text was not taken.
  const auto refuse = [&](const std::string& why) {
    EJson e{{"file", kSceneFile}, {"path", ""}, {"reason", why}, {"line", std::string(kSceneFile) + ": " + why},
            {"stage", index},     {"field", ""}};
    return EJson{{"ok", false}, {"applied", false}, {"errors", EJson::array({e})}, {"warnings", EJson::array()}}.dump();
  };
  if (index < 0 || index >= _doc->Count())
    return refuse("stage " + std::to_string(index) + " is outside 0 to " + std::to_string(_doc->Count() - 1));
  EJson stage = EJson::parse(text, nullptr, false);
  if (stage.is_discarded() || !stage.is_object())
    return refuse("stage " + std::to_string(index) + " is not a JSON object");
  // Being an object is all that is asked before the stage is stored. Its contents are judged by
  // Validated afterwards, so a stage with errors stays in the document and comes back as "applied"
  // true with "ok" false.
  _doc->List()[static_cast<std::size_t>(index)] = std::move(stage);
  std::string error;
  if (!WriteEdited(error)) return refuse(error);
  return Validated(true);
}

std::string StageEditor::LoadSceneFile(const std::string& text) {
  std::string why;
  // Parsed into a local first, so text that cannot be edited leaves the current document as it
  // was.
  auto doc = Doc::Parse(text, why);
  if (!doc) {
    EJson e{{"file", kSceneFile}, {"path", ""}, {"reason", why}, {"line", std::string(kSceneFile) + ": " + why},
            {"stage", -1},        {"field", ""}};
    return EJson{{"ok", false}, {"applied", false}, {"errors", EJson::array({e})}, {"warnings", EJson::array()}}.dump();
  }
  _doc = std::move(doc);
  // Kept as given, so a file loaded and saved again is the same file.
  std::string error;
  if (!WriteText(fs::path(EditedDir()) / kSceneFile, _doc->json == _shipped->json ? _shippedText : text, error))
    return ErrorJson(error);
  return Validated(true);
}

std::string StageEditor::Reset() {
  std::string why;
  // Open has already parsed this very text, so a document comes back. Looks are restored along
  // with the stages, as both live in it.
  _doc = Doc::Parse(_shippedText, why);
  std::string error;
  if (!WriteEdited(error)) return ErrorJson(error);
  return Validated(true);
}

std::string StageEditor::Validate() { return Validated(false); }

std::string StageEditor::Look(int index) const {
  if (index < 0 || index >= _doc->Count())
    return ErrorJson("stage " + std::to_string(index) + " is outside 0 to " + std::to_string(_doc->Count() - 1));
  const int look = _doc->LookOf(index);
  if (look < 0) return ErrorJson("the game scene has no LevelLook with looks");
  EJson stages = EJson::array();
  // A look is shared, so the page is told which stages a change would touch. With 2 levels a look,
  // 2 looks and 6 stages, look 0 belongs to stages 0, 1, 4 and 5.
  for (int i = 0; i < _doc->Count(); ++i)
    if (_doc->LookOf(i) == look) stages.push_back(i);
  const EJson& c = *_doc->LookComponent();
  return EJson{{"ok", true},
               {"look", look},
               {"count", c["_looks"].size()},
               {"path", _doc->places.looks + "/_looks/" + std::to_string(look)},
               {"stages", stages},
               {"value", c["_looks"][static_cast<std::size_t>(look)]}}
      .dump();
}

std::string StageEditor::SetLook(int index, const std::string& text) {
  // An index out of range and a scene without looks both end as -1, so the one test below covers
  // both.
  const int look = index >= 0 && index < _doc->Count() ? _doc->LookOf(index) : -1;
  EJson value = EJson::parse(text, nullptr, false);
  if (look < 0 || value.is_discarded() || !value.is_object()) {
    const std::string why = look < 0 ? "stage " + std::to_string(index) + " has no look to change"
                                     : "look of stage " + std::to_string(index) + " is not a JSON object";
    EJson e{{"file", kSceneFile}, {"path", ""}, {"reason", why}, {"line", std::string(kSceneFile) + ": " + why},
            {"stage", index},     {"field", ""}};
    return EJson{{"ok", false}, {"applied", false}, {"errors", EJson::array({e})}, {"warnings", EJson::array()}}.dump();
  }
  // A look of 0 or more means that LookComponent found a non-empty list, so both the pointer and
  // the index are good here. The change reaches every stage that shares the look.
  _doc->json.at(EJson::json_pointer(_doc->places.looks))["_looks"][static_cast<std::size_t>(look)] = std::move(value);
  std::string error;
  if (!WriteEdited(error)) return ErrorJson(error);
  return Validated(true);
}

std::string StageEditor::Validated(bool applied) {
  const std::string dir = EditedDir();
  // The checks read files, not the document in memory, so an edit has to be written to edited/
  // before this is called.
  ValidationReport report = ValidateDataDir(dir);
  // What `skychain validate` adds to the data checks: that the game can start and build levels.
  std::vector<DataError> start;
  report.files += ValidateGameStart(dir, start);
  // The start check can come upon what the data checks already found; such an error is listed
  // once.
  for (DataError& e : start) AddUnique(report.errors, std::move(e));
  const std::string prefix = _doc->places.list + "/";
  const auto entry = [&](const DataError& e) {
    // Stage -1 with an empty field stands for a finding outside the stage list. The "look" key is
    // added only for findings inside a look.
    EJson out{{"file", e.file},     {"path", e.path}, {"reason", e.reason},
              {"line", e.Format()}, {"stage", -1},    {"field", ""}};
    const std::string looks = _doc->places.looks + "/_looks/";
    if (e.file == kSceneFile && !_doc->places.looks.empty() && e.path.rfind(looks, 0) == 0) {
      const std::string rest = e.path.substr(looks.size());
      const std::size_t slash = rest.find('/');
      out["look"] = std::atoi(rest.substr(0, slash).c_str());
      out["field"] = slash == std::string::npos ? "" : rest.substr(slash);
    }
    if (e.file == kSceneFile && e.path.rfind(prefix, 0) == 0) {
      // What follows the list's own pointer is split at its first slash: "12/Events/0/_Block"
      // gives stage 12 and field "/Events/0/_Block", a pointer relative to that stage. A finding
      // about the stage as a whole has no slash and keeps an empty field.
      const std::string rest = e.path.substr(prefix.size());
      const std::size_t slash = rest.find('/');
      out["stage"] = std::atoi(rest.substr(0, slash).c_str());
      out["field"] = slash == std::string::npos ? "" : rest.substr(slash);
    }
    return out;
  };
  EJson errors = EJson::array(), warnings = EJson::array();
  for (const DataError& e : report.errors) errors.push_back(entry(e));
  for (const DataError& w : report.warnings) warnings.push_back(entry(w));
  // Warnings are passed on but do not make the result fail.
  return EJson{{"ok", report.errors.empty()},
               {"applied", applied},
               {"files", report.files},
               {"errors", errors},
               {"warnings", warnings}}
      .dump();
}

std::string StageEditor::Schema() const {
  EJson records = EJson::object();
  records["StageCreateEvent"] = RecordSchema<StageCreateEvent>();
  records["StageBlockCreateEvent"] = RecordSchema<StageBlockCreateEvent>();
  records["LevelLookEntry"] = RecordSchema<LevelLookEntry>();
  return EJson{{"stage", "StageCreateEvent"},
               {"block", "StageBlockCreateEvent"},
               {"look", "LevelLookEntry"},
               {"records", records},
               {"templates", _templates}}
      .dump();
}

std::string StageEditor::Templates() const { return EJson{{"templates", _templates}}.dump(); }

std::string StageEditor::Busy() const {
  // The level's singletons are one per process, so a preview's engine cannot live beside a played
  // stage or a bot run; callers word their refusal by this answer.
  if (_playing) return "play";
  if (BotRunning()) return "bot";
  return "";
}

bool StageEditor::Preview(int stage, int size, std::vector<unsigned char>& rgba, std::string& error) {
  if (const std::string busy = Busy(); !busy.empty()) {
    error = "no preview while the " + std::string(busy == "play" ? "stage plays" : "bot runs");
    return false;
  }
  // As `preview --stage N` boots: headless, seed 1, preferences in memory.
  const Boot boot({.dataDir = EditedDir(), .seed = 1});
  if (!boot.Ok()) {
    error = boot.Errors().front().Format();
    return false;
  }
  Engine engine;
  boot.Build(engine);
  StagePreviewPlan plan;
  if (!PrepareStagePreview(engine, stage, plan, error)) return false;
  // The picture is drawn in bands, and the callback aims the camera anew before each one is
  // rendered.
  if (!RenderPreview(engine, size, rgba, error, StagePreviewPlan::kBands,
                     [&](int band) { AimStagePreview(engine, plan, band); }))
    return false;
  FlipRows(rgba, size, size);
  return true;
}

bool StageEditor::Thumbnail(const std::string& name, int size, std::vector<unsigned char>& rgba, std::string& error) {
  // Checked before anything is copied or built, so only a template that Open found to carry a
  // StageBlock gets into the scene below.
  if (std::find(_templates.begin(), _templates.end(), name) == _templates.end()) {
    error = "\"" + name.substr(0, 80) + "\" is not a block template";
    return false;
  }
  if (const std::string busy = Busy(); !busy.empty()) {
    error = "no thumbnail while the " + std::string(busy == "play" ? "stage plays" : "bot runs");
    return false;
  }
  // A data dir whose only stage is that block, after the shipped first stage's first block (a
  // level must start on a block the chain can hang from).
  const fs::path dir = fs::path(_workDir) / "thumbs";
  // The copy is made once. Later thumbnails rewrite just its scene file.
  if (!fs::exists(dir / kSceneFile) && !CopyDataDir(_shippedDir, dir, error)) return false;
  EJson doc = _shipped->json;
  EJson events = EJson::array();
  const EJson& first = _shipped->List()[0];
  if (first.is_object() && first.contains("Events") && first["Events"].is_array() && !first["Events"].empty())
    events.push_back(first["Events"][0]);
  events.push_back(EJson{{"_Type", "Create"}, {"_Block", {{"template", name}}}});
  // The whole stage list gives way to this single stage, which is why stage 0 is prepared below.
  // The document is a copy, so `_shipped` itself is untouched.
  doc.at(EJson::json_pointer(_shipped->places.list)) =
      EJson::array({EJson{{"Events", events}, {"EndRewardCapacityCount", 1}}});
  if (!WriteText(dir / kSceneFile, Dump(doc), error)) return false;
  const Boot boot({.dataDir = dir.string(), .seed = 1});
  if (!boot.Ok()) {
    error = boot.Errors().front().Format();
    return false;
  }
  Engine engine;
  boot.Build(engine);
  StagePreviewPlan plan;
  if (!PrepareStagePreview(engine, 0, plan, error)) return false;
  // Framed on the block alone, not the staircase after it.
  const StageInitializer* driver = engine.scene.FindObjectOfType<StageInitializer>();
  plan.track.clear();
  // The named block's event came last, so its block is taken from the end of the driver's list.
  const Ref<StageBlock> block = driver->Blocks().empty() ? Ref<StageBlock>() : driver->Blocks().back();
  if (block && block->StartTr() && block->EndTr())
    for (const Node* n : {block->StartTr(), block->EndTr()}) plan.track.emplace_back(n->Position().z, n->Position().y);
  if (plan.track.empty()) {
    error = name + " has no start and end marker";
    return false;
  }
  // The points hold z in x and y in y, which makes the track a side view; sorting puts them in
  // order along z whichever way the block runs.
  std::sort(plan.track.begin(), plan.track.end(), [](const Vec2& a, const Vec2& b) { return a.x < b.x; });
  if (!RenderPreview(engine, size, rgba, error, 1, [&](int) { AimStagePreview(engine, plan, 0, 1); })) return false;
  FlipRows(rgba, size, size);
  return true;
}

std::string StageEditor::BotStart(int stage, int seeds, bool alsoShipped) {
  if (_playing) return EJson{{"ok", false}, {"busy", "play"}, {"error", "the bot waits while the stage plays"}}.dump();
  if (stage < 0 || stage >= _doc->Count())
    return ErrorJson("stage " + std::to_string(stage) + " is outside 0 to " + std::to_string(_doc->Count() - 1));
  if (seeds < 1 || seeds > kMaxSeeds) return ErrorJson("seeds must be 1 to " + std::to_string(kMaxSeeds));
  // A stage past the end of the shipped list has nothing to be compared with, so the comparison is
  // dropped instead of refusing the run.
  if (alsoShipped && stage >= _shipped->Count()) alsoShipped = false;
  // The runs play a copy, so edits made meanwhile do not change their figures.
  _bot.reset();
  std::string error;
  const fs::path dir = fs::path(_workDir) / "bot";
  // The full copy is made on the first start. After that, the scene file is all that an edit can
  // change, so rewriting it brings bot/ up to date.
  if (!fs::exists(dir / kSceneFile) && !CopyDataDir(EditedDir(), dir, error)) return ErrorJson(error);
  if (!WriteText(dir / kSceneFile, SceneFile(), error)) return ErrorJson(error);
  auto job = std::make_unique<BotJob>();
  job->stage = stage;
  job->seeds = seeds;
  job->alsoShipped = alsoShipped;
  // Edited runs come before shipped ones, so the edited summary is ready first. For 2 seeds with
  // the shipped stage the order is edited 1, edited 2, shipped 1, shipped 2.
  for (int shipped = 0; shipped <= (alsoShipped ? 1 : 0); ++shipped)
    for (int seed = 1; seed <= seeds; ++seed) job->tasks.emplace_back(shipped != 0, seed);
  _bot = std::move(job);
  return EJson{{"ok", true}, {"total", _bot->tasks.size()}}.dump();
}

std::string StageEditor::BotStep(double milliseconds) {
  if (!_bot) return EJson{{"running", false}, {"done", 0}, {"total", 0}}.dump();
  BotJob& job = *_bot;
  const auto begin = std::chrono::steady_clock::now();
  const auto spent = [&] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  };
  const std::string botDir = (fs::path(_workDir) / "bot").string();
  // The time is looked at between slices, so a call can overrun by up to one slice; with a budget
  // of 0 it just reports progress.
  while (!job.finished && spent() < milliseconds) {
    const auto [shipped, seed] = job.tasks[job.next];
    // The run lives in the job, so a level that is not over when the time is up goes on where it
    // stopped at the next call.
    if (!job.run) job.run = std::make_unique<StageRun>(shipped ? _shippedDir : botDir, job.stage, seed, kMaxSeconds);
    // Half a second of game a slice: short enough to keep the page's frame.
    if (!job.run->Step(30)) continue;
    const LevelRun r = job.run->Result();
    // The finished run is destroyed before the next is made, since only one StageRun may exist at
    // a time.
    job.run.reset();
    std::string line = LevelRunJson(r);
    // Slips the key in right after the opening brace, giving {"data":"edited",... in front of the
    // run's own fields.
    line.insert(1, std::string("\"data\":\"") + (shipped ? "shipped" : "edited") + "\",");
    job.runsJson.push_back(line);
    (shipped ? job.shippedRuns : job.editedRuns).push_back(r);
    ++job.next;
    const auto complete = [&](const std::vector<LevelRun>& runs) { return static_cast<int>(runs.size()) == job.seeds; };
    // A summary is made once the runs for all seeds are in; until then its text stays empty and
    // the progress shows null.
    if (!shipped && complete(job.editedRuns))
      job.edited = StageSummaryJson(Summarise(job.editedRuns, job.stage, job.stage).front());
    if (shipped && complete(job.shippedRuns))
      job.shipped = StageSummaryJson(Summarise(job.shippedRuns, job.stage, job.stage).front());
    job.finished = job.next >= job.tasks.size();
  }
  return BotProgress();
}

std::string StageEditor::BotProgress() const {
  // Needs a job: BotStep, which calls this, has already returned when there is none.
  const BotJob& job = *_bot;
  std::string runs = "[";
  for (std::size_t i = 0; i < job.runsJson.size(); ++i) runs += (i ? "," : "") + job.runsJson[i];
  runs += "]";
  // Built as text: the summaries keep the report's own spelling of their numbers.
  std::ostringstream o;
  // "done" counts finished levels, so it stands still while one is being played. The summaries are
  // JSON text already and go in without quotes.
  o << "{\"running\":" << (job.finished ? "false" : "true") << ",\"done\":" << job.next
    << ",\"total\":" << job.tasks.size() << ",\"stage\":" << job.stage << ",\"seeds\":" << job.seeds
    << ",\"edited\":" << (job.edited.empty() ? "null" : job.edited)
    << ",\"shipped\":" << (job.shipped.empty() ? "null" : job.shipped) << ",\"runs\":" << runs << "}";
  return o.str();
}

std::string StageEditor::BotCancel() {
  // Dropping the job also ends a half-played run and discards its figures; without a job this does
  // nothing and still answers ok.
  _bot.reset();
  return EJson{{"ok", true}}.dump();
}

}  // namespace sky
