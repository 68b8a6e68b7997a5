// The cross-promotion service and panel against the development server on 127.0.0.1, in a
// headless engine with the real net module and preference store.
//
// A "later start" of the panel is a new strip object in the same engine: the service object,
// the cache files and the preference values carry over, as they do across scene loads.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/net/image.h"
#include "engine/net/module.h"
#include "moregames/more_games_manager.h"
#include "moregames/prefs_seam.h"
#include "moregames/sever_manager.h"
#include "moregames_server/server.h"
#include "test_world.h"
#if MOREGAMES_TEST_PREFS
#include "engine/prefs/module.h"
#include "test_log.h"
#endif

namespace fs = std::filesystem;
using engine::net::Image;

namespace {

// SetUp hands the service origin + "/app/" as its base address, so this is where its list request
// for json/moregamesandroid.json arrives. Tests use the same path to replace the list, count its
// fetches or make it fail.
const char* kListPath = "/app/json/moregamesandroid.json";

// A solid picture whose red channel tells the games apart.
std::string Picture(int shade, int w = 24, int h = 16) {
  Image img;
  img.width = w;
  img.height = h;
  // Four bytes per pixel: the default 24 x 16 picture takes 1536 bytes. Casting the width first
  // makes the whole product a size_t instead of an int.
  img.rgba.resize(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < img.rgba.size(); i += 4) {
    // The shade is cut to one byte, so it has to stay within 0 to 255. With ServeGames' 10 + i *
    // 20 that holds up to game 12 (250); game 13 would wrap from 270 to 14 and look like a
    // different game.
    img.rgba[i] = static_cast<uint8_t>(shade);
    img.rgba[i + 1] = 40;
    img.rgba[i + 2] = 200;
    img.rgba[i + 3] = 255;
  }
  // PNG is lossless, which is what lets a test compare the decoded red channel with the exact
  // shade instead of a range.
  auto png = engine::net::EncodePng(img);
  return std::string(png.begin(), png.end());
}

struct Game {
  std::string packageName, imgURL;
};

// Builds the JSON by joining strings without escaping, so names and addresses must not contain
// quotes or backslashes. The appid is simply the game's index. The spaces and line breaks are
// needed too: the compaction test checks that the cached copy has lost them.
std::string ListDocument(int updateTime, const std::vector<Game>& games) {
  std::string s = "{\n  \"updateTime\": " + std::to_string(updateTime) + ",\n  \"list\": [";
  for (size_t i = 0; i < games.size(); ++i)
    s += std::string(i ? "," : "") + "\n    {\"appid\": \"" + std::to_string(i) + "\", \"packageName\": \"" +
         games[i].packageName + "\", \"imgURL\": \"" + games[i].imgURL + "\"}";
  return s + "\n  ]\n}\n";
}

// A missing file or one shorter than four bytes leaves the stream failed, so the answer is false.
// Only the start of the PNG signature is compared; a true result does not mean that the picture
// decodes.
bool IsPngFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  return in && std::string(magic, 4) == "\x89PNG";
}

// Each test gets its own server, world and record of opened packages. The market handler, the
// preference store pointer and the clock offset are static state that outlives a fixture, so SetUp
// and TearDown have to set and undo them in pairs.
class MoreGamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server has to run before the options are filled, because its origin, including the port
    // it was given, goes into moregames.serverUrl.
    ASSERT_GT(server.Start(0), 0);
    engine::test::TestWorldOptions o;
    o.settings = {std::string("moregames.serverUrl=") + server.origin() + "/app/"};
    world.emplace(o);
    world->Add<engine::NetSystem>(engine::SubsystemSlot::Net);
#if MOREGAMES_TEST_PREFS
    world->Add<engine::PrefsSystem>(engine::SubsystemSlot::Prefs, world->dataDir());
#else
    // Without the preference module the fixture's own table takes its place. It is a member, so it
    // lasts as long as the test body, and TearDown takes the pointer back before the fixture is
    // destroyed.
    moregames::SetPrefStore(&table);
