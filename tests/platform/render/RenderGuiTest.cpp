#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/core/Log.h"
#include "platform/data/SceneLoader.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/host/SimDriver.h"
#include "platform/render/Camera.h"
#include "platform/render/Gl.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/TextMesh.h"
#include "platform/ui/Text.h"
#include "support/OffscreenGl.h"
#include "support/TempDir.h"

namespace sky {
namespace {

using test::Rgb;

// One offscreen 540x960 context for the suite; each test gets a fresh engine and renderer.
class RenderGuiTest : public testing::Test {
 protected:
  // The window is held as a raw static pointer, released here from its owner and deleted in
  // TearDownTestSuite. A failure here does not stop the tests from starting, which is why SetUp
  // checks the pointer again.
  static void SetUpTestSuite() {
    std::string error;
    window = test::OpenOffscreenWindow(error).release();
    ASSERT_TRUE(window) << error;
  }
  static void TearDownTestSuite() {
    delete window;
    window = nullptr;
  }
  // The context is made current each time, before the renderer is created, because a test may have
  // made another one current. The screen size must stay 540x960: At and Changed rely on rows of
  // 540 pixels.
  void SetUp() override {
    ASSERT_TRUE(window);
    window->MakeCurrent();
    engine.screenSize = {540, 960};
    std::string error;
    renderer = Renderer::Create(engine, error);
    ASSERT_TRUE(renderer) << error;
  }
  // Drops the renderer while the engine and the window still exist. Tests that have already reset
  // it are fine, since resetting an empty pointer does nothing.
  void TearDown() override { renderer.reset(); }

  void LoadTestScene() {
    std::string error;
    ASSERT_TRUE(LoadScene(engine.scene, SKY_SOURCE_DATA_DIR, "RenderTest", &error)) << error;
  }
  // Runs frames (each draws) and keeps the last one's pixels.
  void Frames(int n) {
    engine.RunFrames(n);
    // Replaces the previous picture, so a test that compares two frames must copy `pixels` first.
    pixels = renderer->ReadPixels();
  }
  // y counts upwards from the bottom row, as in Project's result, so projected points can be used
  // directly.
  Rgb At(int x, int y) const { return test::PixelAt(pixels, 540, x, y); }
  // The scene must hold a camera and a node at `path`; neither result is checked for null. `local`
  // is in the node's own space, so its scale applies.
  Vec2 Project(const char* path, const Vec3& local = Vec3(0)) const {
    const Camera* cam = engine.scene.FindObjectOfType<Camera>();
    return Vec2(cam->WorldToScreenPoint(engine.scene.Find(path)->TransformPoint(local), engine.screenSize));
  }
  // Pixels in a box around `centre` that differ from `other` by more than a little.
  int Changed(const std::vector<unsigned char>& other, Vec2 centre, int half) const {
    // The box is widened to whole pixels: a centre of 100.4 with a half size of 30 runs from 70 to
    // 131.
    const auto from = [half](float c) { return static_cast<int>(c) - half; };
    const auto to = [half](float c) { return static_cast<int>(std::ceil(c + half)); };
    return test::ChangedPixels(pixels, other, 540, from(centre.x), from(centre.y), to(centre.x), to(centre.y), 60);
  }

