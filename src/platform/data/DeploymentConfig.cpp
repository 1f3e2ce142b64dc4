#include "platform/data/DeploymentConfig.h"

#include <cmath>
#include <functional>
#include <set>

#include "platform/data/DataFiles.h"
#include "platform/data/StrictJson.h"
#include "platform/scene/Reflection.h"

namespace sky {
namespace {

/// The reason a value has the wrong shape, or nullptr when it is fine.
using ShapeCheck = const char* (*)(std::string_view);

// Walks one JSON object of a configuration file: each read names a key it knows, a key present
// sets its field, a key absent keeps what the field holds (so an overlay changes only what it
// names), and Finish reports every key that nothing read.
class SectionReader {
 public:
  SectionReader(const Json& object, const std::string& file, std::string path, std::vector<DataError>& errors)
      : _object(object), _file(file), _path(std::move(path)), _errors(errors) {}

  // A missing key, a wrong type and a refused shape all leave `field` untouched, because the
  // assignment comes after the checks.
  void String(const char* key, std::string& field, ShapeCheck shape = nullptr) {
    const Json* v = Take(key);
    if (!v) return;
    if (!v->is_string()) return Wrong(key, "a string", *v);
    const auto& s = v->get_ref<const std::string&>();
    if (shape)
      if (const char* reason = shape(s)) return Error(key, reason);
    field = s;
  }

  void Number(const char* key, double& field, double min, double max) {
    const Json* v = Take(key);
    if (!v) return;
    if (!v->is_number()) return Wrong(key, "a number", *v);
    const double d = v->get<double>();
    // NaN compares false with both bounds, hence the separate isfinite test. The bounds themselves
    // are accepted, so 0 and 1 are both valid rates.
    if (!std::isfinite(d) || d < min || d > max) return Error(key, OutOfRange(min, max));
    field = d;
  }

  void Int(const char* key, long long& field, long long min, long long max) {
    const Json* v = Take(key);
    if (!v) return;
    // A number written with a fraction, such as 3.0, is a float to the JSON library and is refused
    // even though its value is whole.
    if (!v->is_number_integer()) return Wrong(key, "an integer", *v);
    // An unsigned value above the signed maximum would wrap on conversion: 18446744073709551615
    // would become -1 and pass as an error code. Such a value is replaced by max + 1, there
    // 2147483648, which the range check below refuses. The inner comparison keeps that addition
    // from overflowing.
    const long long n = v->is_number_unsigned() && v->get<unsigned long long>() > 0x7fffffffffffffffULL
                            ? max + (max < 0x7fffffffffffffffLL ? 1 : 0)
                            : v->get<long long>();
    if (n < min || n > max) return Error(key, OutOfRange(static_cast<double>(min), static_cast<double>(max)));
    field = n;
  }

  void Bool(const char* key, bool& field) {
    const Json* v = Take(key);
    if (!v) return;
    if (!v->is_boolean()) return Wrong(key, "true or false", *v);
    field = v->get<bool>();
  }

  void Strings(const char* key, std::vector<std::string>& field) {
    const Json* v = Take(key);
    if (!v) return;
    if (!v->is_array()) return Wrong(key, "an array of strings", *v);
    // Collected apart from `field`, so a bad element leaves the old list whole. A good list
    // replaces the old one instead of being appended, so an overlay has to repeat the entries it
    // wants to keep.
    std::vector<std::string> out;
    for (std::size_t i = 0; i < v->size(); ++i) {
      if (!(*v)[i].is_string()) {
        _errors.push_back({_file, JsonPathJoin(JsonPathJoin(_path, key), i),
                           std::string("expected a string, got ") + JsonKindName((*v)[i])});
        return;
      }
      out.push_back((*v)[i].get<std::string>());
    }
    field = std::move(out);
  }

