#pragma once
// The forward renderer: sky gradient, lit primitive meshes and humanoid figures batched by mesh
// (one instanced draw per primitive in use), soft contact shadows under figures and casting
// meshes (one draw), world text, particles, then every canvas from the bottom of the stack to the
// top. It needs a current GL context (OpenGL ES 3.0, or desktop GL
// 3.3 core) for its whole life, and draws at the render stage of each frame of its engine.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Primitive.h"
#include "platform/scene/Engine.h"

namespace sky {

class PngWriter;

struct RenderStats {
  int drawCalls = 0;
  int meshInstances = 0;
  int glyphs = 0;
  int particles = 0;
  int uiQuads = 0;
  int shadows = 0;    // contact shadows drawn
  int triangles = 0;  // of meshes and sprites, the sky's one aside
};

/// The geometry of one drawn frame, copied out of the renderer: what a bare GL loop needs to draw
/// the same triangles with nothing around them (the render benchmark's floor).
struct DrawnFrame {
  struct Instance {
    Mat4 world;
    Color color;
  };
  struct Vertex {
    Vec3 position;
    Color color;
  };
  Mat4 viewProj{1};
  /// Every mesh instance, by MeshSlot: primitive and detail level (figures' limbs included).
  std::array<std::vector<Instance>, kMeshSlots> meshes;
  /// Triangles in world space: contact shadows, then world text and particles.
  std::vector<Vertex> world;
  /// Triangles of the canvases, in pixels from the bottom left.
  std::vector<Vertex> ui;
};

class Renderer {
 public:
  /// Builds the GL resources in the current context and attaches to `engine`; nullptr with a
  /// one-line reason in `error` if the context lacks what it needs.
  static std::unique_ptr<Renderer> Create(Engine& engine, std::string& error);
  /// Detaches from the engine and frees the GL resources; the context must still be current.
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  /// With auto-render off, only frames with a screenshot request are drawn (the sim driver).
  void SetAutoRender(bool on) { _autoRender = on; }
  bool AutoRender() const { return _autoRender; }
  /// Writes the next frame drawn to a PNG file; the frame is drawn even with auto-render off.
  /// The file is encoded on a worker thread; the outcome is logged and kept in
  /// LastScreenshotError() once known.
  void RequestScreenshot(std::string path);
  /// The requested frame has not been drawn yet.
  bool ScreenshotPending() const { return !_screenshotPath.empty(); }
  /// Whether a screenshot asked for is still being drawn or written; never waits.
  bool ScreenshotBusy() const;
  /// Waits for the screenshots being written: "" if the last one was, otherwise why it failed.
  const std::string& LastScreenshotError();
  /// Waits for the screenshots being written; how many have been.
  int ScreenshotsWritten();

  /// Draws the scene now into the bound framebuffer, sized engine.screenSize.
  void Render();
  const RenderStats& Stats() const;
  /// What the last Render() drew.
  DrawnFrame LastDrawn() const;
  /// The bound framebuffer's RGBA pixels, bottom row first, sized engine.screenSize.
  std::vector<unsigned char> ReadPixels() const;

  struct Gl;  // GL objects and per-frame buffers

 private:
  explicit Renderer(Engine& engine);
  void OnRenderStage();

  /// Waits for the writes in flight and logs how each went.
  void SettleScreenshots();

  Engine& _engine;
  std::unique_ptr<Gl> _gl;
  std::unique_ptr<PngWriter> _pngs;
  bool _autoRender = true;
  std::string _screenshotPath;
  std::string _screenshotError;
  int _screenshotsWritten = 0;
};

}  // namespace sky
