/*
 * Builds the world that the showroom program and the tests draw in, and measures the pictures read
 * back from it. OpenShowroom prepares the GL environment, makes the world, registers the component
 * types, adds the render and animation systems and loads the scene last, since a scene names its
 * components by type. A window or scene that fails is reported through the returned Showroom, for
 * the caller to test. The Picture methods turn RGBA bytes into values from 0 to 1.
 */
#include "render_showroom_support.h"

#include "engine/anim/module.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/component.h"
#include "engine/core/reflect.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"

namespace engine::e2e {

namespace {
// Swings the figure's arms back and forth like a runner's.
class ShowroomArmSwing final : public Component {
  ENGINE_COMPONENT(ShowroomArmSwing)

 public:
  void Update() override {
    // Swings between -35 and 35 degrees at 6 radians a second, close to one cycle a second; the
    // arms take opposite signs.
    float a = 35.0f * std::sin(Time::time() * 6.0f);
    if (Transform* l = transform()->Find("ArmL")) l->setLocalEulerAngles({a, 0, -8});
    if (Transform* r = transform()->Find("ArmR")) r->setLocalEulerAngles({-a, 0, 8});
    Vector3 p = transform()->localPosition();
    // The absolute value lifts the body twice per arm cycle, from 0 to 0.06.
    p.y = 0.06f * std::abs(std::sin(Time::time() * 6.0f));
    transform()->setLocalPosition(p);
  }
};
}  // namespace

void PrepareGlEnvironment() {
  const char* display = std::getenv("DISPLAY");
  // The last argument 0 keeps a value already in the environment.
  if (!display || !*display) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LP_NUM_THREADS", "2", 0);
}

Showroom OpenShowroom(const std::string& scene, int width, int height, double frameDt,
                      std::vector<std::string> settings) {
  PrepareGlEnvironment();
  Showroom s;
  test::TestWorldOptions o;
  o.frameDt = frameDt;
  o.settings = std::move(settings);
  s.world = std::make_unique<test::TestWorld>(o);
  RegisterRenderTypes(s.world->engine());
  TypeRegistry::Register<ShowroomArmSwing>();
  RenderOptions ro;
  ro.headless = false;
  ro.width = width;
  ro.height = height;
  ro.vsync = false;
  s.render = &s.world->Add<RenderSystem>(SubsystemSlot::Render, ro);
  // The figure runs with its own animator (content/anims/showroom_figure.json).
  s.world->Add<AnimationSystem>(SubsystemSlot::Animation);
  RegisterAnimationTypes(s.world->engine());
  Scene* sc = SceneManager::LoadScene(scene, LoadSceneMode::Single);
  s.loaded = sc != nullptr;
  return s;
}

Color Picture::Mean(int x, int y, int r) const {
  double acc[3] = {0, 0, 0};
  int n = 0;
  for (int yy = y - r; yy <= y + r; ++yy)
    for (int xx = x - r; xx <= x + r; ++xx) {
      if (xx < 0 || yy < 0 || xx >= width || yy >= height) continue;
      // With a height of 960, y = 0 reads row 959 and y = 956 reads row 3.
      int row = height - 1 - yy;  // lower-left origin to rows top first
      const uint8_t* p = rgba.data() + (static_cast<size_t>(row) * width + xx) * 4;
      for (int k = 0; k < 3; ++k) acc[k] += p[k] / 255.0;
      ++n;
    }
  // A square wholly outside the picture has no pixels to average and gives transparent black.
  if (!n) return Color(0, 0, 0, 0);
  return Color(static_cast<float>(acc[0] / n), static_cast<float>(acc[1] / n), static_cast<float>(acc[2] / n), 1);
}

static float Lum(const uint8_t* p) { return (0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]) / 255.0f; }

float Picture::MeanLuminance() const {
  double s = 0;
  size_t n = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < n; ++i) s += Lum(&rgba[i * 4]);
  return n ? static_cast<float>(s / n) : 0.0f;
}

float Picture::LuminanceStdDev() const {
  double m = MeanLuminance(), s = 0;
  size_t n = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < n; ++i) {
    double d = Lum(&rgba[i * 4]) - m;
    s += d * d;
  }
  return n ? static_cast<float>(std::sqrt(s / n)) : 0.0f;
}

}  // namespace engine::e2e
