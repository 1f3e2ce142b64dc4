/*
 * Turns one stage definition into a playable level and walks it block by block: Init builds, the
 * first touch calls Run, and Run passes itself to a mover as the callback that starts the next
 * block. The level's blocks and then the end-reward run go through that same chain. _isFailed is
 * the shared stop signal: once set, a late mover callback starts nothing. Leaving a level has a
 * fixed order, since Clean zeroes the counts: note the report, clean, decide on the interstitial,
 * publish the report, then Init again.
 */
#include "level/StageInitializer.h"

#include <algorithm>
#include <cmath>

#include "ads/InterstitialTimer.h"
#include "ads/RewardIntegrator.h"
#include "level/BuildingsBlock.h"
#include "level/ClearPanel.h"
#include "level/ClearedLevel.h"
#include "level/EndRewardBlock.h"
#include "level/EndRewardTower.h"
#include "level/FailurePanel.h"
#include "level/LevelLook.h"
#include "level/PendingClear.h"
#include "level/RailsBlock.h"
#include "level/StageBlock.h"
#include "level/StageDataListM.h"
#include "level/StageGemCounter.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/data/Spawn.h"
#include "platform/fx/AudioSource.h"
#include "platform/prefs/PrefsService.h"
#include "platform/render/Camera.h"
#include "platform/render/VirtualCamera.h"
#include "platform/scene/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "player/DragHandler.h"
#include "player/GroundRunner.h"
#include "player/Human.h"
#include "player/PlayerController.h"
#include "player/PlayerGroup.h"
#include "player/Poll.h"
#include "player/PollMover.h"
#include "services/HapticActiveManager.h"
#include "services/TotalCoin.h"
#include "services/TotalCoinObserver.h"

