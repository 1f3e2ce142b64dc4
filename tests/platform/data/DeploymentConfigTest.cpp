#include <gtest/gtest.h>

#include <fstream>

#include "platform/data/DeploymentConfig.h"
#include "support/TempDir.h"

namespace sky {
namespace {

std::string Lines(const std::vector<DataError>& errors) {
  std::string out;
  for (const auto& e : errors) out += e.Format() + "\n";
  return out;
}

TEST(DeploymentConfig, TheShippedFileLoadsWithKeysOfTheRightShape) {
  DeploymentConfig c;
  std::vector<DataError> errors;
  ASSERT_TRUE(LoadDeploymentConfig(SKY_SOURCE_DATA_DIR, "", c, errors)) << Lines(errors);
  EXPECT_EQ(c.ads.sdk_key.size(), 86u);
  EXPECT_EQ(c.attribution.api_key.size(), 32u);
  EXPECT_EQ(c.links.social_media.rfind("https://", 0), 0u);
  EXPECT_EQ(MaskKey(c.ads.sdk_key), c.ads.sdk_key.substr(0, 4) + "\u2026");
  EXPECT_EQ(MaskKey("ab"), "ab\u2026");
}

TEST(DeploymentConfig, AnOverlayReplacesWhatItNamesAndKeepsTheRest) {
  test::TempDir dir;
  const std::string overlay = dir.Path() + "/deploy.json";
  std::ofstream(overlay) << R"({"links": {"privacy_policy": "https://example.org/p"}})";
  DeploymentConfig shipped, c;
  std::vector<DataError> errors;
  ASSERT_TRUE(LoadDeploymentConfig(SKY_SOURCE_DATA_DIR, "", shipped, errors));
  ASSERT_TRUE(LoadDeploymentConfig(SKY_SOURCE_DATA_DIR, overlay, c, errors)) << Lines(errors);
  EXPECT_EQ(c.links.privacy_policy, "https://example.org/p");
  EXPECT_EQ(c.links.terms_of_use, shipped.links.terms_of_use);
  EXPECT_EQ(c.links.social_media, shipped.links.social_media);
  EXPECT_EQ(c.ads.sdk_key, shipped.ads.sdk_key);
}

TEST(DeploymentConfig, EachBadFileIsOneLineAndChangesNothing) {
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
      {R"({"ads": {"sdk_key": "short"}})",
       "deploy.json: /ads/sdk_key: expected an SDK key of 86 ASCII letters, digits and '_'"},
      {R"({"attribution": {"api_key": "abcdefghijklmnopqrstuvwxyz012345"}})",
       "deploy.json: /attribution/api_key: expected an API key of 32 upper-case letters and digits"},
      {R"j({"links": {"social_media": "javascript:alert(1)"}})j",
       "deploy.json: /links/social_media: expected an http or https URL"},
      {"[1]", "deploy.json: expected an object, got array"},
  };
  for (const Case& c : cases) {
    DeploymentConfig config;
    config.links.social_media = "https://kept";
    std::vector<DataError> errors;
    EXPECT_FALSE(ReadDeploymentConfig(c.text, "deploy.json", config, errors)) << c.text;
    EXPECT_EQ(Lines(errors), std::string(c.line) + "\n") << c.text;
    EXPECT_EQ(config.links.social_media, "https://kept") << c.text;
  }
  // Syntax errors and numbers out of the parser's range are one line each, never a crash.
  for (const char* text : {R"({"ads": {)", R"({"ads": {}, "ads": {}})", R"({"x": 1e999})"}) {
    DeploymentConfig config;
    std::vector<DataError> errors;
    EXPECT_FALSE(ReadDeploymentConfig(text, "deploy.json", config, errors)) << text;
    ASSERT_EQ(errors.size(), 1u) << text << "\n" << Lines(errors);
    EXPECT_EQ(errors[0].file, "deploy.json");
  }
}

TEST(DeploymentConfig, AMissingOverlayIsAnErrorNamingIt) {
  DeploymentConfig c;
  std::vector<DataError> errors;
  EXPECT_FALSE(LoadDeploymentConfig(SKY_SOURCE_DATA_DIR, "/no/such/deploy.json", c, errors));
  EXPECT_EQ(Lines(errors), "/no/such/deploy.json: cannot read: no such file\n");
}

}  // namespace
}  // namespace sky
