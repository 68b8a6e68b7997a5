// Pointer handling driven through the scripted input backend, frame by frame: raycast order,
// canvas groups, selection, clicks, drags in a scroll view, "pointer over the interface".
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/ui/events.h"
#include "engine/ui/overlay.h"
#include "ui_test_support.h"
#include "test_log.h"

namespace engine::ui {
namespace {

using test::BoxJson;
using test::CanvasJson;
using test::UiWorld;

// A fade of 0 makes the button take its new tint at once, so tests can compare colours after a
// single frame.
const char* kButton = R"({"type": "Image"}, {"type": "Button", "colors": {"fadeDuration": 0}})";

// A component with a method that content files can wire to a button.
class ClickProbe : public Component {
  ENGINE_COMPONENT(ClickProbe)
 public:
  int pings = 0;
  void Ping() { ++pings; }
  // Makes the method known by name, which is how the onClick entries in the content text refer to
  // it.
  static void Reflect(TypeBuilder<ClickProbe>& t) { t.Method("Ping", &ClickProbe::Ping); }
};

// Reads "is the pointer over the interface" from inside Update, the way game code does.
class OverProbe : public Component {
  ENGINE_COMPONENT(OverProbe)
 public:
  std::vector<std::pair<bool, bool>> seen;  // fingers 0 and 3, one entry per frame
  void Update() override {
    seen.emplace_back(EventSystem::IsPointerOverGameObject(0), EventSystem::IsPointerOverGameObject(3));
  }
};

// Gives a missing hit a printable name, so that a miss can be compared and reported like any other
// result.
std::string NameOf(Graphic* g) { return g ? g->gameObject()->name() : "(none)"; }

TEST(Pointer, RaycastGoesFrontToBack) {
  UiWorld w;
  // Box positions are offsets from the centre of the canvas, which is (540, 960) on screen. S1
  // therefore covers x from 790 to 890 and S2 from 810 to 910: the point at 870 lies in both, the
  // one at 800 in S1 alone.
  ASSERT_TRUE(w.world.Spawn(CanvasJson("Front", 5,
      BoxJson("FrontBox", 0, 0, 200, 200) + "," + BoxJson("S1", 300, 0, 100, 100) + "," + BoxJson("S2", 320, 0, 100, 100) +
      "," + BoxJson("NoTarget", -300, -300, 100, 100, R"({"type": "Image", "raycastTarget": false})"))));
  ASSERT_TRUE(w.world.Spawn(CanvasJson("Back", 0,
      R"({"name": "BackImg", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
          {"type": "Image"}]},)" + BoxJson("Left", -400, 0, 100, 100))));
  // One frame runs first, so the elements have been laid out before they are asked about.
  w.world.Frames(1);
  struct Row {
    Vector2 p;
    const char* hit;
    const char* why;
  };
  const Row rows[] = {
      {{540, 960}, "FrontBox", "higher sortingOrder wins over a full-screen image"},
      {{540 + 330, 960}, "S2", "the later sibling draws on top and is hit first"},
      {{540 + 260, 960}, "S1", "only S1 covers this point"},
      {{140, 960}, "Left", "the front canvas has nothing here"},
      {{240, 660}, "BackImg", "raycastTarget off lets the point through"},
      {{10, 10}, "BackImg", "corner of the screen"},
  };
  for (const Row& r : rows) EXPECT_EQ(NameOf(w.ui->RaycastTop(r.p)), r.hit) << r.why;
  std::vector<Graphic*> all;
  w.ui->RaycastAll({540, 960}, all);
  // The list goes from the front to the back: the box first, then the full-screen image on the
  // lower canvas.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(NameOf(all[1]), "BackImg");
}

// Code that runs between frames (a bot deciding where to tap, a tool) asks what lies under a point
// after the frame's destroyed elements were freed: the answer must come from what still exists.
TEST(Pointer, RaycastBetweenFramesSkipsWhatTheLastFrameDestroyed) {
  UiWorld w;
  ASSERT_TRUE(w.world.Spawn(CanvasJson("C", 0, BoxJson("Behind", 0, 0, 400, 400) + "," + BoxJson("Front", 0, 0, 200, 200))));
  w.world.Frames(1);
  ASSERT_EQ(NameOf(w.ui->RaycastTop({540, 960})), "Front");
  // Destroy only marks the object. It is freed during the next frame, and the raycast after that
  // must not return a pointer kept from before.
  Object::Destroy(w.ui->RaycastTop({540, 960})->gameObject());
  w.world.Frames(1);
  EXPECT_EQ(NameOf(w.ui->RaycastTop({540, 960})), "Behind");
}

TEST(Pointer, CanvasGroupsDecideWhatBlocks) {
  struct Row {
    const char* groups;  // components of the wrapper around the front box
    const char* inner;   // extra components of the front box
    const char* hit;
    const char* why;
  };
  // The wrapper has no graphic of its own and so cannot be hit. What changes between rows is
  // whether its group lets the front box take the pointer or lets it fall through to the box
  // behind.
  const Row rows[] = {
      {R"({"type": "CanvasGroup"})", "", "FrontBox", "default group blocks"},
      {R"({"type": "CanvasGroup", "blocksRaycasts": false})", "", "Behind", "non-blocking group lets pointers through"},
      {R"({"type": "CanvasGroup", "blocksRaycasts": false})", R"(, {"type": "CanvasGroup", "ignoreParentGroups": true})",
       "FrontBox", "a group ignoring its parents blocks again"},
      {R"({"type": "CanvasGroup", "alpha": 0})", "", "FrontBox", "invisible but still blocking"},
  };
  for (const Row& r : rows) {
    // A new world for each row keeps the groups of one case out of the next.
    UiWorld w;
    ASSERT_TRUE(w.world.Spawn(CanvasJson("C", 0,
        BoxJson("Behind", 0, 0, 400, 400) + "," +
        BoxJson("Wrap", 0, 0, 400, 400, r.groups,
                BoxJson("FrontBox", 0, 0, 200, 200, std::string(R"({"type": "Image"})") + r.inner)))));
    w.world.Frames(1);
    EXPECT_EQ(NameOf(w.ui->RaycastTop({540, 960})), r.hit) << r.why;
  }
}

// A column of boxes shared by the tests below: a working button with a label, a disabled button, a
// plain image, and a button whose parent group switches interaction off. The counter listens to
// the working button alone.
struct ButtonScene : ::testing::Test {
  UiWorld w;
  int clicks = 0;
  void SetUp() override {
    ASSERT_TRUE(w.world.Spawn(CanvasJson("C", 0,
        BoxJson("Btn", 0, 400, 300, 120, kButton,
                BoxJson("Label", 0, 0, 280, 100, R"({"type": "Text", "text": "OK"})")) + "," +
        BoxJson("Off", 0, 0, 300, 120, R"({"type": "Image"}, {"type": "Button", "interactable": false, "colors": {"fadeDuration": 0}})") + "," +
        BoxJson("Plain", 0, -400, 300, 120) + "," +
        BoxJson("Group", 0, -700, 300, 120, R"({"type": "CanvasGroup", "interactable": false})",
                BoxJson("Inside", 0, 0, 300, 120, kButton)))));
    // The handler captures the fixture, which lives as long as the world it owns.
    w.Get<Button>("C/Btn")->onClick().Add([this] { ++clicks; });
    w.world.Frames(1);
  }
  void TapAt(Vector2 p, int finger = 0) {
    // The tap is scripted from the next frame that will run, and the frames below play it to its
    // end.
    w.script().Tap(w.script().nextFrame(), p, 1, finger);
    w.world.Frames(3);
  }
  // Screen points for the boxes above: the vertical offsets 400, 0, -400 and -700 are added to the
  // centre at 960. The point called empty lies outside all of them.
  const Vector2 btn{540, 1360}, off{540, 960}, plain{540, 560}, inside{540, 260}, empty{100, 100};
};

TEST_F(ButtonScene, SelectionFollowsPresses) {
  struct Step {
    Vector2 p;
    const char* selected;
    const char* why;
  };
  // The working button is selected again before each case that expects nothing, so an empty
  // selection proves that this press cleared it.
  const Step steps[] = {
      {btn, "Btn", "a press on an interactable button selects it"},
      {plain, nullptr, "a press on a plain image clears it"},
      {btn, "Btn", "selected again"},
      {empty, nullptr, "a press on nothing clears it"},
      {btn, "Btn", "selected again"},
      {off, nullptr, "a non-interactable button is not selectable"},
      {btn, "Btn", "selected again"},
      {inside, nullptr, "a group with interactable off disables the button inside"},
  };
  for (const Step& s : steps) {
    TapAt(s.p);
    // The selection is a static value of the event system and is null when nothing is selected.
    Object* sel = EventSystem::currentSelectedGameObject();
    EXPECT_EQ(sel ? sel->name() : "(none)", s.selected ? s.selected : "(none)") << s.why;
  }
}

TEST_F(ButtonScene, ClickArrivesOnReleaseThroughTheInputPath) {
  ScriptedInput& in = w.script();
  Button* b = w.Get<Button>("C/Btn");
  const int64_t f = in.nextFrame();
  // The label is drawn in front of the button and takes the hit, but it has no use for a press, so
  // the press passes up to its parent. The offset stays inside the label, which reaches 140
  // sideways and 50 up and down.
  in.PressFinger(f, 0, btn + Vector2(100, 30));  // on the label: the button above takes it
  // The frame numbers are absolute: the first Frames(1) plays the press, the next two frames hold
  // it, and the one after them plays the release.
  in.ReleaseFinger(f + 3, 0);
  w.world.Frames(1);
  EXPECT_EQ(clicks, 0) << "nothing on press";
  EXPECT_TRUE(b->isPressed());
  EXPECT_EQ(b->graphic()->tint(), b->colors.pressedColor) << "pressed tint";
  w.world.Frames(2);
  EXPECT_EQ(clicks, 0) << "still held";
  w.world.Frames(1);
  EXPECT_EQ(clicks, 1) << "click on the release frame";
  w.world.Frames(5);
  EXPECT_EQ(clicks, 1) << "exactly once";
  EXPECT_EQ(b->graphic()->tint(), b->colors.normalColor);

  // Press on the button, slide off, release elsewhere: no click.
  const int64_t g = in.nextFrame();
  in.PressFinger(g, 0, btn);
  // The button is 120 high and ends 60 above its centre, so a move of 300 leaves it well behind.
  in.MoveFinger(g + 1, 0, btn + Vector2(0, 300));
  in.ReleaseFinger(g + 2, 0);
  w.world.Frames(4);
  EXPECT_EQ(clicks, 1);

  // Taps on the disabled buttons do nothing; the disabled one shows its tint.
  int offClicks = 0;
  // One counter serves both buttons, since neither may fire: one is disabled itself and the other
  // by its group.
  w.Get<Button>("C/Off")->onClick().Add([&] { ++offClicks; });
  w.Get<Button>("C/Group/Inside")->onClick().Add([&] { ++offClicks; });
  TapAt(off);
  TapAt(inside);
  EXPECT_EQ(offClicks, 0);
  Button* o = w.Get<Button>("C/Off");
  EXPECT_EQ(o->graphic()->tint(), o->colors.disabledColor);

  // Removing a handler stops it.
  b->onClick().Clear();
  // The button still works and takes the tap, but there is no handler left to raise the count.
  TapAt(btn);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonScene, PointerOverIsRightInsideUpdateOnTheFrameAFingerLands) {
  // The type has to be known before the content below can name it.
  TypeRegistry::Register<OverProbe>();
  Object* o = w.world.Spawn(R"({"name": "Probe", "components": [{"type": "OverProbe"}]})");
  ASSERT_NE(o, nullptr);
  OverProbe* probe = o->GetComponent<OverProbe>();
  w.world.Frames(1);
  ScriptedInput& in = w.script();
  const int64_t f = in.nextFrame();
  in.PressFinger(f, 0, btn);
  // Both fingers land in the same frame, one on the button and one on nothing, so the answer has
  // to be kept for each finger separately.
  in.PressFinger(f, 3, empty);
  // Drops the entry of the earlier frame, leaving exactly one for the frame in which the fingers
  // land.
  probe->seen.clear();
  w.world.Frames(1);
  ASSERT_EQ(probe->seen.size(), 1u);
  EXPECT_TRUE(probe->seen[0].first) << "a finger landing on a button is over the interface in that frame's Update";
  EXPECT_FALSE(probe->seen[0].second) << "a finger landing on nothing is not";
  in.ReleaseFinger(f + 1, 0);
  in.ReleaseFinger(f + 1, 3);
  w.world.Frames(3);
  // This finger's previous landing answered false. It now lands on an image, so an answer
  // remembered for the finger id would be wrong.
  in.PressFinger(in.nextFrame(), 3, plain);
  probe->seen.clear();
  w.world.Frames(1);
  EXPECT_TRUE(probe->seen[0].second) << "the same finger id landing again is hit-tested again";
  EXPECT_EQ(clicks, 1) << "the tap on the button still clicks once (events dispatch in the interface phase)";
}

TEST_F(ButtonScene, PointerOverIsPerFinger) {
  ScriptedInput& in = w.script();
  const int64_t f = in.nextFrame();
  in.PressFinger(f, 0, btn);
  in.PressFinger(f, 3, empty);
  w.world.Frames(1);
  EXPECT_TRUE(EventSystem::IsPointerOverGameObject(0));
  EXPECT_FALSE(EventSystem::IsPointerOverGameObject(3));
  EXPECT_FALSE(EventSystem::IsPointerOverGameObject(7)) << "unknown finger";
  // The finger stays down and slides onto the image, so the answer has to follow moves as well as
  // presses.
  in.MoveFinger(f + 1, 3, plain);
  w.world.Frames(1);
  EXPECT_TRUE(EventSystem::IsPointerOverGameObject(3));
  in.ReleaseFinger(f + 2, 0);
  in.ReleaseFinger(f + 2, 3);
  // A finger that has been lifted is over nothing, even though it was last seen on the button.
  w.world.Frames(3);
  EXPECT_FALSE(EventSystem::IsPointerOverGameObject(0)) << "gone after release";

  in.setMousePresent(true);
  in.PressMouse(in.nextFrame(), 0, plain);
  w.world.Frames(1);
  // Without an argument the question is about the mouse, which lies on the plain image here.
  EXPECT_TRUE(EventSystem::IsPointerOverGameObject());
}

TEST(Pointer, ClicksWiredInContentCallMethodsBoundAtLoad) {
  // Both messages belong to the second Spawn below, whose file is refused on purpose.
  engine::test::ExpectLog("<Snippet2>: D/Bad: Button.onClick[0]: no component on \"Target\" has a method \"NoSuchMethod\"");
  engine::test::ExpectLog("Scene \"Scenes/Snippet2\" refused (1 error)");
  UiWorld w;
  // Registered first, so that the content can name the component and its method can be found while
  // loading.
  TypeRegistry::Register<ClickProbe>();
  ASSERT_TRUE(w.world.Spawn(CanvasJson("C", 0,
      R"({"name": "Target", "components": [{"type": "ClickProbe"}]},)" +
      BoxJson("Good", 0, 300, 200, 100, R"({"type": "Image"}, {"type": "Button", "onClick": [{"target": "../Target", "method": "Ping"}, {"target": "../Target", "method": "Ping"}]})"))));
  w.world.Frames(1);
  ClickProbe* probe = w.Get<ClickProbe>("C/Target");
  // The button sits 300 above the centre, hence y 1260.
  w.script().Tap(w.script().nextFrame(), {540, 1260});
  w.world.Frames(3);
  // The same method is listed twice on purpose, so one tap has to count two.
  EXPECT_EQ(probe->pings, 2) << "each call runs, in order";
  // A click wired to a method nobody declares refuses the file when it loads, not when tapped.
  Log::ResetCounts();
  // The target and its component exist and only the method is wrong, so the refusal comes from the
  // lookup of the method.
  EXPECT_EQ(w.world.Spawn(CanvasJson("D", 0,
      R"({"name": "Target", "components": [{"type": "ClickProbe"}]},)" +
      BoxJson("Bad", 0, -300, 200, 100, R"({"type": "Image"}, {"type": "Button", "onClick": [{"target": "../Target", "method": "NoSuchMethod"}]})"))),
      nullptr);
  EXPECT_GE(Log::Count(LogType::Error), 1);
  // The message has to lead to the mistake: it gives the path of the object, the component, the
  // index of the entry and the method name.
  EXPECT_NE(Log::Recent(3).find("D/Bad: Button.onClick[0]: no component on \"Target\" has a method \"NoSuchMethod\""),
            std::string::npos)
      << Log::Recent(3);
}

TEST(Pointer, DragInAScrollViewScrollsAndCancelsTheClick) {
  UiWorld w;
  std::string items;
  // The comma goes in front of each item but the first, so the joined text is a valid JSON list.
  for (int i = 0; i < 12; ++i) items += (i ? "," : "") + BoxJson("Item" + std::to_string(i), 0, 0, 600, 150, kButton);
  ASSERT_TRUE(w.world.Spawn(CanvasJson("C", 0,
      BoxJson("Scroll", 0, 0, 600, 600,
              R"({"type": "Image"}, {"type": "RectMask2D"}, {"type": "ScrollRect", "content": "Content", "horizontal": false, "movementType": "Elastic"})",
              R"({"name": "Content", "components": [)" + test::RectJson("[0, 1]", "[1, 1]", "[0.5, 1]", "[0, 0]", "[0, 0]") +
                  R"(, {"type": "VerticalLayoutGroup", "spacing": 10}, {"type": "ContentSizeFitter", "verticalFit": "PreferredSize"}],
                  "children": [)" + items + "]}"))));
  int clicks = 0;
  w.Get<Button>("C/Scroll/Content/Item0")->onClick().Add([&] { ++clicks; });
  w.world.Frames(1);
  RectTransform* content = w.Get<RectTransform>("C/Scroll/Content");
  // Twelve items of 150 with eleven gaps of 10 make 1910, more than three times the height of the
  // viewport.
  EXPECT_NEAR(content->rect().height, 12 * 150 + 11 * 10, 1e-3f) << "fitted to the list";
  // Items below the viewport are clipped away from hit tests.
  EXPECT_EQ(NameOf(w.ui->RaycastTop({540, 960 + 300 - 75})), "Item0");
  // The viewport is 600 high around y 960 and so ends at 660. The point at 460 is below that, and
  // nothing outside the mask may be hit.
  EXPECT_EQ(NameOf(w.ui->RaycastTop({540, 960 - 500})), "(none)") << "item 5 lies outside the mask";

  ScriptedInput& in = w.script();
  const int64_t f = in.nextFrame();
  // The middle of the first item: the viewport's top edge is at 1260 and half an item is 75. The
  // press lands on a button, so the scroll view has to take the gesture over from it.
  const Vector2 start{540, 960 + 300 - 75};
  in.PressFinger(f, 0, start);
  // Six moves of 50 lift the finger by 300. The content can scroll 1910 - 600 = 1310, so no edge
  // is reached and it should follow by the whole distance.
  for (int i = 1; i <= 6; ++i) in.MoveFinger(f + i, 0, start + Vector2(0, 50.0f * i));
  in.ReleaseFinger(f + 7, 0);
  // Plays the press and the six moves, but not yet the release, which is due in the eighth frame.
  w.world.Frames(7);
  ScrollRect* sr = w.Get<ScrollRect>("C/Scroll");
  EXPECT_TRUE(sr->dragging());
  EXPECT_NEAR(content->anchoredPosition().y, 300, 1e-3f) << "content follows the finger inside its bounds";
  w.world.Frames(1);
  EXPECT_FALSE(sr->dragging());
  EXPECT_EQ(clicks, 0) << "a drag is not a click";
  EXPECT_GT(sr->velocity().y, 0) << "inertia carries on";
  // Measured after the release, so any further movement comes from inertia and not from the
  // finger.
  const float released = content->anchoredPosition().y;
  w.world.Frames(10);
  EXPECT_GT(content->anchoredPosition().y, released);

  // Overscroll past the top end springs back (elastic).
  sr->setVelocity({0, 0});
  // Moves the content 200 below its top position. The velocity was cleared before this, so the
  // spring alone brings it back.
  content->setAnchoredPosition({0, -200});
  w.world.Frames(60);
  // The spring approaches its rest position gradually, so a distance of up to one unit is accepted
  // after 60 frames.
  EXPECT_NEAR(content->anchoredPosition().y, 0, 1.0f);
  EXPECT_NEAR(sr->verticalNormalizedPosition(), 1, 1e-3f) << "top of the list";
}

TEST(Pointer, OverlayWindowTakesThePointerFromTheInterface) {
  UiWorld w;
  ASSERT_TRUE(w.world.Spawn(CanvasJson("C", 0,
      R"({"name": "Full", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "Image"}, {"type": "Button"}]})")));
  int clicks = 0, bodies = 0;
  w.Get<Button>("C/Full")->onClick().Add([&] { ++clicks; });
  // The body runs once per frame while the window is registered, so it doubles as a frame counter
  // below.
  const int id = ImmediateOverlay::Add("Debug", [&] {
    ++bodies;
    Overlay::Text("frame {}", bodies);
  });
  w.world.Frames(2);
  EXPECT_EQ(bodies, 2);
  EXPECT_FALSE(w.ui->overlayList().vertices().empty()) << "the window is drawn";
  // The window sits at the top-left corner (10, 10 from the top).
  w.script().Tap(w.script().nextFrame(), {20, 1920 - 20});
  w.world.Frames(3);
  EXPECT_EQ(clicks, 0) << "the overlay window was under the pointer";
  // A tap away from the window shows that the overlay blocks its own area and not the whole
  // screen.
  w.script().Tap(w.script().nextFrame(), {540, 500});
  w.world.Frames(3);
  EXPECT_EQ(clicks, 1);
  // The list of windows is static and the body refers to local variables, so it has to be removed
  // before this test returns.
  ImmediateOverlay::Remove(id);
  ImmediateOverlay::Shutdown();
}

TEST(Pointer, ACapturedPointerNeverPressesTheInterfaceUnderneath) {
  UiWorld w;
  ASSERT_TRUE(w.world.Spawn(CanvasJson("C", 0,
      R"({"name": "Full", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "Image"}, {"type": "Button"}]})")));
  int clicks = 0;
  w.Get<Button>("C/Full")->onClick().Add([&] { ++clicks; });
  // A full-screen ad is up while the finger goes down and comes up again.
  Input::SetPointerCaptured(true);
  // The press happens while the pointer is captured, but the release comes after the capture has
  // ended. A release without a press that the interface saw must not make a click.
  w.script().Tap(w.script().nextFrame(), {540, 960});
  w.world.Frames(1);
  Input::SetPointerCaptured(false);  // the ad closed on that press
  w.world.Frames(3);
  EXPECT_EQ(clicks, 0) << "the press that closed the ad is not a click on the game";
  // The same tap with nothing captured clicks as usual, so the capture leaves nothing behind.
  w.script().Tap(w.script().nextFrame(), {540, 960});
  w.world.Frames(3);
  EXPECT_EQ(clicks, 1);
}

// A kit button held by a finger shrinks to its pressedScale with an ease (not in one jump) and
// darkens, then grows back to exactly its rest size on release; a disabled one does not move.
TEST(Pointer, PressedButtonShrinksWithAnEaseAndComesBack) {
  UiWorld w;  // frames of 0.02 s
  // At 0.02 s a frame, the shrink and the fade of 0.08 s each take four frames.
  ASSERT_TRUE(w.world.Spawn(CanvasJson("C", 0,
      BoxJson("B", 0, 0, 300, 120, R"({"type": "Image"}, {"type": "Button", "pressedScale": 0.92, "scaleDuration": 0.08,
          "colors": {"pressedColor": [0.8, 0.8, 0.8, 1], "fadeDuration": 0.08}})") + "," +
      BoxJson("Off", 0, 600, 300, 120, R"({"type": "Image"}, {"type": "Button", "interactable": false, "pressedScale": 0.92})"))));
  w.world.Frames(1);
  Transform* t = &w.Find("C/B")->transform();
  Image* img = w.Get<Image>("C/B");
  w.script().PressFinger(w.script().nextFrame(), 0, {540, 960});
  w.world.Frames(1);
  const float first = t->localScale().x;
  EXPECT_LT(first, 1.0f) << "shrinking from the first frame of the press";
  EXPECT_GT(first, 0.93f) << "eased over several frames, not a jump";
  // With the first frame this makes 0.12 s of holding, past the end of the ease, so the scale must
  // have settled.
  w.world.Frames(5);
  EXPECT_NEAR(t->localScale().x, 0.92f, 1e-4f);
  EXPECT_NEAR(t->localScale().y, 0.92f, 1e-4f);
  EXPECT_LT(img->tint().r, 0.85f) << "darkened while held";
  w.script().ReleaseFinger(w.script().nextFrame(), 0);
  // Six frames again leave time for the way back.
  w.world.Frames(6);
  // Compared exactly: a small error left after each press would add up over many presses.
  EXPECT_EQ(t->localScale(), Vector3(1, 1, 1)) << "back to its rest size exactly";

  // The disabled button is 600 above the centre, at y 1560. Another finger is used, so nothing
  // from the first press can affect it.
  w.script().PressFinger(w.script().nextFrame(), 1, {540, 1560});
  w.world.Frames(5);
  EXPECT_EQ(w.Find("C/Off")->transform().localScale(), Vector3(1, 1, 1)) << "a disabled button keeps its size";
  w.script().ReleaseFinger(w.script().nextFrame(), 1);
  w.world.Frames(1);
}

}  // namespace
}  // namespace engine::ui
