/*
 * Turns one number, a level or a running ad count, into analytics calls. The ad posts first add
 * one to the stored count and then read it back, so the first ad is reported as 1. Each post hands
 * Send a Report that supplies the names and the milestones.
 */
#include "ads/EventSender.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>

#include "platform/prefs/PrefsService.h"
#include "platform/sdk/analytics/AnalyticsSdk.h"

namespace sky {

// The texts and milestones for one kind of report. It owns nothing: the span must point at an
// array that outlives the call, as the constexpr tables below do.
struct EventSender::Report {
  const char* prefix;
  const char* groupName;
  const char* eventName;
  const char* parameter;
  std::span<const int> milestones;
};

namespace {

constexpr std::array kLevelMilestones{4, 6, 8, 10, 12, 14, 16, 18, 20, 25, 30, 35};
constexpr std::array kInterstitialMilestones{3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 18, 20, 25, 30};
constexpr std::array kRewardMilestones{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

}  // namespace

void EventSender::Describe(TypeBuilder<EventSender>& t) {
  t.Operation("PostInterstitialAdShown", &EventSender::PostInterstitialAdShown);
  t.Operation("PostRewardAdShown", &EventSender::PostRewardAdShown);
}

void EventSender::Awake() { ClaimSingleton(*this); }

void EventSender::Start() { GetEngine().Get<ProgressionAnalytics>().Initialize(); }

// Widening to long long keeps the negation of the smallest int in range. 7 gives 007, and 1234
// keeps its four digits.
std::string EventSender::Format000(int n) {
  // The sign goes before the padding: -5 gives -005.
  const long long v = n;
  char buf[24];
  std::snprintf(buf, sizeof buf, v < 0 ? "-%03lld" : "%03lld", v < 0 ? -v : v);
  return buf;
}

// Level 10 sends Level_010 as progression, then level_end with level = 10, and, as 10 is in the
// table, also level_end_10. Level 11 stops after the second. Only the progression name is padded.
void EventSender::Send(const Report& report, int n) {
  GetEngine().Get<ProgressionAnalytics>().NewProgressionEvent(ProgressionStatus::Complete, report.prefix + Format000(n),
                                                              report.groupName);
  auto& events = GetEngine().Get<EventAnalytics>();
  events.LogEvent(report.eventName, report.parameter, n);
  if (std::find(report.milestones.begin(), report.milestones.end(), n) != report.milestones.end())
    events.LogEvent(std::string(report.eventName) + "_" + std::to_string(n));
}

void EventSender::PostLevelUp(int level) {
  Send({"Level_", "Level_Progress", "level_end", "level", kLevelMilestones}, level);
}

void EventSender::PostInterstitialAdShown() {
  AddInterstitialCount();
  Send({"Inst_", "INST_Progress", "inst_shown", "count", kInterstitialMilestones}, GetInterstitialCount());
}

void EventSender::PostRewardAdShown() {
  AddRewardCount();
  Send({"Rwd_", "RWD_Progress", "rwd_shown", "count", kRewardMilestones}, GetRewardCount());
}

int EventSender::GetInterstitialCount() { return Store().ReadInt(INST_COUNT, 0, 0); }
int EventSender::GetRewardCount() { return Store().ReadInt(RWD_COUNT, 0, 0); }
void EventSender::AddInterstitialCount() { Store().SetInt(INST_COUNT, GetInterstitialCount() + 1); }
void EventSender::AddRewardCount() { Store().SetInt(RWD_COUNT, GetRewardCount() + 1); }

Prefs& EventSender::Store() { return GetEngine().Get<PrefsService>().Store(); }

}  // namespace sky
