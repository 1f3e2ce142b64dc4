#include "platform/render/Renderer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <iterator>

#include "platform/core/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/DrawList.h"
#include "platform/render/Gl.h"
#include "platform/render/Light.h"
#include "platform/render/Primitive.h"
#include "platform/render/ProgramCache.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/Screenshot.h"
#include "platform/render/Shaders.h"
#include "platform/render/Sprites.h"
#include "platform/ui/Font.h"
#include "platform/ui/UiSystem.h"

namespace sky {
namespace {

// Hooks cannot be removed from an engine, so the one render hook goes through this service to
// whichever renderer is attached now.
class RenderHost : public Service {
 public:
  // The hook captures this object, so the host has to stay alive for as long as the engine runs
  // its hooks. The pointer is tested on each call, so frames between two renderers draw nothing.
  explicit RenderHost(Engine& engine) {
    engine.AddHook(FrameStage::Render, [this] {
      if (renderer) draw(*renderer);
    });
  }
  Renderer* renderer = nullptr;
  // Create sets this together with the renderer pointer, and the hook reads it only while that
  // pointer is set.
  void (*draw)(Renderer&) = nullptr;
};

// Buffer offsets travel through GL's pointer-typed parameters.
const void* Offset(std::size_t bytes) {
  return reinterpret_cast<const void*>(bytes);  // NOLINT(performance-no-int-to-ptr): GL's own idiom
}

// Sets a uniform of the program in use, so glUseProgram must have been called with the same
// program before. GL ignores the location -1 it returns for a name the program does not have.
void SetVec3(GLuint program, const char* name, const Vec3& v) {
  glUniform3fv(glGetUniformLocation(program, name), 1, &v.x);
}
Vec3 Rgb(const Color& c) { return {c.r, c.g, c.b}; }

}  // namespace

struct Renderer::Gl {
  GLuint meshProgram = 0, skyProgram = 0, glyphProgram = 0, boxProgram = 0;
  struct MeshBatch {
    GLuint vao = 0, vbo = 0, ibo = 0, instances = 0;
    GLsizei indexCount = 0;
    std::vector<MeshInstance> glass;  // the frame's see-through ones, drawn after the solids
  };
  std::array<MeshBatch, kMeshSlots> meshes;  // by MeshSlot: primitive and detail
  GLuint skyVao = 0;
  GLuint spriteVao = 0, spriteVbo = 0;
  GLuint atlas = 0;
  DrawList frame;  // what the frame being drawn (or the last one) draws
  RenderSettings defaultSettings;
  Light defaultLight;
  Mat4 viewProj{1};   // of the last frame drawn
  RenderStats stats;  // of the frame being drawn, then of the last one drawn

  // Works after an Init that stopped half way too, since GL ignores the name 0 in these delete
  // calls.
  ~Gl() {
    for (MeshBatch& m : meshes) {
      glDeleteVertexArrays(1, &m.vao);
      const GLuint buffers[] = {m.vbo, m.ibo, m.instances};
      glDeleteBuffers(3, buffers);
    }
    glDeleteVertexArrays(1, &skyVao);
    glDeleteVertexArrays(1, &spriteVao);
    glDeleteBuffers(1, &spriteVbo);
    glDeleteTextures(1, &atlas);
    glDeleteProgram(meshProgram);
    glDeleteProgram(skyProgram);
    glDeleteProgram(glyphProgram);
    glDeleteProgram(boxProgram);
  }

  bool Init(const std::string& userDir, std::string& error) {
    if (!LinkPrograms(userDir, error)) return false;
    BuildMeshBatches();
    BuildSpriteBuffer();
    BuildAtlas();
    if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
      error = "GL error " + std::to_string(e) + " while building the renderer";
      return false;
    }
    return true;
  }

