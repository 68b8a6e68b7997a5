// The components showroom loads through the real loader and its pieces work together: the
// decorations move, the camera orbits under a mouse drag, the joystick and key button answer.
#include <gtest/gtest.h>

#include "components_test_support.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "framework/components/camera_rigs.h"
#include "framework/components/joystick.h"
#include "framework/components/motion.h"
#include "test_log.h"

namespace framework {
namespace {

using engine::Object;
using engine::Vector3;

TEST(ShowroomComponents, LoadsAndEveryPieceAnswers) {
  engine::test::ExpectLog("DelayActiver: no App in the scenes; the delay runs on game time and ignores the application pause");
  test::ComponentsWorld w;
  w.SetScreen(540, 960);
  int errors = engine::Log::Count(engine::LogType::Error);
  ASSERT_NE(engine::SceneManager::LoadScene("ShowroomComponents", engine::LoadSceneMode::Additive), nullptr);
  EXPECT_EQ(engine::Log::Count(engine::LogType::Error), errors) << engine::Log::Recent(5);

  Vector3 fast0 = Object::Find("TwoPoints/Fast")->transform().position();
  Vector3 runner0 = Object::Find("Chain/Runner")->transform().position();
  w.Frames(60);
  EXPECT_GT(engine::Vec3::Distance(Object::Find("TwoPoints/Fast")->transform().position(), fast0), 1.0f);
  EXPECT_GT(engine::Vec3::Distance(Object::Find("Chain/Runner")->transform().position(), runner0), 1.0f);
  EXPECT_TRUE(engine::Vec3::Approximately(Object::Find("Chain/Marker")->transform().position(),
                                          Object::Find("Chain/Runner")->transform().position() + Vector3(0, 0.7f, 0), 1e-3f));

  // A left drag in the middle of the screen orbits the camera about the pivot.
  Object* cam = Object::Find("Main Camera");
  float yaw0 = cam->transform().eulerAngles().y;
  int f = w.frame() + 1;
  w.script().PressMouse(f, 0, {270, 560});
  w.script().MoveMouse(f + 1, {300, 560});
  w.script().ReleaseMouse(f + 2, 0);
  w.Frames(3);
  EXPECT_NEAR(engine::Mathf::DeltaAngle(yaw0, cam->transform().eulerAngles().y), 30.0f, 0.5f) << "30 px x 0.1 x 10";

  // The joystick (lower left) and the key button (lower right) take the mouse.
  auto* joy = Object::Find("CanvasComponents/SafeArea/Joystick")->GetComponent<DirectionInput>();
  auto* key = Object::Find("CanvasComponents/SafeArea/Key")->GetComponent<KeyInput>();
  f = w.frame() + 1;
  w.script().PressMouse(f, 0, {130, 150});
  w.script().MoveMouse(f + 1, {200, 150});
  w.Frames(2);
  EXPECT_TRUE(joy->isHeld());
  EXPECT_GT(joy->directionSize().x, 0.5f);
  w.script().ReleaseMouse(w.frame() + 1, 0);
  w.script().PressMouse(w.frame() + 3, 0, {430, 150});
  w.Frames(4);
  EXPECT_TRUE(key->isPressed());
}

}  // namespace
}  // namespace framework
