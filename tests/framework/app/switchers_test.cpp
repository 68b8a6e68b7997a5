// The language and picture switchers, each in a scene snippet as the scenes carry them, with the
// application root that holds the language.
#include <gtest/gtest.h>

#include "app_world.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/ui/components.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "framework/app/app.h"
#include "framework/app/switchers.h"
#include "test_log.h"

using namespace engine;
using namespace engine::test;
using framework::App;

namespace {

// The application root with a language set in the scene.
App* SpawnApp(AppWorld& w, const char* language) {
  // The language is spliced into the JSON between two raw strings. The Delayer sits on the same
  // object because m_delayer refers to it with ".".
  Object* o = w.Spawn(std::string(R"({"name": "App", "components": [{"type": "App", "m_language": ")") + language +
                      R"(", "m_delayer": "."}, {"type": "Delayer"}]})");
  return o ? o->GetComponent<App>() : nullptr;
}

// A child of `root` by path, active or not.
Object* Child(Object* root, std::string_view path) {
  // Returning null for an unknown path lets a test check for it, but most callers here use the
  // result at once, so the path has to exist in their snippet.
  Transform* t = root->transform().Find(path);
  return t ? t->gameObject() : nullptr;
}

// The name of the sprite the image shows now, or an empty text when it shows none. The object must
// carry an Image.
std::string SpriteOf(Object* o) {
  ui::Sprite* s = o->GetComponent<ui::Image>()->activeSprite();
  return s ? s->name : "";
}

// The language is already set when the switchers are created, so they must take it up by
// themselves, without a change event to prompt them.
TEST(LanguageSwitchers, FollowTheLanguageFromCreationOn) {
  struct Row {
    const char* sceneLanguage;
    const char* picture;  // what LanguageSwapImage shows
    const char* text;     // what LanguageSwapTextString writes
    bool enShown, cnShown;
    const char* why;
  } rows[] = {
      {"CN", "key", "钥匙", false, true, "Chinese"},
      {"EN", "lock", "Key", true, false, "English"},
      {"AUTO", "lock", "as set", true, true, "AUTO: the English picture, text and objects untouched"},
  };
  // A new world per row, so no application root or language is left over from the row before.
  for (const Row& r : rows) {
    AppWorld w;
    // AUTO at creation would take the device's language: set it after, as a scene switch would.
    App* app = SpawnApp(w, std::string(r.sceneLanguage) == "AUTO" ? "EN" : r.sceneLanguage);
    ASSERT_NE(app, nullptr);
    // Done before the interface is spawned, so the switchers meet AUTO at their creation, like the
    // other two languages.
    if (std::string(r.sceneLanguage) == "AUTO") app->setLanguage(App::Language::AUTO);
    // The star picture, the text "as set" and the two active objects are starting states that no
    // language produces, so an untouched component can be told from a switched one.
    Object* ui = w.Spawn(R"({"name": "Ui", "components": [{"type": "RectTransform"}], "children": [
        {"name": "Picture", "components": [{"type": "RectTransform"}, {"type": "Image", "sprite": "sprite:star"},
            {"type": "LanguageSwapImage", "spriteEN": "sprite:lock", "spriteCN": "sprite:key"}]},
        {"name": "Label", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "as set"},
            {"type": "LanguageSwapTextString", "stringEN": "Key", "stringCN": "钥匙", "text": "."}]},
        {"name": "OnlyEN"}, {"name": "OnlyCN"},
        {"name": "Switch", "components": [{"type": "LanguageSwitcher", "enList": ["../OnlyEN"], "cnList": ["../OnlyCN"]}]}]})");
    ASSERT_NE(ui, nullptr) << r.why;
    w.Frames(1);
    EXPECT_EQ(SpriteOf(Child(ui, "Picture")), r.picture) << r.why;
    EXPECT_EQ(Child(ui, "Label")->GetComponent<ui::Text>()->text, r.text) << r.why;
    EXPECT_EQ(Child(ui, "OnlyEN")->activeSelf(), r.enShown) << r.why;
    EXPECT_EQ(Child(ui, "OnlyCN")->activeSelf(), r.cnShown) << r.why;
  }
}

