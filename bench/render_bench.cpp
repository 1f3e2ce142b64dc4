// Frame time of the render test scene at 540x960 on the software renderer (Mesa llvmpipe through
// SDL's offscreen driver), against a floor: the same meshes drawn by a minimal GL loop with no
// engine, no scene walk and no UI layout, only instanced draws of pre-built matrices.
//
// --table FILE [--rounds R] appends the `make bench` rows instead:
//   - start to the first rendered title frame, as `skychain sim --screenshot` draws it (1080x1920,
//     offscreen), in a new process on a user dir that has launched once before, beside a new
//     process that boots the engine, opens the same GL context and reads back one cleared frame.
// The child processes are this program again (--child ...).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BenchTable.h"

#include "app/Boot.h"
#include "app/GameRegistry.h"
#include "level/StageInitializer.h"
#include "platform/core/DataLocation.h"
#include "platform/app/Window.h"
#include "platform/core/Log.h"
#include "platform/data/SceneLoader.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitive.h"
#include "platform/render/Renderer.h"
#include "platform/render/RigRenderer.h"
#include "platform/scene/Engine.h"

extern char** environ;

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

// --- The table rows -------------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

long long NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// Boots as sim does, opens the offscreen context sim opens for a screenshot, then either reads
// back one cleared frame ("gl") or plays the loading screen headless to the first frame that ends
// on the title and draws that one with a screenshot ("title"). Prints "t=MICROS" once the frame is
// drawn and read back; the PNG is written after that, off the figure, as in sim.
int Child(std::string_view what, const std::string& userDir, const std::string& shot) {
  std::error_code ec;
  fs::remove(shot, ec);
  RegisterGameComponents();
  Engine engine;
  BootSettings settings;
  settings.dataDir = FindDataDir().dir;
  settings.userDir = userDir;
  settings.seed = 1;
  if (!BootEngine(engine, settings)) return 1;
  engine.screenSize = {1080, 1920};
  WindowOptions w;
  w.width = 1080;
  w.height = 1920;
  w.offscreen = true;
  w.resizable = false;
  w.samples = 0;
  std::string error;
  auto window = Window::Open(w, error);
  if (!window) {
    std::fprintf(stderr, "render_bench: %s\n", error.c_str());
    return 1;
  }
  if (what == "gl") {
    glViewport(0, 0, 1080, 1920);
    glClearColor(0.5f, 0.7f, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    std::vector<unsigned char> pixels(1080u * 1920u * 4u);
    glReadPixels(0, 0, 1080, 1920, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::printf("t=%lld\n", NowMicros());
    std::fflush(stdout);
    _exit(0);
  }
  auto renderer = Renderer::Create(engine, error);
  if (!renderer) {
    std::fprintf(stderr, "render_bench: %s\n", error.c_str());
    return 1;
  }
  renderer->SetAutoRender(false);
  if (!engine.scene.LoadNow("LoadingScene")) return 1;
  for (int k = 0; k < 100000; ++k) {
    engine.Frame(1.0f / 60.0f);
    const StageInitializer* driver = engine.scene.FindObjectOfType<StageInitializer>();
    if (driver && driver->GetState() == StageInitializer::State::Title) {
      renderer->RequestScreenshot(shot);
      engine.Render();
      std::printf("t=%lld\n", NowMicros());
      std::fflush(stdout);
      renderer.reset();  // the screenshot is finished before the process ends
      return fs::exists(shot) ? 0 : 1;
    }
  }
  std::fprintf(stderr, "render_bench: the game never showed its title\n");
  return 1;
}

// Runs this program with `args` and returns the child's t= less the moment before the spawn, in
// milliseconds (NaN if it failed).
double TimeChild(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return NAN;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> all{self};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const long long spawnedAt = NowMicros();
  const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  if (rc == 0) waitpid(pid, &status, 0);
  if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.rfind("t=", 0) != 0) {
    std::fprintf(stderr, "render_bench: child %s failed\n", args.empty() ? "" : args[1].c_str());
    return NAN;
  }
  return (std::atoll(text.c_str() + 2) - spawnedAt) / 1000.0;
}

int RunTable(const std::string& path, int rounds) {
  std::string tmpl = (fs::temp_directory_path() / "render_bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  const std::string user = tmpl + "/user", shot = tmpl + "/title.png";
  // A first launch makes the user dir (and whatever it keeps between launches).
  const double first = TimeChild({"--child", "title", user, shot});
  bench::Samples title, gl;
  for (int r = 0; r < rounds; ++r) {
    gl.Add(TimeChild({"--child", "gl", user, shot}));
    title.Add(TimeChild({"--child", "title", user, shot}));
    std::printf("render: round %d: rendered title after %.1f ms (GL context and a cleared frame %.1f ms)\n", r + 1,
                title.values.back(), gl.values.back());
  }
  std::error_code ec;
  fs::remove_all(tmpl, ec);
  std::printf("render: first launch: rendered title after %.1f ms\n", first);
  bench::Row row;
  row.group = "start";
  row.name = "start to first rendered title frame";
  row.unit = "ms";
  row.figure = title;
  row.floorName = "start, boot, GL context, one cleared frame";
  row.floor = gl.Median();
  row.goal = "<= 120 ms";
  row.ok = title.Median() <= 120;
  return bench::AppendRows(path, {row}) ? 0 : 1;
}

}  // namespace
}  // namespace sky

int main(int argc, char** argv) {
  std::string table;
  int rounds = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--child" && i + 3 < argc) return sky::Child(argv[i + 1], argv[i + 2], argv[i + 3]);
    if ((arg == "--table" || arg == "--rounds") && i + 1 == argc) {
      std::fprintf(stderr, "render_bench: %s needs a value\n", argv[i]);
      return 2;
    }
    if (arg == "--table") {
      table = argv[++i];
    } else if (arg == "--rounds") {
      char* end = nullptr;
      const long v = std::strtol(argv[++i], &end, 10);
      rounds = *argv[i] && !*end && v >= 1 && v <= 1000 ? static_cast<int>(v) : 0;
      if (rounds == 0) {
        std::fprintf(stderr, "render_bench: --rounds: expected a whole number from 1 to 1000, got \"%s\"\n", argv[i]);
        return 2;
      }
    }
  }
  if (!table.empty()) return sky::RunTable(table, rounds);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
