#pragma once
// The game's physics layers. Numbers are fixed by the game; which layers meet is data
// (data/physics.json).
#include <cstdint>

namespace sky {

/// Layer numbers.
struct LayerNo {
  static constexpr int DEFAULT = 0;
  static constexpr int MEMBER = 6;
  static constexpr int NOT_MEMBER = 7;
  static constexpr int DEAD = 8;
  static constexpr int OBSTRUCTION = 9;
  static constexpr int ENEMY = 10;
  static constexpr int ENEMY_FIND_AREA = 11;
  static constexpr int GEM = 12;
};

/// Layer masks: 1 shifted left by the number.
struct LayerMaskNo {
  static constexpr std::uint32_t MEMBER = 1u << LayerNo::MEMBER;
  static constexpr std::uint32_t NOT_MEMBER = 1u << LayerNo::NOT_MEMBER;
  static constexpr std::uint32_t DEAD = 1u << LayerNo::DEAD;
  static constexpr std::uint32_t OBSTRUCTION = 1u << LayerNo::OBSTRUCTION;
  static constexpr std::uint32_t ENEMY = 1u << LayerNo::ENEMY;
  static constexpr std::uint32_t ENEMY_FIND_AREA = 1u << LayerNo::ENEMY_FIND_AREA;
  static constexpr std::uint32_t GEM = 1u << LayerNo::GEM;
};

/// Layer names, as data/physics.json spells them.
struct LayerName {
  static constexpr const char* MEMBER = "Member";
  static constexpr const char* NOT_MEMBER = "NotMember";
  static constexpr const char* DEAD = "Dead";
  static constexpr const char* OBSTRUCTION = "Obstruction";
  static constexpr const char* ENEMY = "Enemy";
  static constexpr const char* ENEMY_FIND_AREA = "EnemyFindArea";
  static constexpr const char* GEM = "Gem";
};

}  // namespace sky