#endif
    moregames::RegisterMoreGamesTypes();
    // The handler captures this fixture, so leaving it installed after the test would let a later
    // tap write into a destroyed vector.
    MoreGamesManager::SetShowMarketHandler([this](const std::string& p) { opened.push_back(p); });
  }
  // The handler and the preference store are unhooked first, then the world goes while the server
  // is still there to answer it, and the server stops last. The clock offset is put back to zero
  // because the next test would otherwise start on the day this one moved to.
  void TearDown() override {
    MoreGamesManager::SetShowMarketHandler(nullptr);
    moregames::SetPrefStore(nullptr);
    world.reset();
    server.Stop();
    engine::Clock::SetOffsetMs(0);
  }

  // Serves `count` games g0..g(count-1) with pictures img/g<i>.png.
  std::vector<Game> ServeGames(int count, int updateTime) {
    std::vector<Game> games;
    for (int i = 0; i < count; ++i) {
      // Package, picture path and shade all carry the same i: game 3 is com.maker.game3 with
      // img/g3.png and red 70. A test can therefore work out which picture belongs to a package
      // from the package name alone.
      games.push_back({"com.maker.game" + std::to_string(i), "img/g" + std::to_string(i) + ".png"});
      server.SetFile("/app/img/g" + std::to_string(i) + ".png", Picture(10 + i * 20));
    }
    // Replaces whatever list was served before, so a test that wants a different document has to
    // set it after this call.
    server.SetFile(kListPath, ListDocument(updateTime, games));
    return games;
  }

  // A strip with `slots` slot objects, after its first frame (Start has run).
  MoreGamesManager* SpawnStrip(int slots) {
    std::string refs, children;
    for (int i = 0; i < slots; ++i) {
      // The strip refers to its slots by name, and the children below carry the same names. For
      // two slots this gives "Slot0","Slot1" here and two child objects called Slot0 and Slot1.
      refs += std::string(i ? "," : "") + "\"Slot" + std::to_string(i) + "\"";
      children += std::string(i ? "," : "") + "{\"name\": \"Slot" + std::to_string(i) + "\"}";
    }
    engine::Object* o = world->Spawn("{\"name\": \"MoreGames\", \"components\": [{\"type\": \"MoreGamesManager\", "
                                     "\"moreGamesList\": [" + refs + "]}], \"children\": [" + children + "]}");
    EXPECT_NE(o, nullptr);
    world->Frames(1);
    return o ? o->GetComponent<MoreGamesManager>() : nullptr;
  }
  void DestroyStrip(MoreGamesManager* m) {
    engine::Object::Destroy(m->gameObject());
    world->Frames(1);
  }

  // Frames until `done` holds; the cap only keeps a broken build from hanging.
  bool RunUntil(const std::function<bool()>& done) {
    // The cap uses the steady clock, not engine::Clock, so moving the engine to tomorrow cannot
    // make it run out. The condition is tested before the first frame, so one that already holds
    // costs no frame, and the sleep gives worker threads and sockets real time between frames.
    auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > cap) return false;
      world->Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Frames for a while so that anything in flight has landed.
  void Settle(int frames = 30) {
    // Meant for checks that something did not happen, where there is no condition to wait for. The
    // default is 30 frames with 2 ms of sleep each, so at least 60 ms of real time.
    for (int i = 0; i < frames; ++i) {
      world->Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  int ActiveSlots(MoreGamesManager* m) {
    int n = 0;
    // The reference is tested before activeSelf() is called, so a slot that points to nothing
    // counts as inactive.
    for (auto& s : m->moreGamesList) n += s.get() && s.get()->activeSelf();
    return n;
  }
  // The defaults here and in PrefInt mark a key that was never written: an empty text for strings
  // and -1 for numbers, which keeps a missing updateTime apart from a stored 0.
  std::string Pref(const char* key) { return moregames::Prefs().GetString(key, ""); }
  int PrefInt(const char* key) { return moregames::Prefs().GetInt(key, -1); }
  // Both branches move by one day, 86400 seconds or 86400000 milliseconds. On a running clock the
  // offset is set, not added to, so a second call in the same test would not reach the day after.
  void MoveToTomorrow() {
    if (engine::Clock::IsFixed()) engine::Clock::Advance(86400);
    else engine::Clock::SetOffsetMs(86400000);
  }
  int PictureHits() {
    int n = 0;
    // rfind with start position 0 can only match at the very beginning, so this is a prefix test;
    // each matching request adds one.
    for (auto& r : server.requests()) n += r.rfind("/app/img/", 0) == 0;
    return n;
  }
  std::string Data(const std::string& name) { return world->dataDir() + "/" + name; }
  // With an empty name this gives the picture folder itself with a slash at the end, which the
  // link test uses to create and clear the folder.
  std::string PictureFile(const std::string& name) { return world->dataDir() + "/moregames_pictures/" + name; }

  moregames_server::Server server;
  std::optional<engine::test::TestWorld> world;
  std::vector<std::string> opened;
  // A preference store in memory. The getters ask count() before they index, so reading a missing
  // key returns the caller's default and does not insert an entry.
  struct Table : moregames::PrefStore {
    std::map<std::string, int> ints;
    std::map<std::string, std::string> strings;
    int GetInt(const std::string& k, int d) override { return ints.count(k) ? ints[k] : d; }
    void SetInt(const std::string& k, int v) override { ints[k] = v; }
    std::string GetString(const std::string& k, const std::string& d) override { return strings.count(k) ? strings[k] : d; }
    void SetString(const std::string& k, const std::string& v) override { strings[k] = v; }
  } table;
};

// Three starts of the strip share one service, one cache and one preference store, and each should
// cost less or different traffic: list and ten pictures, then nothing, then the list alone. The
// requests seen by the server tell the cases apart, so they are cleared between the starts.
TEST_F(MoreGamesTest, FirstRunThenSameDayThenNextDay) {
  auto games = ServeGames(10, 5);
  MoreGamesManager* strip = SpawnStrip(4);
  EXPECT_EQ(ActiveSlots(strip), 0) << "nothing is shown before the pictures are in";
  // Ten games for four slots, so a full strip shows only a part of the list and the picture count
  // below can tell "all fetched" from "only the chosen ones fetched".
  ASSERT_TRUE(RunUntil([&] { return ActiveSlots(strip) == 4; }));

  // First run: the list and every picture (not only the chosen ones) were fetched and cached.
  EXPECT_EQ(server.HitCount(kListPath), 1);
  EXPECT_EQ(PictureHits(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(IsPngFile(PictureFile("g" + std::to_string(i) + ".png"))) << i;
  EXPECT_TRUE(fs::exists(Data("moregamesandroid.json")));
  EXPECT_EQ(PrefInt(moregames::UpdateTimeKey), 5);
  EXPECT_EQ(Pref(moregames::LoadedImgTimeKey), moregames::LongDateString(engine::Clock::NowMs()));

  // Four different games, each slot showing its own game's picture.
  ASSERT_EQ(strip->ranList.size(), 4u);
  std::set<std::string> shown;
  for (int i = 0; i < 4; ++i) {
    const GameItem& g = strip->ranList[i];
    shown.insert(g.packageName);
    // Takes the index back out of the package name: "com.maker.game7" gives 7, whose picture has
    // red 10 + 7 * 20 = 150. The choice is random, so the expected shade has to be derived from
    // what was chosen.
    int index = std::stoi(g.packageName.substr(std::string("com.maker.game").size()));
    MoreGamesTexture t = strip->slotTexture(i);
    ASSERT_TRUE(t) << i;
    EXPECT_EQ(t->width, 24);
    EXPECT_EQ(t->rgba[0], 10 + index * 20) << "slot " << i << " shows the picture of " << g.packageName;
  }
  // A set drops duplicates, so four entries prove that no game was chosen twice.
  EXPECT_EQ(shown.size(), 4u);

  // Tapping slot 1 opens the second game of the choice.
  strip->OnClick(1);
  strip->OnClick(7);  // no item there: nothing
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], strip->ranList[1].packageName);

  // Same day: the cached choice shows (read and decoded on a worker, so a few frames on) and no
  // request is made.
  DestroyStrip(strip);
  // Cleared while no strip exists, so whatever the server records from here on was caused by the
  // next start.
  server.ClearRequests();
  strip = SpawnStrip(4);
  ASSERT_TRUE(RunUntil([&] { return ActiveSlots(strip) == 4; }));
  // The slots can fill from the cache before a stray request would reach the server, so some more
  // frames pass before the request list is expected to be empty.
  Settle();
  EXPECT_TRUE(server.requests().empty());

  // Next day, same updateTime: the list is fetched, no picture, only the date changes.
  DestroyStrip(strip);
  server.ClearRequests();
  // The clock moves before the new strip spawns, because its start compares the stored date with
  // the current day.
  MoveToTomorrow();
  strip = SpawnStrip(4);
  ASSERT_TRUE(RunUntil([&] { return ActiveSlots(strip) == 4; })) << "the cached choice shows";
  // The slots being active says nothing about the network here, since the cached choice shows
  // first. The hit appears once the server has the request and the date changes only when the
  // answer has been handled, so both are awaited.
  ASSERT_TRUE(RunUntil([&] { return server.HitCount(kListPath) == 1 &&
                                    Pref(moregames::LoadedImgTimeKey) == moregames::LongDateString(engine::Clock::NowMs()); }));
  Settle();
  // The served updateTime is still 5 and equals the stored one, which is why the pictures are not
  // fetched again.
  EXPECT_EQ(PictureHits(), 0);
  EXPECT_EQ(PrefInt(moregames::UpdateTimeKey), 5);
}

TEST_F(MoreGamesTest, NewUpdateTimeWithOneFailingPictureStillWritesTheKeysAndHidesThatSlot) {
  engine::test::ExpectLog("moregames: picture http://");
  ServeGames(3, 5);
  MoreGamesManager* strip = SpawnStrip(4);
  // Three games for four slots, so three active slots is as full as this strip gets.
  ASSERT_TRUE(RunUntil([&] { return ActiveSlots(strip) == 3; }));
  DestroyStrip(strip);

  // Next day the server has a new version with a fourth game whose picture fails.
  auto games = ServeGames(3, 6);
  games.push_back({"com.maker.fresh", "img/fresh.png"});
  server.SetFile(kListPath, ListDocument(6, games));
  server.SetFailure("/app/img/fresh.png", 500);
  server.ClearRequests();
  MoveToTomorrow();
  strip = SpawnStrip(4);
  // The keys are written when the last picture is in; the cached pictures are then read back.
  ASSERT_TRUE(RunUntil([&] { return PrefInt(moregames::UpdateTimeKey) == 6 && !SeverManager::instance()->isImgReading; }));
  // Three of the four pictures were cached the day before; the changed updateTime makes the
  // service fetch those again as well.
  EXPECT_EQ(PictureHits(), 4) << "every picture of the new list is fetched";
  EXPECT_EQ(Pref(moregames::LoadedImgTimeKey), moregames::LongDateString(engine::Clock::NowMs()));
  // Four games for four slots, so the failing game is certain to be in the choice, though its
  // position is random. The loop below finds it by package name and relies on item i belonging to
  // slot i.
  ASSERT_EQ(strip->ranList.size(), 4u);
  EXPECT_EQ(ActiveSlots(strip), 3);
  for (int i = 0; i < 4; ++i) {
    bool fresh = strip->ranList[i].packageName == "com.maker.fresh";
    EXPECT_EQ(strip->moreGamesList[i].get()->activeSelf(), !fresh) << "slot " << i;
  }
  // A failed download leaves no file behind, so the later read from the cache has nothing to show
  // for this game either.
  EXPECT_FALSE(fs::exists(PictureFile("fresh.png")));
}

TEST_F(MoreGamesTest, ShortListShowsOnlyItsGames) {
  ServeGames(2, 1);
  MoreGamesManager* strip = SpawnStrip(4);
  // As in the previous test, the key tells that the downloads are over and isImgReading that the
  // slots have received their pictures.
  ASSERT_TRUE(RunUntil([&] { return PrefInt(moregames::UpdateTimeKey) == 1 && !SeverManager::instance()->isImgReading; }));
  EXPECT_EQ(strip->ranList.size(), 2u);
  EXPECT_EQ(ActiveSlots(strip), 2);
  // The choice fills the slots from the front. With two active slots in total, these two being
  // active means that slots 2 and 3 are hidden.
  EXPECT_TRUE(strip->moreGamesList[0].get()->activeSelf());
  EXPECT_TRUE(strip->moreGamesList[1].get()->activeSelf());
  EXPECT_NE(strip->ranList[0].packageName, strip->ranList[1].packageName);
}

TEST_F(MoreGamesTest, PackageNamesLoseTheirSpacesAndBadOnesNeverOpen) {
  engine::test::ExpectLog("moregames: package name \"com.maker;reboot\" is not valid; store page not opened");
  server.SetFile("/app/img/g0.png", Picture(50));
  // Two spaces in the package name, one after the dot and one inside the last part; both are gone
  // from the item and from the cached file.
  server.SetFile(kListPath, ListDocument(2, std::vector<Game>{Game{"com.maker. spaced game", "img/g0.png"}}));
  MoreGamesManager* strip = SpawnStrip(1);
  ASSERT_TRUE(RunUntil([&] { return ActiveSlots(strip) == 1; }));
  EXPECT_EQ(strip->ranList[0].packageName, "com.maker.spacedgame");
  std::ifstream cached(Data("moregamesandroid.json"));
  std::string text((std::istreambuf_iterator<char>(cached)), {});
  EXPECT_NE(text.find("\"com.maker.spacedgame\""), std::string::npos) << text;
  EXPECT_EQ(text.find(' '), std::string::npos) << "the cache is compacted";
  strip->OnClick(0);
  // The name is changed directly in the choice because OnClick reads it at the moment of the tap.
  // The first tap opens the page, the second is refused for the semicolon, so exactly one package
  // is recorded.
  strip->ranList[0].packageName = "com.maker;reboot";
  strip->OnClick(0);
  EXPECT_EQ(opened, std::vector<std::string>{"com.maker.spacedgame"});
}

// The service on its own: addresses, cache names and the order of picture callbacks.
TEST_F(MoreGamesTest, PictureChainAddressesNamesAndCallbacks) {
  engine::test::ExpectLog("moregames: picture http://");
  // This picture lies outside /app/ and is listed with its full address, while the other items use
  // addresses relative to the base. One chain therefore covers both forms.
  server.SetFile("/cdn/p/a.jpg", Picture(90, 8, 8));  // PNG bytes under a .jpg name
  server.SetFile("/app/img/b.png", Picture(120));
  server.SetFile("/app/img/c.png", Picture(140));
  server.SetFailure("/app/img/missing.png", 404);
  SeverManager* sm = SeverManager::GetInstance();
  ASSERT_EQ(sm, SeverManager::GetInstance()) << "one instance";
  EXPECT_EQ(sm->gameObject()->name(), "SeverManagerGO");

  std::vector<std::pair<bool, bool>> calls;  // (has texture, isDone)
  // A failed picture may arrive as a null pointer or as an empty picture; both are recorded as
  // false.
  auto record = [&](MoreGamesTexture t, bool done) { calls.push_back({t && !t->empty(), done}); };
  std::vector<GameItem> list = {{"1", "com.a.a", server.origin() + "/cdn/p/a.jpg?x=1"},
                                {"2", "com.a.m", "img/missing.png"},
                                {"3", "com.a.b", "img/b.png"}};
  sm->LoadMoreGamesImgFromNet(list, record);
  // The flag is already set when the call returns, before a frame has run, and this is what the
  // second call below is measured against.
  EXPECT_TRUE(sm->isImgLoading);
  // A second chain while one runs is ignored, also with another list.
  sm->LoadMoreGamesImgFromNet({{"4", "com.a.c", "img/c.png"}}, record);
  ASSERT_TRUE(RunUntil([&] { return !sm->isImgLoading; }));
  Settle(10);
  // One entry per item in list order. The failed middle picture is reported too and does not stop
  // the chain, and isDone is true for the last item alone.
  EXPECT_EQ(calls, (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}, {true, true}}));
  // Requests arrive in the order of the list, and the server records the path without the query,
  // so "?x=1" does not appear.
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"/cdn/p/a.jpg", "/app/img/missing.png", "/app/img/b.png"}));
  EXPECT_TRUE(IsPngFile(PictureFile("a.jpg"))) << "cached under the address's last segment, as PNG";
  EXPECT_TRUE(IsPngFile(PictureFile("b.png")));
  EXPECT_FALSE(fs::exists(PictureFile("missing.png")));
  EXPECT_FALSE(fs::exists(PictureFile("c.png")));

  // Reading back: an empty list calls nothing; then each item in order, empty where missing.
  std::vector<std::pair<bool, int>> reads;
  auto readRecord = [&](MoreGamesTexture t, int i) { reads.push_back({t && !t->empty(), i}); };
  sm->LoadMoreGamesImgsRandomFromLocal({}, readRecord);
  EXPECT_TRUE(reads.empty());
  sm->LoadMoreGamesImgsRandomFromLocal(list, readRecord);
  EXPECT_TRUE(sm->isImgReading);
  EXPECT_TRUE(reads.empty()) << "decoded off the main thread, answered on later frames";
  ASSERT_TRUE(RunUntil([&] { return !sm->isImgReading; }));
  // The number is the item's place in the list that was passed in. The missing file is answered
  // with an empty picture instead of being skipped, so the caller can still match answers to
  // slots.
  EXPECT_EQ(reads, (std::vector<std::pair<bool, int>>{{true, 0}, {false, 1}, {true, 2}}));

  // A read asked for while one runs replaces it: only the newer one's pictures are delivered.
  reads.clear();
  sm->LoadMoreGamesImgsRandomFromLocal(list, readRecord);
  std::vector<std::pair<bool, int>> newer;
  // The second read uses a swapped, shorter list, so index 0 is now b.png and index 1 the missing
  // picture. Both reads use different vectors, which shows whose callback was called.
  sm->LoadMoreGamesImgsRandomFromLocal({list[2], list[1]}, [&](MoreGamesTexture t, int i) { newer.push_back({t && !t->empty(), i}); });
  ASSERT_TRUE(RunUntil([&] { return !sm->isImgReading; }));
  EXPECT_TRUE(reads.empty());
  EXPECT_EQ(newer, (std::vector<std::pair<bool, int>>{{true, 0}, {false, 1}}));
}