// A language change reaches living switchers within the setLanguage call, and those destroyed
// before the change must not react.
TEST(LanguageSwitchers, ChangeAtOnceAndStopWithTheirObject) {
  AppWorld w;
  App* app = SpawnApp(w, "CN");
  Object* ui = w.Spawn(R"({"name": "Ui", "components": [{"type": "RectTransform"}], "children": [
      {"name": "Picture", "components": [{"type": "RectTransform"}, {"type": "Image"},
          {"type": "LanguageSwapImage", "spriteEN": "sprite:lock", "spriteCN": ""}]},
      {"name": "Label", "components": [{"type": "RectTransform"}, {"type": "Text"},
          {"type": "LanguageSwapTextString", "stringEN": "Shop", "stringCN": "商店", "text": "."}]},
      {"name": "A"}, {"name": "B"}, {"name": "Both"},
      {"name": "Switch", "components": [{"type": "LanguageSwitcher", "enList": ["../A", "../Both"], "cnList": ["../B", "../Both"]}]}]})");
  w.Frames(1);
  Object* picture = Child(ui, "Picture");
  EXPECT_EQ(SpriteOf(picture), "") << "no Chinese picture: the image keeps what it had";
  EXPECT_EQ(Child(ui, "Label")->GetComponent<ui::Text>()->text, "商店");
  EXPECT_FALSE(Child(ui, "A")->activeSelf());
  EXPECT_TRUE(Child(ui, "B")->activeSelf());

  // No frame runs between this call and the checks, so a switcher that waited for its next update
  // would fail here.
  app->setLanguage(App::Language::EN);
  EXPECT_EQ(SpriteOf(picture), "lock");
  EXPECT_EQ(Child(ui, "Label")->GetComponent<ui::Text>()->text, "Shop");
  EXPECT_TRUE(Child(ui, "A")->activeSelf());
  EXPECT_FALSE(Child(ui, "B")->activeSelf());
  // For English the enList is switched on first and the cnList off after it, so an object in both
  // ends up hidden. Swapping the two steps would turn this around.
  EXPECT_FALSE(Child(ui, "Both")->activeSelf()) << "in both lists: shown, then hidden";

  // Destroyed components no longer answer (and nothing dangles).
  Object::Destroy(Child(ui, "Label"));
  Object::Destroy(Child(ui, "Switch"));
  // Lets the destruction take effect before the language changes again.
  w.Frames(1);
  app->setLanguage(App::Language::CN);
  // B was hidden by the change to English, and a living switcher would show it again for Chinese.
  // Still hidden means that nobody answered.
  EXPECT_FALSE(Child(ui, "B")->activeSelf()) << "the switcher is gone";
}

// With m_useFitSwitcher the picture goes through the ImageSpriteFitSwitcher on the same object.
// Without that component an error is logged and the image is left alone.
TEST(LanguageSwapImage, FitSwitcherShowsThePictureInItsBoxAndItsAbsenceIsReported) {
  AppWorld w;
  SpawnApp(w, "EN");
  Object* fit = w.Spawn(R"({"name": "Fit", "components": [{"type": "RectTransform"}, {"type": "Image"},
      {"type": "ImageSpriteFitSwitcher", "m_image": ".", "m_fitSize": [50, 50]},
      {"type": "LanguageSwapImage", "spriteEN": "sprite:lock", "m_useFitSwitcher": true}]})");
  w.Frames(1);
  ui::Image* img = fit->GetComponent<ui::Image>();
  // The fit switcher sets the override sprite, so finding one here shows which way the picture
  // went.
  ASSERT_TRUE(img->overrideSprite());
  EXPECT_EQ(img->overrideSprite()->name, "lock") << "shown through the fit switcher";
  Vector2 size = fit->GetComponent<ui::RectTransform>()->sizeDelta();
  // The box is square, so the longer side of the sprite fills it whatever its proportions are.
  EXPECT_NEAR(std::max(size.x, size.y), 50.0f, 1e-3f) << "fitted to the box";

  engine::test::ExpectLog("useFitSwitcher 为 true 时，必须给游戏对象添加 ImageSpriteFitSwitcher 组件", LogType::Error);
  // Counting starts afresh right before the spawn, so the one error counted below belongs to the
  // bare object.
  Log::ResetCounts();
  Object* bare = w.Spawn(R"({"name": "Bare", "components": [{"type": "RectTransform"}, {"type": "Image", "sprite": "sprite:star"},
      {"type": "LanguageSwapImage", "spriteEN": "sprite:lock", "m_useFitSwitcher": true}]})");
  w.Frames(1);
  EXPECT_EQ(Log::Count(LogType::Error), 1) << "the missing fit switcher is reported once";
  EXPECT_EQ(SpriteOf(bare), "star") << "and the picture stays";
}

