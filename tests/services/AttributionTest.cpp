// Launch reports to the install-attribution SDK stand-in, read back from its event log.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/data/DeploymentConfig.h"
#include "platform/scene/Engine.h"
#include "platform/sdk/Consent.h"
#include "platform/sdk/attribution/AttributionSdk.h"
#include "services/AttributionManager.h"
#include "support/TempDir.h"

namespace sky {
namespace {

// Has the shape the SDK accepts: 32 characters, upper-case letters and digits.
constexpr const char* kKey = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";

// A file that does not exist gives an empty list, so a launch that reported nothing needs no
// special case.
std::vector<std::string> LogLines(const std::string& userDir) {
  std::ifstream in(userDir + "/analytics/attribution.jsonl");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One run of the game on a given user directory. The configuration and any consent are in place
// before the manager is created, so its first frame already sees both.
struct Launch {
  explicit Launch(const std::string& userDir, const std::string& key = kKey, bool consented = true) {
    engine.userDir = userDir;
    DeploymentConfig config;
    config.attribution.api_key = key;
    engine.SetConfig(config);
    if (consented) engine.Get<Consent>().Give();
    manager = &engine.scene.CreateNode("AttributionManager").AddComponent<AttributionManager>();
  }
  // The event is only queued by the push; the frame delivers it.
  void Report(DeviceEventType type) {
    engine.input.device.push_back({type});
    engine.Frame(1 / 60.f);
  }
  Engine engine;
  AttributionManager* manager = nullptr;
};

TEST(Attribution, ALaunchAndEachReturnConnectOnceAndGoingAwayNever) {
  test::TempDir dir;
  Launch l(dir.Path());
  // Three frames rather than one, to show that the launch is not reported again on later frames.
  l.engine.RunFrames(3);
  EXPECT_EQ(LogLines(dir.Path()).size(), 1u) << "the first frame";
  l.Report(DeviceEventType::Background);
  EXPECT_EQ(LogLines(dir.Path()).size(), 1u);
  l.Report(DeviceEventType::Foreground);
  const auto lines = LogLines(dir.Path());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("\"event\":\"connect\""), std::string::npos);
  // The log shows the key's first four characters and an ellipsis, enough to tell keys apart
  // without giving the key away.
  EXPECT_NE(lines[1].find("ABCD\u2026"), std::string::npos);
  EXPECT_EQ(lines[1].find(kKey), std::string::npos) << "the key never appears whole";
  // The SDK's own count agrees with the two lines in the log.
  EXPECT_EQ(l.engine.Get<AttributionSdk>().GetInstance(kKey)->ConnectCount(), 2);
}

TEST(Attribution, BeforeConsentNothingConnectsAndTheAcceptReportsTheLaunchOnce) {
  test::TempDir dir;
  Launch l(dir.Path(), kKey, /*consented=*/false);
  l.engine.RunFrames(3);
  l.Report(DeviceEventType::Background);
  l.Report(DeviceEventType::Foreground);
  EXPECT_TRUE(LogLines(dir.Path()).empty()) << "no connect while the player has not agreed";
  // Giving consent connects at once, with no frame in between. The return to the foreground that
  // was held back earlier is not made up for, so there is one line and not two.
  l.engine.Get<Consent>().Give();
  EXPECT_EQ(LogLines(dir.Path()).size(), 1u) << "the launch, once";
  l.Report(DeviceEventType::Background);
  l.Report(DeviceEventType::Foreground);
  EXPECT_EQ(LogLines(dir.Path()).size(), 2u);
}

TEST(Attribution, ASecondManagerDestroysItsOwnNodeAndTheFirstLivesOnAcrossALoad) {
  test::TempDir dir;
  Launch l(dir.Path());
  // The loaded scene brings a manager of its own, as a scene that contains one would on every
  // load.
  l.engine.scene.SetLoader([](Scene& scene, const std::string&) {
    scene.CreateNode("AttributionManager").AddComponent<AttributionManager>();
    return true;
  });
  l.engine.Frame(1 / 60.f);
  l.engine.scene.RequestLoad("Next");
  l.engine.Frame(1 / 60.f);
  EXPECT_EQ(AttributionManager::Singleton.Get(), l.manager);
  EXPECT_EQ(l.engine.scene.FindObjectsOfType<AttributionManager>().size(), 1u);
  // Gives the newcomer frames in which it could have reported before the next return is counted.
  l.engine.RunFrames(2);
  l.Report(DeviceEventType::Foreground);
  EXPECT_EQ(LogLines(dir.Path()).size(), 2u) << "one launch, one return; the newcomer reported nothing";
}

TEST(Attribution, TheSdkKeepsOneInstancePerKeyAndRefusesKeysOfAnotherShape) {
  Engine engine;
  AttributionSdk& sdk = engine.Get<AttributionSdk>();
  EXPECT_EQ(sdk.GetInstance(kKey), sdk.GetInstance(kKey));
  EXPECT_NE(sdk.GetInstance(kKey), sdk.GetInstance("ZYXWVUTSRQPONMLKJIHGFEDCBA543210"));
  for (const char* bad : {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456",
                          "abcdefghijklmnopqrstuvwxyz012345", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234-", ""}) {
    SCOPED_TRACE(bad);
    // A fresh capture for each key, so the count of 1 belongs to that key alone.
    LogCapture log;
    EXPECT_EQ(sdk.GetInstance(bad), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error, "attribution: refused the API key"), 1);
    if (std::string(bad).size() > 4) {
      // The refusal must not repeat the rejected key, which could be a real one with a typing
      // mistake.
      EXPECT_FALSE(log.Contains(bad));
    }
  }
}

TEST(Attribution, WithoutAKeyNothingIsReportedAndTheLogSaysSoOnce) {
  test::TempDir dir;
  // Starts before the launch so that a message from setup would be counted too. The first frame
  // and the return each have a reason to connect, yet the notice appears once.
  LogCapture log;
  Launch l(dir.Path(), "");
  l.engine.Frame(1 / 60.f);
  l.Report(DeviceEventType::Foreground);
  EXPECT_TRUE(LogLines(dir.Path()).empty());
  EXPECT_EQ(log.Count(LogLevel::Info, "no API key"), 1);
  EXPECT_EQ(log.Count(LogLevel::Error, ""), 0);
}

}  // namespace
}  // namespace sky