// Many image hosts serve pictures under names without an extension; the pictures have a folder
// of their own, so even a picture named like the list or the preference store replaces neither.
TEST_F(MoreGamesTest, PicturesWithoutExtensionAreCachedInTheirOwnFolder) {
  ServeGames(1, 2);
  SeverManager* sm = SeverManager::GetInstance();
  std::vector<std::optional<MoreGamesData>> lists;
  sm->LoadMoreGamesListFromNet([&](const std::optional<MoreGamesData>& d) { lists.push_back(d); });
  // The list has to be in the cache before the pictures come, or there would be no file whose
  // bytes could be compared afterwards.
  ASSERT_TRUE(RunUntil([&] { return !lists.empty(); }));
  ASSERT_TRUE(lists[0].has_value());
  const std::string listBefore = moregames::ReadWholeFile(Data("moregamesandroid.json"), 1 << 20).value_or("");
  ASSERT_FALSE(listBefore.empty());

  server.SetFile("/app/pic/7f3a9c", Picture(60));
  server.SetFile("/app/pic/moregamesandroid.json", Picture(80));
  // The first name loses its query and becomes 7f3a9c. The second ends in the same file name as
  // the cached list, so it would replace that list if both were stored in one folder.
  std::vector<GameItem> items = {{"1", "com.a.a", "pic/7f3a9c?size=300"}, {"2", "com.a.b", "pic/moregamesandroid.json"}};
  std::vector<bool> got;
  sm->LoadMoreGamesImgFromNet(items, [&](MoreGamesTexture t, bool) { got.push_back(t && !t->empty()); });
  ASSERT_TRUE(RunUntil([&] { return !sm->isImgLoading; }));
  Settle(10);
  EXPECT_EQ(got, (std::vector<bool>{true, true}));
  EXPECT_TRUE(IsPngFile(PictureFile("7f3a9c")));
  EXPECT_TRUE(IsPngFile(PictureFile("moregamesandroid.json")));
  // Compares the whole content, not just existence: a picture written over the list would leave a
  // file of the same name.
  EXPECT_EQ(moregames::ReadWholeFile(Data("moregamesandroid.json"), 1 << 20).value_or(""), listBefore)
      << "the cached list is untouched";

  std::vector<std::pair<bool, int>> reads;
  sm->LoadMoreGamesImgsRandomFromLocal(items, [&](MoreGamesTexture t, int i) { reads.push_back({t && !t->empty(), i}); });
  ASSERT_TRUE(RunUntil([&] { return !sm->isImgReading; }));
  EXPECT_EQ(reads, (std::vector<std::pair<bool, int>>{{true, 0}, {true, 1}})) << "both read back from the cache";
}

