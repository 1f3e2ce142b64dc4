// Frame time of the render test scene at 540x960 on the software renderer (Mesa llvmpipe through
// SDL's offscreen driver), against a floor: the same meshes drawn by a minimal GL loop with no
// engine, no scene walk and no UI layout, only instanced draws of pre-built matrices.
//
// --table FILE [--rounds R] appends the `make bench` rows instead:
//   - start to the first rendered title frame, as `skychain sim --screenshot` draws it (1080x1920,
//     offscreen), in a new process on a user dir that has launched once before, beside a C
//     program that only opens the same GL context, clears and reads back (gl_floor), wall clock
//     and CPU time;
//   - `skychain sim --frames 2 --screenshot`, beside a C program that opens the same context and
//     writes the same frame with the same PNG encoder (screenshot_floor), wall clock and CPU time;
//   - a frame of the game scene in play at 540x960 (the bot a few seconds into the first level),
//     drawn by the renderer, beside the geometry it drew (meshes, figures' limbs, sprite
//     triangles) drawn by the bare loop, in the same process and context, wall clock and CPU.
// The child processes are this program again (--child ...) and the C programs beside it.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BenchGame.h"
#include "BenchMain.h"
#include "game/Boot.h"
#include "level/StageInitializer.h"
#include "platform/core/DataLocation.h"
#include "platform/core/Log.h"
#include "platform/data/SceneLoader.h"
#include "platform/host/Window.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitive.h"
#include "platform/render/Renderer.h"
#include "platform/render/RigRenderer.h"
#include "platform/render/Screenshot.h"
#include "platform/scene/Engine.h"
#include "platform/ui/Font.h"
#include "tools/AutoPlayer.h"
#include "tools/RegisterTools.h"
#include "tools/Replay.h"

extern char** environ;