  bool LinkPrograms(const std::string& userDir, std::string& error) {
    ProgramCache programs(userDir);
    return (meshProgram = programs.Link("mesh", shaders::kMeshVs, shaders::kMeshFs, error)) &&
           (skyProgram = programs.Link("sky", shaders::kSkyVs, shaders::kSkyFs, error)) &&
           (glyphProgram = programs.Link("glyph", shaders::kSpriteVs, shaders::kGlyphFs, error)) &&
           (boxProgram = programs.Link("box", shaders::kSpriteVs, shaders::kBoxFs, error));
  }

  // Each primitive at each detail level: its vertices and indices, and a buffer of instances
  // (a model matrix and a colour each) read once per instance.
  void BuildMeshBatches() {
    for (int p = 0; p < kMeshSlots; ++p) {
      const MeshData& data = PrimitiveMesh(static_cast<Primitive>(p / kDetailLevels), p % kDetailLevels);
      MeshBatch& m = meshes[p];
      glGenVertexArrays(1, &m.vao);
      glBindVertexArray(m.vao);
      glGenBuffers(1, &m.vbo);
      glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                   data.vertices.data(), GL_STATIC_DRAW);
      glEnableVertexAttribArray(0);
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
      glEnableVertexAttribArray(1);
      glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), Offset(offsetof(MeshVertex, normal)));
      glGenBuffers(1, &m.ibo);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint16_t)),
                   data.indices.data(), GL_STATIC_DRAW);
      m.indexCount = static_cast<GLsizei>(data.indices.size());
      glGenBuffers(1, &m.instances);
      glBindBuffer(GL_ARRAY_BUFFER, m.instances);
      for (int c = 0; c < 5; ++c) {
        glEnableVertexAttribArray(2 + c);
        glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance), Offset(c * sizeof(Vec4)));
        glVertexAttribDivisor(2 + c, 1);
      }
    }
  }

  // The sky's vertex array (its triangle is made in the vertex shader) and the sprite buffer.
  void BuildSpriteBuffer() {
    glGenVertexArrays(1, &skyVao);
    glGenVertexArrays(1, &spriteVao);
    glBindVertexArray(spriteVao);
    glGenBuffers(1, &spriteVbo);
    glBindBuffer(GL_ARRAY_BUFFER, spriteVbo);
    const auto attrib = [](GLuint index, GLint size, std::size_t offset) {
      glEnableVertexAttribArray(index);
      glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), Offset(offset));
    };
    attrib(0, 3, offsetof(SpriteVertex, position));
    attrib(1, 2, offsetof(SpriteVertex, uv));
    attrib(2, 4, offsetof(SpriteVertex, color));
    attrib(3, 2, offsetof(SpriteVertex, local));
    attrib(4, 4, offsetof(SpriteVertex, shape));
    glBindVertexArray(0);
  }

  // The font's glyph atlas with its mipmaps; a blank texel when there is no font.
  void BuildAtlas() {
    glGenTextures(1, &atlas);
    glBindTexture(GL_TEXTURE_2D, atlas);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (const Font* font = Font::Default()) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, Font::kAtlasSize, Font::kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                   font->AtlasPixels().data());
      int size = Font::kAtlasSize, l = 0;
      for (const std::vector<unsigned char>& level : font->AtlasMipmaps()) {
        size /= 2;
        glTexImage2D(GL_TEXTURE_2D, ++l, GL_R8, size, size, 0, GL_RED, GL_UNSIGNED_BYTE, level.data());
      }
    } else {
      const unsigned char blank = 0;
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &blank);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }

  // Drawing: the passes in the order Render() runs them. Each sets the GL state it draws with.

  void Clear(Vec2 screen, const RenderSettings& look) {
    glViewport(0, 0, static_cast<int>(screen.x), static_cast<int>(screen.y));
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(look.SkyHorizon().r, look.SkyHorizon().g, look.SkyHorizon().b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  // The mesh program's camera, sun and fog, for the solid and the see-through meshes alike.
  void LightMeshes(const FrameView& view, const RenderSettings& look, const Light* light) {
    glUseProgram(meshProgram);
    glUniformMatrix4fv(glGetUniformLocation(meshProgram, "uViewProj"), 1, GL_FALSE, glm::value_ptr(view.viewProj));
    const Light& sun = light ? *light : defaultLight;
    const Vec3 sunDir = light ? light->Direction() : glm::normalize(Vec3(0.35f, -0.8f, 0.5f));
    SetVec3(meshProgram, "uLightDir", sunDir);
    SetVec3(meshProgram, "uLightColor", Rgb(sun.GetColor()) * sun.Intensity());
    SetVec3(meshProgram, "uAmbientSky", Rgb(sun.AmbientSky()));
    SetVec3(meshProgram, "uAmbientGround", Rgb(sun.AmbientGround()));
    SetVec3(meshProgram, "uCameraPos", view.eye);
    SetVec3(meshProgram, "uFogColor", Rgb(look.FogColor()));
    glUniform2f(glGetUniformLocation(meshProgram, "uFog"), look.FogStart(), look.FogEnd());
  }

  // The opaque meshes, writing depth; the see-through ones wait for the glass pass.
  void DrawSolids() {
    for (int p = 0; p < kMeshSlots; ++p) {
      std::vector<MeshInstance>& all = frame.meshes[p];
      std::vector<MeshInstance>& glass = meshes[p].glass;
      glass.clear();
      const auto see = [](const MeshInstance& i) { return i.color.a < 1; };
      if (std::none_of(all.begin(), all.end(), see)) continue;
      std::copy_if(all.begin(), all.end(), std::back_inserter(glass), see);
      all.erase(std::remove_if(all.begin(), all.end(), see), all.end());
    }
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    DrawMeshes(false);
  }

  // The sky, on the far plane, where the depth buffer is still clear.
  void DrawSky(const FrameView& view, const RenderSettings& look) {
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glUseProgram(skyProgram);
    glUniformMatrix4fv(glGetUniformLocation(skyProgram, "uInvViewProj"), 1, GL_FALSE,
                       glm::value_ptr(glm::inverse(view.viewProj)));
    SetVec3(skyProgram, "uCameraPos", view.eye);
    SetVec3(skyProgram, "uTop", Rgb(look.SkyTop()));
    SetVec3(skyProgram, "uHorizon", Rgb(look.SkyHorizon()));
    SetVec3(skyProgram, "uBottom", Rgb(look.SkyBottom()));
    glBindVertexArray(skyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
  }

  // See-through meshes over the sky and the solids, hiding nothing behind them; afterwards they
  // rejoin the frame's instances.
  void DrawGlass() {
    if (std::all_of(meshes.begin(), meshes.end(), [](const MeshBatch& m) { return m.glass.empty(); })) return;
    Blend();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    DrawMeshes(true);
    for (int p = 0; p < kMeshSlots; ++p)
      frame.meshes[p].insert(frame.meshes[p].end(), meshes[p].glass.begin(), meshes[p].glass.end());
  }

  // Shadows lie on the tops they darken: pulled towards the eye so the top does not hide them.
  void DrawShadows(const Mat4& worldViewProj) {
    UseSprites(true);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -4);
    DrawSprites(frame.shadows, worldViewProj);
    glDisable(GL_POLYGON_OFFSET_FILL);
    stats.shadows = static_cast<int>(frame.shadows.size() / 6);
  }

  // World text and particles: seen through each other, hidden by solids.
  void DrawWorldSprites(const Mat4& worldViewProj) {
    UseSprites(true);
    DrawSprites(frame.world, worldViewProj);
  }

  // The canvases over everything.
  void DrawUi(Vec2 screen) {
    UseSprites(false);
    DrawSprites(frame.ui, glm::ortho(0.0f, screen.x, 0.0f, screen.y, -1.0f, 1.0f));
  }

  // Leaves depth writes on and no vertex array bound, for whatever draws next.
  static void EndFrame() {
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
  }

  static void Blend() {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }

  // One instanced draw per primitive in use, of either the solid or the see-through instances.
  void DrawMeshes(bool see) {
    glUseProgram(meshProgram);
    // The view matrix mirrors z, which turns counter-clockwise triangles clockwise on screen.
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    for (int p = 0; p < kMeshSlots; ++p) {
      MeshBatch& m = meshes[p];
      const std::vector<MeshInstance>& batch = see ? m.glass : frame.meshes[p];
      if (batch.empty()) continue;
      if (static_cast<Primitive>(p / kDetailLevels) == Primitive::Plane)
        glDisable(GL_CULL_FACE);
      else
        glEnable(GL_CULL_FACE);
      glBindVertexArray(m.vao);
      glBindBuffer(GL_ARRAY_BUFFER, m.instances);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.size() * sizeof(MeshInstance)), batch.data(),
                   GL_STREAM_DRAW);
      glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_SHORT, nullptr,
                              static_cast<GLsizei>(batch.size()));
      ++stats.drawCalls;
      stats.meshInstances += static_cast<int>(batch.size());
      stats.triangles += m.indexCount / 3 * static_cast<int>(batch.size());
    }
    glDisable(GL_CULL_FACE);
  }

  // The sprite programs, the glyph atlas and the sprite buffer, blending and writing no depth;
  // world sprites are tested against the depth of the solids, the canvases are not.
  void UseSprites(bool depthTested) {
    Blend();
    if (depthTested) {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LEQUAL);
    } else {
      glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(GL_FALSE);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas);
    glUseProgram(glyphProgram);
    glUniform1i(glGetUniformLocation(glyphProgram, "uAtlas"), 0);
    glBindVertexArray(spriteVao);
    glBindBuffer(GL_ARRAY_BUFFER, spriteVbo);
  }

  // In order, one draw per run of quads of one kind, so what is drawn over what stays as it was.
  void DrawSprites(const std::vector<SpriteVertex>& v, const Mat4& m) {
    if (v.empty()) return;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(SpriteVertex)), v.data(), GL_STREAM_DRAW);
    for (const GLuint program : {glyphProgram, boxProgram}) {
      glUseProgram(program);
      glUniformMatrix4fv(glGetUniformLocation(program, "uViewProj"), 1, GL_FALSE, glm::value_ptr(m));
    }
    const auto isBox = [](const SpriteVertex& q) { return q.shape.w > 0.5f; };
    for (std::size_t first = 0; first < v.size();) {
      const bool box = isBox(v[first]);
      std::size_t end = first + 6;
      while (end < v.size() && isBox(v[end]) == box) end += 6;
      end = std::min(end, v.size());
      glUseProgram(box ? boxProgram : glyphProgram);
      glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(end - first));
      ++stats.drawCalls;
      stats.triangles += static_cast<int>(end - first) / 3;
      first = end;
    }
  }
};