// A picture far larger than its tile arrives, and is cached and read back, at most twice the
// tile's size, with its proportions.
TEST_F(MoreGamesTest, LargePicturesAreScaledDownToTheirTile) {
  server.SetFile("/app/img/wide.png", Picture(90, 1500, 700));
  SeverManager* sm = SeverManager::GetInstance();
  std::vector<std::pair<int, int>> sizes;
  auto record = [&](MoreGamesTexture t) { sizes.push_back(t ? std::make_pair(t->width, t->height) : std::make_pair(0, 0)); };
  std::vector<GameItem> items = {{"1", "com.a.a", "img/wide.png"}};
  sm->LoadMoreGamesImgFromNet(items, [&](MoreGamesTexture t, bool) { record(t); });
  ASSERT_TRUE(RunUntil([&] { return !sm->isImgLoading; }));
  sm->LoadMoreGamesImgsRandomFromLocal(items, [&](MoreGamesTexture t, int) { record(t); });
  ASSERT_TRUE(RunUntil([&] { return !sm->isImgReading; }));
  // The longer side is brought to the limit and the height follows. Multiplying comes first
  // because these are integers: 700 / 1500 on its own would be 0. With a side of 300, for example,
  // the height would be 140.
  const std::pair<int, int> want{SeverManager::MaxPictureSide, SeverManager::MaxPictureSide * 700 / 1500};
  // One size comes from the download and one from the cache, and both have to match. A missing
  // picture would be recorded as 0 x 0 and fail here.
  EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{want, want}));
  int w = 0, h = 0, n = 0;
  // stbi_info takes the size from the header of the stored file, so this checks what is on disk
  // independently of the engine's own decoding.
  ASSERT_TRUE(stbi_info(PictureFile("wide.png").c_str(), &w, &h, &n));
  EXPECT_EQ(std::make_pair(w, h), want) << "cached at the reduced size";
}

