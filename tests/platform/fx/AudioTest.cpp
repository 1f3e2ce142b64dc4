/*
 * Tests the Audio service on three levels: the sample data of its clips, the Limit curve, and
 * playback through voices. Headless engines show that a request is traced without a voice being
 * made, while the AudioDeviceTest fixture opens SDL's dummy driver so that Mix can be called by
 * hand and compared with the clip samples. Audio is fetched only after the engine's headless flag,
 * data directory and driver are set, because these decide how it starts. AudioSource is tested
 * last, as the component that plays a clip by name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/core/Log.h"
#include "platform/fx/Audio.h"
#include "platform/fx/AudioSource.h"
#include "platform/scene/Node.h"

namespace sky {
namespace {

// Root mean square, a measure of loudness that one stray peak cannot satisfy. The sum is kept in
// double so that long clips lose no precision, and an empty buffer gives 0 instead of dividing by
// zero.
float Rms(const std::vector<float>& s) {
  double sum = 0;
  for (float v : s) sum += double(v) * v;
  return s.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / s.size()));
}

TEST(Audio, ClipsAreSynthesisedAtStart) {
  Engine engine;
  Audio& audio = engine.Get<Audio>();
  struct Case {
    const char* name;
    float seconds;
  };
  for (const Case c : {Case{"pop", 0.09f}, Case{"ding", 0.7f}, Case{"whoosh", 0.45f}}) {
    const SoundClip* clip = audio.Clip(c.name);
    ASSERT_NE(clip, nullptr) << c.name;
    EXPECT_NEAR(clip->Duration(), c.seconds, 1e-3f) << c.name;
    float peak = 0;
    for (float v : clip->samples) peak = std::max(peak, std::abs(v));
    EXPECT_LE(peak, 1.0f) << c.name;
    EXPECT_GT(Rms(clip->samples), 0.05f) << c.name << " is audible";
    EXPECT_LT(std::abs(clip->samples.back()), 0.05f) << c.name << " ends without a click";
  }
}

TEST(Audio, HeadlessIsSilentButRecordsWhatPlays) {
  Engine engine;  // headless by default
  engine.trace.Capture();
  Audio& audio = engine.Get<Audio>();
  EXPECT_FALSE(audio.DeviceOpen());
  // True means the request was accepted, not that it is heard: without a device no voice is
  // created.
  EXPECT_TRUE(audio.PlaySound("pop"));
  EXPECT_EQ(audio.ActiveVoices(), 0u);
  LogCapture log;
  EXPECT_FALSE(audio.PlaySound("boing"));
  EXPECT_EQ(log.Count(LogLevel::Warning, "unknown sound \"boing\""), 1);
  audio.SetMuted(true);
  EXPECT_FALSE(audio.PlaySound("ding"));
  engine.RunFrames(3);
  const auto lines = engine.trace.RecordsOfType("sound");
  // Of the three requests only the pop is traced; the unknown name and the muted ding leave no
  // record.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Str("clip"), "pop");
}

// The shipped sounds: every file of data/sounds is a clip, none clips on its own, and each is
// heard and ends quietly.
TEST(Audio, TheDataDirsSoundFilesAreClips) {
  Engine engine;
  engine.dataDir = SKY_SOURCE_DATA_DIR;
  // Opened before Audio is fetched, so that errors logged while the files load are counted.
  LogCapture log;
  Audio& audio = engine.Get<Audio>();
  EXPECT_EQ(log.Count(LogLevel::Error, ""), 0);
  for (const char* name : {"recruit", "gem", "hit", "fall", "multiplier", "clear", "failure"}) {
    SCOPED_TRACE(name);
    const SoundClip* clip = audio.Clip(name);
    ASSERT_NE(clip, nullptr);
    float peak = 0;
    for (float v : clip->samples) peak = std::max(peak, std::abs(v));
    EXPECT_LT(peak, 0.71f) << "room for a few sounds at once under the limiter's knee";
    EXPECT_GT(Rms(clip->samples), 0.02f);
    EXPECT_LT(std::abs(clip->samples.back()), 0.01f);
  }
  EXPECT_NE(audio.ClipNames().find("pop"), std::string::npos) << "the built-in clips stay";
}

TEST(Audio, TheLimiterPassesQuietSumsAndNeverReachesFullScale) {
  for (float x : {0.0f, 0.3f, -0.5f, Audio::KNEE}) EXPECT_FLOAT_EQ(Audio::Limit(x), x);
  // Starting from the knee, each output must be at least the previous one, so the curve never dips
  // as the input grows. Negative inputs must mirror positive ones, or the limiter would shift the
  // signal off centre.
  float last = Audio::KNEE;
  for (float x : {0.85f, 1.0f, 1.5f, 3.0f, 10.0f}) {
    const float y = Audio::Limit(x);
    EXPECT_GE(y, last) << x;
    EXPECT_LT(y, Audio::LIMIT + 1e-6f) << x;
    EXPECT_FLOAT_EQ(Audio::Limit(-x), -y);
    last = y;
  }
}

// A real SDL device on SDL's dummy driver: what is queued is what the mixer made.
class AudioDeviceTest : public testing::Test {
 protected:
  // Runs after the engine member is built but before the test body fetches Audio, which is when
  // the driver and the headless flag matter. The variable stays set in the process after the test.
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    engine.headless = false;
  }
  Engine engine;
};

TEST_F(AudioDeviceTest, MixesVoicesUntilTheyEnd) {
  Audio& audio = engine.Get<Audio>();
  ASSERT_TRUE(audio.DeviceOpen());
  const SoundClip& ding = *audio.Clip("ding");
  const SoundClip& pop = *audio.Clip("pop");
  ASSERT_TRUE(audio.PlaySound("ding", 0.5f));
  ASSERT_TRUE(audio.PlaySound("pop"));
  EXPECT_EQ(audio.ActiveVoices(), 2u);
  std::vector<float> out(1000);
  // Mix is called by hand with no frames run in between, so both voices are known to be at sample
  // 0 here and at 1000 afterwards.
  audio.Mix(out.data(), 1000);
  for (int i : {0, 10, 500, 999})
    EXPECT_NEAR(out[i], Audio::Limit(ding.samples[i] * 0.5f + pop.samples[i]), 1e-6f) << i;

  // Takes the pop exactly to its last sample. This needs a pop of more than 1000 samples, which at
  // 0.09 s holds for any rate above about 11.1 kHz.
  const int popLeft = static_cast<int>(pop.samples.size()) - 1000;
  out.resize(popLeft);
  audio.Mix(out.data(), popLeft);
  EXPECT_EQ(audio.ActiveVoices(), 1u) << "the pop has ended, the ding rings on";
  // A whole ding's length is more than what is left of it, so the voice is sure to end inside this
  // call.
  out.resize(ding.samples.size());
  audio.Mix(out.data(), static_cast<int>(out.size()));
  EXPECT_EQ(audio.ActiveVoices(), 0u);
  // With no voices left Mix must still write zeros, otherwise the old contents of the buffer would
  // be played again.
  audio.Mix(out.data(), 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(out[i], 0.0f);
  engine.RunFrames(3);  // pumping an idle device is harmless
}

TEST_F(AudioDeviceTest, APitchedVoiceRunsFasterThroughItsClip) {
  Audio& audio = engine.Get<Audio>();
  ASSERT_TRUE(audio.DeviceOpen());
  const SoundClip& ding = *audio.Clip("ding");
  ASSERT_TRUE(audio.PlaySound("ding", 1, 2));
  // At pitch 2 each output sample advances two clip samples. After half - 2 outputs an even-sized
  // clip has 4 samples left, so the voice is still active; the 4 outputs that follow run past the
  // end.
  const int half = static_cast<int>(ding.samples.size() / 2);
  std::vector<float> out(half - 2);
  audio.Mix(out.data(), static_cast<int>(out.size()));
  EXPECT_NEAR(out[100], Audio::Limit(ding.samples[200]), 1e-6f) << "an octave up reads every other sample";
  EXPECT_EQ(audio.ActiveVoices(), 1u);
  out.resize(4);
  audio.Mix(out.data(), 4);
  EXPECT_EQ(audio.ActiveVoices(), 0u) << "and is done in half the time";
}

TEST_F(AudioDeviceTest, MuteSilencesWhatPlaysAndWhatIsAskedFor) {
  Audio& audio = engine.Get<Audio>();
  ASSERT_TRUE(audio.DeviceOpen());
  audio.PlaySound("whoosh");
  audio.SetMuted(true);
  EXPECT_EQ(audio.ActiveVoices(), 0u);
  EXPECT_FALSE(audio.PlaySound("pop"));
  // Filled with ones so that silence can only come from Mix writing zeros.
  std::vector<float> out(256, 1.0f);
  audio.Mix(out.data(), 256);
  EXPECT_EQ(Rms(out), 0.0f);
  audio.SetMuted(false);
  EXPECT_TRUE(audio.PlaySound("pop"));
  // Only the new pop counts: unmuting does not bring back the whoosh that muting dropped.
  EXPECT_EQ(audio.ActiveVoices(), 1u);
}

TEST_F(AudioDeviceTest, NoSoundCardFallsBackToSilence) {
  // Replaces the driver chosen in SetUp, which works because Audio has not been fetched yet.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  LogCapture log;
  Audio& audio = engine.Get<Audio>();
  EXPECT_FALSE(audio.DeviceOpen());
  EXPECT_EQ(log.Count(LogLevel::Info, "playing silently"), 1);
  EXPECT_TRUE(audio.PlaySound("ding"));
  engine.RunFrames(2);
}

TEST(AudioSource, PlaysItsClipAndReportsAnUnknownOne) {
  Engine engine;
  engine.trace.Capture();
  LogCapture log;
  Node& node = engine.scene.CreateNode("Group");
  AudioSource* good;
  {
    // Holds back the creation step until the block closes, so each _clip is set before it is
    // checked. The error for the second source is therefore looked for after the block.
    Scene::BuildScope scope(engine.scene);
    good = &node.AddComponent<AudioSource>();
    good->_clip = "whoosh";
    node.AddComponent<AudioSource>()._clip = "boing";
  }
  EXPECT_EQ(log.Count(LogLevel::Error, "AudioSource on Group: unknown clip \"boing\""), 1);
  good->Play();
  const auto lines = engine.trace.RecordsOfType("sound");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Str("clip"), "whoosh");
}

}  // namespace
}  // namespace sky