namespace sky {
namespace {

// The offscreen window whose GL context every benchmark draws with; nullptr if none opens.
Window* Context() {
  static std::unique_ptr<Window> window = [] {
    std::string error;
    auto w = Window::Open(WindowOptions::Offscreen(540, 960), error);
    if (!w) Log::Error("render bench: " + error);
    return w;
  }();
  return window.get();
}

// Makes the shared context current and loads the render test scene at 540x960; false, with the
// benchmark skipped, if there is no context or the scene cannot be loaded.
bool LoadRenderTest(Engine& engine, benchmark::State& state) {
  RegisterToolComponents();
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
  state.counters["triangles"] = renderer->Stats().triangles;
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
// Sprites (shadows, text, particles, UI) as flat-coloured triangles.
constexpr const char* kFlatVs = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() {
  vColor = aColor;
  gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";
constexpr const char* kFlatFs = R"(#version 300 es
precision highp float;
in vec4 vColor;
out vec4 oColor;
void main() { oColor = vColor; }
)";

GLuint Program(const char* vs, const char* fs) {
  const auto compile = [](GLenum kind, const char* src) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
  };
  GLuint p = glCreateProgram();
  const GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  return p;
}

// The floor of a frame: the drawn geometry and nothing else. One instanced draw per primitive of
// pre-built matrices and colours, then the sprite triangles as they are, in flat colours.
class BareLoop {
 public:
  // Builds its GL objects in the current context.
  BareLoop() : _mesh(Program(kVs, kFs)), _flat(Program(kFlatVs, kFlatFs)) {
    for (int p = 0; p < kMeshSlots; ++p) {
      const MeshData& mesh = PrimitiveMesh(static_cast<Primitive>(p / kDetailLevels), p % kDetailLevels);
      glGenVertexArrays(1, &_vao[p]);
      glBindVertexArray(_vao[p]);
      glGenBuffers(1, &_vbo[p]);
      glBindBuffer(GL_ARRAY_BUFFER, _vbo[p]);
      glBufferData(GL_ARRAY_BUFFER, mesh.vertices.size() * sizeof(MeshVertex), mesh.vertices.data(), GL_STATIC_DRAW);
      glEnableVertexAttribArray(0);
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
      glEnableVertexAttribArray(1);
      glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(sizeof(Vec3)));
      glGenBuffers(1, &_ibo[p]);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ibo[p]);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, mesh.indices.size() * 2, mesh.indices.data(), GL_STATIC_DRAW);
      _count[p] = static_cast<GLsizei>(mesh.indices.size());
      glGenBuffers(1, &_inst[p]);
      glBindBuffer(GL_ARRAY_BUFFER, _inst[p]);
      for (int c = 0; c < 5; ++c) {
        glEnableVertexAttribArray(2 + c);
        glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, sizeof(DrawnFrame::Instance),
                              reinterpret_cast<void*>(c * sizeof(Vec4)));
        glVertexAttribDivisor(2 + c, 1);
      }
    }
    glGenVertexArrays(1, &_flatVao);
    glBindVertexArray(_flatVao);
    glGenBuffers(1, &_flatVbo);
    glBindBuffer(GL_ARRAY_BUFFER, _flatVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(DrawnFrame::Vertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(DrawnFrame::Vertex), reinterpret_cast<void*>(sizeof(Vec3)));
    glBindVertexArray(0);
  }
  ~BareLoop() {
    glBindVertexArray(0);
    glDeleteVertexArrays(kMeshSlots, _vao.data());
    for (const auto* b : {&_vbo, &_ibo, &_inst}) glDeleteBuffers(kMeshSlots, b->data());
    glDeleteVertexArrays(1, &_flatVao);
    glDeleteBuffers(1, &_flatVbo);
    glDeleteProgram(_mesh);
    glDeleteProgram(_flat);
  }
  BareLoop(const BareLoop&) = delete;
  BareLoop& operator=(const BareLoop&) = delete;

  // Draws `frame` at width x height into the bound framebuffer and waits for the driver to finish
  // it (llvmpipe rasterises on its own threads); the mesh instances drawn.
  int Draw(const DrawnFrame& frame, int width, int height) {
    glViewport(0, 0, width, height);
    glClearColor(0.8f, 0.9f, 1, 1);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glUseProgram(_mesh);
    glUniformMatrix4fv(glGetUniformLocation(_mesh, "uViewProj"), 1, GL_FALSE, &frame.viewProj[0][0]);
    int instances = 0;
    for (int p = 0; p < kMeshSlots; ++p) {
      const auto& batch = frame.meshes[p];
      if (batch.empty()) continue;
      // Back faces are culled as the renderer culls them (its view matrix turns the winding).
      if (static_cast<Primitive>(p / kDetailLevels) != Primitive::Plane)
        glEnable(GL_CULL_FACE);
      else
        glDisable(GL_CULL_FACE);
      glBindVertexArray(_vao[p]);
      glBindBuffer(GL_ARRAY_BUFFER, _inst[p]);
      glBufferData(GL_ARRAY_BUFFER, batch.size() * sizeof(DrawnFrame::Instance), batch.data(), GL_STREAM_DRAW);
      glDrawElementsInstanced(GL_TRIANGLES, _count[p], GL_UNSIGNED_SHORT, nullptr, static_cast<GLsizei>(batch.size()));
      instances += static_cast<int>(batch.size());
    }
    glDisable(GL_CULL_FACE);
    if (!frame.world.empty() || !frame.ui.empty()) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
      glUseProgram(_flat);
      glBindVertexArray(_flatVao);
      glBindBuffer(GL_ARRAY_BUFFER, _flatVbo);
      const auto draw = [&](const std::vector<DrawnFrame::Vertex>& v, const Mat4& m) {
        if (v.empty()) return;
        glUniformMatrix4fv(glGetUniformLocation(_flat, "uViewProj"), 1, GL_FALSE, &m[0][0]);
        glBufferData(GL_ARRAY_BUFFER, v.size() * sizeof(DrawnFrame::Vertex), v.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v.size()));
      };
      draw(frame.world, frame.viewProj);
      glDisable(GL_DEPTH_TEST);
      draw(frame.ui, glm::ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -1.0f, 1.0f));
      glDepthMask(GL_TRUE);
    }
    glBindVertexArray(0);
    glFinish();
    return instances;
  }

 private:
  GLuint _mesh = 0, _flat = 0;
  std::array<GLuint, kMeshSlots> _vao{}, _vbo{}, _ibo{}, _inst{};
  std::array<GLsizei, kMeshSlots> _count{};
  GLuint _flatVao = 0, _flatVbo = 0;
};

