/*
 * Writes the facts a replay depends on as '#' lines inside an input script, and reads them back.
 * PlayRecording::Start writes the header, its BeforeStep hands the coming step's input to the
 * recorder, the level watch adds a line per level report, and Finish adds the step count.
 * ReadReplayInfo parses the same words, so the spelling in Start, PrefLine and Finish has to
 * change together with its branches. DataVersion ties a recording to the data it ran on, and
 * SameReport compares recorded report lines with replayed ones.
 */
#include "tools/Replay.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Version.h"
#include "platform/core/FloatText.h"
#include "platform/core/Log.h"
#include "platform/host/InputScript.h"
#include "platform/prefs/PrefsService.h"

namespace sky {
namespace fs = std::filesystem;

namespace {

constexpr const char* kMagic = "skychain replay 1";

// FNV-1a: xor first, then multiply, with unsigned wraparound. The state goes in and comes out, so
// hashing a file in pieces gives the same result as hashing it in one go.
std::uint64_t Fnv(std::uint64_t h, const char* data, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // Plain char may be signed; without the cast a byte from 0x80 up would be sign-extended and
    // also flip the upper bits of the hash.
    h ^= static_cast<unsigned char>(data[i]);
    h *= 1099511628211ULL;
  }
  return h;
}

std::string PrefLine(const Prefs::Entry& e) {
  nlohmann::json value;
  const char* type = "int";
  switch (e.type) {
    case Prefs::Entry::Type::Int:
      value = e.intValue;
      break;
    case Prefs::Entry::Type::Float:
      type = "float";
      // A float travels as quoted text, not as a JSON number; ReadReplayInfo accepts type "float"
      // only with a string value.
      value = InputRecorder::Number(e.floatValue);
      break;
    case Prefs::Entry::Type::String:
      type = "string";
      value = e.stringValue;
      break;
  }
  // Keys and strings as JSON strings: either may hold spaces.
  return std::string("pref ") + type + " " + nlohmann::json(e.key).dump() + " " + value.dump();
}

}  // namespace

std::string DataVersion(const std::string& dataDir) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dataDir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path());
  // Directory iteration has no fixed order, and the hash depends on order.
  std::sort(files.begin(), files.end());
  std::uint64_t h = 14695981039346656037ULL;
  for (const fs::path& file : files) {
    const std::string name = fs::relative(file, dataDir, ec).generic_string();
    // The + 1 takes in the terminating zero, which marks where the name ends: a file "ab" holding
    // "c" must not hash like a file "a" holding "bc".
    h = Fnv(h, name.c_str(), name.size() + 1);
    std::ifstream in(file, std::ios::binary);
    // The last read of a file falls short and fails, yet gcount() still gives its bytes, so the
    // tail is hashed too: 20000 bytes come as 16384 and then 3616.
    char buf[1 << 14];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) h = Fnv(h, buf, static_cast<std::size_t>(in.gcount()));
    h = Fnv(h, "", 1);
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

std::string ReportLine(const LevelReport& r) {
  return "{\"level\":" + std::to_string(r.level) + ",\"stage\":" + std::to_string(r.stage) + ",\"result\":\"" +
         (r.cleared ? "clear" : "fail") + "\",\"gems\":" + std::to_string(r.gems) +
         ",\"reward\":" + std::to_string(r.reward) + ",\"coins\":" + std::to_string(r.coins) +
         ",\"frame\":" + std::to_string(r.frame) + ",\"interstitial\":" + (r.interstitial ? "true" : "false") +
         ",\"bonus\":" + (r.bonus ? "true" : "false") + ",\"bonus_coins\":" + std::to_string(r.bonusCoins) + "}";
}

bool SameReport(const std::string& recorded, const std::string& replayed) {
  if (recorded == replayed) return true;
  const nlohmann::json want = nlohmann::json::parse(recorded, nullptr, false);
  const nlohmann::json got = nlohmann::json::parse(replayed, nullptr, false);
  if (!want.is_object() || !got.is_object()) return false;
  // The recorded line decides which keys count: {"level":3} matches a replayed
  // {"level":3,"coins":10}, but with the two swapped the missing "coins" makes it false.
  for (const auto& [key, value] : want.items())
    if (!got.contains(key) || got[key] != value) return false;
  return true;
}