  static inline Window* window = nullptr;
  Engine engine;
  std::unique_ptr<Renderer> renderer;
  std::vector<unsigned char> pixels;
};

// Compares channel by channel: every one has to lie within the tolerance. Returning an
// AssertionResult makes a failed EXPECT_TRUE print both colours.
testing::AssertionResult Near(Rgb got, Rgb want, int tolerance) {
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want (" << want.r
                                     << ", " << want.g << ", " << want.b << ")";
}

TEST_F(RenderGuiTest, TestSceneShowsSkyPanelsLabelsAndFigures) {
  LoadTestScene();
  Frames(10);
  const RenderSettings& look = *engine.scene.FindObjectOfType<RenderSettings>();
  const Rgb clear{static_cast<int>(look.SkyHorizon().r * 255), static_cast<int>(look.SkyHorizon().g * 255),
                  static_cast<int>(look.SkyHorizon().b * 255)};
  // The top-left corner is sky above the horizon: the gradient, not the clear colour.
  const Rgb sky = At(5, 955);
  EXPECT_FALSE(Near(sky, clear, 12)) << "the sky gradient was not drawn";
  EXPECT_GT(sky.b, sky.r + 40) << "the upper sky is blue";

  // The top bar: 60 canvas units from the top, 120 in from the sides, 170 tall, at half scale.
  EXPECT_TRUE(Near(At(45, 890), {255, 199, 51}, 3)) << "panel colour inside its rect";
  EXPECT_FALSE(Near(At(45, 940), {255, 199, 51}, 30)) << "nothing above the panel";
  int dark = 0;  // "Level 1" in dark brown on the bar
  for (int y = 850; y < 925; ++y)
    for (int x = 150; x < 390; ++x) dark += At(x, y).r < 120;
  EXPECT_GT(dark, 400);

  // The top human's back is drawn in its body colour (blue clothes by default).
  const Rgb chest = At(static_cast<int>(Project("Chain/Top", {0, 1.35f, 0}).x),
                       static_cast<int>(Project("Chain/Top", {0, 1.35f, 0}).y));
  EXPECT_GT(chest.b, chest.r + 60);
  EXPECT_LE(renderer->Stats().drawCalls, 12 + 3 * (kDetailLevels - 1))
      << "sky, one batch per primitive and detail level in use (capsules, spheres and cylinders have several), "
         "one per run of boxes or of glyphs among the sprites";
}

TEST_F(RenderGuiTest, WorldLabelShowsTheMultiplicationSign) {
  LoadTestScene();
  auto* sign = engine.scene.Find("Sign")->GetComponent<TextMesh>();
  sign->SetText("");
  Frames(2);
  // Copied because the next Frames call overwrites `pixels`; the difference between the two
  // pictures is then the glyph alone.
  const std::vector<unsigned char> without = pixels;
  sign->SetText("\xC3\x97");  // U+00D7 alone
  Frames(1);
  const int lit = Changed(without, Project("Sign"), 30);
  EXPECT_GT(lit, 150) << "glyph pixels of the multiplication sign";
  EXPECT_TRUE(Near(At(static_cast<int>(Project("Sign").x), static_cast<int>(Project("Sign").y)), {255, 255, 255}, 40))
      << "the centre of the cross is white";
}

TEST_F(RenderGuiTest, ColourChangeShowsOnOneCopyOnly) {
  LoadTestScene();
  Frames(2);
  // The points are worked out once and serve both frames, as only a colour changes between them.
  const Vec2 a = Project("Crates/CrateA"), b = Project("Crates/CrateB");
  const Rgb beforeA = At(static_cast<int>(a.x), static_cast<int>(a.y));
  const Rgb beforeB = At(static_cast<int>(b.x), static_cast<int>(b.y));
  ASSERT_TRUE(Near(beforeA, beforeB, 6)) << "the two crates start alike";
  engine.scene.Find("Crates/CrateB")->GetComponent<MeshRenderer>()->SetColor({0.9f, 0.1f, 0.1f, 1});
  Frames(1);
  // Crate A is held against its own earlier colour, with a tighter tolerance than the one used to
  // compare the two crates.
  EXPECT_TRUE(Near(At(static_cast<int>(a.x), static_cast<int>(a.y)), beforeA, 2));
  const Rgb afterB = At(static_cast<int>(b.x), static_cast<int>(b.y));
  EXPECT_GT(afterB.r, afterB.g + 100) << "the changed copy is red";
}

TEST_F(RenderGuiTest, ThreeHundredObjectsCostFewDrawCalls) {
  Node& cam = engine.scene.CreateNode("cam");
  cam.AddComponent<Camera>();
  cam.SetPosition({0, 10, -30});
  const Primitive kinds[] = {Primitive::Box, Primitive::Cylinder, Primitive::Sphere};
  for (int i = 0; i < 300; ++i) {
    Node& n = engine.scene.CreateNode("o" + std::to_string(i));
    n.SetPosition({static_cast<float>(i % 20) - 10, static_cast<float>(i / 20), 0});
    n.SetLocalScale(Vec3(0.4f));
    n.AddComponent<MeshRenderer>().SetPrimitive(kinds[i % 3]);
  }
  Frames(1);
  EXPECT_EQ(renderer->Stats().meshInstances, 300);
  EXPECT_EQ(renderer->Stats().drawCalls, 4) << "the sky and one instanced draw per primitive";
  // Hidden nodes are not drawn.
  engine.scene.Find("o0")->SetActive(false);
  Frames(1);
  EXPECT_EQ(renderer->Stats().meshInstances, 299);
  // The frame's geometry, copied out, is what was drawn: o0 was the first box, now o3 is.
  const DrawnFrame drawn = renderer->LastDrawn();
  std::size_t copied = 0;
  for (const auto& batch : drawn.meshes) copied += batch.size();
  EXPECT_EQ(copied, 299u);
  ASSERT_FALSE(drawn.meshes[MeshSlot(Primitive::Box, 0)].empty());
  EXPECT_EQ(Vec3(drawn.meshes[MeshSlot(Primitive::Box, 0)][0].world[3]), Vec3(-7, 0, 0));
  EXPECT_EQ(drawn.viewProj[3], (cam.GetComponent<Camera>()->ProjectionMatrix(540.f / 960.f) *
                                cam.GetComponent<Camera>()->ViewMatrix())[3]);
}

TEST_F(RenderGuiTest, ParticlesFaceTheCameraAsRoundSprites) {
  Node& cam = engine.scene.CreateNode("cam");
  cam.AddComponent<Camera>();
  cam.SetRotation(LookRotation({1, 0, 0}));  // looking along +x, so a flat quad in xy would vanish
  Node& burst = engine.scene.CreateNode("burst");
  burst.SetPosition({6, 0, 0});
  auto& fx = burst.AddComponent<ParticleSystem>();
  // No speed and no gravity keep the particle at (6, 0, 0), where it is projected below. Equal
  // start and end values make its look independent of age, and 10 seconds of life outlasts the
  // frame.
  fx._startSpeed = 0;
  fx._gravity = 0;
  fx._startSize = fx._endSize = 2;
  fx._startLifetime = 10;
  fx._startColor = fx._endColor = {1, 0, 0, 1};
  fx.Emit(1);
  Frames(1);
  EXPECT_EQ(renderer->Stats().particles, 1);
  const Vec2 c = Vec2(cam.GetComponent<Camera>()->WorldToScreenPoint({6, 0, 0}, engine.screenSize));
  EXPECT_TRUE(Near(At(static_cast<int>(c.x), static_cast<int>(c.y)), {255, 0, 0}, 2));
  // A disc, not a square: the quad's corner shows the sky.
  const float r = 1 / std::tan(glm::radians(30.0f)) / 6 * 480;  // 1 world unit at distance 6, in pixels
  EXPECT_GT(At(static_cast<int>(c.x + 0.6f * r), static_cast<int>(c.y)).r, 250) << "inside the disc";
  // 0.8 of the radius along both axes is still within the quad, but 1.13 radii from its centre and
  // so beyond the disc.
  EXPECT_LT(At(static_cast<int>(c.x + 0.8f * r), static_cast<int>(c.y + 0.8f * r)).r, 250) << "the corner is outside";
}

TEST_F(RenderGuiTest, ContactShadowsDarkenTheTopUnderAFigureAndACastingMesh) {
  LoadTestScene();
  // A roof just under the lower hanging figure's feet, and a bar standing on it that casts.
  Node& roof = engine.scene.CreateNode("Roof");
  // The top face is at 1.4 + 0.1 = 1.5. The bar's underside, at 1.75 - 0.1 = 1.65, is a little
  // above it.
  roof.SetPosition({0, 1.4f, 1});
  roof.SetLocalScale({4, 0.2f, 4});
  roof.AddComponent<MeshRenderer>().SetColor({0.5f, 0.5f, 0.5f, 1});
  Node& bar = engine.scene.CreateNode("Bar");
  bar.SetPosition({-1.2f, 1.75f, 2.2f});
  bar.SetLocalScale({0.8f, 0.2f, 0.2f});
  MeshRenderer& barMesh = bar.AddComponent<MeshRenderer>();
  // This mesh asks to cast a shadow; the roof is not set to.
  barMesh.SetCastShadow(true);
  // Takes world x and z and undoes the roof's position and scale, because Project expects local
  // points. For (-1.2, 2.06) the local point is (-0.3, 0.5, 0.265), on the top face.
  const auto onRoof = [&](float x, float z) {
    const Vec2 p = Project("Roof", {x / 4, 0.5f, (z - 1) / 4});
    return At(static_cast<int>(p.x), static_cast<int>(p.y));
  };
  const float feetX = engine.scene.Find("Chain/Second")->Position().x;
  struct Spot {
    const char* what;
    float x, z;
  };
  // Beside the feet and beside the bar (so neither hides the spot), then bare roof.
  const Spot spots[] = {{"beside the feet", feetX + 0.3f, 0}, {"in front of the bar", -1.2f, 2.06f}};
  Frames(3);
  // Sampled while shadows are on, at a spot away from both the feet and the bar, so it can serve
  // as the reference for both halves of the test.
  const Rgb bare = onRoof(1.6f, -0.6f);
  EXPECT_GE(renderer->Stats().shadows, 2);
  for (const Spot& s : spots) EXPECT_LT(onRoof(s.x, s.z).g + 15, bare.g) << s.what << " is darker than bare roof";

  // A first argument of 0 turns the shadows off. If the spots now match the bare roof, the
  // darkening seen before came from the shadows and not from the lighting.
  engine.scene.FindObjectOfType<RenderSettings>()->SetShadows(0, 3.5f);
  Frames(1);
  EXPECT_EQ(renderer->Stats().shadows, 0);
  for (const Spot& s : spots) EXPECT_TRUE(Near(onRoof(s.x, s.z), bare, 3)) << s.what << ", shadows off";
}

// A see-through bed far under the waiting human: it shows what lies behind it blended with its
// own colour, and takes the human's shadow only once its own reach spans the drop.
TEST_F(RenderGuiTest, ASeeThroughBedBlendsWithWhatIsBehindAndTakesShadowsFromItsOwnReach) {
  LoadTestScene();
  Node& bed = engine.scene.CreateNode("Bed");
  bed.SetPosition({-1.1f, -2.5f, 7});
  bed.SetLocalScale({3, 0.05f, 3});
  MeshRenderer& mesh = bed.AddComponent<MeshRenderer>();
  Frames(2);
  const auto seen = [&](float alpha, float reach) {
    mesh.SetColor({0.2f, 0.3f, 0.9f, alpha});
    mesh.SetShadowReach(reach);
    Frames(2);
    const Vec2 p = Project("Bed", {0.1f, 0.5f, -0.1f});
    EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x < 540 && p.y < 960) << p.x << ", " << p.y;
    return At(std::clamp(static_cast<int>(p.x), 0, 539), std::clamp(static_cast<int>(p.y), 0, 959));
  };
  const Rgb solid = seen(1, 0), behind = seen(0, 0), half = seen(0.5f, 0);
  const int shadows = renderer->Stats().shadows;
  EXPECT_FALSE(Near(solid, behind, 40)) << "the bed shows against what is behind it";
  EXPECT_TRUE(Near(half, {(solid.r + behind.r) / 2, (solid.g + behind.g) / 2, (solid.b + behind.b) / 2}, 6));
  // A figure marks its lane on such a bed as plainly from near the end of the reach as from well
  // inside it.
  for (const float reach : {24.0f, 7.0f}) {
    const Rgb shaded = seen(0.5f, reach);
    EXPECT_EQ(renderer->Stats().shadows, shadows + 1) << "reach " << reach << ": the human far above leaves a shadow";
    EXPECT_LT(shaded.r + shaded.g + shaded.b + 20, half.r + half.g + half.b) << "reach " << reach;
  }
  // Under a sloping rail the bed slopes too, and still takes it.
  bed.SetEulerAngles({12, 0, 0});
  const Rgb sloped = seen(0.5f, 0);
  const Rgb shaded = seen(0.5f, 24);
  EXPECT_EQ(renderer->Stats().shadows, shadows + 1) << "sloped";
  EXPECT_LT(shaded.r + shaded.g + shaded.b + 20, sloped.r + sloped.g + sloped.b) << "sloped";
}

TEST_F(RenderGuiTest, SimDriverWritesScreenshotsOnlyForTheFramesAsked) {
  test::TempDir dir;
  LoadTestScene();
  renderer.reset();  // the driver brings its own context and renderer
  SimOptions o;
  o.frames = 5;
  o.screenshots = {{3, dir.File("three.png")}};
  SimDriver driver(engine);
  EXPECT_EQ(driver.Run(o), 5);
  EXPECT_EQ(driver.Error(), "");
  int w = 0, h = 0;
  std::vector<unsigned char> png;
  std::string error;
  ASSERT_TRUE(ReadPng(dir.File("three.png"), w, h, png, error)) << error;
  // The driver's picture is twice the fixture's size each way, so At, with its rows of 540, cannot
  // be used on it.
  EXPECT_EQ(w, 1080);
  EXPECT_EQ(h, 1920);
  // Four bytes per pixel, with rows counted from the bottom as in At: this is 5 pixels in from the
  // left and 5 rows from the top. Offset 0 is red and 2 is blue.
  const std::size_t topLeft = (static_cast<std::size_t>(h - 5) * w + 5) * 4;
  EXPECT_GT(png[topLeft + 2], png[topLeft] + 40) << "sky in the corner";
  // A copy for people to look at.
  std::filesystem::copy_file(dir.File("three.png"), test::ScreenshotPath("RenderTest.png"),
                             std::filesystem::copy_options::overwrite_existing);

  // Frames are counted from the engine's first: this engine has run 5.
  struct Case {
    std::int64_t frames;
    ScreenshotRequest shot;
    const char* error;
  };
  // Two more frames would be 6 and 7, so 50 is never reached and 3 is already past. Frame 8 is
  // reached within three frames, provided the two refused runs have not both advanced the engine;
  // there it is the writing that fails.
  const Case cases[] = {
      {2, {50, dir.File("late.png")}, "no screenshot for frame 50 ("},
      {2, {3, dir.File("past.png")}, "no screenshot for frame 3 ("},
      {3, {8, "/no/such/dir/x.png"}, "screenshot of frame 8 failed: cannot write /no/such/dir/x.png"},
  };
  for (const Case& c : cases) {
    o.frames = c.frames;
    o.screenshots = {c.shot};
    driver.Run(o);
    EXPECT_NE(driver.Error().find(c.error), std::string::npos) << driver.Error();
  }
  // The driver used a context of its own, so the suite's is made current again before the test
  // ends.
  window->MakeCurrent();
}

TEST_F(RenderGuiTest, ProgramBinariesAreKeptInTheUserDirAndABadOrStaleOneIsReplaced) {
  test::TempDir dir;
  const auto user = [&](Engine& e) {
    e.screenSize = {540, 960};
    e.userDir = dir.Path();
  };
  const std::string mesh = dir.File("shader-cache/mesh.bin");
  // A renderer on the cached programs draws what one built from source draws.
  LoadTestScene();
  Frames(1);
  const std::vector<unsigned char> fromSource = pixels;
  renderer.reset();
  std::string error;
  {
    Engine first;
    user(first);
    ASSERT_TRUE(Renderer::Create(first, error)) << error;
  }
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  if (formats <= 0) GTEST_SKIP() << "the driver keeps no program binaries";
  ASSERT_TRUE(std::filesystem::exists(mesh));
  const auto good = std::filesystem::file_size(mesh);

  // A damaged file is replaced with a warning; one of another driver (or older shaders), or one
  // the driver no longer takes, silently.
  struct Case {
    const char* name;
    int warnings;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"kept", 0, [] {}},
      {"garbage", 1, [&] { std::ofstream(mesh, std::ios::binary) << "not a binary at all"; }},
      {"cut short", 1, [&] { std::filesystem::resize_file(mesh, good / 2); }},
      {"stale", 0,
       [&] {
         std::fstream f(mesh, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(8);
         f.put('\x5a');  // the key of the driver and sources
       }},
      {"refused", 0,
       [&] {
         std::fstream f(mesh, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(24 + 16);
         for (int i = 0; i < 64; ++i) f.put('\x5a');  // the driver's bytes
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    LogCapture log;
    Engine cached;
    user(cached);
    auto again = Renderer::Create(cached, error);
    ASSERT_TRUE(again) << error;
    const int warned = log.Count(LogLevel::Warning, "shader cache: " + mesh);
    EXPECT_EQ(warned, c.warnings);
    EXPECT_EQ(log.Lines().size(), static_cast<std::size_t>(c.warnings));
    EXPECT_EQ(std::filesystem::file_size(mesh), good) << "written again whole";
    ASSERT_TRUE(LoadScene(cached.scene, SKY_SOURCE_DATA_DIR, "RenderTest", &error)) << error;
    cached.RunFrames(1);
    EXPECT_EQ(test::ChangedPixels(again->ReadPixels(), fromSource, 540, 0, 0, 540, 960, 8), 0);
    again.reset();
  }
}

TEST(ScreenshotRequest, ParsesFrameAndFile) {
  ScreenshotRequest r;
  std::string error;
  // Only the first colon separates the two parts; later ones belong to the file name.
  ASSERT_TRUE(ParseScreenshotRequest("120:out/a:b.png", r, error));
  EXPECT_EQ(r.frame, 120);
  EXPECT_EQ(r.path, "out/a:b.png");
  // Frames count from 1, so 0 and negative numbers are refused, as are a missing colon, an empty
  // file name and a number with letters after it.
  for (const char* bad : {"", "12", "x:a.png", "0:a.png", "-3:a.png", "5:", "5a:b.png"}) {
    EXPECT_FALSE(ParseScreenshotRequest(bad, r, error)) << bad;
    EXPECT_NE(error.find("FRAME:FILE"), std::string::npos);
  }
}

}  // namespace
}  // namespace sky
