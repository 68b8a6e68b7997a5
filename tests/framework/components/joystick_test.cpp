/*
 * Checks how an on-screen joystick and key button turn scripted touches, mouse moves and keys into
 * a direction and into down and up events. The tests spawn one canvas, built around a mode name,
 * in a fresh world, then queue input for frames still to come. Running the frames plays that
 * input, and the component state is compared with figures worked out from the layout. Order
 * matters: input is queued from frame() + 1, so the frame number is read before the frames that
 * consume the input are run.
 */
#include <gtest/gtest.h>

#include "components_test_support.h"
#include "framework/components/joystick.h"

namespace framework {
namespace {

using engine::Object;
using engine::Vector2;

// Screen 1080 x 1920 at canvas scale 1. The touchable area spans x 240..840, y 60..660; the base
// (radius 150) is centred at (540, 360) with the knob inside it.
std::string JoystickCanvas(const char* mode) {
  // Boxes are placed from the screen centre (540, 960), so y -600 puts the pad at 360 and x 400
  // puts the key at 940. The same mode string goes to both the joystick and the key.
  return test::CanvasJson("Canvas",
      test::BoxJson("Touch", 0, -600, 600, 600, R"({"type": "Image"})") + "," +
      test::BoxJson("Base", 0, -600, 300, 300, R"({"type": "Image", "raycastTarget": false})",
                    test::BoxJson("Knob", 0, 0, 100, 100, R"({"type": "Image", "raycastTarget": false})")) + "," +
      test::BoxJson("Joy", 0, 0, 0, 0, std::string(R"({"type": "DirectionInput", "m_touchableArea": "../Touch",
          "m_slidingArea": "../Base", "m_handle": "../Base/Knob", "m_mode": ")") + mode + R"("})") + "," +
      test::BoxJson("Key", 400, -600, 150, 150, R"({"type": "Image"}, {"type": "Button"})") + "," +
      test::BoxJson("KeyIn", 0, 0, 0, 0, std::string(R"({"type": "KeyInput", "m_buttonHandle": "../Key", "m_mode": ")") + mode + R"("})"));
}

TEST(DirectionInput, FingerBeyondTheBaseGivesFullLengthAndLeavingReleases) {
  test::ComponentsWorld w;
  // Touch support is set, and a frame run, before the spawn, because enableHandle() is checked
  // straight after it with no frame between.
  w.script().setTouchSupported(true);
  w.Frames(1);
  w.Spawn(JoystickCanvas("Automatic"));
  auto* joy = Object::Find("Canvas/Joy")->GetComponent<DirectionInput>();
  auto* knob = Object::Find("Canvas/Base/Knob")->GetComponent<engine::ui::RectTransform>();
  ASSERT_TRUE(joy->enableHandle()) << "Automatic on a touch device shows the joystick";
  EXPECT_EQ(Object::Find("Canvas/Touch")->GetComponent<engine::ui::Image>()->color.a, 0.0f) << "invisible touch area";
  w.Frames(2);
  EXPECT_NEAR(joy->slidingRadius(), 150.0f, 1e-3f);

  // Output is the finger's offset from (540, 360) over the radius 150, cut to length 1: 75 / 150 =
  // 0.5, while 250 / 150 = 1.67 becomes 1. The four positions stay inside the touchable area, so
  // the finger remains held.
  struct Step {
    Vector2 finger;
    bool held;
    Vector2 output;
    const char* why;
  } steps[] = {
      {{540, 360}, true, {0, 0}, "pressed on the base centre"},
      {{615, 360}, true, {0.5f, 0}, "half the radius to the right"},
      {{790, 360}, true, {1, 0}, "beyond the base: length stays 1"},
      {{540, 610}, true, {0, 1}, "straight up, beyond the base"},
  };
  int f = w.frame() + 1;
  w.script().PressFinger(f, 3, steps[0].finger);
  // Step i is queued for frame f + i, so one frame per pass of the loop below shows exactly that
  // step.
  for (int i = 1; i < 4; ++i) w.script().MoveFinger(f + i, 3, steps[i].finger);
  for (const auto& s : steps) {
    w.Frames(1);
    EXPECT_EQ(joy->isHeld(), s.held) << s.why;
    EXPECT_NEAR(joy->directionSize().x, s.output.x, 1e-4f) << s.why;
    EXPECT_NEAR(joy->directionSize().y, s.output.y, 1e-4f) << s.why;
  }
  EXPECT_NEAR(knob->anchoredPosition().y, 150.0f, 1e-3f) << "the knob stops at the rim";
  EXPECT_NEAR(glm::length(joy->directionNormalized()), 1.0f, 1e-5f);

  // Out of the touchable area: released, and the knob glides back within a few frames.
  w.script().MoveFinger(w.frame() + 1, 3, {1000, 610});
  // x 1000 lies past the area's right edge at 840. The output has to lose over half its length in
  // this frame, yet need not be zero until the glide ends.
  w.Frames(1);
  EXPECT_FALSE(joy->isHeld());
  float previous = glm::length(joy->directionSize());
  EXPECT_LT(previous, 0.5f);
  w.Frames(5);
  EXPECT_LT(glm::length(joy->directionSize()), 0.01f);
  // 1.5 is the same 0.01 limit measured in pixels on a radius of 150.
  EXPECT_LT(glm::length(knob->anchoredPosition()), 1.5f);
}

TEST(DirectionInput, AutomaticOnAMouseDeviceHidesAndReadsTheAxes) {
  test::ComponentsWorld w;
  w.script().setTouchSupported(false);
  w.Frames(1);
  w.Spawn(JoystickCanvas("Automatic"));
  auto* joy = Object::Find("Canvas/Joy")->GetComponent<DirectionInput>();
  EXPECT_FALSE(joy->enableHandle());
  EXPECT_FALSE(joy->m_touchableArea->gameObject()->activeSelf());
  EXPECT_FALSE(joy->m_slidingArea->gameObject()->activeSelf());
  auto* key = Object::Find("Canvas/KeyIn")->GetComponent<KeyInput>();
  EXPECT_FALSE(key->m_buttonHandle->gameObject()->activeSelf());
  // Neither key is released, so 20 frames give the axes time to build up; the limits of 0.5 ask
  // for direction, not full deflection.
  w.script().PressKey(w.frame() + 1, engine::KeyCode::RightArrow);
  w.script().PressKey(w.frame() + 1, engine::KeyCode::S);
  w.Frames(20);
  EXPECT_GT(joy->directionSize().x, 0.5f);
  EXPECT_LT(joy->directionSize().y, -0.5f);
}

TEST(DirectionInput, HandleModeWorksWithTheMouse) {
  test::ComponentsWorld w;
  w.Spawn(JoystickCanvas("Handle"));
  auto* joy = Object::Find("Canvas/Joy")->GetComponent<DirectionInput>();
  ASSERT_TRUE(joy->enableHandle());
  w.Frames(2);
  int f = w.frame() + 1;
  w.script().PressMouse(f, 0, {500, 400});
  // 390 is 150 left of the base centre, exactly the radius, hence -1.
  w.script().MoveMouse(f + 1, {390, 360});
  w.script().ReleaseMouse(f + 2, 0);
  w.Frames(2);
  EXPECT_TRUE(joy->isHeld());
  EXPECT_NEAR(joy->directionSize().x, -1.0f, 1e-4f);
  w.Frames(1);
  EXPECT_FALSE(joy->isHeld()) << "the left button went up";
}

TEST(KeyInput, ButtonPressOrKeyFallbackRaisesDownAndUp) {
  for (const char* mode : {"Handle", "Automatic"}) {
    test::ComponentsWorld w;
    w.Spawn(JoystickCanvas(mode));
    auto* key = Object::Find("Canvas/KeyIn")->GetComponent<KeyInput>();
    bool handle = std::string(mode) == "Handle";
    EXPECT_EQ(key->enableHandle(), handle) << mode << " on a mouse device";
    std::vector<std::string> events;
    key->onKeyDownEvent.Add([&] { events.push_back("down"); });
    key->onKeyUpEvent.Add([&] { events.push_back("up"); });
    w.Frames(2);
    int f = w.frame() + 1;
    if (handle) {
      w.script().PressMouse(f, 0, {940, 360});  // on the button
      w.script().ReleaseMouse(f + 3, 0);
    } else {
      w.script().PressKey(f, engine::KeyCode::J);
      w.script().ReleaseKey(f + 3, engine::KeyCode::J);
    }
    // These frames are f to f + 2, one short of the release at f + 3, which falls in the next
    // batch.
    w.Frames(3);
    EXPECT_TRUE(key->isPressed()) << mode;
    if (handle) { EXPECT_EQ(Object::Find("Canvas/Key")->GetComponent<engine::ui::Image>()->color.a, 1.0f); }
    w.Frames(3);
    EXPECT_FALSE(key->isPressed()) << mode;
    // Holding for three frames must not repeat "down".
    EXPECT_EQ(events, (std::vector<std::string>{"down", "up"})) << mode;
  }
}

}  // namespace
}  // namespace framework