TEST_F(MoreGamesTest, HostileNamesNeverWriteOutsideTheDataFolder) {
  // Safe names the server does not have.
  engine::test::ExpectLog("/app/img/prefs.json failed: Status HTTP status 404", engine::LogType::Warning);
  engine::test::ExpectLog("/app/img/moregamesandroid.json failed: Status HTTP status 404", engine::LogType::Warning);
  engine::test::ExpectLog("moregames: picture name \"..\" is not a safe file name; picture skipped");
  engine::test::ExpectLog("moregames: picture name \".\" is not a safe file name; picture skipped");
  engine::test::ExpectLog("moregames: picture name \"prefs.json\" is not a safe file name; picture skipped");
  engine::test::ExpectLog("moregames: picture name \"moregamesandroid.json\" is not a safe file name; picture skipped");
  engine::test::ExpectLog("moregames: picture name \".hidden.png\" is not a safe file name; picture skipped");
  engine::test::ExpectLog("moregames: picture name \"img\\..\\y.png\" is not a safe file name; picture skipped");
  engine::test::ExpectLog("moregames: picture name \"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn");
  fs::path data = world->dataDir();
  fs::path parent = data.parent_path();
  std::string png = Picture(70);
  std::vector<GameItem> list;
  // What counts is the last segment of each address: "../../x.png" comes down to x.png and is
  // stored under that name inside the picture folder, while "img/.." comes down to ".." and is
  // skipped.
  for (std::string name : {"../../x.png", "..", "img/..", "img/.", "img/prefs.json", "img/moregamesandroid.json",
                           "img/.hidden.png", "img\\..\\y.png"}) {
    list.push_back({"", "com.a.b", name});
  }
  // A file name of 10,004 characters, far above the 100 that SafePictureFileName accepts.
  list.push_back({"", "com.a.b", "img/" + std::string(10000, 'n') + ".png"});
  server.SetFile("/x.png", png);  // where "../../x.png" would point from /app/
  // The same picture is also served under the address with its dots left in, so the item can be
  // downloaded whether or not they are resolved before the request.
  server.SetFile("/app/../../x.png", png);
  std::vector<bool> got;
  SeverManager* sm = SeverManager::GetInstance();
  sm->LoadMoreGamesImgFromNet(list, [&](MoreGamesTexture t, bool) { got.push_back(t && !t->empty()); });
  ASSERT_TRUE(RunUntil([&] { return !sm->isImgLoading; }));
  // Eight names from the loop and the long one make nine callbacks; a skipped name still has to
  // answer, or the chain would never reach its end.
  EXPECT_EQ(got.size(), list.size()) << "every item is still reported";
  // The longest climb in the list is two levels, so the parent folder and its parent are the
  // places to look.
  EXPECT_FALSE(fs::exists(parent / "x.png"));
  EXPECT_FALSE(fs::exists(parent.parent_path() / "x.png"));
  for (auto& entry : fs::directory_iterator(data)) {
    std::string n = entry.path().filename().string();
    // This test never loads a list, so even moregamesandroid.json directly in the data folder
    // would count as unexpected. The preference file is matched by prefix, which also admits names
    // that continue after prefs.json.
    EXPECT_TRUE(n == "moregames_pictures" || n.rfind("prefs.json", 0) == 0) << "unexpected file " << n;
  }
  // Creating the iterator throws when the folder does not exist, so this loop also requires that
  // the picture folder was made.
  for (auto& entry : fs::directory_iterator(data / "moregames_pictures")) {
    std::string n = entry.path().filename().string();
    EXPECT_EQ(n, "x.png") << "unexpected picture";
    EXPECT_TRUE(IsPngFile(entry.path().string()));
  }
}