void BM_MinimalLoopSameMeshes(benchmark::State& state) {
  // Take the scene's meshes and figures once, as world matrices and colours.
  Engine engine;
  if (!LoadRenderTest(engine, state)) return;
  engine.RunFrames(3);
  DrawnFrame frame;
  const Camera* cam = engine.scene.FindObjectOfType<Camera>();
  const Mat4 proj = cam->ProjectionMatrix(540.f / 960.f);
  frame.viewProj = proj * cam->ViewMatrix();
  const auto add = [&](Primitive p, const Mat4& world, const Color& color) {
    frame.meshes[MeshSlot(p, DetailOnScreen(p, world, frame.viewProj, proj[1][1] * 480))].push_back({world, color});
  };
  for (MeshRenderer* r : engine.scene.FindObjectsOfType<MeshRenderer>())
    add(r->GetPrimitive(), r->GetNode().LocalToWorld(), r->GetColor());
  std::array<RigRenderer::Part, kBoneCount> parts;
  for (RigRenderer* r : engine.scene.FindObjectsOfType<RigRenderer>()) {
    r->Parts(parts);
    for (const auto& p : parts) add(p.primitive, p.world, p.color);
  }

  BareLoop bare;
  int instances = 0;
  for (auto _ : state) instances = bare.Draw(frame, 540, 960);
  state.counters["instances"] = instances;
}
BENCHMARK(BM_MinimalLoopSameMeshes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// --- The table rows -------------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Starts as sim does when asked for a screenshot: the offscreen context opens on a worker while
// the game boots, then the child plays the loading screen headless to the first frame that ends
// on the title, takes the context and draws that one with a screenshot ("title"). Prints
// "t=MICROS cpu_us=MICROS" once the frame is drawn and read back; the PNG is written after that,
// off the figure, as in sim.
int Child(std::string_view what, const std::string& userDir, const std::string& shot) {
  std::error_code ec;
  fs::remove(shot, ec);
  PendingWindow pending(WindowOptions::Offscreen(1080, 1920));
  if (what != "title") return 2;
  // As sim does: the font bakes while the window opens.
  Font::BakeDefaultAhead();
  RegisterToolComponents();
  Engine engine;
  if (!bench::BootAsSim(engine, userDir, 1)) return 1;
  engine.screenSize = {1080, 1920};
  std::string error;
  const auto take = [&] {
    auto window = pending.Take(error);
    if (!window) std::fprintf(stderr, "render_bench: %s\n", error.c_str());
    return window;
  };
  if (!engine.scene.LoadNow("LoadingScene")) return 1;
  for (int k = 0; k < 100000; ++k) {
    engine.Frame(1.0f / 60.0f);
    const StageInitializer* driver = engine.scene.FindObjectOfType<StageInitializer>();
    if (driver && driver->GetState() == StageInitializer::State::Title) {
      const auto window = take();
      if (!window) return 1;
      auto renderer = Renderer::Create(engine, error);
      if (!renderer) {
        std::fprintf(stderr, "render_bench: %s\n", error.c_str());
        return 1;
      }
      renderer->SetAutoRender(false);
      renderer->RequestScreenshot(shot);
      engine.Render();
      std::printf("t=%lld cpu_us=%lld\n", bench::NowMicros(), bench::ProcessCpuMicros());
      std::fflush(stdout);
      renderer.reset();  // the screenshot is finished before the process ends
      return fs::exists(shot) ? 0 : 1;
    }
  }
  std::fprintf(stderr, "render_bench: the game never showed its title\n");
  return 1;
}

// Goals set from the figures measured when they were set, with about 1.3x of headroom so that a
// regression fails them: the rendered start's CPU time against the C program's, the frame in
// play against the same geometry drawn by the bare loop, the frame's triangles, and the
// screenshot's CPU time against the C program that encodes the same frame.
constexpr double kGoalTitleCpu = 3.6;
constexpr double kGoalPlayFrame = 3.3;
constexpr int kGoalTriangles = 29500;
constexpr double kGoalScreenshotCpu = 3.1;

std::string Fixed(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// A frame of the game scene in play at 540x960, drawn by the renderer, beside the same geometry
// drawn by the bare loop, in one context and one run. The game boots as sim does (the shipped
// data, seed 1, a first launch in `userDir`), the bot leaves the title and plays kInPlayFrames
// frames of the level; then that one frame is drawn kFramesPerRound times per round by each.
// False with a one-line reason in `why` if it cannot get there.
constexpr int kPlayWidth = 540, kPlayHeight = 960;
constexpr int kInPlayFrames = 180;
constexpr int kFramesPerRound = 30;

bool MeasurePlayFrame(const std::string& userDir, int rounds, bench::Row& row, bench::Row& cpu, bench::Row& triangles,
                      std::string& why) {
  Log::SetConsoleLevel(LogLevel::Warning);  // the services' start-up lines would bury the rounds
  RegisterToolComponents();
  Engine engine;
  if (!bench::BootAsSim(engine, userDir, 1)) {
    why = "the game does not boot from " + FindDataDir().dir;
    return false;
  }
  engine.screenSize = {kPlayWidth, kPlayHeight};
  auto window = Window::Open(WindowOptions::Offscreen(kPlayWidth, kPlayHeight), why);
  if (!window) return false;
  auto renderer = Renderer::Create(engine, why);
  if (!renderer) return false;
  // Stepping draws nothing; only the timed frames are drawn.
  renderer->SetAutoRender(false);
  if (!engine.scene.LoadNow("LoadingScene")) {
    why = "the loading screen does not load";
    return false;
  }
  LevelWatch watch(engine.seed, {});
  AutoPlayer bot(engine.seed);
  // The loading screen, the title and a level's first seconds take far fewer frames than this.
  constexpr int kMaxFrames = 60 * 60;
  int inPlay = 0, frames = 0;
  for (; frames < kMaxFrames && inPlay < kInPlayFrames; ++frames) {
    watch.BeforeStep(engine);
    bot.BeforeFrame(engine);
    engine.Frame(1.0f / 60.0f);
    const StageInitializer* driver = engine.scene.FindObjectOfType<StageInitializer>();
    const bool running = driver && driver->GetState() == StageInitializer::State::Running && !driver->IsFailed();
    inPlay = running ? inPlay + 1 : 0;
  }
  if (inPlay < kInPlayFrames) {
    why = "the level was not in play for " + std::to_string(kInPlayFrames) + " frames in a row within " +
          std::to_string(kMaxFrames) + " frames of the start";
    return false;
  }

  renderer->SetAutoRender(true);
  const auto game = [&] {
    engine.Render();
    glFinish();
  };
  for (int k = 0; k < 3; ++k) game();
  const DrawnFrame drawn = renderer->LastDrawn();
  const RenderStats stats = renderer->Stats();
  BareLoop bare;
  int bareInstances = 0;
  for (int k = 0; k < 3; ++k) bareInstances = bare.Draw(drawn, kPlayWidth, kPlayHeight);
  if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
    why = "GL error " + std::to_string(e) + " in the bare loop";
    return false;
  }
  if (bareInstances != stats.meshInstances) {
    why = "the bare loop drew " + std::to_string(bareInstances) + " mesh instances, the renderer " +
          std::to_string(stats.meshInstances);
    return false;
  }
  // What the same instances would cost with every round mesh at its finest.
  std::size_t finest = (drawn.world.size() + drawn.ui.size()) / 3;
  for (int p = 0; p < kMeshSlots; ++p)
    finest += drawn.meshes[p].size() * PrimitiveMesh(static_cast<Primitive>(p / kDetailLevels)).indices.size() / 3;
  std::printf(
      "render: in play after %d frames: %d draw calls, %d triangles (%zu at full detail), %d mesh instances, %zu "
      "world and %zu UI sprite triangles (%d shadows, %d glyphs, %d particles, %d UI quads)\n",
      frames, stats.drawCalls, stats.triangles, finest, stats.meshInstances, drawn.world.size() / 3,
      drawn.ui.size() / 3, stats.shadows, stats.glyphs, stats.particles, stats.uiQuads);
  // Wall time per frame, and CPU time of the whole process (the rasterizer's threads too), which
  // a busy machine stretches far less: the goal is on that.
  const auto perFrame = [](const auto& draw, bench::Samples& wall, bench::Samples& cpu) {
    const Clock::time_point t0 = Clock::now();
    const long long c0 = bench::ProcessCpuMicros();
    for (int k = 0; k < kFramesPerRound; ++k) draw();
    cpu.Add(static_cast<double>(bench::ProcessCpuMicros() - c0) / 1000.0 / kFramesPerRound);
    wall.Add(std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / kFramesPerRound);
  };
  bench::Samples gameMs, bareMs, gameCpu, bareCpu;
  for (int r = 0; r < rounds; ++r) {
    perFrame(game, gameMs, gameCpu);
    perFrame([&] { bare.Draw(drawn, kPlayWidth, kPlayHeight); }, bareMs, bareCpu);
    std::printf(
        "render: round %d: game frame %.2f ms, %.2f ms CPU; the same geometry by a bare loop %.2f ms, %.2f ms CPU\n",
        r + 1, gameMs.values.back(), gameCpu.values.back(), bareMs.values.back(), bareCpu.values.back());
  }
  std::printf("render: game frame min %.2f median %.2f ms; bare loop min %.2f median %.2f ms\n", gameMs.Min(),
              gameMs.Median(), bareMs.Min(), bareMs.Median());
  row.group = "rendering (540x960)";
  row.name = "a frame of the game scene in play";
  row.unit = "ms";
  row.figure = gameMs;
  row.floorName = "the same geometry drawn by a bare GL loop";
  row.floor = bareMs.Median();
  cpu = row;
  cpu.name = "a frame of the game scene in play, CPU";
  cpu.unit = "ms CPU";
  cpu.figure = gameCpu;
  cpu.floor = bareCpu.Median();
  cpu.goal = "<= " + Fixed(kGoalPlayFrame) + "x";
  cpu.ok = gameCpu.Median() <= kGoalPlayFrame * cpu.floor;
  triangles.group = row.group;
  triangles.name = "triangles of the frame in play";
  triangles.unit = "triangles";
  triangles.figure.Add(stats.triangles);
  triangles.floorName = "the same instances with every round mesh at its finest";
  triangles.floor = static_cast<double>(finest);
  triangles.goal = "<= " + std::to_string(kGoalTriangles);
  triangles.ok = stats.triangles <= kGoalTriangles;
  return true;
}

int RunTable(const std::string& path, int rounds) {
  std::string tmpl = (fs::temp_directory_path() / "render_bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  const std::string user = tmpl + "/user", shot = tmpl + "/title.png";
  // A first launch makes the user dir (and whatever it keeps between launches).
  const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
  const std::string glFloor = (here / "gl_floor").string();
  const double first = bench::MillisToMark(bench::RunSelf("render_bench", {"--child", "title", user, shot}));
  // Rounds of the game's start and of a C program that only opens the same context, clears and
  // reads back, in turn.
  bench::Samples title, gl, titleCpu, glCpu;
  for (int r = 0; r < rounds; ++r) {
    const bench::ChildRun floor = bench::RunProgram("render_bench", glFloor, {});
    const bench::ChildRun game = bench::RunSelf("render_bench", {"--child", "title", user, shot});
    gl.Add(bench::MillisToMark(floor));
    glCpu.Add(bench::PrintedCpuMs(floor));
    title.Add(bench::MillisToMark(game));
    titleCpu.Add(bench::PrintedCpuMs(game));
    std::printf(
        "render: round %d: rendered title after %.1f ms, %.1f ms CPU (C: GL context and a cleared frame %.1f ms, %.1f "
        "ms CPU)\n",
        r + 1, title.values.back(), titleCpu.values.back(), gl.values.back(), glCpu.values.back());
  }
  std::printf("render: first launch: rendered title after %.1f ms\n", first);
  // A screenshot as sim takes it, against a C program that opens the same context, clears, reads
  // back and writes the PNG with the same encoder and settings.
  const std::string sim = (here.parent_path() / "src" / "skychain").string();
  const std::string floorProgram = (here / "screenshot_floor").string();
  const std::string simShot = tmpl + "/sim.png", floorShot = tmpl + "/floor.png";
  const std::string frameRgba = tmpl + "/frame.rgba";
  {
    // The picture sim writes, as the floor's encoder input (ReadPng gives the rows bottom to top,
    // as GL reads them back).
    bench::RunProgram("render_bench", sim,
                      {"sim", "--user-dir", user, "--frames", "2", "--screenshot", "1:" + simShot});
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    std::string error;
    if (!ReadPng(simShot, w, h, rgba, error) || w != 1080 || h != 1920) {
      std::fprintf(stderr, "render_bench: the sim's screenshot: %s\n", error.empty() ? "not 1080x1920" : error.c_str());
      return 1;
    }
    std::FILE* f = std::fopen(frameRgba.c_str(), "wb");
    if (!f || std::fwrite(rgba.data(), 1, rgba.size(), f) != rgba.size() || std::fclose(f) != 0) return 1;
  }
  bench::Samples simMs, floorMs, simCpu, floorCpu;
  for (int r = 0; r < rounds; ++r) {
    const bench::ChildRun floorRun = bench::RunProgram("render_bench", floorProgram, {floorShot, frameRgba});
    const bench::ChildRun simRun = bench::RunProgram(
        "render_bench", sim, {"sim", "--user-dir", user, "--frames", "2", "--screenshot", "1:" + simShot});
    floorMs.Add(bench::MillisToExit(floorRun));
    simMs.Add(bench::MillisToExit(simRun));
    floorCpu.Add(floorRun.ok ? floorRun.cpuMs : NAN);
    simCpu.Add(simRun.ok ? simRun.cpuMs : NAN);
    std::printf(
        "render: round %d: sim --frames 2 --screenshot %.1f ms, %.1f ms CPU (the floor program %.1f ms, %.1f ms CPU)\n",
        r + 1, simMs.values.back(), simCpu.values.back(), floorMs.values.back(), floorCpu.values.back());
  }
  bench::Row screenshot;
  screenshot.group = "start";
  screenshot.name = "sim --frames 2 --screenshot (1080x1920 PNG), whole process";
  screenshot.unit = "ms";
  screenshot.figure = simMs;
  screenshot.floorName = "C: same GL context, clear, read back, same PNG encoder";
  screenshot.floor = floorMs.Median();
  // The goal on CPU time, which a busy machine stretches far less than the wall clock: 2.4x the
  // floor's when it was set (the wall clock, with the encoder on its own thread, shows 1.5-2.3x).
  bench::Row screenshotCpu = screenshot;
  screenshotCpu.name = "sim --frames 2 --screenshot (1080x1920 PNG), whole process, CPU";
  screenshotCpu.unit = "ms CPU";
  screenshotCpu.figure = simCpu;
  screenshotCpu.floor = floorCpu.Median();
  screenshotCpu.goal = "<= " + Fixed(kGoalScreenshotCpu) + "x";
  screenshotCpu.ok = simCpu.Median() <= kGoalScreenshotCpu * screenshotCpu.floor;
  bench::Row play, playCpu, triangles;
  std::string why;
  const bool played = MeasurePlayFrame(tmpl + "/play-user", rounds, play, playCpu, triangles, why);
  std::error_code ec;
  fs::remove_all(tmpl, ec);
  if (!played) {
    std::fprintf(stderr, "render_bench: game frame in play: %s\n", why.c_str());
    return 1;
  }
  // The wall clock is what a player waits, but on a shared machine mostly the wait for a core;
  // the goal is on the CPU time, against the C program's.
  bench::Row row;
  row.group = "start";
  row.name = "start to first rendered title frame";
  row.unit = "ms";
  row.figure = title;
  row.floorName = "C: same GL context, clear, read back";
  row.floor = gl.Median();
  bench::Row cpu = row;
  cpu.name = "start to first rendered title frame, CPU";
  cpu.unit = "ms CPU";
  cpu.figure = titleCpu;
  cpu.floor = glCpu.Median();
  cpu.goal = "<= " + Fixed(kGoalTitleCpu) + "x";
  cpu.ok = titleCpu.Median() <= kGoalTitleCpu * cpu.floor;
  return bench::AppendRows(path, {row, cpu, screenshot, screenshotCpu, play, playCpu, triangles}) ? 0 : 1;
}

}  // namespace
}  // namespace sky

int main(int argc, char** argv) {
  // Start CPU, screenshot CPU, frame in play CPU, triangles.
  if (sky::bench::PrintGoalCount(argc, argv, 4)) return 0;
  for (int i = 1; i + 3 < argc; ++i)
    if (std::string_view(argv[i]) == "--child") return sky::Child(argv[i + 1], argv[i + 2], argv[i + 3]);
  return sky::bench::TableOrBenchmarks("render_bench", argc, argv, sky::RunTable);
}
