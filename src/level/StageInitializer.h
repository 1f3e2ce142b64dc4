#pragma once
// The level driver, root of the game scene: builds a level from the stage definition that the
// player's progress selects, shows the title, starts the run at the first touch, hands the blocks
// one by one to the pole mover or the ground runner, fails the level when the group cannot reach
// the next pole or loses its last human, runs the end-reward staircase after the last block, and
// ends on the clear or the failure panel. Every frame it fits the camera shots to the group.
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "level/StageCreator.h"
#include "platform/routine/Routine.h"
#include "platform/rx/Subject.h"
#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

class DragHandler;
class PlayerGroup;
class Human;
class PollMover;
class GroundRunner;
class PlayerController;
class VirtualCamera;
class CameraOffset;
class ClearPanel;
class FailurePanel;
class Text;
class AudioSource;
class LevelLook;
class StageBlock;

/// What one ended level amounts to, published when the player leaves it (next or retry).
struct LevelReport {
  int level = 0;  // the label number shown ("Level {0}")
  int stage = 0;  // index of the stage definition used
  bool cleared = false;
  int gems = 0;
  int reward = 0;  // humans at the end-reward start times gems, paid by the next button
  int coins = 0;   // the stored total after the level's credits
  std::int64_t frame = 0;
  bool interstitial = false;  // an interstitial was shown before the level that follows
  bool bonus = false;         // the clear panel's rewarded offer paid the reward again
  int bonusCoins = 0;         // what that offer paid, on top of `reward`
};

class StageInitializer : public Component {
 public:
  enum class State { Title = 0, Running = 1 };

  static void Describe(TypeBuilder<StageInitializer>& t);
  /// Seeds the random pushes of a failed group from the engine's seed.
  void Awake() override;
  void Start() override;
  void Update() override;

  /// Builds the level for the current progress and shows the title (also callable by name).
  void Init();
  /// Destroys the finished level: blocks, end-reward blocks, the dancer; hides the panels.
  void Clean();

  State GetState() const { return _state; }
  bool IsFailed() const { return _isFailed; }
  /// How far along the level's track the group got, 0 to 1.
  float Progress() const;
  /// The level could not be built so that it can end; the failure panel says why.
  bool IsUnplayable() const { return _isUnplayable; }
  int Index() const { return _index; }
  /// Index of the stage definition in use (after the modulo).
  int StageIndex() const;
  const std::vector<Ref<StageBlock>>& Blocks() const { return _blocks; }
  const EndRewardTriple& EndRewardBlocks() const { return _endRewardBlocks; }
  const std::vector<Ref<Node>>& SpinPolls() const { return _spinPolls; }
  const std::vector<Ref<Human>>& Dancings() const { return _dancings; }
  bool IsSpinningCameraByTower() const { return _isSpinningCameraByTower; }
  /// Published when the player leaves a level through a result button.
  /// One report per level left, published when the level that follows is built or its
  /// interstitial is over.
  Subject<LevelReport>& OnLevelLeft() { return _levelLeft; }
  /// Seeds the random forces of the height-check failure again.
  void SetSeed(unsigned seed) { _random.seed(seed); }

  // Authored references and settings (scene data).
  Ref<Node> m_Camera;
  Ref<DragHandler> _dragHandler;
  Ref<PlayerGroup> _playerGroup;
  TemplateOf<Human> _startHumanPref;
  Ref<PollMover> _pollMover;
  Ref<GroundRunner> _groundRunner;
  Ref<PlayerController> _pController;
  Ref<StageCreator> _creator;
  Ref<VirtualCamera> _vCamRail;
  Ref<VirtualCamera> _vCamGround;
  Ref<VirtualCamera> _vCamEndReward;
  Ref<VirtualCamera> _vCamEndRewardBreak;
  Ref<VirtualCamera> _vCamEndRewardEnd;
  Ref<CameraOffset> _vCamGroundCameraOffset;
  Ref<ClearPanel> _clearPanel;
  Ref<FailurePanel> _failurePanel;
  Ref<Node> _titlePanel;
  Ref<Text> _levelText;
  /// Gives each level its sky (optional).
  Ref<LevelLook> _look;
  /// Played when the group falls short of the next pole (optional).
  Ref<AudioSource> _seFall;
  bool _isDebug = false;
  int _debugIndex = 0;
  /// The beat between losing the last human and the failure panel, in real seconds: the game
  /// runs at `_failBeatTimeScale` and the camera holds on the hit (0: the panel at once).
  float _failBeatSeconds = 0;
  float _failBeatTimeScale = 0.3f;
  /// Where the camera orbiting the tower settles, level and looking at it, so the clear panel
  /// sits over a framed view of the tower and the end of the staircase: its distance from the
  /// tower's axis, its height and the height it looks at (distance 0: the orbit as it starts).
  float _towerShotDistance = 0;
  float _towerShotHeight = 0;
  float _towerShotLookHeight = 0;

  // Run-time state.
  int gemResult = 0;

 private:
  using BlockEnd = std::function<void(int)>;
  using Callback = std::function<void()>;

  void OnTouchStart();
  void RunStage();
  void Run(int index, std::vector<Ref<StageBlock>> blocks, const BlockEnd& onBlockEnd, const Callback& onFinish,
           bool isEndRwd);
  void RunEndReward();
  void _OnRewardRailBlockEnd(int index);
  void _OnClear();
  void _OnFailure();
  /// The last human is lost: the slow beat on the hit, then the failure panel.
  void OnGroupLost();
  void OnNextButton();
  /// Destroys the cleared level and goes on to the next one (after the panel's drain).
  void LeaveClearedLevel();
  void OnRetryButton();
  /// Logs why the level cannot be played and shows it on the failure panel, whose button goes on.
  void Unplayable(const std::string& reason);
  void ShowInterstitialIfNeed();
  /// The callback of the ad flow once the interstitial is over (or could not show).
  void OnEndInterstitial();
  /// Notes the level's report at the press; it is published once the next level is decided.
  void PublishReport(bool cleared);
  void FinishReport(bool interstitial);
  Routine DelayFunc(Callback func1, float delay1, Callback func2, float delay2);
  /// Switches a shot on or off; a missing camera is ignored.
  static void Shot(const Ref<VirtualCamera>& camera, bool on);

  std::vector<Ref<StageBlock>> _blocks;
  EndRewardTriple _endRewardBlocks;
  std::vector<Ref<Node>> _spinPolls;
  int _index = 0;
  bool _isFailed = false;
  bool _isUnplayable = false;
  std::vector<Ref<Human>> _dancings;
  bool _isSpinningCameraByTower = false;
  State _state = State::Title;

  Subject<LevelReport> _levelLeft;
  LevelReport _pendingReport;
  bool _reportPending = false;
  std::mt19937 _random{1};
  float _beatLeft = 0;       // real seconds of the failure beat still to run
  bool _beatSlowed = false;  // the beat's time scale is still to be undone
};

}  // namespace sky
