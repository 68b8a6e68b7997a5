/*
 * Runs the loading, logo, audio, picture-fitting and input helpers of the application core inside
 * a headless AppWorld, one fresh world per case. A case spawns its objects from JSON snippets,
 * triggers a load, switch or scripted input, and then steps frames, because the results it reads
 * arrive through the frame loop. Loads also need real time, so their loops sleep between frames,
 * while logo and audio timing runs on the seconds the world is stepped. Scripted input is queued
 * for a coming frame and can be read only after that frame has run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app_world.h"
#include "engine/audio/audio.h"
#include "engine/core/clock.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/components.h"
#include "engine/ui/graphics.h"
#include "framework/app/app.h"
#include "framework/app/audio_manager.h"
#include "framework/app/input_util.h"
#include "framework/app/loading.h"
#include "framework/app/switchers.h"

using namespace engine;
using namespace engine::test;
using namespace framework;

namespace {

// The bar that both loader tests share. "Mid" and "Text" name children of the bar, and the tests
// read the progress from the "Text" child, so renaming that child breaks their lookups.
const char* kBar = R"({"name": "Bar", "components": [{"type": "RectTransform"}, {"type": "PanelProgressbar",
    "m_imageMid": "Mid", "m_text": "Text"}], "children": [
    {"name": "Mid", "components": [{"type": "RectTransform"}, {"type": "Image", "imageType": "Filled"}]},
    {"name": "Text", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]})";

// Covers the percentage text on its own and then a whole load: the bar starts at 0 %, ends at 100
// % and hides together with the loader object.
TEST(SceneLoader, ProgressTextsAndTheBarDuringABackgroundLoad) {
  EXPECT_EQ(SceneLoader::ProgressText(0.0f), "Loading 0%...");
  EXPECT_EQ(SceneLoader::ProgressText(0.3f), "Loading 30%...");
  // The percentage is cut off, not rounded: 0.456 gives 45, where rounding would give 46.
  EXPECT_EQ(SceneLoader::ProgressText(0.456f), "Loading 45%...");
  AppWorld w;
  Object* bar = w.Spawn(kBar);
  // The loader starts inactive, so the load has to work from an object that was switched off in
  // the scene.
  Object* loaderObj = w.Spawn(R"({"name": "Loader", "active": false, "components": [{"type": "SceneLoader"}]})");
  ASSERT_NE(loaderObj, nullptr);
  // Snippet scenes resolve "/" inside their own file: wire the bar in code.
  auto* loader = loaderObj->GetComponent<SceneLoader>();
  loader->m_panelProgressbar = bar->GetComponent<PanelProgressbar>();
  loader->LoadAsync("Scenes/Title");
  auto* text = bar->transform().Find("Text")->gameObject()->GetComponent<ui::Text>();
  // Taken before any frame has run. The snippet gives the label no text, so "Loading 0%..." as the
  // first entry shows that LoadAsync itself writes it at once.
  std::vector<std::string> seen{text->text};
  // The bar hiding is the sign that the load is over. The limit of 400 frames keeps a stuck load
  // from hanging the run; it then fails on the activeSelf check below.
  for (int i = 0; i < 400 && bar->activeSelf(); ++i) {
    w.Frames(1);
    // Only changes are kept, so the list holds the sequence of texts and not one entry per frame.
    if (seen.back() != text->text) seen.push_back(text->text);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(bar->activeSelf()) << "the bar hides once the scene has loaded";
  EXPECT_FALSE(loaderObj->activeSelf());
  EXPECT_EQ(seen.front(), "Loading 0%...");
  EXPECT_EQ(seen.back(), "Loading 100%...");
  EXPECT_NE(Object::Find("CanvasTitle"), nullptr);
  EXPECT_EQ(SceneManager::GetActiveScene()->path(), "Scenes/Title") << "the loaded scene becomes active";
}

// A file that cannot be read must neither stop the files after it nor shift their places in the
// result.
TEST(FileLoader, MissingFirstFileAndProgressSteps) {
  AppWorld w;
  std::string file = w.dataDir() + "/b.bin";
  std::ofstream(file) << "hello";
  Object* bar = w.Spawn(kBar);
  Object* o = w.Spawn(R"({"name": "Files", "active": false, "components": [{"type": "FileLoader"}]})");
  auto* loader = o->GetComponent<FileLoader>();
  loader->m_panelProgressbar = bar->GetComponent<PanelProgressbar>();
  bool done = false;
  std::vector<std::vector<uint8_t>> result;
  // The handler copies the buffers into a local, so that they can be checked after the event has
  // returned.
  loader->onCompleteEvent.Add([&](const std::vector<std::vector<uint8_t>>& r) {
    done = true;
    result = r;
  });
  auto* text = bar->transform().Find("Text")->gameObject()->GetComponent<ui::Text>();
  // The missing path goes first on purpose: an empty result[0] and "hello" in result[1] show that
  // results keep the order of the request.
  loader->LoadAsync(true, {w.dataDir() + "/missing.bin", file});
  w.Frames(1);
  // Two tiny files may be done within the first frame, and then the text has already moved on. The
  // 10 % step is checked only while the load is still running.
  if (!done) {
    EXPECT_EQ(text->text, "loading 10%...");
  }
  std::vector<std::string> seen;
  for (int i = 0; i < 500 && !done; ++i) {
    // Sampled before the frame is stepped, while done is still false, so each entry is a text
    // shown before completion.
    seen.push_back(text->text);
    w.Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(done);
  ASSERT_EQ(result.size(), 2u);
  EXPECT_TRUE(result[0].empty());
  EXPECT_EQ(std::string(result[1].begin(), result[1].end()), "hello");
  // substr(8) drops "loading " and stoi stops at the percent sign, so "loading 10%..." reads as
  // 10. Before completion the bar may show 90 at most; 100 is kept for the end.
  for (auto& s : seen) EXPECT_LE(std::stoi(s.substr(8)), 90) << s;
  EXPECT_EQ(text->text, "loading 100%...");
  EXPECT_FALSE(o->activeSelf());
}

// The fade needs both conditions, five seconds shown and another scene loaded, so it starts at the
// larger of the two times.
TEST(PanelLogoScreen, FadesAtTheLaterOfFiveSecondsAndAnotherSceneLoading) {
  struct Row {
    double loadAt;
    double fadeAt;
  };
  // With the scene at 2 s the five seconds decide, giving 5; with the scene at 8 s the load
  // decides, giving 8.
  for (Row r : {Row{2.0, 5.0}, Row{8.0, 8.0}}) {
    // Steps of 0.1 s make the run short and set the precision: an event can be seen only at a
    // frame, hence tolerances of about one and two frames below.
    AppWorld w({.frameDt = 0.1});
    Object* logo = w.Spawn(R"({"name": "Logo", "components": [{"type": "RectTransform"}, {"type": "CanvasGroup"},
                               {"type": "PanelLogoScreen", "m_canvasGroup": "."}]})");
    double start = Clock::SecondsSinceStart();
    // -1 means that the event never came. It lies far from both expected times, so a missing event
    // fails the checks.
    double fadeStart = -1, fadeEnd = -1;
    auto* p = logo->GetComponent<PanelLogoScreen>();
    p->onStartFadeOutEvent.Add([&] { fadeStart = Clock::SecondsSinceStart() - start; });
    p->onFadeOutEvent.Add([&] { fadeEnd = Clock::SecondsSinceStart() - start; });
    w.Seconds(r.loadAt);
    w.LoadScene(R"({"objects": [{"name": "LevelThing"}]})");
    // Both rows run 12 s in total (2 + 10 and 8 + 4), enough for the later fade, which ends at
    // about 9 s.
    w.Seconds(12.0 - r.loadAt);
    EXPECT_NEAR(fadeStart, r.fadeAt, 0.11) << "scene loaded at " << r.loadAt;
    // The fade itself lasts one second, and the logo object is switched off after it.
    EXPECT_NEAR(fadeEnd, r.fadeAt + 1.0, 0.21);
    EXPECT_FALSE(logo->activeSelf());
  }
}

// The two switches divide sources by their loop flag: looping ones count as music, the others as
// effects. Each switch is saved in the prefs, reaches sources that already exist and applies to
// effects started later.
TEST(AudioManager, MuteSweepPersistsAndEffectsCleanUp) {
  AppWorld w;
  Object* m = w.Spawn(R"({"name": "Audio", "components": [{"type": "AudioManager"}]})");
  auto* am = m->GetComponent<AudioManager>();
  EXPECT_FALSE(am->musicMute());
  EXPECT_FALSE(am->effectsMute());
  // Sources somebody else made are swept too.
  Object* other = w.Spawn(R"({"name": "Other", "components": [{"type": "AudioSource", "clip": "clip:test_tone",
                                "loop": true}]})");
  Object* oneShot = w.Spawn(R"({"name": "OneShot", "components": [{"type": "AudioSource", "clip": "clip:test_tone"}]})");
  am->SetMusicMute(true);
  EXPECT_EQ(Prefs::GetInt("AudioManager_musicMute"), 1);
  EXPECT_TRUE(other->GetComponent<AudioSource>()->mute);
  // The music switch must leave the one-shot source alone; only the effects switch below mutes it.
  EXPECT_FALSE(oneShot->GetComponent<AudioSource>()->mute);
  am->SetEffectsMute(true);
  EXPECT_EQ(Prefs::GetInt("AudioManager_EffectsMute"), 1);
  EXPECT_TRUE(oneShot->GetComponent<AudioSource>()->mute);
  auto clip = w.engine().assets().Load<AudioClip>("test_tone");
  ASSERT_TRUE(clip);
  AudioSource* fx = am->PlayEffect(clip, Vector3(1, 2, 3));
  EXPECT_TRUE(fx->mute) << "started after the switch: starts muted";
  EXPECT_EQ(fx->gameObject()->name(), "Play effect at point (AudioManager)");
  // The object is destroyed later in the test. The Ref can be asked whether it still lives, which
  // the plain pointer fx cannot.
  Ref<Object> fxObj = fx->gameObject();
  AudioSource* music = am->PlayMusic(clip, &m->transform());
  EXPECT_TRUE(music->loop);
  EXPECT_EQ(music->gameObject()->transform().parent(), &m->transform());
  // The clip lasts 0.5 s: at 0.3 s the effect must still be there, and after another 0.4 s, at 0.7
  // s, it must be gone. Being muted does not shorten its life.
  w.Seconds(0.3);
  EXPECT_TRUE(fxObj) << "still playing";
  w.Seconds(0.4);
  EXPECT_FALSE(fxObj) << "gone once its clip has played out";
  EXPECT_TRUE(Ref<AudioSource>(music)) << "music stays";
}

// An effect lives until its clip has played out: pausing it (a menu over the level) keeps it, and
// once resumed it plays to the end and goes. Stopping it ends it at once.
TEST(AudioManager, PausedEffectLivesUntilItHasPlayed) {
  AppWorld w;
  Object* m = w.Spawn(R"({"name": "Audio", "components": [{"type": "AudioManager"}]})");
  auto* am = m->GetComponent<AudioManager>();
  auto clip = w.engine().assets().Load<AudioClip>("test_tone");  // 0.5 s
  ASSERT_TRUE(clip);
  // Two equal effects start together, so pausing one and stopping the other is the only difference
  // between them.
  AudioSource* paused = am->PlayEffect(clip, Vector3(0));
  AudioSource* stopped = am->PlayEffect(clip, Vector3(0));
  Ref<Object> pausedObj = paused->gameObject(), stoppedObj = stopped->gameObject();
  w.Seconds(0.2);
  paused->Pause();
  stopped->Stop();
  // Four times the length of the clip. An effect whose life was counted from its start would be
  // gone by now, paused or not.
  w.Seconds(2.0);
  ASSERT_TRUE(pausedObj) << "paused at 0.2 s of 0.5 s: not played yet";
  EXPECT_FALSE(stoppedObj) << "a stopped effect will not play on";
  // The playback position stands still during the pause, which leaves 0.3 s to play.
  EXPECT_NEAR(paused->time(), 0.2f, 0.03f);
  paused->UnPause();
  // 0.2 s played before the pause and 0.2 s now make 0.4 of 0.5 s; the next 0.2 s pass the end.
  w.Seconds(0.2);
  EXPECT_TRUE(pausedObj) << "0.1 s still to play";
  w.Seconds(0.2);
  EXPECT_FALSE(pausedObj) << "played out";
}

// The picture is scaled by the smaller of the two ratios between box and sprite, so it touches the
// box on one side and never leaves it.
TEST(ImageSpriteFitSwitcher, FitsTheBoxKeepingProportions) {
  AppWorld w;
  Object* o = w.Spawn(R"({"name": "Pic", "components": [{"type": "RectTransform"}, {"type": "Image"},
                            {"type": "ImageSpriteFitSwitcher", "m_image": ".", "m_fitSize": [200, 100]}]})");
  auto* fit = o->GetComponent<ImageSpriteFitSwitcher>();
  auto* rt = o->GetComponent<ui::RectTransform>();
  // Ratios 200/400 = 0.5 and 100/100 = 1: the smaller gives 200 x 50.
  fit->SwapTo(ui::MakeSolidSprite("wide", 400, 100, Color::White()));
  EXPECT_TRUE(glm::all(glm::epsilonEqual(rt->sizeDelta(), Vector2(200, 50), 1e-3f)));
  // Ratios 200/50 = 4 and 100/50 = 2: the smaller gives 100 x 100, so small sprites grow too.
  fit->SwapTo(ui::MakeSolidSprite("small", 50, 50, Color::White()));
  EXPECT_TRUE(glm::all(glm::epsilonEqual(rt->sizeDelta(), Vector2(100, 100), 1e-3f))) << "scaled up as well";
  EXPECT_EQ(o->GetComponent<ui::Image>()->overrideSprite()->name, "small");
}

TEST(InputUtil, TouchAndMouseDevicesReadTheSame) {
  AppWorld w;
  auto& s = w.scripted();
  // Mouse device.
  s.setTouchSupported(false);
  // Input is scripted for the next frame, so each step is a pair: queue the event, then run one
  // frame before asking.
  s.MoveMouse(s.nextFrame(), {100, 100});
  w.Frames(1);
  s.MoveMouse(s.nextFrame(), {140, 90});
  w.Frames(1);
  EXPECT_EQ(InputUtil::GetSlideScreenDeltaPosition(), Vector2(0, 0)) << "button up: no slide however it moves";
  EXPECT_TRUE(InputUtil::IsTouchUp(0));
  s.PressMouse(s.nextFrame(), 0, {140, 90});
  w.Frames(1);
  Vector3 p;
  // A start value that no query returns here, so the check on finger proves that the call wrote
  // it.
  int finger = -5;
  EXPECT_TRUE(InputUtil::GetTouchBeganScreenPoint(false, p, finger));
  // The left mouse button stands in for finger 0, which lets callers treat both devices alike.
  EXPECT_EQ(finger, 0);
  EXPECT_EQ(Vector2(p), Vector2(140, 90));
  EXPECT_FALSE(InputUtil::IsTouchUp(0));
  // Touch device.
  s.setTouchSupported(true);
  s.ReleaseMouse(s.nextFrame(), 0);
  w.Frames(1);
  EXPECT_TRUE(InputUtil::IsTouchUp(3)) << "a finger that is not on the screen is up";
  EXPECT_FALSE(InputUtil::IsPointerOverUI(0)) << "no finger down";
  s.PressFinger(s.nextFrame(), 2, {10, 20});
  w.Frames(1);
  EXPECT_EQ(InputUtil::GetTouchWithFingerId(2, false, {}).fingerId, 2) << "empty phase list accepts any phase";
  // The finger went down in this frame, so its phase is not Moved and the filter rejects it. A
  // fingerId of -1 is the answer for no match.
  EXPECT_EQ(InputUtil::GetTouchWithFingerId(2, false, {TouchPhase::Moved}).fingerId, -1);
  EXPECT_TRUE(InputUtil::GetTouchBeganScreenPoint(false, p, finger));
  EXPECT_EQ(finger, 2);
  s.MoveFinger(s.nextFrame(), 2, {30, 20});
  w.Frames(1);
  EXPECT_TRUE(InputUtil::GetPressScreenPoint(false, p, finger));
  EXPECT_EQ(InputUtil::GetFirstTouch(TouchPhase::Moved, false).fingerId, 2);
  s.ReleaseFinger(s.nextFrame(), 2);
  w.Frames(1);
  EXPECT_TRUE(InputUtil::IsTouchUp(2));
}

// On a phone the slide comes from the finger: a scripted finger must move the same queries, so
// that steering can be tested and played with touches.
TEST(InputUtil, MovingFingerSlides) {
  AppWorld w;
  auto& s = w.scripted();
  s.setTouchSupported(true);
  s.PressFinger(s.nextFrame(), 0, {100, 100});
  w.Frames(1);
  EXPECT_EQ(InputUtil::GetSlideScreenDeltaPosition(), Vector2(0, 0)) << "the press itself is no movement";
  struct Row {
    Vector2 to;
    Vector2 slide;  // the pointer axes read 0.1 per pixel
    const char* why;
  } rows[] = {
      {{130, 100}, {3, 0}, "30 px to the right"},
      {{130, 100}, {0, 0}, "resting: no slide"},
      {{110, 120}, {-2, 2}, "back and up"},
  };
  // Each slide is measured from the previous position, not from the press: (130, 100) to (110,
  // 120) is -20 and +20 px, which reads as (-2, 2).
  for (const Row& r : rows) {
    s.MoveFinger(s.nextFrame(), 0, r.to);
    w.Frames(1);
    Vector2 d = InputUtil::GetSlideScreenDeltaPosition();
    EXPECT_TRUE(glm::all(glm::epsilonEqual(d, r.slide, 1e-4f))) << r.why << ": " << d.x << ", " << d.y;
  }
  // Two moves in one frame add up; a second finger does not steer.
  s.MoveFinger(s.nextFrame(), 0, {120, 120});
  // From (110, 120) through 120 to 150 the finger travels 40 px in one frame, which reads as 4.
  s.MoveFinger(s.nextFrame(), 0, {150, 120});
  s.PressFinger(s.nextFrame(), 1, {300, 300});
  w.Frames(1);
  EXPECT_TRUE(glm::all(glm::epsilonEqual(InputUtil::GetSlideScreenDeltaPosition(), Vector2(4, 0), 1e-4f)));
  s.MoveFinger(s.nextFrame(), 1, {400, 300});
  w.Frames(1);
  EXPECT_EQ(InputUtil::GetSlideScreenDeltaPosition(), Vector2(0, 0)) << "only the first finger slides";
  // The last move before the lift still counts; after it nothing moves.
  s.MoveFinger(s.nextFrame(), 0, {160, 120});
  // Move and lift share one frame: the 10 px from 150 to 160 still read as 1, and the frame after
  // reads zero.
  s.ReleaseFinger(s.nextFrame(), 0);
  w.Frames(1);
  EXPECT_TRUE(glm::all(glm::epsilonEqual(InputUtil::GetSlideScreenDeltaPosition(), Vector2(1, 0), 1e-4f)));
  w.Frames(1);
  EXPECT_EQ(InputUtil::GetSlideScreenDeltaPosition(), Vector2(0, 0));
}

}  // namespace
