// Frame time of the render test scene at 540x960 on the software renderer (Mesa llvmpipe through
// SDL's offscreen driver), against a floor: the same meshes drawn by a minimal GL loop with no
// engine, no scene walk and no UI layout, only instanced draws of pre-built matrices.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <array>
#include <memory>

#include "app/Boot.h"
#include "app/GameRegistry.h"
#include "platform/app/Window.h"
#include "platform/core/Log.h"
#include "platform/data/SceneLoader.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitive.h"
#include "platform/render/Renderer.h"
#include "platform/render/RigRenderer.h"
#include "platform/scene/Engine.h"

namespace sky {
namespace {

// The offscreen window whose GL context every benchmark draws with; nullptr if none opens.
Window* Context() {
  static std::unique_ptr<Window> window = [] {
    WindowOptions o;
    o.offscreen = true;
    o.samples = 0;
    std::string error;
    auto w = Window::Open(o, error);
    if (!w) Log::Error("render bench: " + error);
    return w;
  }();
  return window.get();
}

// Makes the shared context current and loads the render test scene at 540x960; false, with the
// benchmark skipped, if there is no context or the scene cannot be loaded.
bool LoadRenderTest(Engine& engine, benchmark::State& state) {
  RegisterGameComponents();
  Window* context = Context();
  if (!context) {
    state.SkipWithError("no offscreen GL context");
    return false;
  }
  context->MakeCurrent();
  engine.screenSize = {540, 960};
  if (!BootEngine(engine, {})) {
    state.SkipWithError("the data dir does not boot");
    return false;
  }
  std::string error;
  if (LoadScene(engine.scene, engine.dataDir, "RenderTest", &error)) return true;
  state.SkipWithError(error.c_str());
  return false;
}

void BM_RenderTestSceneFrame(benchmark::State& state) {
  Engine engine;
  if (!LoadRenderTest(engine, state)) return;
  std::string error;
  auto renderer = Renderer::Create(engine, error);
  if (!renderer) {
    state.SkipWithError(error.c_str());
    return;
  }
  engine.RunFrames(3);
  for (auto _ : state) {
    engine.Frame(1 / 60.f);
    glFinish();  // llvmpipe rasterises on its own threads; count the whole frame
  }
  state.counters["draws"] = renderer->Stats().drawCalls;
  state.counters["instances"] = renderer->Stats().meshInstances;
}
BENCHMARK(BM_RenderTestSceneFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

constexpr const char* kVs = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aM0;
layout(location = 3) in vec4 aM1;
layout(location = 4) in vec4 aM2;
layout(location = 5) in vec4 aM3;
layout(location = 6) in vec4 aColor;
uniform mat4 uViewProj;
out vec3 vNormal;
out vec4 vColor;
void main() {
  mat4 m = mat4(aM0, aM1, aM2, aM3);
  vNormal = mat3(m) * aNormal;
  vColor = aColor;
  gl_Position = uViewProj * m * vec4(aPosition, 1.0);
}
)";
constexpr const char* kFs = R"(#version 300 es
precision highp float;
in vec3 vNormal;
in vec4 vColor;
out vec4 oColor;
void main() {
  float d = max(dot(normalize(vNormal), vec3(0.3, 0.8, -0.5)), 0.0);
  oColor = vec4(vColor.rgb * (0.5 + 0.5 * d), 1.0);
}
)";

GLuint Program() {
  const auto compile = [](GLenum kind, const char* src) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
  };
  GLuint p = glCreateProgram();
  glAttachShader(p, compile(GL_VERTEX_SHADER, kVs));
  glAttachShader(p, compile(GL_FRAGMENT_SHADER, kFs));
  glLinkProgram(p);
  return p;
}

void BM_MinimalLoopSameMeshes(benchmark::State& state) {
  // Take the scene's meshes and figures once, as world matrices and colours.
  Engine engine;
  if (!LoadRenderTest(engine, state)) return;
  engine.RunFrames(3);
  struct Instance {
    Mat4 m;
    Color c;
  };
  std::array<std::vector<Instance>, kPrimitiveCount> batches;
  for (MeshRenderer* r : engine.scene.FindObjectsOfType<MeshRenderer>())
    batches[static_cast<int>(r->GetPrimitive())].push_back({r->GetNode().LocalToWorld(), r->GetColor()});
  std::array<RigRenderer::Part, kBoneCount> parts;
  for (RigRenderer* r : engine.scene.FindObjectsOfType<RigRenderer>()) {
    r->Parts(parts);
    for (const auto& p : parts) batches[static_cast<int>(p.primitive)].push_back({p.world, p.color});
  }
  const Camera* cam = engine.scene.FindObjectOfType<Camera>();
  const Mat4 viewProj = cam->ProjectionMatrix(540.f / 960.f) * cam->ViewMatrix();

  const GLuint program = Program();
  std::array<GLuint, kPrimitiveCount> vao{}, inst{};
  std::array<GLsizei, kPrimitiveCount> count{};
  for (int p = 0; p < kPrimitiveCount; ++p) {
    const MeshData& mesh = PrimitiveMesh(static_cast<Primitive>(p));
    GLuint vbo = 0, ibo = 0;
    glGenVertexArrays(1, &vao[p]);
    glBindVertexArray(vao[p]);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, mesh.vertices.size() * sizeof(MeshVertex), mesh.vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(sizeof(Vec3)));
    glGenBuffers(1, &ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, mesh.indices.size() * 2, mesh.indices.data(), GL_STATIC_DRAW);
    count[p] = static_cast<GLsizei>(mesh.indices.size());
    glGenBuffers(1, &inst[p]);
    glBindBuffer(GL_ARRAY_BUFFER, inst[p]);
    for (int c = 0; c < 5; ++c) {
      glEnableVertexAttribArray(2 + c);
      glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(c * sizeof(Vec4)));
      glVertexAttribDivisor(2 + c, 1);
    }
  }
  int instances = 0;
  for (auto _ : state) {
    glViewport(0, 0, 540, 960);
    glClearColor(0.8f, 0.9f, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glUseProgram(program);
    glUniformMatrix4fv(glGetUniformLocation(program, "uViewProj"), 1, GL_FALSE, &viewProj[0][0]);
    instances = 0;
    for (int p = 0; p < kPrimitiveCount; ++p) {
      if (batches[p].empty()) continue;
      glBindVertexArray(vao[p]);
      glBindBuffer(GL_ARRAY_BUFFER, inst[p]);
      glBufferData(GL_ARRAY_BUFFER, batches[p].size() * sizeof(Instance), batches[p].data(), GL_STREAM_DRAW);
      glDrawElementsInstanced(GL_TRIANGLES, count[p], GL_UNSIGNED_SHORT, nullptr,
                              static_cast<GLsizei>(batches[p].size()));
      instances += static_cast<int>(batches[p].size());
    }
    glFinish();
  }
  state.counters["instances"] = instances;
  glBindVertexArray(0);
  glDeleteProgram(program);
}
BENCHMARK(BM_MinimalLoopSameMeshes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace sky

BENCHMARK_MAIN();