  /// A nested object read by `read`.
  void Object(const char* key, const std::function<void(SectionReader&)>& read) {
    const Json* v = Take(key);
    if (!v) return;
    if (!v->is_object()) return Wrong(key, "an object", *v);
    // The inner reader has its own set of read keys but shares the file name and error list.
    // Finish runs as soon as `read` returns, so the callback must have asked for its keys by then.
    SectionReader inner(*v, _file, JsonPathJoin(_path, key), _errors);
    read(inner);
    inner.Finish();
  }

  /// An object of named entries: an entry named again in an overlay is read over the one it
  /// names, a new name adds an entry.
  template <class T>
  void Map(const char* key, std::map<std::string, T>& field, const std::function<void(SectionReader&, T&)>& read,
           ShapeCheck nameShape = nullptr) {
    const Json* v = Take(key);
    if (!v) return;
    if (!v->is_object()) return Wrong(key, "an object", *v);
    const std::string path = JsonPathJoin(_path, key);
    // A refused name or a non-object entry is reported and skipped, and the remaining entries are
    // still read.
    for (auto it = v->begin(); it != v->end(); ++it) {
      const std::string entryPath = JsonPathJoin(path, it.key());
      if (nameShape)
        if (const char* reason = nameShape(it.key())) {
          _errors.push_back({_file, entryPath, reason});
          continue;
        }
      if (!it->is_object()) {
        _errors.push_back({_file, entryPath, std::string("expected an object, got ") + JsonKindName(*it)});
        continue;
      }
      // Starting from the existing entry is what makes the overlay work key by key: if the shipped
      // unit has fill_rate 0.5 and load_latency 2, an overlay giving only fill_rate 1 keeps the
      // latency of 2. A new name starts from the defaults of T.
      T entry = field.count(it.key()) ? field.at(it.key()) : T{};
      SectionReader inner(*it, _file, entryPath, _errors);
      read(inner, entry);
      inner.Finish();
      field[it.key()] = std::move(entry);
    }
  }

  // Call this after the last read; a key asked for later would already have been reported as
  // unknown.
  void Finish() {
    for (auto it = _object.begin(); it != _object.end(); ++it)
      if (!_read.count(it.key())) _errors.push_back({_file, JsonPathJoin(_path, it.key()), "unknown key"});
  }

 private:
  // The key is recorded before the lookup, so a known key with a wrong value gets only the error
  // about its value and not "unknown key" as well. The pointer refers into the JSON object and is
  // null when the key is absent.
  const Json* Take(const char* key) {
    _read.insert(key);
    auto it = _object.find(key);
    return it == _object.end() ? nullptr : &*it;
  }
  void Error(const char* key, std::string reason) {
    _errors.push_back({_file, JsonPathJoin(_path, key), std::move(reason)});
  }
  void Wrong(const char* key, const char* expected, const Json& got) {
    Error(key, std::string("expected ") + expected + ", got " + JsonKindName(got));
  }
  static std::string OutOfRange(double min, double max) {
    auto text = [](double d) {
      std::string s = std::to_string(d);
      // to_string writes six decimals, so 0.01 arrives as "0.010000" and becomes "0.01". For 3600
      // the trimming stops at the point, which protects the zeros of the whole part, and the next
      // line drops the point.
      s.erase(s.find_last_not_of('0') + 1);
      if (!s.empty() && s.back() == '.') s.pop_back();
      return s;
    };
    return "out of range (" + text(min) + " to " + text(max) + ")";
  }

