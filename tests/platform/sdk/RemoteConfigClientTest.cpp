#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/sdk/remoteconfig/RemoteConfigClient.h"
#include "support/TempDir.h"

namespace sky {
namespace {

// The kept values are read at start; a damaged file is ignored, never trusted or fatal.
TEST(RemoteConfigClient, AKeptConfigurationIsServedAndADamagedOneIgnored) {
  struct Case {
    const char* text;
    bool served;
  };
  const Case cases[] = {
      {R"({"fetch_time":1,"values":{"InterstitalSpan":12}})", true},
      {"", false},
      {"{", false},
      {"[]", false},
      {R"({"values":{"InterstitalSpan":12}})", false},
      {R"({"fetch_time":"x","values":{"InterstitalSpan":12}})", false},
      {R"({"fetch_time":1,"values":[12]})", false},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    std::ofstream(dir.File(RemoteConfigClient::kCacheFile)) << c.text;
    LogCapture logs;
    Engine engine;
    engine.userDir = dir.Path();
    const ConfigValue v = engine.Get<RemoteConfigClient>().GetValue("InterstitalSpan");
    EXPECT_EQ(v.LongValue, c.served ? 12 : 0) << c.text;
    EXPECT_EQ(v.Source, c.served ? ValueSource::Remote : ValueSource::Static) << c.text;
    EXPECT_EQ(logs.Count(LogLevel::Warning, "is not a kept configuration"), c.served ? 0 : 1) << c.text;
  }
}

TEST(RemoteConfigClient, ValuesReadAsTextIntegerAndBool) {
  std::map<std::string, ConfigValue, std::less<>> values;
  std::string error;
  ASSERT_TRUE(ParseRemoteConfigBody(
      R"({"big":18446744073709551615,"neg":-7,"text":"42","flag":"true","list":[3,1,2],"f":2.9,"word":"x"})", values,
      error));
  EXPECT_EQ(values["big"].LongValue, -1);  // the low 64 bits
  EXPECT_EQ(values["neg"].LongValue, -7);
  EXPECT_EQ(values["text"].LongValue, 42);
  EXPECT_TRUE(values["flag"].BooleanValue);
  EXPECT_EQ(values["list"].StringValue, "3,1,2");
  EXPECT_EQ(values["f"].LongValue, 2);
  EXPECT_EQ(values["word"].LongValue, 0);
  EXPECT_FALSE(values["word"].BooleanValue);
  EXPECT_FALSE(ParseRemoteConfigBody("[1]", values, error));
  EXPECT_EQ(error, "the answer is not a JSON object");
}

// A value nested thousands deep took the fetch worker's stack when it was written out again.
TEST(RemoteConfigClient, AnAnswerThatNestsDeepIsRefusedBracketsInTextAreNot) {
  std::map<std::string, ConfigValue, std::less<>> values;
  std::string error;
  std::string deep;
  for (int k = 0; k < 30000; ++k) deep += R"({"a":)";
  deep += "1" + std::string(30000, '}');
  EXPECT_FALSE(ParseRemoteConfigBody(deep, values, error));
  EXPECT_EQ(error, "the answer nests deeper than 32 levels");
  ASSERT_TRUE(ParseRemoteConfigBody(R"({"text": "[[[[{{{{\"[[[[", "list": [[1], [2]]})", values, error)) << error;
  EXPECT_EQ(values["text"].StringValue, R"([[[[{{{{"[[[[)");
}

// `skychain validate` reads the shipped values as a fetch would.
TEST(RemoteConfigClient, ValidateChecksTheShippedValues) {
  std::vector<DataError> errors;
  EXPECT_EQ(ValidateShippedRemoteConfig(SKY_SOURCE_DATA_DIR, errors), 1);
  EXPECT_TRUE(errors.empty()) << errors.front().Format();
  const std::pair<std::string, const char*> cases[] = {
      {"[1]", "remote_config.json: the answer is not a JSON object"},
      {"{\"a\":", "remote_config.json: the answer is not JSON"},
      {"{\"a\":\"" + std::string(70000, 'x') + "\"}",
       "remote_config.json: larger than 65536 bytes, which a fetch refuses"},
  };
  for (const auto& [text, line] : cases) {
    test::TempDir dir;
    std::ofstream(dir.File("remote_config.json")) << text;
    errors.clear();
    EXPECT_EQ(ValidateShippedRemoteConfig(dir.Path(), errors), 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Format(), line);
  }
  test::TempDir none;
  EXPECT_EQ(ValidateShippedRemoteConfig(none.Path(), errors), 0);
}

}  // namespace
}  // namespace sky
