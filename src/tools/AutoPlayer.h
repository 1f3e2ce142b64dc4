#pragma once
// The built-in bot: it plays as a person would, through pointer events only. It touches the
// screen to leave the title, steers the chain or tower sideways, and presses whichever result
// button shows.
//
// Steering plans a path a little way ahead: the track ahead is cut into short time slices, every
// sideways position of each slice is scored by what the group would meet there (waiting humans
// and gems gained, humans lost to obstructions and enemies, at the heights the group will have
// there), and the best path that a finger can follow is found by dynamic programming. The finger
// then drags toward that path. Each level the seed draws a finger speed, an aim error, a reaction
// time and a look-ahead, so runs differ by seed and repeat exactly for the same seed.
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace sky {

class Button;
class Collider;
class Node;
class Scene;
class Engine;
class PlayerGroup;
class StageInitializer;

class AutoPlayer {
 public:
  /// How well the bot plays one level.
  struct Skill {
    float fingerSpeed = 4.5f;  // the fastest sideways move, world units per second
    float aimError = 0.05f;    // spread of the aim about the planned position, world units
    int reactionFrames = 4;    // frames between two looks at the track
    float lookAhead = 15.0f;   // how far ahead along the track it plans, world units
  };

  explicit AutoPlayer(unsigned seed) : _random(seed), _coin(seed ^ 0x5bd1e995u) {}
  /// Queues this frame's pointer events and clicks into `engine.input`.
  void BeforeFrame(Engine& engine);

  /// The skill drawn for the level now played.
  const Skill& CurrentSkill() const { return _skill; }

  /// The buttons the bot looks for every frame, by UI path, found again only when the scene's
  /// nodes have changed (made, renamed, re-parented or destroyed) since the last look.
  class Buttons {
   public:
    /// The first button on the node at `path` (a string constant: entries are kept by address).
    const Button* At(Engine& engine, const char* path);

   private:
    struct Entry {
      const char* path;
      const Scene* scene = nullptr;
      std::uint64_t version = 0;
      Ref<Node> node;
      Ref<Button> button;
    };
    std::vector<Entry> _entries;
  };

  /// A piece of the track the group rides (rails) or runs over (a roof), from start to end.
  struct Slope {
    Vec3 start, end;
    bool rails;
  };

 private:
  /// Something on the track that the group meets when it passes it, as a world box.
  struct Thing {
    enum class Kind { Recruit, Gem, Hazard };
    Kind kind = Kind::Gem;
    Vec3 center{0};
    Vec3 half{0};
  };

  void DrawSkill();
  /// Collects what lies ahead of the group within the look-ahead.
  void Look(Engine& engine, const PlayerGroup& group);
  /// Plans the sideways path (world x per time slice) from where the group is now.
  void Plan(const StageInitializer& driver, const PlayerGroup& group, float minX, float maxX);
  void Drag(Engine& engine, float groupX, float targetX, float minX, float maxX);
  void Release(Engine& engine);

  Buttons _buttons;
  std::mt19937 _random;
  std::mt19937 _coin;  // the offers' coin tosses, apart so that steering is the same either way
  Skill _skill;
  bool _pressed = false;
  Vec2 _pointer{540, 600};
  int _panelFrames = 0;        // frames a result panel has been showing
  bool _bonusDecided = false;  // the coin toss for this panel's rewarded offer is done
  int _titleFrames = 0;        // frames the title has been showing
  int _sinceLook = 0;          // frames since the last look at the track
  float _aim = 0;              // this look's aim error
  float _lastZ = 0;            // the group's z one frame ago, to measure its speed
  float _speed = 0;            // the group's measured speed along the track
  struct Span {
    float lo = 0, hi = 0;
  };
  std::vector<Thing> _things;
  /// The colliders that may be things on the track, kept between looks.
  class Colliders {
   public:
    /// A collider, what its layer makes it, and its world box as last worked out, at its node's
    /// transform stamp and its settings version then.
    struct Entry {
      Collider* collider = nullptr;
      Thing::Kind kind = Thing::Kind::Gem;
      bool enemy = false;  // a hazard only while it is the figure and has caught no one
      bool boxKnown = false;
      std::uint64_t stamp = 0, settings = 0;
      Vec3 center{0}, half{0};
    };
    void Refresh(const Scene& scene);
    std::vector<Entry>& List() { return _list; }

   private:
    const Scene* _scene = nullptr;
    std::uint64_t _components = 0, _layers = 0;
    std::vector<Collider*> _all;
    std::vector<Entry> _list;
  };
  Colliders _colliders;
  std::array<std::vector<Span>, 2> _spans;  // plan scratch: member spans off and on rails
  std::vector<Slope> _slopes;               // plan scratch: the track's pieces
  std::vector<float> _path;                 // planned world x per time slice, from the last look
  std::vector<float> _values;               // planning scratch, kept between frames
  std::size_t _valuesWritten = 0;           // how much of it the last plan may have left non-zero
  std::vector<int> _next;
  // One row of the plan, padded; each cell's best and where it was found (a cell number).
  std::vector<float> _padded, _best, _bestCell;
};

}  // namespace sky