  // The object, file name and error list are held by reference and must outlive the reader; the
  // path is owned, since it is joined afresh for nested readers.
  const Json& _object;
  const std::string& _file;
  std::string _path;
  std::vector<DataError>& _errors;
  std::set<std::string> _read;
};

bool AllOf(std::string_view s, bool (*allowed)(char)) {
  for (char c : s)
    if (!allowed(c)) return false;
  return true;
}
bool IsUpperOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

const char* AttributionKeyShape(std::string_view s) {
  if (s.empty() || (s.size() == 32 && AllOf(s, IsUpperOrDigit))) return nullptr;
  return "expected an API key of 32 upper-case letters and digits";
}
const char* WebUrlShape(std::string_view s) {
  if (s.empty() || s.rfind("https://", 0) == 0 || s.rfind("http://", 0) == 0) return nullptr;
  return "expected an http or https URL";
}
// A link the player opens: a web address, or one of the pages the game ships (the game's own
// terms and privacy policy work offline and need no host). No other file can be named.
const char* LinkShape(std::string_view s) {
  if (!WebUrlShape(s) || IsGameDocumentLink(s)) return nullptr;
  return "expected an http or https URL, or file:legal/NAME.html for a page the game ships";
}
// Local files serve the configuration when no service is deployed. "file:NAME" is NAME inside the
// data dir, so NAME may not climb out of it; an absolute file URL is checked by where it is written.
const char* ConfigUrlShape(std::string_view s) {
  if (!WebUrlShape(s)) return nullptr;
  if (s.rfind("file:", 0) == 0 && s.size() > 5) {
    const std::string_view name = s.substr(5);
    if (name.front() == '/' || IsSafeDataName(name)) return nullptr;
    return "expected file:NAME with NAME a file inside the data dir (letters, digits, '_', '-', '.' and '/', no "
           "'..')";
  }
  return "expected an http, https or file URL";
}

const char* AdKindShape(std::string_view s) {
  if (s == "interstitial" || s == "rewarded" || s == "banner") return nullptr;
  return "expected \"interstitial\", \"rewarded\" or \"banner\"";
}
// Ids travel in SDK calls, traces and file names of logs: printable ASCII without spaces.
const char* AdUnitIdShape(std::string_view s) {
  if (s.empty()) return "expected a non-empty ad-unit id";
  // Bytes outside ASCII fail whether char is signed or not: as negative values they fall below the
  // space, as unsigned ones they lie above '~'.
  for (char c : s)
    if (c <= ' ' || c > '~') return "expected an ad-unit id of printable ASCII without spaces";
  return nullptr;
}
// A platform may leave a format without an id, whereas the names in "units" go through
// AdUnitIdShape and cannot be empty.
const char* OptionalAdUnitIdShape(std::string_view s) { return s.empty() ? nullptr : AdUnitIdShape(s); }

void ReadAdUnitIds(SectionReader& r, AdUnitIds& ids) {
  r.String("interstitial", ids.interstitial, OptionalAdUnitIdShape);
  r.Strings("rewards", ids.rewards);
  r.String("banner", ids.banner, OptionalAdUnitIdShape);
}

void ReadAdUnit(SectionReader& r, AdUnitConfig& u) {
  // Seeded with the current kind, so an entry that omits "kind", or gives a refused one, maps back
  // to the kind it had. A new name added to AdKind must also be known to AdKindShape, AdKindName
  // and the mapping below.
  std::string kind(AdKindName(u.kind));
  r.String("kind", kind, AdKindShape);
  u.kind = kind == "rewarded" ? AdKind::Rewarded : kind == "banner" ? AdKind::Banner : AdKind::Interstitial;
  r.Number("fill_rate", u.fill_rate, 0, 1);
  r.Number("load_latency", u.load_latency, 0, 3600);
  r.Number("display_failure_rate", u.display_failure_rate, 0, 1);
  r.Int("load_error_code", u.load_error_code, -2147483648LL, 2147483647LL);
  r.Int("display_error_code", u.display_error_code, -2147483648LL, 2147483647LL);
}

void ReadAds(SectionReader& r, AdsConfig& c) {
  // Any text: a key of the wrong shape is the ad network's to report (it plays on without ads,
  // as with no key), not a reason to refuse the whole game.
  r.String("sdk_key", c.sdk_key);
  r.Number("init_delay", c.init_delay, 0, 3600);
  r.Object("android", [&](SectionReader& s) { ReadAdUnitIds(s, c.android); });
  r.Object("ios", [&](SectionReader& s) { ReadAdUnitIds(s, c.ios); });
  r.Map<AdUnitConfig>("units", c.units, ReadAdUnit, AdUnitIdShape);
  r.Number("interstitial_close_after", c.interstitial_close_after, 0, 3600);
  r.Number("rewarded_duration", c.rewarded_duration, 0, 3600);
  r.Number("rewarded_close_after", c.rewarded_close_after, 0, 3600);
  r.String("reward_label", c.reward_label);
  r.Int("reward_amount", c.reward_amount, 0, 1000000000);
  r.Number("banner_refresh", c.banner_refresh, 0, 86400);
  r.Bool("rewarded_bonus", c.rewarded_bonus);
}

void ReadAttribution(SectionReader& r, AttributionConfig& c) { r.String("api_key", c.api_key, AttributionKeyShape); }

void ReadLinks(SectionReader& r, LinksConfig& c) {
  r.String("terms_of_use", c.terms_of_use, LinkShape);
  r.String("privacy_policy", c.privacy_policy, LinkShape);
  r.String("social_media", c.social_media, LinkShape);
  r.String("store", c.store, WebUrlShape);
}

void ReadRemoteConfig(SectionReader& r, RemoteConfigConfig& c) {
  r.String("url", c.url, ConfigUrlShape);
  r.Number("timeout_seconds", c.timeout_seconds, 0.01, 600);
}

void ReadAnalytics(SectionReader& r, AnalyticsConfig& c) {
  r.String("url", c.url, WebUrlShape);
  r.Int("batch_size", c.batch_size, 1, 10000);
  r.Number("retry_initial_seconds", c.retry_initial_seconds, 0.001, 86400);
  r.Number("retry_max_seconds", c.retry_max_seconds, 0.001, 86400);
  r.Number("timeout_seconds", c.timeout_seconds, 0.01, 600);
}
// Asks for no key, so the section may be present only as an empty object; Finish reports whatever
// it contains as unknown.
void ReadNotifications(SectionReader&, NotificationsConfig&) {}

void ReadRoot(SectionReader& r, DeploymentConfig& c) {
  // A comment for people editing the file; the game ignores it.
  std::string comment;
  // Reading it marks the key as known; without this Finish would refuse the file. It still has to
  // be a string.
  r.String("_comment", comment);
  r.Object("ads", [&](SectionReader& s) { ReadAds(s, c.ads); });
  r.Object("attribution", [&](SectionReader& s) { ReadAttribution(s, c.attribution); });
  r.Object("links", [&](SectionReader& s) { ReadLinks(s, c.links); });
  r.Object("remote_config", [&](SectionReader& s) { ReadRemoteConfig(s, c.remote_config); });
  r.Object("analytics", [&](SectionReader& s) { ReadAnalytics(s, c.analytics); });
  r.Object("notifications", [&](SectionReader& s) { ReadNotifications(s, c.notifications); });
}

// What one field cannot say alone, on the configuration as the game gets it (the overlay over
// the shipped file). `file` is the one the fault is reported in.
void CheckWhole(const DeploymentConfig& c, const std::string& file, std::vector<DataError>& errors) {
  // With a key the game asks the network for these ids; without one it asks for none.
  if (!c.ads.sdk_key.empty()) {
    auto check = [&](const std::string& path, const std::string& id, AdKind kind) {
      if (std::string why = AdUnitFault(c.ads, id, kind); !why.empty()) errors.push_back({file, path, why});
    };
    check("/ads/android/interstitial", c.ads.android.interstitial, AdKind::Interstitial);
    for (std::size_t k = 0; k < c.ads.android.rewards.size(); ++k)
      check("/ads/android/rewards/" + std::to_string(k), c.ads.android.rewards[k], AdKind::Rewarded);
    check("/ads/android/banner", c.ads.android.banner, AdKind::Banner);
  }
  if (c.analytics.retry_initial_seconds > c.analytics.retry_max_seconds)
    errors.push_back({file, "/analytics/retry_initial_seconds",
                      "retry_initial_seconds (" + ShownNumber(c.analytics.retry_initial_seconds) +
                          ") is above retry_max_seconds (" + ShownNumber(c.analytics.retry_max_seconds) + ")"});
}

}  // namespace

std::string AdUnitFault(const AdsConfig& ads, std::string_view id, AdKind kind) {
  if (id.empty()) return "";
  const AdUnitConfig* unit = ads.FindUnit(id);
  const std::string quoted = "\"" + std::string(id) + "\"";
  if (!unit) return "ad-unit id " + quoted + " names no unit in /ads/units";
  if (unit->kind != kind)
    return "ad-unit id " + quoted + " names a " + std::string(AdKindName(unit->kind)) + " unit, not a " +
           std::string(AdKindName(kind)) + " one";
  return "";
}

std::string_view AdKindName(AdKind kind) {
  switch (kind) {
    case AdKind::Interstitial:
      return "interstitial";
    case AdKind::Rewarded:
      return "rewarded";
    case AdKind::Banner:
      return "banner";
  }
  // Reached only for a value outside the enumerators.
  return "interstitial";
}

const std::string* LinksConfig::Find(std::string_view name) const {
  if (name == "terms_of_use") return &terms_of_use;
  if (name == "privacy_policy") return &privacy_policy;
  if (name == "social_media") return &social_media;
  if (name == "store") return &store;
  return nullptr;
}

bool ReadDeploymentConfig(std::string_view text, const std::string& file, DeploymentConfig& out,
                          std::vector<DataError>& errors) {
  // The list may already hold errors of an earlier file, so only growth beyond this count refuses
  // the present one.
  const std::size_t before = errors.size();
  Json json;
  DataError error;
  if (!ParseStrictJson(text, file, json, error)) {
    errors.push_back(std::move(error));
    return false;
  }
  if (!json.is_object()) {
    errors.push_back({file, "", std::string("expected an object, got ") + JsonKindName(json)});
    return false;
  }
  // Read into a copy so that a refused file leaves `out` as it was.
  DeploymentConfig next = out;
  SectionReader root(json, file, "", errors);
  ReadRoot(root, next);
  // Must come before the count is compared, or unknown keys at the top level would not refuse the
  // file.
  root.Finish();
  if (errors.size() != before) return false;
  out = std::move(next);
  return true;
}

bool LoadDeploymentConfig(const std::string& dataDir, const std::string& overlayFile, DeploymentConfig& out,
                          std::vector<DataError>& errors) {
  const std::size_t before = errors.size();
  DeploymentConfig config;
  std::string text;
  DataError error;
  // A data dir without the file (a test fixture) deploys nothing: every section stays empty.
  if (DataPathExists(dataDir, kDeploymentConfigFile)) {
    if (!ReadDataFile(dataDir, kDeploymentConfigFile, text, error))
      errors.push_back(error);
    else if (ReadDeploymentConfig(text, kDeploymentConfigFile, config, errors) &&
             config.remote_config.url.rfind("file:/", 0) == 0)
      // What the data dir ships reads only from the data dir; a deployment's own file may name any.
      errors.push_back({kDeploymentConfigFile, "/remote_config/url",
                        "a file URL here names a file of the data dir (file:NAME), not an absolute path"});
  }
  const DeploymentConfig shipped = config;
  if (!overlayFile.empty()) {
    std::string overlay;
    if (!ReadDataFile("", overlayFile, overlay, error))
      errors.push_back(error);
    else
      ReadDeploymentConfig(overlay, overlayFile, config, errors);
  }
  if (errors.size() == before) {
    // A fault of the whole is the shipped file's if it has it alone, otherwise the overlay's.
    std::vector<DataError> own, whole;
    CheckWhole(shipped, kDeploymentConfigFile, own);
    CheckWhole(config, overlayFile.empty() ? kDeploymentConfigFile : overlayFile, whole);
    for (DataError& e : whole) {
      for (const DataError& o : own)
        if (o.path == e.path && o.reason == e.reason) e.file = o.file;
      errors.push_back(std::move(e));
    }
  }
  if (errors.size() != before) return false;
  out = std::move(config);
  return true;
}

// substr limits the count to what is there, so an empty key gives just the ellipsis.
std::string MaskKey(std::string_view key) { return std::string(key.substr(0, 4)) + "\u2026"; }

}  // namespace sky