// Links planted in the data folder: at the temporary files of the list and of a picture, and in
// place of the picture folder. No write goes through any of them; the cache still fills where
// it can.
TEST_F(MoreGamesTest, PlantedLinksNeverTakeACacheWriteOutsideTheDataFolder) {
  engine::test::ExpectLog("moregames: the picture folder ");
  engine::test::ExpectLog("is not a folder (a link or a file); pictures are not cached");
  fs::path outside = world->dataDir() + "-outside";
  // The folder lies beside the data folder and not in it, so one left over from an interrupted run
  // has to be removed here.
  fs::remove_all(outside);
  fs::create_directories(outside / "folder");
  // The stream is a temporary that closes at the end of the statement, so "keep" is on disk before
  // a link points at it.
  std::ofstream(outside / "secret") << "keep";
  fs::create_directories(PictureFile(""));
  fs::create_symlink(outside / "secret", Data("moregamesandroid.json.tmp"));
  fs::create_symlink(outside / "secret", PictureFile("g0.png.tmp"));
  // Opening a dangling link for writing would normally create its target, so the appearance of
  // "missing" would reveal a write that followed the link.
  fs::create_symlink(outside / "missing", PictureFile("g1.png.tmp"));  // a link to nothing yet
  ServeGames(2, 4);
  MoreGamesManager* strip = SpawnStrip(2);
  ASSERT_TRUE(RunUntil([&] { return ActiveSlots(strip) == 2; }));
  auto text = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  EXPECT_EQ(text(outside / "secret"), "keep");
  // symlink_status looks at the entry itself, so even a dangling link at this path would be
  // noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "missing")));
  for (const std::string& f : {Data("moregamesandroid.json"), PictureFile("g0.png"), PictureFile("g1.png")}) {
    // A plain status call would follow a link and accept a regular file behind it. With
    // symlink_status the cache file itself has to be a regular file, and the temporary name must
    // be gone, planted link included.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(f))) << f;
    EXPECT_FALSE(fs::exists(fs::symlink_status(f + ".tmp"))) << f;
  }
  EXPECT_TRUE(IsPngFile(PictureFile("g0.png")));

  // The picture folder replaced by a link to a folder outside: pictures still show, none is written.
  DestroyStrip(strip);
  fs::remove_all(PictureFile(""));
  // The path is built without a slash at the end because it has to name the link itself, not the
  // folder behind it.
  fs::create_directory_symlink(outside / "folder", fs::path(world->dataDir()) / "moregames_pictures");
  std::vector<bool> got;
  SeverManager* sm = SeverManager::GetInstance();
  sm->LoadMoreGamesImgFromNet({{"", "com.a.b", "img/g0.png"}}, [&](MoreGamesTexture t, bool) { got.push_back(t && !t->empty()); });
  ASSERT_TRUE(RunUntil([&] { return !sm->isImgLoading; }));
  // The caller still receives the downloaded picture: storing it is a separate step, and its
  // refusal does not turn the download into a failure.
  EXPECT_EQ(got, std::vector<bool>{true});
  EXPECT_TRUE(fs::is_empty(outside / "folder"));
  // remove() deletes the link and leaves its target alone; the target folder is then removed on
  // its own.
  fs::remove(fs::path(world->dataDir()) / "moregames_pictures");
  fs::remove_all(outside);
}