Renderer::Renderer(Engine& engine) : _engine(engine), _gl(std::make_unique<Gl>()) {}

// The renderer is attached only after Init has succeeded, so a failed attempt leaves a renderer
// that is already attached in place. A successful one takes over from it.
std::unique_ptr<Renderer> Renderer::Create(Engine& engine, std::string& error) {
  std::unique_ptr<Renderer> r(new Renderer(engine));
  if (!r->_gl->Init(engine.userDir, error)) return nullptr;
  RenderHost& host = engine.Get<RenderHost>();
  host.renderer = r.get();
  host.draw = [](Renderer& self) { self.OnRenderStage(); };
  return r;
}

// Detaches only if the host still points here; a renderer created later may have taken the place
// and must keep it. The remaining screenshots are settled so that their results still reach the
// log.
Renderer::~Renderer() {
  if (RenderHost* host = _engine.Find<RenderHost>(); host && host->renderer == this) host->renderer = nullptr;
  SettleScreenshots();
}

// Moves the writer's outcomes into the count and the last error, logging each one. The writer
// exists only once a screenshot has been taken, so before that there is nothing to do.
void Renderer::SettleScreenshots() {
  if (!_pngs) return;
  for (PngWriter::Outcome& o : _pngs->Finish()) {
    if (o.error.empty()) {
      ++_screenshotsWritten;
      Log::Info("screenshot: wrote " + o.path);
    } else {
      _screenshotError = std::move(o.error);
      Log::Error("screenshot: " + _screenshotError);
    }
  }
}

