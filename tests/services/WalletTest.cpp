/*
 * Checks the coin total from the preference store up to the screen: the static TotalCoin calls,
 * the TotalCoinObserver component that holds the total as an observable value, and the label that
 * shows it. An observer loads the stored total when it is added to a node, so tests seed the store
 * or set the user dir before that. A change to its Coin then reaches the store and the subscribers
 * within the same call. Tests that touch the store build their own Engine first, since TotalCoin
 * and PrefsService::Current are reached without naming one.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#include "platform/core/Log.h"
#include "platform/data/Spawn.h"
#include "platform/prefs/PrefsService.h"
#include "platform/scene/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Text.h"
#include "services/TotalCoin.h"
#include "services/TotalCoinObserver.h"
#include "support/TempDir.h"

namespace sky {
namespace {

// Preference writes of `key` recorded in the engine's trace.
int WritesOf(const Engine& engine, const std::string& key) {
  int n = 0;
  // The comparison adds 1 for a matching key and 0 otherwise.
  for (const TraceRecord& r : engine.trace.RecordsOfType("pref")) n += r.Str("key") == key;
  return n;
}

TEST(TotalCoin, AbsentReadsZeroAndWritesReadBack) {
  Engine engine;
  EXPECT_EQ(TotalCoin::Value(), 0);
  TotalCoin::SetValue(7);
  // The fallback 99 differs from 7 and from the absent total 0, so only a value really stored
  // under this key can pass.
  EXPECT_EQ(PrefsService::Current().GetInt("TotalCoin", 99), 7);
  EXPECT_EQ(TotalCoin::Value(), 7);
}
TEST(TotalCoin, ANegativeTotalIsRefusedAndAStoredOneIsRepaired) {
  test::TempDir dir;
  Engine engine;
  engine.userDir = dir.Path();
  LogCapture logs;
  ASSERT_TRUE(TotalCoin::SetValue(25));
  EXPECT_FALSE(TotalCoin::SetValue(-7));
  EXPECT_EQ(logs.Count(LogLevel::Error, "refused to store the negative total -7"), 1);
  EXPECT_EQ(TotalCoin::Value(), 25);

  // Negative in the store (another program, a bad build): reset to the backup's total, else 0.
  Prefs& prefs = PrefsService::Current();
  // The backup has to be taken while the store still holds 25; the repair below reads its total
  // from there.
  ASSERT_TRUE(prefs.Backup());
  prefs.SetInt("TotalCoin", -3);
  EXPECT_EQ(TotalCoin::Value(), 25);
  EXPECT_EQ(logs.Count(LogLevel::Error, "the stored total -3 is negative; reset it to 25 from the backup"), 1);
  // With no backup left the repair ends at 0. Reading the key with fallback 99 then shows that the
  // 0 was written to the store, not merely returned.
  std::filesystem::remove(prefs.BackupPath());
  prefs.SetInt("TotalCoin", -4);
  EXPECT_EQ(TotalCoin::Value(), 0);
  EXPECT_EQ(prefs.GetInt("TotalCoin", 99), 0);
}

TEST(TotalCoinObserver, ACreditThatWouldTakeTheTotalBelowZeroIsRefused) {
  Engine engine;
  auto& wallet = engine.scene.CreateNode("Wallet").AddComponent<TotalCoinObserver>();
  wallet.Credit(10);
  LogCapture logs;
  // 10 - 11 would be -1: the whole debit is dropped rather than cut to what is available, so both
  // the observer and the store keep 10.
  wallet.Credit(-11);
  EXPECT_EQ(wallet.Coin.Value(), 10);
  EXPECT_EQ(TotalCoin::Value(), 10);
  EXPECT_EQ(logs.Count(LogLevel::Error, "refused to take the total below zero"), 1);
  wallet.Credit(-10);
  EXPECT_EQ(TotalCoin::Value(), 0) << "down to zero is fine";
}

TEST(TotalCoin, SaturatingAddHoldsAtTheEndsOfTheRange) {
  EXPECT_EQ(TotalCoin::SaturatingAdd(3, 4), 7);
  // A plain int sum would overflow here, which is undefined behaviour in C++.
  EXPECT_EQ(TotalCoin::SaturatingAdd(INT_MAX - 1, 100), INT_MAX);
  EXPECT_EQ(TotalCoin::SaturatingAdd(INT_MIN + 1, -100), INT_MIN);
  EXPECT_EQ(TotalCoin::SaturatingAdd(INT_MAX, -1), INT_MAX - 1);
}

TEST(TotalCoinObserver, EveryChangeIsStoredInTheCallThatMakesItAndEqualSetsStoreNothing) {
  Engine engine;
  // Capturing starts before the wallet exists so that the writes made while it loads are in the
  // baseline count.
  engine.trace.Capture();
  auto& wallet = engine.scene.CreateNode("Wallet").AddComponent<TotalCoinObserver>();
  ASSERT_EQ(TotalCoinObserver::Singleton.Get(), &wallet);
  EXPECT_EQ(wallet.Coin.Value(), 0);
  const int loadWrites = WritesOf(engine, "TotalCoin");  // the loaded total written back

  wallet.Coin.SetValue(wallet.Coin.Value() + 12);
  EXPECT_EQ(TotalCoin::Value(), 12);
  EXPECT_EQ(WritesOf(engine, "TotalCoin"), loadWrites + 1);

  wallet.Coin.SetValue(12);
  EXPECT_EQ(WritesOf(engine, "TotalCoin"), loadWrites + 1);

  // The total is 12 here, so this credit passes INT_MAX and must saturate instead of wrapping to a
  // negative total.
  wallet.Credit(INT_MAX);
  EXPECT_EQ(TotalCoin::Value(), INT_MAX);
}

TEST(TotalCoinObserver, OnChangedCoinGivesTheCurrentTotalAtOnceThenEachChange) {
  Engine engine;
  TotalCoin::SetValue(40);
  auto& wallet = engine.scene.CreateNode("Wallet").AddComponent<TotalCoinObserver>();
  // Declared before the subscription, whose callback holds a reference to it, so it is destroyed
  // after it.
  std::vector<int> seen;
  Subscription sub = wallet.OnChangedCoin().Subscribe([&](const int& v) { seen.push_back(v); });
  wallet.Credit(2);
  // A credit of zero leaves 42 in place, and subscribers hear nothing: two entries, not three.
  wallet.Credit(0);
  EXPECT_EQ(seen, (std::vector<int>{40, 42}));
}

TEST(TotalCoinObserver, ASecondObserverRemovesItselfAndTheFirstStaysInCharge) {
  Engine engine;
  auto& first = engine.scene.CreateNode("A").AddComponent<TotalCoinObserver>();
  Node& secondNode = engine.scene.CreateNode("B");
  auto& second = secondNode.AddComponent<TotalCoinObserver>();
  EXPECT_FALSE(secondNode.IsAlive());
  EXPECT_EQ(TotalCoinObserver::Singleton.Get(), &first);

  // The removed one never subscribed, so only the first one's changes reach the store.
  second.Coin.SetValue(500);
  EXPECT_EQ(TotalCoin::Value(), 0);
  first.Credit(5);
  EXPECT_EQ(TotalCoin::Value(), 5);
}

TEST(TotalCoinObserver, AfterTheFirstIsDestroyedTheNextOneRegistersAndReloads) {
  Engine engine;
  Node& old = engine.scene.CreateNode("Old");
  old.AddComponent<TotalCoinObserver>().Credit(30);
  engine.scene.Destroy(old);
  // The singleton is checked only after a frame has run on the destroyed node.
  engine.RunFrames(1);
  EXPECT_FALSE(TotalCoinObserver::Singleton);

  auto& next = engine.scene.CreateNode("New").AddComponent<TotalCoinObserver>();
  EXPECT_EQ(TotalCoinObserver::Singleton.Get(), &next);
  // The new observer never saw the credit; its 30 can only come from the store.
  EXPECT_EQ(next.Coin.Value(), 30);
}

TEST(TotalCoinObserver, TheTotalSurvivesARelaunch) {
  test::TempDir dir;
  {
    // The inner scope ends the first engine before the second one uses the same directory, as a
    // relaunch would.
    Engine engine;
    engine.userDir = dir.Path();
    engine.scene.CreateNode("Wallet").AddComponent<TotalCoinObserver>().Credit(1234);
  }
  Engine engine;
  engine.userDir = dir.Path();
  EXPECT_EQ(engine.scene.CreateNode("Wallet").AddComponent<TotalCoinObserver>().Coin.Value(), 1234);
}

// The shipped coin label, with the wallet created first as the scene's creation steps do.
TEST(TotalCoinText, ShowsTheStoredTotalFromItsFirstFrameAndFollowsChangesInShortForm) {
  Engine engine;
  engine.dataDir = SKY_SOURCE_DATA_DIR;
  TotalCoin::SetValue(12345);
  auto& wallet = engine.scene.CreateNode("Wallet").AddComponent<TotalCoinObserver>();
  Node& canvas = engine.scene.CreateNode("Canvas");
  canvas.AddComponent<Canvas>();
  Node* label = Spawn(engine, TemplateRef{"ui/coin_label"}, &canvas);
  ASSERT_NE(label, nullptr);
  Text& amount = *label->Find("Amount")->GetComponent<Text>();
  engine.RunFrames(1);
  EXPECT_EQ(amount.GetText(), "12.3k");

  wallet.Coin.SetValue(9999);
  // No frame runs between the set and this check, so the label must update inside the call. 9999
  // is shown in full, while 12345 was shortened to 12.3k.
  EXPECT_EQ(amount.GetText(), "9999");
  // An equal set reaches no label: a text put there by hand stays.
  amount.SetText("untouched");
  wallet.Coin.SetValue(9999);
  EXPECT_EQ(amount.GetText(), "untouched");

  engine.scene.Destroy(*label);
  engine.RunFrames(1);
  wallet.Credit(1);  // the label's subscription ended with it
  // The label's subscription is gone; the one left is the wallet's own, through which its changes
  // are stored.
  EXPECT_EQ(wallet.Coin.SubscriberCount(), 1u);
}

}  // namespace
}  // namespace sky
