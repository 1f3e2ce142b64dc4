/*
 * Checks how values travel from ReactiveProperty, Subject and Event to their handlers, and when
 * delivery stops. Most tests append each delivery to a vector, so one comparison covers order,
 * count and omissions. A property hands over its current value on subscribing, while the other two
 * deliver only what is published or raised later. Handlers may change the list during a round, and
 * subscriptions end through their handle, an owning node or a clear.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rx/Event.h"
#include "platform/rx/ReactiveProperty.h"
#include "platform/rx/Subject.h"
#include "platform/scene/Engine.h"

namespace sky {
namespace {

TEST(ReactivePropertyTest, HoldsTheValueItWasSetTo) {
  ReactiveProperty<int> coin;
  EXPECT_EQ(coin.Value(), 0);
  coin.SetValue(42);
  EXPECT_EQ(coin.Value(), 42);
  ReactiveProperty<int> seeded(7);
  EXPECT_EQ(seeded.Value(), 7);
}

TEST(ReactivePropertyTest, ADifferentValueIsStoredAndReachesEverySubscriber) {
  ReactiveProperty<int> coin(5);
  std::vector<int> a, b;
  auto sa = coin.Subscribe([&](int v) { a.push_back(v); });
  auto sb = coin.Subscribe([&](int v) { b.push_back(v); });
  coin.SetValue(6);
  coin.SetValue(9);
  EXPECT_EQ(a, (std::vector<int>{5, 6, 9}));
  EXPECT_EQ(b, (std::vector<int>{5, 6, 9}));
}

TEST(ReactivePropertyTest, AnEqualValueDoesNothingAtAll) {
  ReactiveProperty<int> coin(3);
  int calls = 0;
  auto s = coin.Subscribe([&](int) { ++calls; });
  ASSERT_EQ(calls, 1);  // the current value, at once
  coin.SetValue(3);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(coin.Value(), 3);
}

TEST(ReactivePropertyTest, ANewSubscriberHearsTheCurrentValueAtOnce) {
  ReactiveProperty<int> coin;
  coin.SetValue(12);
  std::vector<int> seen;
  auto s = coin.Subscribe([&](int v) { seen.push_back(v); });
  EXPECT_EQ(seen, (std::vector<int>{12})) << "called inside Subscribe, before any further set";
}

TEST(ReactivePropertyTest, ASubscriberThatSetsTheValueLetsTheOthersSeeEachValueInOrder) {
  ReactiveProperty<int> v;
  std::vector<int> seen;
  auto clamp = v.Subscribe([&](int x) {
    // Setting 10 while 15 is being delivered starts a full inner round: clamp accepts 10, watch
    // hears 10, then the outer round hands watch its 15. The last value heard can therefore differ
    // from Value(), which stays 10.
    if (x > 10) v.SetValue(10);
  });
  auto watch = v.Subscribe([&](int x) { seen.push_back(x); });
  v.SetValue(15);
  EXPECT_EQ(v.Value(), 10);
  EXPECT_EQ(seen, (std::vector<int>{0, 10, 15})) << "nested set delivered first, then the outer value";
}

TEST(SubjectTest, PublishReachesSubscribersInOrderUntilTheirSubscriptionEnds) {
  Subject<Vec3> touches;
  std::vector<int> order;
  auto first = touches.Subscribe([&](const Vec3&) { order.push_back(1); });
  // The optional allows the handle to be destroyed mid-test, while first ends by Dispose. The
  // three publishes thus log 1 and 2, then 1, then nothing.
  std::optional<Subscription> second = touches.Subscribe([&](const Vec3&) { order.push_back(2); });
  touches.Publish(Vec3(1, 2, 0));
  second.reset();  // destroying the handle ends it
  touches.Publish(Vec3(3, 4, 0));
  first.Dispose();
  first.Dispose();  // harmless twice
  touches.Publish(Vec3(5, 6, 0));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(touches.SubscriberCount(), 0u);
}

TEST(SubjectTest, HandlersMaySubscribeAndDisposeWhilePublishing) {
  Subject<int> s;
  std::vector<std::string> log;
  // Declared ahead of the lambdas that capture them by reference, and after s and log so that they
  // are destroyed before both.
  Subscription late, victim, self;
  auto adder = s.Subscribe([&](int v) {
    log.push_back("adder " + std::to_string(v));
    // The test for 1 keeps the second publish from replacing the handle in late. The new handler
    // misses the round that added it and first hears 2.
    if (v == 1) late = s.Subscribe([&](int x) { log.push_back("late " + std::to_string(x)); });
  });
  self = s.Subscribe([&](int v) {
    log.push_back("self " + std::to_string(v));
    self.Dispose();    // ends itself from inside its own call
    victim.Dispose();  // and one that has not been called yet in this round
  });
  victim = s.Subscribe([&](int v) { log.push_back("victim " + std::to_string(v)); });
  s.Publish(1);
  s.Publish(2);
  EXPECT_EQ(log, (std::vector<std::string>{"adder 1", "self 1", "adder 2", "late 2"}));
}

TEST(SubscriptionTest, AddToEndsTheSubscriptionTheMomentTheNodeIsDestroyed) {
  Engine engine;
  Subject<int> s;
  Node& owner = engine.scene.CreateNode("controller");
  std::vector<int> seen;
  s.Subscribe([&](int v) { seen.push_back(v); }).AddTo(owner);
  s.Publish(1);  // the handle is gone, yet the subscription lives with the node
  engine.scene.Destroy(owner);
  s.Publish(2);  // same frame, memory not freed yet: already ended
  engine.Frame(1 / 60.f);
  s.Publish(3);
  EXPECT_EQ(seen, (std::vector<int>{1}));
  EXPECT_EQ(s.SubscriberCount(), 0u);
}

TEST(SubscriptionTest, AddToADestroyedNodeOrAChildOfADestroyedNodeNeverDelivers) {
  Engine engine;
  Subject<int> s;
  Node& parent = engine.scene.CreateNode("parent");
  Node& child = engine.scene.CreateNode("child", &parent);
  int calls = 0;
  s.Subscribe([&](int) { ++calls; }).AddTo(child);
  engine.scene.Destroy(parent);  // the child goes with its parent
  s.Publish(1);
  Node& gone = engine.scene.CreateNode("gone");
  engine.scene.Destroy(gone);
  // The reverse order: the node is destroyed before the subscription is tied to it, so AddTo must
  // end it on the spot. No frame has run since Destroy, so gone can still be referred to.
  s.Subscribe([&](int) { ++calls; }).AddTo(gone);
  s.Publish(2);
  EXPECT_EQ(calls, 0);
}

TEST(SubscriptionTest, OutlivingItsStreamIsHarmless) {
  Subscription sub;
  {
    auto stream = std::make_unique<Subject<int>>();
    sub = stream->Subscribe([](int) {});
    EXPECT_TRUE(sub.Active());
  }
  // The Subject no longer exists here, so Dispose has to work without reaching into it.
  sub.Dispose();
  EXPECT_FALSE(sub.Active());
}

TEST(EventTest, EveryHandlerIsCalledInOrderAndOnesAddedMeanwhileHearTheNextRaise) {
  Event<int> ev;
  std::vector<std::string> log;
  ev.Add([&](int v) {
    log.push_back("a" + std::to_string(v));
    // Added on the first raise only, so the final count of 3 is a, b and one late handler.
    if (v == 1) ev.Add([&](int w) { log.push_back("late" + std::to_string(w)); });
  });
  ev.Add([&](int v) { log.push_back("b" + std::to_string(v)); });
  ev.Invoke(1);
  ev.Invoke(2);
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "a2", "b2", "late2"}));
  EXPECT_EQ(ev.Count(), 3u);
}

TEST(EventTest, HandlersEndWithTheirOwnerTheirSubscriptionOrAClear) {
  Engine engine;
  Event<> ev;
  Node& owner = engine.scene.CreateNode("owner");
  std::vector<std::string> log;
  // Three ways to register: tied to a node, through a handle, and with neither. Destroying the
  // node and disposing the handle end the first two, so only "kept" hears the second raise.
  ev.Add(owner, [&] { log.push_back("owned"); });
  Subscription sub = ev.Subscribe([&] { log.push_back("subscribed"); });
  ev.Add([&] { log.push_back("kept"); });
  ev.Invoke();
  engine.scene.Destroy(owner);
  sub.Dispose();
  ev.Invoke();
  EXPECT_EQ(log, (std::vector<std::string>{"owned", "subscribed", "kept", "kept"}));
  ev.Add(owner, [&] { log.push_back("never"); });  // a destroyed owner adds nothing
  EXPECT_EQ(ev.Count(), 1u);

  // A handler that clears the list skips the rest of the round.
  log.clear();
  Event<> clearing;
  clearing.Add([&] {
    log.push_back("clear");
    clearing.Clear();
  });
  clearing.Add([&] { log.push_back("skipped"); });
  clearing.Invoke();
  // Finds an empty list, since the first raise dropped both handlers, so "clear" is logged once.
  clearing.Invoke();
  EXPECT_EQ(log, (std::vector<std::string>{"clear"}));
  EXPECT_EQ(clearing.Count(), 0u);
}

TEST(EventTest, InvokeWhileStopsOnceItsGuardFails) {
  Event<> ev;
  bool alive = true;
  int calls = 0;
  ev.Add([&] {
    ++calls;
    alive = false;
  });
  ev.Add([&] { ++calls; });
  // The guard is asked again between handlers: it holds for the first, which sets alive to false,
  // so the second is not called.
  ev.InvokeWhile([&] { return alive; });
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace sky