// Settles first, so that the answer includes screenshots handed to the writer since the last call.
const std::string& Renderer::LastScreenshotError() {
  SettleScreenshots();
  return _screenshotError;
}

int Renderer::ScreenshotsWritten() {
  SettleScreenshots();
  return _screenshotsWritten;
}

// Only remembers the path; the picture is taken in the next render stage. A second request before
// then replaces the first.
void Renderer::RequestScreenshot(std::string path) { _screenshotPath = std::move(path); }

bool Renderer::ScreenshotBusy() const { return ScreenshotPending() || (_pngs && _pngs->Busy()); }

// A pending screenshot forces a render even when automatic rendering is off.
void Renderer::OnRenderStage() {
  if (!_autoRender && _screenshotPath.empty()) return;
  Render();
  if (_screenshotPath.empty()) return;
  std::string path = std::move(_screenshotPath);
  // A string that has been moved from may hold anything, so it is cleared explicitly; a path left
  // behind would take another screenshot on the next frame.
  _screenshotPath.clear();
  _screenshotError.clear();
  // Encoding takes longer than a frame: the pixels go to a worker, and how it went is known
  // (and logged) when asked for or when the renderer goes.
  _engine.trace.Emit("screenshot", {{"path", path}});
  if (!_pngs) _pngs = std::make_unique<PngWriter>();
  _pngs->Write(std::move(path), static_cast<int>(_engine.screenSize.x), static_cast<int>(_engine.screenSize.y),
               ReadPixels());
}