// Covers direct choice by index, the step to the next sprite on each click, and the index check.
TEST(ImageSwitcher, SwapsByIndexAndTheButtonAlternatesOnClick) {
  AppWorld w;
  Object* o = w.Spawn(R"({"name": "Toggle", "components": [{"type": "RectTransform"}, {"type": "Image", "sprite": "sprite:key"},
      {"type": "Button"}, {"type": "ButtonImageSwitcher", "sprites": ["sprite:star", "sprite:lock"]}]})");
  ASSERT_NE(o, nullptr);
  w.Frames(1);
  auto* sw = o->GetComponent<framework::ButtonImageSwitcher>();
  // The snippet names no image, so the switcher has to find the one beside it.
  ASSERT_TRUE(sw->image) << "the image of its own object";
  auto* button = o->GetComponent<ui::Button>();
  std::vector<std::string> shown;
  // The image starts with "key", which is not in the list, so the first click picks index 0, the
  // second index 1, and the third wraps back to 0.
  for (int i = 0; i < 3; ++i) {
    button->Press();
    shown.push_back(SpriteOf(o));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"star", "lock", "star"})) << "from a picture not in the list: the first";
  sw->SwapTo(1);
  EXPECT_EQ(SpriteOf(o), "lock");
  engine::test::ExpectLog("ImageSwitcher.SwapTo: sprite 2 out of range (0..1)", LogType::Error);
  Log::ResetCounts();
  // Two sprites allow the indexes 0 and 1, so 2 is the first one out of range.
  sw->SwapTo(2);
  EXPECT_EQ(Log::Count(LogType::Error), 1) << "out of range is reported";
  EXPECT_EQ(SpriteOf(o), "lock") << "and changes nothing";

  // Same set-up with only isSwapOnClick turned off, so the flag alone explains why the picture
  // stays.
  Object* still = w.Spawn(R"({"name": "Still", "components": [{"type": "RectTransform"}, {"type": "Image", "sprite": "sprite:key"},
      {"type": "Button"}, {"type": "ButtonImageSwitcher", "isSwapOnClick": false, "sprites": ["sprite:star", "sprite:lock"]}]})");
  w.Frames(1);
  still->GetComponent<ui::Button>()->Press();
  EXPECT_EQ(SpriteOf(still), "key") << "without swap on click a click changes nothing";
}

// The button reads the master volume once when it starts and picks its picture from it. Of the
// volumes tried only 0 gives the second sprite; 0.3 still counts as sound on.
TEST(ButtonMute, ShowsTheMasterVolumeWhenItStarts) {
  AppWorld w;
  struct Row {
    float volume;
    const char* picture;
  } rows[] = {{1.0f, "star"}, {0.0f, "lock"}, {0.3f, "star"}};
  // Numbers the objects Mute0, Mute1 and Mute2, since all three rows live in the same world.
  int n = 0;
  for (const Row& r : rows) {
    // Has to come before the spawn, because the volume is read at the start and not again.
    AudioListener::setVolume(r.volume);
    Object* o = w.Spawn(R"({"name": "Mute)" + std::to_string(n++) + R"(", "components": [{"type": "RectTransform"},
        {"type": "Image"}, {"type": "Button"}, {"type": "ButtonImageSwitcher", "sprites": ["sprite:star", "sprite:lock"]},
        {"type": "ButtonMute"}]})");
    w.Frames(1);
    EXPECT_EQ(SpriteOf(o), r.picture) << "master volume " << r.volume;
    // The 0.0 row is the one that tells: it must keep "lock" although the volume is now full. The
    // other rows would show "star" either way.
    AudioListener::setVolume(1.0f);
    w.Frames(1);
    EXPECT_EQ(SpriteOf(o), r.picture) << "it does not follow later changes";
  }
}

}  // namespace
