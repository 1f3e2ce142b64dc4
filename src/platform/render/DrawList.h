#pragma once
// What one frame draws, gathered from the scene and its canvases before any GL call: the mesh
// instances by mesh slot (figures' parts among them), the contact shadows, world text and
// particles, and the canvases' boxes and text in pixels.
#include <array>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/ContactShadows.h"
#include "platform/render/Primitive.h"
#include "platform/render/RigRenderer.h"
#include "platform/render/Sprites.h"
#include "platform/ui/Font.h"

namespace sky {

class Camera;
class Image;
class Node;
class RenderSettings;
class Scene;
class Text;
class UiSystem;
struct RenderStats;
struct UiRect;

/// Where a frame is seen from, as drawn: between the last two game steps, the camera too.
struct FrameView {
  Vec2 screen;
  Vec3 eye{0, 1, -10};
  Quat rotation = kIdentity;
  Mat4 proj{1}, viewProj{1};
  float alpha = 1;  // how far from the last step towards the next
};

/// The view of `camera` (none: a default one) on a screen of `screen` pixels.
FrameView ViewOf(const Camera* camera, Vec2 screen, float alpha);

/// One mesh drawn: its model matrix and colour, as the instanced draw reads them.
struct MeshInstance {
  Mat4 model;
  Color color;
};
static_assert(sizeof(MeshInstance) == 80);

class DrawList {
 public:
  /// Replaces the lists with what `scene` shows in `view` (shadows as `look` asks) and what the
  /// canvases of `ui` (may be null) show, counting glyphs, particles and canvas boxes in `stats`.
  void Gather(Scene& scene, const FrameView& view, const RenderSettings& look, UiSystem* ui, RenderStats& stats);

  std::array<std::vector<MeshInstance>, kMeshSlots> meshes;  // by MeshSlot: primitive and detail
  std::vector<SpriteVertex> shadows;                         // contact shadows, on the tops they darken
  std::vector<SpriteVertex> world;                           // world text and particles
  std::vector<SpriteVertex> ui;                              // the canvases, in pixels from the bottom left

 private:
  struct SceneWalk;
  void GatherScene(Scene& scene, const FrameView& view, bool withShadows, RenderStats& stats);
  void GatherUi(UiSystem* system, Vec2 screen, RenderStats& stats);
  void UiImage(const Node& node, const Image& image, const UiRect& px, float scale, RenderStats& stats);
  void UiText(const Font* font, const Text& text, const UiRect& px, float scale, RenderStats& stats);

  ContactShadows _contactShadows;
  std::vector<GlyphQuad> _glyphs;                    // scratch: one text's layout
  std::array<RigRenderer::Part, kBoneCount> _parts;  // scratch: one figure's parts
};

}  // namespace sky