namespace sky {
namespace {

// Clamping t keeps a long frame from overshooting: Update passes 3 * dt, so a 0.5 s frame gives
// 1.5, is cut to 1 and lands exactly on b.
float Lerp(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

// Replaces only the first "{0}", so "Level {0}" with 7 gives "Level 7"; a pattern without the
// marker comes back unchanged.
std::string Format(const char* pattern, int value) {
  std::string s(pattern);
  const auto at = s.find("{0}");
  if (at != std::string::npos) s.replace(at, 3, std::to_string(value));
  return s;
}

}  // namespace

// The names given to Operation are the strings that Invoke uses further down for the delayed
// calls, so renaming "Init" or "_OnFailure" means changing both places. Fields marked Required are
// dereferenced without a null check in much of this class; _look and _seFall are tested before use
// because a scene may leave them out.
void StageInitializer::Describe(TypeBuilder<StageInitializer>& t) {
  t.Field("m_Camera", &StageInitializer::m_Camera, Required())
      .Field("_dragHandler", &StageInitializer::_dragHandler, Required())
      .Field("_playerGroup", &StageInitializer::_playerGroup, Required())
      .Field("_startHumanPref", &StageInitializer::_startHumanPref, Required())
      .Field("_pollMover", &StageInitializer::_pollMover, Required())
      .Field("_groundRunner", &StageInitializer::_groundRunner, Required())
      .Field("_pController", &StageInitializer::_pController, Required())
      .Field("_creator", &StageInitializer::_creator, Required())
      .Field("_vCamRail", &StageInitializer::_vCamRail, Required())
      .Field("_vCamGround", &StageInitializer::_vCamGround, Required())
      .Field("_vCamEndReward", &StageInitializer::_vCamEndReward, Required())
      .Field("_vCamEndRewardBreak", &StageInitializer::_vCamEndRewardBreak, Required())
      .Field("_vCamEndRewardEnd", &StageInitializer::_vCamEndRewardEnd, Required())
      .Field("_vCamGroundCameraOffset", &StageInitializer::_vCamGroundCameraOffset, Required())
      .Field("_clearPanel", &StageInitializer::_clearPanel, Required())
      .Field("_failurePanel", &StageInitializer::_failurePanel, Required())
      .Field("_titlePanel", &StageInitializer::_titlePanel, Required())
      .Field("_levelText", &StageInitializer::_levelText, Required())
      .Field("_seFall", &StageInitializer::_seFall)
      .Field("_look", &StageInitializer::_look)
      .Field("_isDebug", &StageInitializer::_isDebug)
      .Field("_debugIndex", &StageInitializer::_debugIndex, Range(0, 1000000))
      .Field("_failBeatSeconds", &StageInitializer::_failBeatSeconds, Range(0, 10))
      .Field("_failBeatTimeScale", &StageInitializer::_failBeatTimeScale, Range(0.01, 1))
      .Field("_towerShotDistance", &StageInitializer::_towerShotDistance, Range(0, 1000))
      .Field("_towerShotHeight", &StageInitializer::_towerShotHeight, Range(-1000, 1000))
      .Field("_towerShotLookHeight", &StageInitializer::_towerShotLookHeight, Range(-1000, 1000))
      .Operation("Init", &StageInitializer::Init)
      .Operation("_OnFailure", &StageInitializer::_OnFailure);
}

void StageInitializer::Shot(const Ref<VirtualCamera>& camera, bool on) { camera->SetActive(on); }

void StageInitializer::Awake() { _random.seed(GetEngine().seed); }

// Subscribes to the group's loss before the first Init, so no level is ever built without it. The
// listeners are added once here and serve every later level, which is why Init can run again and
// again without adding them twice.
void StageInitializer::Start() {
  _playerGroup->OnFailure.Add(*this, [this] { OnGroupLost(); });
  Init();
  if (Button* next = _clearPanel->NextButton()) next->AddListener(*this, [this] { OnNextButton(); });
  if (Button* retry = _failurePanel->RetryButton()) retry->AddListener(*this, [this] { OnRetryButton(); });
  _dragHandler->OnTouchStart().Subscribe([this](const Vec3&) { OnTouchStart(); }).AddTo(*this);
}

// Wraps the index into the list in both directions. With 5 definitions, index 7 gives 2, and index
// -1 gives -1 % 5 = -1, then 4, where the bare remainder would stay negative. An empty or absent
// list gives 0, so callers must check the list themselves before indexing with the result.
int StageInitializer::StageIndex() const {
  const StageDataListM* list = StageDataListM::Singleton.Get();
  if (!list || list->CreateDatas.empty()) return 0;
  const int count = static_cast<int>(list->CreateDatas.size());
  return ((_index % count) + count) % count;
}

// Resets the flags first, because a result button can lead here straight from a failed or cleared
// level, and Clean leaves those flags alone. Any build step that cannot give a level with an end
// returns through Unplayable, which sets two of the flags again.
void StageInitializer::Init() {
  _state = State::Title;
  _isFailed = false;
  _isSpinningCameraByTower = false;
  _isUnplayable = false;
  _beatLeft = 0;
  // Debug mode changes only which definition is built. The label still shows the player's
  // progress: with 6 levels cleared and _debugIndex 2, definition 2 is played under "Level 7".
  _index = _isDebug ? _debugIndex : ClearedLevel::Value();
  _levelText->SetText(Format("Level {0}", ClearedLevel::Value() + 1));

  StageDataListM* list = StageDataListM::Singleton.Get();
  if (!list || list->CreateDatas.empty()) return Unplayable("there are no stage definitions");
  Human* human = SpawnAs<Human>(GetEngine(), _startHumanPref);
  if (!human) return Unplayable("_startHumanPref \"" + _startHumanPref.name + "\" has no Human");
  _playerGroup->Init({Ref<Human>(human)});

  const StageCreateEvent& definition = list->CreateDatas[StageIndex()];
  if (_look) _look->Apply(StageIndex());
  const std::string stage = "stage definition " + std::to_string(StageIndex());
  _blocks = _creator->Create(definition);
  // The end point is checked here because the next statement passes its position on as the place
  // where the end reward begins.
  if (_blocks.empty() || !_blocks.back() || !_blocks.back()->EndTr()) return Unplayable(stage + " made no block");
  _endRewardBlocks = _creator->CreateEndReward(definition, _blocks.back()->EndTr()->Position());
  // Without its goal block the level could never end.
  if (_endRewardBlocks.run.empty()) return Unplayable(stage + " has no end-reward run (no goal block)");
  _pollMover->Stop();
  // RunEndReward raises the mover's speed for the staircase, so each new level has to start by
  // resetting it.
  _pollMover->ResetSpeed();
  _groundRunner->Stop();

  Shot(_vCamRail, true);
  Shot(_vCamGround, false);
  Shot(_vCamEndReward, false);
  Shot(_vCamEndRewardBreak, false);
  Shot(_vCamEndRewardEnd, false);
  _titlePanel->SetActive(true);

  // The first block must be a rails block: its pole receives the group.
  StageBlock* first = _blocks.empty() ? nullptr : _blocks.front().Get();
  RailsBlock* rails = first ? first->Rails() : nullptr;
  Poll* poll = rails ? rails->GetPoll() : nullptr;
  // The group is moved onto the pole after the mover has been stopped, and its local position is
  // zeroed so that it hangs centred on the pole wherever the previous level left it.
  if (poll && poll->GetBody()) {
    Node& group = _playerGroup->Transform();
    group.SetParent(poll->GetBody(), true);
    group.SetLocalPosition({0, 0, 0});
  } else if (!first || first->BlockType() == StageBlock::Type::Rails) {
    // A level may start on the roofs; a rails block must give the group its pole.
    Log::Error(
        "StageInitializer.Init: the first block of a level must be a rails block with a pole, or a "
        "buildings block");
  }
  _playerGroup->SetMode(PlayerMode::Rail);
  _pController->Reset();
  if (EndRewardTower* tower = _creator->GetEndRewardTower()) tower->StopClearEff();
}

// Setting _isFailed as well makes Run refuse to start, and _isUnplayable makes OnTouchStart ignore
// touches. The one way on is the failure panel's button, where OnRetryButton raises the progress
// outside debug mode.
void StageInitializer::Unplayable(const std::string& reason) {
  // Nothing to play, and nothing that would ever end the level: say why and let the player go on.
  Log::Error("StageInitializer.Init: " + reason + "; the player can go on to the next level");
  _isUnplayable = true;
  _isFailed = true;
  _titlePanel->SetActive(false);
  _failurePanel->ShowReason("This level cannot be played (" + reason + ")");
}

// Only the first touch of a level passes: RunStage leaves the Title state, and later touches are
// ignored here until Init restores it.
void StageInitializer::OnTouchStart() {
  if (_state != State::Title || _isUnplayable) return;
  _titlePanel->SetActive(false);
  RunStage();
}

void StageInitializer::RunStage() {
  _state = State::Running;
  Run(
      0, _blocks, nullptr, [this] { RunEndReward(); }, false);
}

// Starts the block at `index` and returns at once; the mover calls the continuation when the block
// is done, and that calls Run with index + 1. Past the last block onFinish runs instead. In the
// end reward an empty group also finishes early. The list is taken by value and copied into each
// continuation, so clearing _blocks in Clean does not pull it away from a pending callback.
void StageInitializer::Run(int index, std::vector<Ref<StageBlock>> blocks, const BlockEnd& onBlockEnd,
                           const Callback& onFinish, bool isEndRwd) {
  // A failed level starts nothing more: its panel stays until the retry button.
  if (_isFailed) return;
  PlayerGroup& group = *_playerGroup;
  if (isEndRwd && group.Count() <= 0) {
    if (onFinish) onFinish();
    return;
  }
  if (index >= static_cast<int>(blocks.size())) {
    if (!_isFailed && onFinish) onFinish();
    return;
  }
  StageBlock* block = blocks[index].Get();
  if (!block) return;
  // Holds copies of everything it needs, since it runs long after this call has returned. The
  // block-end callback comes before the next Run on purpose: in the end reward it pulls a human
  // off, and Run must then see the reduced count.
  auto continuation = [self = Ref<StageInitializer>(this), index, blocks, onBlockEnd, onFinish, isEndRwd] {
    if (!self) return;
    if (onBlockEnd) onBlockEnd(index);
    self->Run(index + 1, blocks, onBlockEnd, onFinish, isEndRwd);
  };

  if (block->BlockType() == StageBlock::Type::Buildings) {
    BuildingsBlock* buildings = block->Buildings();
    if (!buildings) return;
    // On the roofs the group moves on its own, so it leaves the pole's body but keeps its place in
    // the world.
    group.Transform().SetParent(nullptr, true);
    group.SetMode(PlayerMode::Ground);
    _groundRunner->StartRunning(group, buildings->Objects(), continuation);
    Shot(_vCamRail, false);
    Shot(_vCamGround, !isEndRwd);
    Shot(_vCamEndReward, isEndRwd);
  } else if (block->BlockType() == StageBlock::Type::Rails) {
    RailsBlock* rails = block->Rails();
    Poll* poll = rails ? rails->GetPoll() : nullptr;
    if (!poll || !poll->GetBody()) return;
    Node& groupNode = group.Transform();
    // The group must hang at least as high as the next pole to catch it.
    if (index > 0 && groupNode.Position().y < poll->GetNode().Position().y) {
      // Iterates over a copy of the list, so the loop stays valid even if a dying human is taken
      // out of the group. The comparison above is strict: a group at height 4.0 misses a pole at
      // 4.2, while one at exactly 4.2 catches it.
      const std::vector<Ref<Human>> humans = group.Humans();
      for (const Ref<Human>& h : humans)
        if (h) h->Die({static_cast<float>(draw::UniformInt(_random, -2, 1)), 1.0f, 2.0f});
      // Set at once, although the failure panel follows 1.5 s later, so that nothing new can start
      // during the fall.
      _isFailed = true;
      if (AudioSource* sound = _seFall.Get()) sound->Play();
      Invoke("_OnFailure", 1.5f);
      return;
    }
    groupNode.SetParent(poll->GetBody(), true);
    // On later blocks the sideways offset survives the catch, so a group arriving at local x 0.8
    // hangs at 0.8 on the new pole; height and depth snap to it. The first block centres the
    // group.
    if (index > 0)
      groupNode.SetLocalPosition({groupNode.LocalPosition().x, 0, 0});
    else
      groupNode.SetLocalPosition({0, 0, 0});
    group.SetMode(PlayerMode::Rail);
    _pollMover->StartRunning(*poll, rails->Objects(), continuation);
    Shot(_vCamRail, !isEndRwd);
    Shot(_vCamGround, false);
    Shot(_vCamEndReward, isEndRwd);
  }
}

// Runs once the last level block is done and fixes the reward before any human is pulled off. The
// order matters: gemResult multiplies by the group's count, which shrinks with each finished
// end-reward block. With 5 humans and 12 gems it is 60, and the 12 already in the wallet are
// handed to the panel separately.
void StageInitializer::RunEndReward() {
  _pollMover->SetSpeed(15);
  _vCamEndReward->SetFollow(Ref<Node>(_playerGroup->Transform()));
  StageBlock* lastLevelBlock = _blocks.empty() ? nullptr : _blocks.back().Get();
  StageBlock* goal = _endRewardBlocks.run.empty() ? nullptr : _endRewardBlocks.run.front().Get();
  // When the level ends on rails and the goal is rails too, the goal takes over the pole the group
  // is already hanging from, so the first end-reward block carries on with it instead of moving
  // the group to another.
  if (lastLevelBlock && goal && lastLevelBlock->BlockType() == StageBlock::Type::Rails &&
      goal->BlockType() == StageBlock::Type::Rails && lastLevelBlock->Rails() && goal->Rails())
    goal->Rails()->SetPoll(lastLevelBlock->Rails()->GetPoll());
  const int gems = StageGemCounter::Singleton ? StageGemCounter::Singleton->GemCount() : 0;
  gemResult = _playerGroup->Count() * gems;
  _clearPanel->SetCount(gemResult);
  _clearPanel->SetAlreadyIn(gems);
  _pController->Lock();
  // The finish callback is empty because the clear is started from the block-end callback, which
  // knows whether the run was completed or the group ran out.
  Run(
      0, _endRewardBlocks.run, [this](int i) { _OnRewardRailBlockEnd(i); }, [] {}, true);
}

// Leaves one human behind per finished block. Two things can end the level here: the last block,
// where the pulled human dances and the clear follows after the routine's delays, or the group
// running out earlier, which clears at once. With 3 humans and a longer run, the call for index 2
// pulls the last one and shows the break shot.
void StageInitializer::_OnRewardRailBlockEnd(int index) {
  std::vector<Ref<Human>> pulled = _playerGroup->Pull(1);
  if (HapticActiveManager::Singleton) HapticActiveManager::Singleton->Impact();
  // The run's first entry is the goal, so the rails list is shifted by one: index 0 plays the
  // goal's effect, index 3 that of rails[2]. An index past the list plays none.
  EndRewardBlock* finished = index == 0 ? _endRewardBlocks.goal.Get()
                             : index - 1 < static_cast<int>(_endRewardBlocks.rails.size())
                                 ? _endRewardBlocks.rails[index - 1].Get()
                                 : nullptr;
  if (finished) finished->PlayEffect();
  if (index >= static_cast<int>(_endRewardBlocks.run.size())) return;
  StageBlock* entry = _endRewardBlocks.run[index].Get();
  if (!entry || entry->BlockType() != StageBlock::Type::Rails || !entry->Rails()) return;
  Poll* poll = entry->Rails()->GetPoll();
  if (!poll) return;
  Node& pole = poll->GetNode();
  for (const Ref<Human>& h : pulled)
    if (h) h->Transform().SetParent(&pole, true);

  const bool last = index == static_cast<int>(_endRewardBlocks.run.size()) - 1;
  if (last && !pulled.empty() && pulled.front()) {
    Human& dancer = *pulled.front();
    // Detached from the pole so it can dance by itself. Nothing else would then remove it with the
    // level, hence the entry in _dancings, which Clean destroys.
    dancer.Transform().SetParent(nullptr, true);
    _dancings = pulled;
    dancer.Flip();
    Shot(_vCamEndReward, false);
    _vCamEndRewardEnd->SetFollow(Ref<Node>(dancer.Transform()));
    _vCamEndRewardEnd->SetLookAt(Ref<Node>(dancer.Transform()));
    Shot(_vCamEndRewardEnd, true);
    Ref<Human> dancerRef(dancer);
    // After 2 s the dance and the tower effect begin, and 2 s after that comes the clear, 4 s in
    // total. Switching off the end shot leaves none of the five shots on, and from then on Update
    // turns m_Camera around the tower directly.
    StartRoutine(DelayFunc(
        [this, dancerRef] {
          if (dancerRef) dancerRef->Dance();
          if (EndRewardTower* tower = _creator->GetEndRewardTower()) tower->PlayClearEff();
          Shot(_vCamEndRewardEnd, false);
          _isSpinningCameraByTower = true;
        },
        2.0f, [this] { _OnClear(); }, 2.0f));
    return;
  }
  // Update spins the poles in this list together with the human hung on each. The last pole is not
  // added when a dancer was taken from it, because that branch has returned already.
  _spinPolls.emplace_back(pole);
  if (_playerGroup->Count() <= 0) {
    Shot(_vCamEndReward, false);
    Shot(_vCamEndRewardBreak, true);
    _OnClear();
  }
}

// The callbacks are taken by value because a coroutine keeps its parameters in its own frame;
// references to the caller's temporaries would dangle after the first wait.
Routine StageInitializer::DelayFunc(Callback func1, float delay1, Callback func2, float delay2) {
  co_await WaitForSeconds{delay1};
  if (func1) func1();
  co_await WaitForSeconds{delay2};
  if (func2) func2();
}

// Detaches the group from its pole before the level's blocks are destroyed by Clean. The recorded
// amount is what the next button will credit: with a gemResult of 60 and 12 gems already paid, 48.
void StageInitializer::_OnClear() {
  _playerGroup->Transform().SetParent(nullptr, true);
  // Kept now: a game closed on the panel, or during its ad, still counts the level and pays it.
  const int gems = StageGemCounter::Singleton ? StageGemCounter::Singleton->GemCount() : 0;
  PendingClear::Record(GetEngine().Get<PrefsService>().Store(), ClearedLevel::Value() + 1, gemResult - gems);
  _clearPanel->Show();
}

// A further loss during the beat is ignored, so the countdown is not restarted, and so is one
// after the failure panel is up. With a beat length of 0 the panel comes at once.
void StageInitializer::OnGroupLost() {
  if (_beatLeft > 0 || (_isFailed && _failurePanel->IsShown())) return;
  if (_failBeatSeconds <= 0) return _OnFailure();
  _isFailed = true;
  // The movers stop, so the shot that followed the group holds on the hit while the last
  // human falls in slow motion.
  _pollMover->Stop();
  _groundRunner->Stop();
  _playerGroup->Transform().SetParent(nullptr, true);
  // Update counts this down in unscaled time: a beat of 1 s lasts one real second, while at a time
  // scale of 0.3 the game itself advances only 0.3 s.
  _beatLeft = _failBeatSeconds;
  Time& time = GetEngine().time;
  // Offline the game is frozen already; the beat only runs out.
  if (time.TimeScale() > 0) {
    time.SetTimeScale(_failBeatTimeScale);
    _beatSlowed = true;
  }
  GetEngine().trace.Emit("beat", {{"seconds", _failBeatSeconds}, {"timeScale", _failBeatTimeScale}});
}

// Measured along world z from the first block's start to the last block's end: a track from 10 to
// 110 with the group at 60 gives 0.5. A group before the start or beyond the end is clamped to 0
// or 1, and a track with no length gives 0 instead of a division by zero.
float StageInitializer::Progress() const {
  const StageBlock* first = _blocks.empty() ? nullptr : _blocks.front().Get();
  const StageBlock* last = _blocks.empty() ? nullptr : _blocks.back().Get();
  if (!first || !last || !first->StartTr() || !last->EndTr()) return 0;
  const float start = first->StartTr()->Position().z, end = last->EndTr()->Position().z;
  if (end - start <= 0) return 0;
  return std::clamp((_playerGroup->Transform().Position().z - start) / (end - start), 0.0f, 1.0f);
}

// Reached from the delayed call after a missed pole, from Update when the beat runs out, or
// directly from OnGroupLost when there is no beat.
void StageInitializer::_OnFailure() {
  _isFailed = true;
  // The level is over: the movers stop where they are so no later block can start.
  _pollMover->Stop();
  _groundRunner->Stop();
  _playerGroup->Transform().SetParent(nullptr, true);
  _failurePanel->ShowProgress(Progress());
}

// Zeroes gemResult and the gem count, so anything that reads them, PublishReport above all, has to
// run first. The state flags stay as they are until Init resets them.
void StageInitializer::Clean() {
  _spinPolls.clear();
  for (const Ref<StageBlock>& b : _blocks)
    if (b) GetScene().Destroy(b->GetNode());
  _blocks.clear();
  for (const Ref<StageBlock>& b : _endRewardBlocks.run)
    if (b) GetScene().Destroy(b->GetNode());
  _endRewardBlocks = {};
  for (const Ref<Human>& h : _dancings)
    if (h) GetScene().Destroy(h->GetNode());
  _dancings.clear();
  _clearPanel->Hide();
  _failurePanel->Hide();
  gemResult = 0;
  if (StageGemCounter::Singleton) StageGemCounter::Singleton->Clear();
}

// The draining check keeps a second press from raising the progress and paying again while the
// coins fly in. The credit comes before PublishReport because the report stores the wallet total.
// If the panel has nothing to drain, the level is left here; otherwise the drain's callback leaves
// it.
void StageInitializer::OnNextButton() {
  if (_clearPanel->IsDraining()) return;
  ClearedLevel::SetValue(ClearedLevel::Value() + 1);
  const int gems = StageGemCounter::Singleton ? StageGemCounter::Singleton->GemCount() : 0;
  // The gems reached the wallet when they were picked up; the reward replaces them. The wallet
  // has the rest at once; the counter shows it as the panel's coins fly in, and then the level
  // goes.
  const int rest = gemResult - gems;
  const bool draining = _clearPanel->Drain(rest, [self = Ref<StageInitializer>(this)] {
    if (self) self->LeaveClearedLevel();
  });
  TotalCoinObserver::CreditCurrent(rest);
  // The record made by _OnClear covers the same level and amount just applied, so it must not
  // outlast this press.
  PendingClear::Remove(GetEngine().Get<PrefsService>().Store());
  PublishReport(true);
  if (!draining) LeaveClearedLevel();
}

void StageInitializer::LeaveClearedLevel() {
  Clean();
  ShowInterstitialIfNeed();
}

// Reports before the progress may be raised, so the report carries the label of the level being
// left. In debug mode an unplayable level does not raise it, since the definition comes from
// _debugIndex and would be the same again.
void StageInitializer::OnRetryButton() {
  PublishReport(false);
  // A level that cannot be played would only be built broken again: the player goes on past it.
  if (_isUnplayable && !_isDebug) ClearedLevel::SetValue(ClearedLevel::Value() + 1);
  Clean();
  ShowInterstitialIfNeed();
}

// Both outcomes publish the pending report and lead to Init: at once when no interstitial is
// requested, otherwise through OnEndInterstitial.
void StageInitializer::ShowInterstitialIfNeed() {
  // The timer is asked only from the fourth cleared level on.
  InterstitialTimer* timer = ClearedLevel::Value() < 4 ? nullptr : InterstitialTimer::Instance();
  if (!timer || !timer->CanShow() || !RewardIntegrator::Singleton) {
    FinishReport(false);
    Init();
    return;
  }
  RewardIntegrator::Singleton->ShowInterstitial([self = Ref<StageInitializer>(this)] {
    if (self) self->OnEndInterstitial();
  });
}

void StageInitializer::OnEndInterstitial() {
  if (InterstitialTimer* timer = InterstitialTimer::Instance()) timer->StartTimer();
  FinishReport(RewardIntegrator::Singleton && RewardIntegrator::Singleton->InterstitialClosedSinceRequest());
  Invoke("Init", 0.1f);
}

void StageInitializer::PublishReport(bool cleared) {
  LevelReport r;
  // The next button raises the progress before reporting and the retry button does not, hence the
  // correction. With 6 levels cleared the label reads 7: a clear has made the value 7, so 7 - 1 +
  // 1 = 7, and a failure gives 6 + 1 = 7.
  r.level = (cleared ? ClearedLevel::Value() - 1 : ClearedLevel::Value()) + 1;
  r.stage = StageIndex();
  r.cleared = cleared;
  r.gems = StageGemCounter::Singleton ? StageGemCounter::Singleton->GemCount() : 0;
  r.reward = cleared ? gemResult : 0;
  r.coins = TotalCoin::Value();
  r.frame = GetEngine().time.FrameCount();
  r.bonus = cleared && _clearPanel->BonusGranted();
  r.bonusCoins = r.bonus ? _clearPanel->BonusCoins() : 0;
  // Each ended level is a restore point: a store damaged later loses at most the level under way.
  GetEngine().Get<PrefsService>().Store().BackupSoon();
  _pendingReport = r;
  _reportPending = true;
}

// The pending mark is cleared before publishing, so a subscriber that leads back here cannot send
// the same report twice.
void StageInitializer::FinishReport(bool interstitial) {
  if (!_reportPending) return;
  _reportPending = false;
  _pendingReport.interstitial = interstitial;
  _levelLeft.Publish(_pendingReport);
}

// Ends the failure beat first, then eases the cameras and turns the poles and the tower shot. The
// camera easing runs in every state, the title and the result panels included.
void StageInitializer::Update() {
  Time& time = GetEngine().time;
  if (_beatLeft > 0) {
    _beatLeft -= time.UnscaledDeltaTime();
    if (_beatLeft <= 0) {
      _beatLeft = 0;
      _OnFailure();
    }
  }
  // The beat's slow motion ends with it; a time scale held at 0 offline is restored to the slow
  // one by the guard, and undone here then.
  if (_beatSlowed && _beatLeft <= 0 && time.TimeScale() > 0) {
    time.SetTimeScale(1);
    _beatSlowed = false;
  }
  const float dt = time.DeltaTime();
  const int n = _playerGroup->Count();
  // One human gives 50 degrees and five give 74, so a longer chain stays in view. Each frame
  // closes 3 * dt of the gap, about 5 % at 60 frames per second.
  const float fov = 6.0f * static_cast<float>(n) + 44.0f;
  for (const Ref<VirtualCamera>* cam : {&_vCamRail, &_vCamGround})
    (*cam)->SetFieldOfView(Lerp((*cam)->FieldOfView(), fov, 3 * dt));
  Vec3 offset = _vCamGroundCameraOffset->Offset();
  offset.y = Lerp(offset.y, -static_cast<float>(n), 3 * dt);
  _vCamGroundCameraOffset->SetOffset(offset);
  // 540 degrees per second is one and a half turns; a 0.02 s frame turns each pole by 10.8
  // degrees.
  for (const Ref<Node>& pole : _spinPolls)
    if (pole) pole->Rotate({-540.0f * dt, 0, 0});
  if (_isSpinningCameraByTower)
    if (EndRewardTower* tower = _creator->GetEndRewardTower()) {
      const Vec3 pivot = tower->Transform().Position() + Vec3(0, 0, 1);
      // At 20 degrees per second a full orbit takes 18 s. The offset used for the glide is read
      // after this turn, so the glide changes distance and height but keeps the new direction.
      m_Camera->RotateAround(pivot, {0, 1, 0}, -20.0f * dt);
      if (_towerShotDistance > 0) {
        // The close shot of the dancer left the camera next to the tower: glide out to the
        // framed distance and height as the orbit turns, upright and looking at the tower.
        const Vec3 off = m_Camera->Position() - pivot;
        const float radius = std::sqrt(off.x * off.x + off.z * off.z);
        // The exponential makes the glide independent of the frame rate: after half a second about
        // 5 % of the gap is left, whether that took 15 frames or 60.
        const float k = 1.0f - std::exp(-6.0f * dt);
        const float r = radius + (_towerShotDistance - radius) * k;
        const float y = off.y + (_towerShotHeight - off.y) * k;
        // Directly above the pivot there is no horizontal direction to normalise, so a fixed one
        // along negative z stands in and the division by a near-zero radius is avoided.
        const Vec2 dir = radius > 1e-4f ? Vec2(off.x, off.z) / radius : Vec2(0, -1);
        const Vec3 eye = pivot + Vec3(dir.x * r, y, dir.y * r);
        m_Camera->SetPositionAndRotation(eye, LookRotation(pivot + Vec3(0, _towerShotLookHeight, 0) - eye));
      }
    }
}

}  // namespace sky
