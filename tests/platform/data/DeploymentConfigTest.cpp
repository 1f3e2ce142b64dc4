/*
 * Checks how the deployment configuration is read, both from the data dir and from an overlay laid
 * on top of it. LoadDeploymentConfig takes the data dir's config.json and then an optional overlay
 * path, while ReadDeploymentConfig applies one JSON text to a config that already holds values.
 * The tests lean on two rules: a text changes only the keys it names, and a refused text changes
 * nothing and leaves one error line with the JSON path of the fault. Where shipped values matter,
 * they are loaded and compared rather than copied into the tests.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/data/DeploymentConfig.h"
#include "support/TempDir.h"

namespace sky {
namespace {

// Ends each error with a newline, so comparing the result with one line plus "\n" also proves that
// no second error was reported.
std::string Lines(const std::vector<DataError>& errors) {
  std::string out;
  for (const auto& e : errors) out += e.Format() + "\n";
  return out;
}

TEST(DeploymentConfig, TheShippedFileLoadsWithKeysOfTheRightShape) {
  DeploymentConfig c;
  std::vector<DataError> errors;
  ASSERT_TRUE(LoadDeploymentConfig(SKY_SOURCE_DATA_DIR, "", c, errors)) << Lines(errors);
  // Only the lengths are checked, so the keys can be replaced by others of the same shape without
  // touching this test.
  EXPECT_EQ(c.ads.sdk_key.size(), 86u);
  EXPECT_EQ(c.attribution.api_key.size(), 32u);
  // The legal pages ship with the game; no link leads to a host that stands in for a real one.
  EXPECT_EQ(c.links.terms_of_use, "file:legal/terms.html");
  EXPECT_EQ(c.links.privacy_policy, "file:legal/privacy.html");
  // Searches the raw text instead of the parsed config, so that a placeholder host is found
  // whichever key holds it.
  std::ifstream shipped(std::string(SKY_SOURCE_DATA_DIR) + "/config.json");
  const std::string text((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
  for (const char* placeholder : {"example.", "localhost", "127.0.0.1", "invalid"})
    EXPECT_EQ(text.find(placeholder), std::string::npos) << placeholder;
  // The game fetches its remote values out of the box, from a file that ships with it.
  EXPECT_EQ(c.remote_config.url, "file:remote_config.json");
  // The mask keeps the first four characters and adds an ellipsis. A key shorter than that, such
  // as "ab", is shown whole with the ellipsis after it.
  EXPECT_EQ(MaskKey(c.ads.sdk_key), c.ads.sdk_key.substr(0, 4) + "\u2026");
  EXPECT_EQ(MaskKey("ab"), "ab\u2026");
}

TEST(DeploymentConfig, AnOverlayReplacesWhatItNamesAndKeepsTheRest) {
  test::TempDir dir;
  const std::string overlay = dir.Path() + "/deploy.json";
  // Names a single key of a single section. Its neighbours in links and the whole ads section must
  // then come through from the shipped file.
  std::ofstream(overlay) << R"({"links": {"privacy_policy": "https://example.org/p"}})";
  DeploymentConfig shipped, c;
  std::vector<DataError> errors;
  // Loaded without the overlay to get the values that the second load is compared with.
  ASSERT_TRUE(LoadDeploymentConfig(SKY_SOURCE_DATA_DIR, "", shipped, errors));
  ASSERT_TRUE(LoadDeploymentConfig(SKY_SOURCE_DATA_DIR, overlay, c, errors)) << Lines(errors);
  EXPECT_EQ(c.links.privacy_policy, "https://example.org/p");
  EXPECT_EQ(c.links.terms_of_use, shipped.links.terms_of_use);
  EXPECT_EQ(c.links.social_media, shipped.links.social_media);
  EXPECT_EQ(c.ads.sdk_key, shipped.ads.sdk_key);
}

TEST(DeploymentConfig, EachBadFileIsOneLineAndChangesNothing) {
  // The text of a file and the one line it must produce. The cases cover unknown keys, wrong JSON
  // types, badly shaped values, numbers out of range and file URLs that climb out of their folder.
  struct Case {
    const char* text;
    const char* line;
  };
  const std::string key86(86, 'a');
  const Case cases[] = {
      {R"({"adz": {}})", "deploy.json: /adz: unknown key"},
      {R"({"links": {"terms": "https://x"}})", "deploy.json: /links/terms: unknown key"},
      {R"({"ads": []})", "deploy.json: /ads: expected an object, got array"},
      {R"({"ads": {"sdk_key": 7}})", "deploy.json: /ads/sdk_key: expected a string, got int"},
      {R"({"attribution": {"api_key": "abcdefghijklmnopqrstuvwxyz012345"}})",
       "deploy.json: /attribution/api_key: expected an API key of 32 upper-case letters and digits"},
      {R"j({"links": {"social_media": "javascript:alert(1)"}})j",
       "deploy.json: /links/social_media: expected an http or https URL, or file:legal/NAME.html for a page the "
       "game ships"},
      {R"({"links": {"terms_of_use": "file:legal/../config.json"}})",
       "deploy.json: /links/terms_of_use: expected an http or https URL, or file:legal/NAME.html for a page the "
       "game ships"},
      {R"({"links": {"privacy_policy": "file:///etc/passwd"}})",
       "deploy.json: /links/privacy_policy: expected an http or https URL, or file:legal/NAME.html for a page the "
       "game ships"},
      {R"({"links": {"privacy_policy": "file:legal/sub/p.html"}})",
       "deploy.json: /links/privacy_policy: expected an http or https URL, or file:legal/NAME.html for a page the "
       "game ships"},
      {R"({"links": {"store": "file:legal/terms.html"}})", "deploy.json: /links/store: expected an http or https URL"},
      {"[1]", "deploy.json: expected an object, got array"},
      {R"({"remote_config": {"url": "ftp://x/rc.json"}})",
       "deploy.json: /remote_config/url: expected an http, https or file URL"},
      {R"({"remote_config": {"timeout_seconds": 0}})",
       "deploy.json: /remote_config/timeout_seconds: out of range (0.01 to 600)"},
      {R"({"analytics": {"url": "file:events"}})", "deploy.json: /analytics/url: expected an http or https URL"},
      {R"({"remote_config": {"url": "file:../../etc/passwd"}})",
       "deploy.json: /remote_config/url: expected file:NAME with NAME a file inside the data dir (letters, digits, "
       "'_', '-', '.' and '/', no '..')"},
      {R"({"remote_config": {"url": "file:rc/../../x.json"}})",
       "deploy.json: /remote_config/url: expected file:NAME with NAME a file inside the data dir (letters, digits, "
       "'_', '-', '.' and '/', no '..')"},
      {R"({"analytics": {"batch_size": 0}})", "deploy.json: /analytics/batch_size: out of range (1 to 10000)"},
  };
  for (const Case& c : cases) {
    DeploymentConfig config;
    // A value set beforehand, to show that a refused text leaves the config as it was. The
    // javascript: case aims at this very field, so a reader that stored the value before checking
    // it would be caught here.
    config.links.social_media = "https://kept";
    std::vector<DataError> errors;
    EXPECT_FALSE(ReadDeploymentConfig(c.text, "deploy.json", config, errors)) << c.text;
    // The file name in the line is the second argument of ReadDeploymentConfig; the text itself
    // never touches the disk.
    EXPECT_EQ(Lines(errors), std::string(c.line) + "\n") << c.text;
    EXPECT_EQ(config.links.social_media, "https://kept") << c.text;
  }
  // Syntax errors and numbers out of the parser's range are one line each, never a crash.
  for (const char* text : {R"({"ads": {)", R"({"ads": {}, "ads": {}})", R"({"x": 1e999})"}) {
    DeploymentConfig config;
    std::vector<DataError> errors;
    EXPECT_FALSE(ReadDeploymentConfig(text, "deploy.json", config, errors)) << text;
    // The three texts are cut off in the middle, repeat the key "ads", and hold 1e999, which is
    // beyond the largest double of about 1.8e308. Only the count and the file name are checked,
    // not the wording.
    ASSERT_EQ(errors.size(), 1u) << text << "\n" << Lines(errors);
    EXPECT_EQ(errors[0].file, "deploy.json");
  }
}

// The data dir's own configuration reads files only from the data dir; a deployment's overlay,
// written by whoever installs the game, may name a file anywhere.
TEST(DeploymentConfig, TheShippedConfigurationNamesNoFileOutsideTheDataDir) {
  test::TempDir dir;
  std::ofstream(dir.File("config.json")) << R"({"remote_config": {"url": "file:///etc/passwd"}})";
  DeploymentConfig c;
  std::vector<DataError> errors;
  // No overlay is named, so the absolute path comes from config.json itself and is refused.
  EXPECT_FALSE(LoadDeploymentConfig(dir.Path(), "", c, errors));
  EXPECT_EQ(Lines(errors),
            "config.json: /remote_config/url: a file URL here names a file of the data dir (file:NAME), not an "
            "absolute path\n");

  std::ofstream(dir.File("config.json"), std::ios::trunc) << R"({"remote_config": {"url": "file:rc/values.json"}})";
  // Lies in the data dir beside config.json, yet the first load below does not name it and must
  // still give file:rc/values.json. An overlay counts only when its path is passed in.
  std::ofstream(dir.File("deploy.json")) << R"({"remote_config": {"url": "file:///opt/game/values.json"}})";
  // Emptied so that a failure message below shows only lines from the later loads.
  errors.clear();
  EXPECT_TRUE(LoadDeploymentConfig(dir.Path(), "", c, errors)) << Lines(errors);
  EXPECT_EQ(c.remote_config.url, "file:rc/values.json");
  // The same kind of absolute file URL that config.json was refused for is accepted here, because
  // it comes from the overlay.
  EXPECT_TRUE(LoadDeploymentConfig(dir.Path(), dir.File("deploy.json"), c, errors)) << Lines(errors);
  EXPECT_EQ(c.remote_config.url, "file:///opt/game/values.json");
}

// The overlay was asked for by path, so its absence fails the load instead of falling back to the
// shipped values.
TEST(DeploymentConfig, AMissingOverlayIsAnErrorNamingIt) {
  DeploymentConfig c;
  std::vector<DataError> errors;
  EXPECT_FALSE(LoadDeploymentConfig(SKY_SOURCE_DATA_DIR, "/no/such/deploy.json", c, errors));
  EXPECT_EQ(Lines(errors), "/no/such/deploy.json: cannot read: no such file\n");
}

}  // namespace
}  // namespace sky

namespace sky {
namespace {

TEST(DeploymentConfig, TheAdsSectionOverlaysOneUnitValueAndKeepsTheRest) {
  DeploymentConfig shipped;
  std::vector<DataError> errors;
  ASSERT_TRUE(LoadDeploymentConfig(SKY_SOURCE_DATA_DIR, "", shipped, errors)) << Lines(errors);
  // The unit's id becomes a JSON key in the text below, so it has to be there before the test goes
  // on.
  ASSERT_FALSE(shipped.ads.android.interstitial.empty());
  const std::string inter = shipped.ads.android.interstitial;
  ASSERT_NE(shipped.ads.FindUnit(inter), nullptr);
  EXPECT_EQ(shipped.ads.FindUnit(inter)->kind, AdKind::Interstitial);

  // Starts from a copy of the shipped config, since ReadDeploymentConfig lays the text over
  // whatever the config already holds.
  DeploymentConfig c = shipped;
  // Changes one value of an existing unit, adds the unit "extra", and points the Android banner at
  // it. The new unit and the reference to it arrive in the same text.
  const std::string text = R"({"ads": {"units": {")" + inter + R"(": {"fill_rate": 0}, "extra": {"kind": "banner"}},
                                        "android": {"banner": "extra"}}})";
  ASSERT_TRUE(ReadDeploymentConfig(text, "deploy.json", c, errors)) << Lines(errors);
  EXPECT_EQ(c.ads.FindUnit(inter)->fill_rate, 0);
  // Units are merged value by value: setting fill_rate to 0 must not put the unit's load_latency
  // back to a default.
  EXPECT_EQ(c.ads.FindUnit(inter)->load_latency, shipped.ads.FindUnit(inter)->load_latency);
  EXPECT_EQ(c.ads.FindUnit("extra")->kind, AdKind::Banner);
  EXPECT_EQ(c.ads.android.banner, "extra");
  EXPECT_EQ(c.ads.android.interstitial, inter);
  EXPECT_EQ(c.ads.android.rewards, shipped.ads.android.rewards);
  EXPECT_EQ(c.ads.sdk_key, shipped.ads.sdk_key);
}

TEST(DeploymentConfig, BadAdsValuesAreOneLineEach) {
  struct Case {
    const char* text;
    const char* line;
  };
  // Unit ids are free keys, so "u" is accepted and the fault lies further down its path, while "a
  // b" is refused as an id because of the space.
  const Case cases[] = {
      {R"({"ads": {"units": {"u": {"kind": "video"}}}})",
       R"(deploy.json: /ads/units/u/kind: expected "interstitial", "rewarded" or "banner")"},
      {R"({"ads": {"units": {"u": {"fill_rate": 1.5}}}})",
       "deploy.json: /ads/units/u/fill_rate: out of range (0 to 1)"},
      {R"({"ads": {"units": {"u": {"fill": 1}}}})", "deploy.json: /ads/units/u/fill: unknown key"},
      {R"({"ads": {"units": {"a b": {}}}})",
       "deploy.json: /ads/units/a b: expected an ad-unit id of printable ASCII without spaces"},
      {R"({"ads": {"android": {"rewards": "r"}}})",
       "deploy.json: /ads/android/rewards: expected an array of strings, got string"},
      {R"({"ads": {"init_delay": -1}})", "deploy.json: /ads/init_delay: out of range (0 to 3600)"},
      {R"({"ads": {"reward_amount": 1.5}})", "deploy.json: /ads/reward_amount: expected an integer, got float"},
  };
  for (const Case& c : cases) {
    DeploymentConfig config;
    std::vector<DataError> errors;
    EXPECT_FALSE(ReadDeploymentConfig(c.text, "deploy.json", config, errors)) << c.text;
    EXPECT_EQ(Lines(errors), std::string(c.line) + "\n") << c.text;
    // The config starts without units. Several of these texts name a unit before the fault, and
    // not even that unit may be left behind.
    EXPECT_TRUE(config.ads.units.empty()) << c.text;
  }
}

}  // namespace
}  // namespace sky
