/*
 * Gives the data tests types whose fields cover plain values, enums, references, templates, lists
 * and nested records. A type's Describe ties JSON keys to members, and RegisterDataTestComponents
 * makes the components known by name, so it has to run before data that uses them is loaded. Probe
 * also notes what it saw on waking and starting, which lets a test check the order of the loader's
 * steps.
 */
#pragma once
// Components and records that exercise every kind of authored field, registered under names no
// game component uses.
#include <string>
#include <vector>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Node.h"
#include "platform/scene/Reflection.h"

namespace sky::test {

// Fly is 4 although it stands third, so taking a position for a value would show up as a wrong
// mode.
enum class ProbeMode { Idle = 0, Run = 1, Fly = 4 };

struct ProbeStep {
  ProbeMode _Type = ProbeMode::Idle;
  TemplateRef _Block;
  Vec3 _CreateOffset{0};
  static void Describe(RecordBuilder<ProbeStep>& r) {
    r.Field("_Type", &ProbeStep::_Type)
        .Field("_Block", &ProbeStep::_Block)
        .Field("_CreateOffset", &ProbeStep::_CreateOffset);
  }
};

struct ProbeStage {
  std::vector<ProbeStep> Events;
  int EndRewardCapacityCount = 5;
  static void Describe(RecordBuilder<ProbeStage>& r) {
    r.Field("Events", &ProbeStage::Events).Field("EndRewardCapacityCount", &ProbeStage::EndRewardCapacityCount);
  }
};

// Serves as the required component of Probe::_markerTemplate: a template without a ProbeMarker on
// its root is refused there.
class ProbeMarker : public Component {
 public:
  int _tag = 0;
  static void Describe(TypeBuilder<ProbeMarker>& t) { t.Field("_tag", &ProbeMarker::_tag); }
};

// A base that is not registered itself, and a registered shape derived from it.
class ProbeShape : public Component {};
class ProbeBox : public ProbeShape {
 public:
  Vec3 _size{1};
  static void Describe(TypeBuilder<ProbeBox>& t) { t.Field("_size", &ProbeBox::_size); }
};

class Probe : public Component {
 public:
  bool _flag = false;
  int _count = 0;
  float _speed = 1.5f;
  std::string _label = "default";
  Vec3 _offset{0, 0.25f, 0};
  Color _color;
  ProbeMode _mode = ProbeMode::Idle;
  Ref<Node> _target;
  Ref<Probe> _peer;
  Ref<ProbeShape> _shape;
  TemplateRef _spawn;
  TemplateOf<ProbeMarker> _markerTemplate;
  std::vector<Ref<Node>> _points;
  std::vector<Color> _colors;
  std::vector<ProbeStage> _stages;
  ProbeStep _step;

  // What the creation and first-frame steps saw.
  bool awoke = false;
  bool targetSetAtAwake = false;
  // Counted rather than flagged, so that a second Start would show.
  int starts = 0;
  void Awake() override {
    awoke = true;
    // True only if the loader had resolved the reference before it woke this component.
    targetSetAtAwake = static_cast<bool>(_target);
  }
  void Start() override { ++starts; }

  // awoke, targetSetAtAwake and starts are not described, so they stay notes of the run and are no
  // keys for data files.
  static void Describe(TypeBuilder<Probe>& t) {
    t.Field("_flag", &Probe::_flag)
        .Field("_count", &Probe::_count)
        .Field("_speed", &Probe::_speed)
        .Field("_label", &Probe::_label)
        .Field("_offset", &Probe::_offset)
        .Field("_color", &Probe::_color)
        .Field("_mode", &Probe::_mode)
        .Field("_target", &Probe::_target)
        .Field("_peer", &Probe::_peer)
        .Field("_shape", &Probe::_shape)
        .Field("_spawn", &Probe::_spawn)
        .Field("_markerTemplate", &Probe::_markerTemplate)
        .Field("_points", &Probe::_points)
        .Field("_colors", &Probe::_colors)
        .Field("_stages", &Probe::_stages)
        .Field("_step", &Probe::_step);
  }
};

// Never registered: a live node carrying one cannot be copied.
class Unlisted : public Component {};

// Fixtures call this before each of their tests, so within one process it has to bear being
// repeated.
inline void RegisterDataTestComponents() {
  // Data files write these names, and the message for an unknown one lists them: "Swim" is
  // answered with (Idle, Run, Fly).
  RegisterEnum<ProbeMode>("ProbeMode", {{"Idle", ProbeMode::Idle}, {"Run", ProbeMode::Run}, {"Fly", ProbeMode::Fly}});
  RegisterComponent<Probe>("Probe");
  RegisterComponent<ProbeMarker>("ProbeMarker");
  RegisterComponent<ProbeBox>("ProbeBox");
}

}  // namespace sky::test