bool ReadReplayInfo(const std::string& path, ReplayInfo& out, std::string& error) {
  std::string text;
  if (!InputScript::ReadText(path, "replay", text, error)) return false;
  std::istringstream in(text);
  out = {};
  std::string line;
  int lineNo = 0;
  bool magic = false;
  const auto fail = [&](const std::string& why) {
    error = path + ":" + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("# ", 0) != 0) continue;
    const std::string text = line.substr(2);
    const std::size_t space = text.find(' ');
    const std::string word = text.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : text.substr(space + 1);
    if (text == kMagic) {
      magic = true;
    } else if (!magic) {
      continue;  // comments above the header are the reader's own
    } else if (word == "version") {
      out.version = rest;
    } else if (word == "data") {
      out.dataVersion = rest;
    } else if (word == "scene") {
      out.scene = rest;
    } else if (word == "seed" || word == "end" || word == "offline") {
      long long n = -1;
      const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
      // The parse must use up the whole rest of the line, so "12x" and an empty value are refused;
      // the upper limit keeps a seed within 32 bits.
      if (ec != std::errc() || end != rest.data() + rest.size() || n < 0 || (word == "seed" && n > 0xffffffffLL))
        return fail("\"" + word + "\" needs a number, got \"" + rest + "\"");
      if (word == "end" && n > InputScript::kMaxFrame)
        return fail("\"end\" " + rest + " is past the last frame a run may have (" +
                    std::to_string(InputScript::kMaxFrame) + ")");
      if (word == "seed") out.seed = static_cast<unsigned>(n);
      if (word == "end") out.steps = n;
      if (word == "offline") out.offline = n != 0;
    } else if (word == "report") {
      out.reports.push_back(rest);
    } else if (word == "pref") {
      std::istringstream words(rest);
      std::string type;
      words >> type;
      std::string json;
      std::getline(words >> std::ws, json);
      // "<key> <value>", both JSON; the key is a string, so it ends at its first unescaped quote.
      std::size_t end = 1;
      while (end < json.size() && json[end] != '"') end += json[end] == '\\' ? 2 : 1;
      // For `"a\"b" 5` the scan above steps over the escaped quote and stops at index 5: the key
      // is the first 6 characters and the value is parsed from " 5". A missing part becomes a JSON
      // null, which the check below refuses.
      const auto key = json.empty() || json[0] != '"' || end >= json.size()
                           ? nlohmann::json()
                           : nlohmann::json::parse(json.substr(0, end + 1), nullptr, false);
      const auto value =
          end + 1 < json.size() ? nlohmann::json::parse(json.substr(end + 1), nullptr, false) : nlohmann::json();
      if (!key.is_string() || value.is_discarded() || value.is_null())
        return fail("\"pref\" needs a type, a key and a value");
      const nlohmann::json parts[] = {key, value};
      Prefs::Entry e;
      e.key = parts[0].get<std::string>();
      const nlohmann::json& v = parts[1];
      if (type == "int" && v.is_number_integer()) {
        e.type = Prefs::Entry::Type::Int;
        e.intValue = v.get<int>();
      } else if (type == "float" && v.is_string()) {
        e.type = Prefs::Entry::Type::Float;
        const std::string f = v.get<std::string>();
        if (!TextToFloat(f, e.floatValue)) return fail("\"pref\": " + f + " is not a number");
      } else if (type == "string" && v.is_string()) {
        e.type = Prefs::Entry::Type::String;
        e.stringValue = v.get<std::string>();
      } else {
        return fail("\"pref\": " + v.dump() + " is not a value of type " + type);
      }
      out.prefs.push_back(std::move(e));
    }
  }
  if (!magic) {
    error = path + ": not a replay (no \"# " + kMagic + "\" line)";
    return false;
  }
  // The other header lines may be absent, in which case the defaults of ReplayInfo stand, such as
  // seed 1 and 0 steps.
  if (out.dataVersion.empty()) {
    error = path + ": the replay does not say which data version it was recorded with";
    return false;
  }
  return true;
}