TEST_F(MoreGamesTest, OversizedAndBrokenAnswersAreRefusedCleanly) {
  engine::test::ExpectLog("moregames: picture http://");
  engine::test::ExpectLog("net: picture is cut short (no end marker): http://");
  engine::test::ExpectLog("net: not a picture we can decode (unknown image type): http://");
  engine::test::ExpectLog("moregames: list http://");
  engine::test::ExpectLog("moregames: list request http://");
  // Pictures: 50 MB, a truncated JPEG, an HTML error page.
  std::string jpeg;
  {
    std::vector<uint8_t> rgba(64 * 64 * 4, 180);
    // The encoder may deliver the file in several pieces, so the callback appends to the string.
    // It cannot capture, as a C function pointer is expected, and gets the string through the
    // context argument.
    stbi_write_jpg_to_func(
        [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
        &jpeg, 64, 64, 4, rgba.data(), 90);
    // Proves that the half file fails because it was cut. If the encoder had produced rubbish, the
    // case below would pass for the wrong reason.
    ASSERT_FALSE(engine::net::DecodeImage(jpeg).empty()) << "the whole file is a good picture";
  }
  server.SetHuge("/app/img/huge.png", 50u << 20, false);
  server.SetFile("/app/img/cut.jpg", jpeg);
  server.SetTruncated("/app/img/cut.jpg", jpeg.size() / 2);
  server.SetFile("/app/img/page.png", "<html>oops</html>");
  SeverManager* sm = SeverManager::GetInstance();
  std::vector<bool> got;
  sm->LoadMoreGamesImgFromNet({{"", "com.a.b", "img/huge.png"}, {"", "com.a.b", "img/cut.jpg"}, {"", "com.a.b", "img/page.png"}},
                              [&](MoreGamesTexture t, bool) { got.push_back(t && !t->empty()); });
  ASSERT_TRUE(RunUntil([&] { return !sm->isImgLoading; }));
  // Three failures in a row, and the chain still answers each item and finishes.
  EXPECT_EQ(got, (std::vector<bool>{false, false, false}));
  for (const char* n : {"huge.png", "cut.jpg", "page.png"}) EXPECT_FALSE(fs::exists(PictureFile(n))) << n;

  // Lists: a good one first, then a malformed one and a 50 MB one leave the cache as it was.
  ServeGames(2, 3);
  std::vector<std::optional<MoreGamesData>> lists;
  auto record = [&](const std::optional<MoreGamesData>& d) { lists.push_back(d); };
  sm->LoadMoreGamesListFromNet(record);
  // Each list call adds one answer to the vector, so its size tells which call has been answered.
  // The calls are made one at a time to keep lists[0], [1] and [2] tied to their cases.
  ASSERT_TRUE(RunUntil([&] { return lists.size() == 1; }));
  ASSERT_TRUE(lists[0]);
  EXPECT_EQ(lists[0]->list.size(), 2u);
  std::string cached = moregames::ReadWholeFile(Data("moregamesandroid.json"), 1 << 20).value_or("");
  server.SetMalformed(kListPath);
  sm->LoadMoreGamesListFromNet(record);
  ASSERT_TRUE(RunUntil([&] { return lists.size() == 2; }));
  // The malformed switch has to go first, so that the third answer is refused for its size and not
  // for its content.
  server.ClearSwitches();
  server.SetHuge(kListPath, 50u << 20, true);
  sm->LoadMoreGamesListFromNet(record);
  ASSERT_TRUE(RunUntil([&] { return lists.size() == 3; }));
  EXPECT_FALSE(lists[1]);
  EXPECT_FALSE(lists[2]);
  // The fallback "x" differs from the empty one used when the cache was first read. If both reads
  // failed, equal fallbacks would make the comparison pass.
  EXPECT_EQ(moregames::ReadWholeFile(Data("moregamesandroid.json"), 1 << 20).value_or("x"), cached);
  std::vector<GameItem> local;
  sm->LoadMoreGamesListFromLocal([&](const std::vector<GameItem>& l) { local = l; });
  // The local list also arrives through a callback on a later frame, so the test waits for it. Two
  // games prove that the refused answers left a cache that still parses.
  ASSERT_TRUE(RunUntil([&] { return !local.empty(); }));
  EXPECT_EQ(local.size(), 2u);
}

TEST_F(MoreGamesTest, NoServerKeepsTheStripHiddenAndQuiet) {
  server.Stop();  // nothing listens on the configured address any more
  // The counters cover the whole process, so they are set to zero just before the part whose
  // silence is checked.
  engine::Log::ResetCounts();
  MoreGamesManager* strip = SpawnStrip(4);
  // The strip gives no signal when its own request fails, so the test makes a request of its own
  // and waits for that. The optional keeps "not answered yet" apart from "answered without a
  // list".
  std::optional<bool> answered;
  SeverManager::GetInstance()->LoadMoreGamesListFromNet([&](const std::optional<MoreGamesData>& d) { answered = d.has_value(); });
  ASSERT_TRUE(RunUntil([&] { return answered.has_value(); }));
  Settle();
  EXPECT_FALSE(*answered);
  EXPECT_EQ(ActiveSlots(strip), 0);
  // A stored date would mark today as loaded, and a strip started later the same day would then
  // make no request, as the first test shows.
  EXPECT_EQ(Pref(moregames::LoadedImgTimeKey), "");
  EXPECT_EQ(engine::Log::Count(engine::LogType::Warning), 0);
  EXPECT_EQ(engine::Log::Count(engine::LogType::Error), 0);
}

}  // namespace

namespace {

TEST_F(MoreGamesTest, NoReachabilityAnswersEmptyAtOnceWithoutARequest) {
  ServeGames(2, 1);
  // Set after the world is running, so the service has to look at the setting when it is called
  // and not once at start.
  world->engine().settings().Set("platform.network", "none");
  std::optional<bool> answered;
  SeverManager::GetInstance()->LoadMoreGamesListFromNet([&](const std::optional<MoreGamesData>& d) { answered = d.has_value(); });
  // No frame runs between the call and this check, so an answer delivered on a later frame would
  // fail here.
  ASSERT_TRUE(answered.has_value()) << "answered inside the call";
  EXPECT_FALSE(*answered);
  Settle(5);
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