// Four bytes per pixel, with the bottom row first as GL delivers it. The width is widened to
// size_t before multiplying, so the byte count is not worked out in int.
std::vector<unsigned char> Renderer::ReadPixels() const {
  const int w = static_cast<int>(_engine.screenSize.x), h = static_cast<int>(_engine.screenSize.y);
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

const RenderStats& Renderer::Stats() const { return _gl->stats; }

DrawnFrame Renderer::LastDrawn() const {
  const Gl& gl = *_gl;
  DrawnFrame out;
  out.viewProj = gl.viewProj;
  for (int p = 0; p < kMeshSlots; ++p)
    for (const MeshInstance& i : gl.frame.meshes[p]) out.meshes[p].push_back({i.model, i.color});
  for (const auto* from : {&gl.frame.shadows, &gl.frame.world})
    for (const SpriteVertex& v : *from) out.world.push_back({v.position, v.color});
  for (const SpriteVertex& v : gl.frame.ui) out.ui.push_back({v.position, v.color});
  return out;
}

void Renderer::Render() {
  Gl& gl = *_gl;
  gl.stats = {};
  const Vec2 screen = _engine.screenSize;
  if (static_cast<int>(screen.x) <= 0 || static_cast<int>(screen.y) <= 0) return;
  Scene& scene = _engine.scene;
  const RenderSettings* settings = scene.FindObjectOfType<RenderSettings>();
  const RenderSettings& look = settings ? *settings : gl.defaultSettings;
  const FrameView view = ViewOf(scene.FindObjectOfType<Camera>(), screen, _engine.interpolation);
  gl.viewProj = view.viewProj;

  // What the scene and its canvases draw this frame, gathered first...
  gl.frame.Gather(scene, view, look, _engine.Find<UiSystem>(), gl.stats);

  // ...then drawn pass by pass, each over what the ones before it left.
  gl.Clear(screen, look);
  gl.LightMeshes(view, look, scene.FindObjectOfType<Light>());
  gl.DrawSolids();
  gl.DrawSky(view, look);
  gl.DrawGlass();
  gl.DrawShadows(view.viewProj);
  gl.DrawWorldSprites(view.viewProj);
  gl.DrawUi(screen);
  gl.EndFrame();
}

}  // namespace sky
