/*
 * Gems are added to the stage counter and followed into the wallet and the stored coin total.
 * Adding raises the stage count and credits the coins in the same call, so no frame is run, and
 * clearing resets only the stage count.
 */
#include <gtest/gtest.h>

#include "level/StageGemCounter.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "services/TotalCoin.h"
#include "services/TotalCoinObserver.h"

namespace sky {
namespace {

class StageGemCounterTest : public testing::Test {
 protected:
  void SetUp() override {
    // Stored before the wallet is created, so the later totals of 13 and 15 include these 10
    // coins.
    TotalCoin::SetValue(10);
    wallet = &engine.scene.CreateNode("Wallet").AddComponent<TotalCoinObserver>();
    counter = &engine.scene.CreateNode("Gems").AddComponent<StageGemCounter>();
  }
  Engine engine;
  TotalCoinObserver* wallet = nullptr;
  StageGemCounter* counter = nullptr;
};

TEST_F(StageGemCounterTest, EachGemCountsAndReachesTheWalletAtOnce) {
  for (int i = 0; i < 3; ++i) counter->AddCount(1);
  EXPECT_EQ(counter->GemCount(), 3);
  EXPECT_EQ(wallet->Coin.Value(), 13);
  EXPECT_EQ(TotalCoin::Value(), 13);
}

TEST_F(StageGemCounterTest, ClearZeroesTheCountButLeavesTheCoins) {
  counter->AddCount(5);
  counter->Clear();
  EXPECT_EQ(counter->GemCount(), 0);
  EXPECT_EQ(TotalCoin::Value(), 15);
}

TEST_F(StageGemCounterTest, ASecondCounterRemovesItself) {
  Node& extra = engine.scene.CreateNode("Extra");
  extra.AddComponent<StageGemCounter>();
  // The newcomer is dead as soon as it has been added.
  EXPECT_FALSE(extra.IsAlive());
  EXPECT_EQ(StageGemCounter::Singleton.Get(), counter);
}

TEST(StageGemCounterAlone, WithoutAWalletTheGemsStillReachTheStoredTotal) {
  // The fixture would supply a wallet, so this test has its own engine. The total starts at 0
  // there, and 2 gems make it 2.
  Engine engine;
  auto& counter = engine.scene.CreateNode("Gems").AddComponent<StageGemCounter>();
  LogCapture log;
  counter.AddCount(2);
  EXPECT_EQ(counter.GemCount(), 2);
  EXPECT_EQ(TotalCoin::Value(), 2);
  EXPECT_EQ(log.Count(LogLevel::Warning, "no wallet in the scene"), 1);
}

}  // namespace
}  // namespace sky