void LevelWatch::BeforeStep(Engine& engine) {
  // While the held reference tests true there is nothing to do. Until then the scene is searched
  // before each step, so a driver is seeded before the first step it takes part in.
  if (_driver) return;
  StageInitializer* driver = engine.scene.FindObjectOfType<StageInitializer>();
  if (!driver) return;
  _driver = Ref<StageInitializer>(driver);
  driver->SetSeed(_seed);
  // Assigning replaces an earlier driver's subscription. The callback holds `this`, so the watch
  // must stay where it is from here on; PlayRecording::Start therefore assigns its watch before
  // any step.
  _reports = driver->OnLevelLeft().Subscribe([this](const LevelReport& r) {
    if (_onReport) _onReport(r);
  });
}

bool PlayRecording::Start(Engine& engine, const std::string& scene, unsigned seed, bool offline, std::string& error) {
  // The level driver is seeded whether or not the file can be written.
  _watch = LevelWatch(seed, [this](const LevelReport& r) {
    _reports.push_back(ReportLine(r));
    _recorder.Comment("report " + _reports.back());
  });
  const fs::path dir = fs::path(engine.userDir) / "replays";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    error = "cannot create " + dir.string() + ": " + ec.message();
    return false;
  }
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
  fs::path path = dir / ("replay-" + std::string(stamp) + ".txt");
  for (int n = 2; fs::exists(path, ec); ++n)
    path = dir / ("replay-" + std::string(stamp) + "-" + std::to_string(n) + ".txt");
  if (!_recorder.Open(path.string(), error)) return false;
  _recorder.Comment("Sky Chain replay: skychain sim --replay " + path.filename().string());
  // The reader skips '#' lines until it meets this one, so everything it should understand has to
  // come after it.
  _recorder.Comment(kMagic);
  _recorder.Comment(std::string("version ") + kVersion);
  _recorder.Comment("data " + DataVersion(engine.dataDir));
  _recorder.Comment("seed " + std::to_string(seed));
  _recorder.Comment("scene " + scene);
  _recorder.Comment(std::string("offline ") + (offline ? "1" : "0"));
  for (const Prefs::Entry& e : engine.Get<PrefsService>().Store().Entries()) _recorder.Comment(PrefLine(e));
  // Done once the new file is open, so that it counts among the kKept.
  PruneReplays(dir.string(), kKept);
  return true;
}

void PlayRecording::BeforeStep(Engine& engine) {
  _watch.BeforeStep(engine);
  // The step about to run is one past the count: after 41 frames the queued input is recorded for
  // frame 42.
  _recorder.Record(engine.time.FrameCount() + 1, engine.input, engine.screenSize, engine.safeArea);
}

bool PlayRecording::Finish(Engine& engine) {
  if (!_recorder.IsOpen()) return true;
  // This line marks a clean end; without it the reader leaves `steps` at 0.
  _recorder.Comment("end " + std::to_string(engine.time.FrameCount()));
  return _recorder.Close();
}

TempUserDir::~TempUserDir() {
  if (_path.empty()) return;
  std::error_code ec;
  fs::remove_all(_path, ec);
}

bool TempUserDir::Create(std::string& error) {
  std::error_code ec;
  std::string pattern = (fs::temp_directory_path(ec) / "skychain-user-XXXXXX").string();
  // mkdtemp fills in the X's in place, hence the writable buffer. `_path` is set only after
  // success, so the destructor has nothing to remove when creation failed.
  if (ec || !mkdtemp(pattern.data())) {
    error = "cannot create a temporary user dir in " + fs::temp_directory_path(ec).string();
    return false;
  }
  _path = pattern;
  return true;
}

void PruneReplays(const std::string& dir, int keep) {
  std::vector<fs::path> replays;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("replay-", 0) == 0 && it->path().extension() == ".txt") replays.push_back(it->path());
  }
  if (static_cast<int>(replays.size()) <= keep) return;
  // Names carry the time they were made, so the oldest sort first.
  std::sort(replays.begin(), replays.end());
  // With 23 files and `keep` 20, indices 0 to 2 go, the three that sort first.
  for (std::size_t i = 0; i + keep < replays.size(); ++i) fs::remove(replays[i], ec);
}

}  // namespace sky
