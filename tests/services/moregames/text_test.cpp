// The text steps of the cross-promotion service: compaction, unescaping, cache names, the
// safety of names from the network, package names, list parsing and the stored date.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "moregames/more_games_manager.h"
#include "moregames/text.h"
#include "test_log.h"

using namespace moregames;

namespace {

TEST(MoreGamesText, TransStrRemovesAllWhitespaceKinds) {
  // The spaces inside the quoted value go as well: the function works on plain text and does not
  // know JSON strings. This is how a package name from the list loses its spaces.
  EXPECT_EQ(TransStr("{ \"packageName\" :\r\n\t\"com.maker. run ner\" }"), "{\"packageName\":\"com.maker.runner\"}");
  EXPECT_EQ(TransStr(""), "");
}

TEST(MoreGamesText, UnescapeResolvesJsonEscapes) {
  struct Row {
    std::string in, out;
    const char* why;
  };
  // Worked example for the pair: d83d gives 0x3d shifted left by 10, de00 adds 0x200, and with
  // 0x10000 the sum is U+1F600, which is F0 9F 98 80 in UTF-8. Sequences that cannot be resolved
  // are kept as written, except a lone surrogate, which has no valid UTF-8 form.
  for (const Row& r : std::vector<Row>{
           {"\\u4e2d\\u6587", "\xE4\xB8\xAD\xE6\x96\x87", "BMP code points to UTF-8"},
           {"\\ud83d\\ude00", "\xF0\x9F\x98\x80", "a surrogate pair is one code point"},
           {"\\ud83d", "\xEF\xBF\xBD", "a lone surrogate becomes U+FFFD"},
           {"a\\nb\\tc\\\\d\\/e\\\"f", "a\nb\tc\\d/e\"f", "short escapes"},
           {"\\u12", "\\u12", "a cut-short \\u stays as it is"},
           {"\\q", "\\q", "an unknown escape stays"},
           {"end\\", "end\\", "a trailing backslash stays"},
       })
    EXPECT_EQ(Unescape(r.in), r.out) << r.why;
}

TEST(MoreGamesText, CacheNameOfAnAddress) {
  struct Row {
    const char* in;
    const char* out;
  };
  // The name is what follows the last slash, with the query cut off. The query is kept when
  // nothing stands before it, so "dir/?v=1" gives "?v=1", and an address ending in a slash gives
  // an empty name, which SafePictureFileName refuses.
  for (const Row& r : std::vector<Row>{{"icons/game7.png?v=3", "game7.png"},
                                       {"http://cdn.example/p/a.jpg?x=1", "a.jpg"},
                                       {"img/b.png", "b.png"},
                                       {"json/moregamesandroid.json", "moregamesandroid.json"},
                                       {"plain.png", "plain.png"},
                                       {"?v=1", "?v=1"},
                                       {"dir/?v=1", "?v=1"},
                                       {"dir/", ""}})
    EXPECT_EQ(TransURLName(r.in), r.out) << r.in;
}

TEST(MoreGamesText, OnlySafePictureNamesReachTheDisk) {
  struct Row {
    // A std::string and not a C string, because the last row holds a zero byte. Its length of 6 is
    // given explicitly: "a", the zero byte and ".png".
    std::string name;
    bool safe;
    const char* why;
  };
  std::vector<Row> rows = {
      {"a.jpg", true, "ordinary"},
      {"Game_7-b.PNG", true, "upper-case extension"},
      {"..", false, "parent folder"},
      {".", false, "this folder"},
      {"", false, "empty"},
      {"..png", false, "leading dot"},
      {".hidden.png", false, "hidden file"},
      {"x\\y.png", false, "backslash separator"},
      {"a/b.png", false, "slash separator"},
      {"%2e%2e.png", false, "encoded characters"},
      {"moregamesandroid.json", true, "the pictures' own folder holds no list"},
      {"prefs.json", true, "nor the preference store"},
      {"settings.json", true, "nor the settings"},
      {"7f3a9c", true, "no extension, as many image hosts serve them"},
      {std::string(96, 'a') + ".png", true, "100 characters"},
      {std::string(97, 'a') + ".png", false, "101 characters"},
      {std::string(10000, 'a') + ".png", false, "10,000 characters"},
      {std::string("a\0.png", 6), false, "NUL inside"},
  };
  // The limit is 100 characters including the extension: 96 letters and ".png" pass, 97 do not.
  // List and preference file names are accepted here because pictures are kept in a separate
  // folder.
  for (const Row& r : rows) EXPECT_EQ(SafePictureFileName(r.name).has_value(), r.safe) << r.why;
}

TEST(MoreGamesText, PackageNames) {
  struct Row {
    std::string name;
    bool valid;
  };
  // Together the rows describe the rule: at least two parts joined by dots, none empty, none
  // starting with a digit, and no characters such as spaces, slashes or semicolons. The last two
  // rows fix the length: "a." and 253 letters make 255 and pass, one more does not.
  for (const Row& r : std::vector<Row>{{"com.maker.runner", true},
                                       {"a.b", true},
                                       {"com.maker_2.Game3", true},
                                       {"runner", false},
                                       {"com..runner", false},
                                       {".com.runner", false},
                                       {"com.runner.", false},
                                       {"com.2maker", false},
                                       {"com.maker;rm -rf", false},
                                       {"com.maker/../x", false},
                                       {"", false},
                                       {"a." + std::string(254, 'b'), false},
                                       {"a." + std::string(253, 'b'), true}})
    EXPECT_EQ(IsValidPackageName(r.name), r.valid) << r.name.substr(0, 40);
}

TEST(MoreGamesText, ParsingTheList) {
  engine::test::ExpectLog("moregames: list t refused: 1048589 bytes (limit 1048576)");
  engine::test::ExpectLog("moregames: list t: an entry that is not an object skipped");
  engine::test::ExpectLog("moregames: list t is not a JSON object; ignored");
  engine::test::ExpectLog("moregames: list t: updateTime is not a 32-bit integer; 0 used");
  engine::test::ExpectLog("moregames: list t: \"list\" is not an array; no games");
  engine::test::ExpectLog("moregames: list t: 301 games, only the first 256 kept");
  engine::test::ExpectLog("moregames: list t: an entry with a member over 2048 characters skipped");
  // Four entries go in and three come out. The text "junk" is dropped, while the entry with a
  // number as its package name stays with that member empty, and {} stays with all members at
  // their defaults. Unknown members such as "extra" and "x" are ignored.
  auto ok = ParseMoreGamesData(
      R"({"updateTime":5,"extra":true,"list":[{"appid":"1","packageName":"com.a.b","imgURL":"img/a.png","x":1},)"
      R"({"packageName":7,"imgURL":"img/b.png"},"junk",{}]})",
      "t");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->updateTime, 5);
  ASSERT_EQ(ok->list.size(), 3u) << "a non-object entry is skipped, an empty object kept";
  EXPECT_EQ(ok->list[0].appid, "1");
  EXPECT_EQ(ok->list[0].packageName, "com.a.b");
  EXPECT_EQ(ok->list[1].packageName, "") << "a member of the wrong type keeps its default";
  EXPECT_EQ(ok->list[1].imgURL, "img/b.png");

  struct Row {
    std::string text;
    bool parses;
    const char* why;
  };
  // Refusal and defaults are kept apart: a text that is not a complete JSON object gives no
  // result, while an object with unusable members gives one with updateTime 0 and no games.
  // 99999999999 is above the 32-bit maximum of 2147483647, so it becomes 0 and is not cut to other
  // digits.
  for (const Row& r : std::vector<Row>{{"{\"updateTime\":7,\"list\":[{\"appid\":", false, "cut short"},
                                       {"[]", false, "not an object"},
                                       {"", false, "empty"},
                                       {"<html></html>", false, "an error page"},
                                       {"{}", true, "no members: defaults"},
                                       {"{\"updateTime\":\"9\",\"list\":{}}", true, "wrong member types: defaults"},
                                       {"{\"updateTime\":99999999999}", true, "out of range: 0"},
                                       {"{\"list\":" + std::string(100000, '[') + std::string(100000, ']') + "}", false,
                                        "nested 100,000 deep"}}) {
    engine::test::ExpectLog("moregames: list t refused: nested more than 128 levels deep");
    auto d = ParseMoreGamesData(r.text, "t");
    EXPECT_EQ(d.has_value(), r.parses) << r.why;
    if (d) {
      // Only rows that parse get here, and each of them is built to end in defaults, so one check
      // fits them all.
      EXPECT_EQ(d->updateTime, 0) << r.why;
      EXPECT_TRUE(d->list.empty()) << r.why;
    }
  }

  std::string many = "{\"list\":[";
  for (int i = 0; i < 300; ++i) many += std::string(i ? "," : "") + "{\"packageName\":\"com.a.g" + std::to_string(i) + "\"}";
  // The over-long entry is number 301, beyond the 256 that are kept, so it cannot influence the
  // count. The document after this one holds such an entry alone, which shows that it is dropped
  // for its 5000 characters.
  many += ",{\"imgURL\":\"" + std::string(5000, 'x') + "\"}]}";
  auto capped = ParseMoreGamesData(many, "t");
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->list.size(), kMaxItems);
  auto longField = ParseMoreGamesData("{\"list\":[{\"imgURL\":\"" + std::string(5000, 'x') + "\"}]}", "t");
  ASSERT_TRUE(longField);
  EXPECT_TRUE(longField->list.empty()) << "an over-long member drops its entry";
  // The text inside the array already fills the limit of 1048576 bytes. The 10 characters before
  // it and the 3 after it bring the document to 1048589, the number in the expected log line.
  EXPECT_FALSE(ParseMoreGamesData("{\"list\":[\"" + std::string(kMaxListBytes, 'x') + "\"]}", "t"))
      << "a document over the size limit";
}

// The name under a game's tile: the list's "name" when it has one, else the last part of the
// store package with a capital first letter; never text from elsewhere in the package.
TEST(MoreGamesText, TileNameFallsBackToThePackage) {
  auto parsed = ParseMoreGamesData(
      R"({"updateTime":1,"list":[{"packageName":"com.maker.towerhop","name":"Tower Hop"},{"packageName":"com.maker.towerhop"}]})",
      "t");
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->list.size(), 2u);
  EXPECT_EQ(DisplayName(parsed->list[0]), "Tower Hop") << "the list's own name is read and wins";
  EXPECT_EQ(DisplayName(parsed->list[1]), "Towerhop");
  struct Row {
    const char* package;
    const char* name;
    const char* shown;
  };
  // Without a name the text after the last dot is used and its first letter raised, so
  // "com.maker.towerhop" shows as "Towerhop". "2048" has no letter to raise and stays as it is,
  // and a package ending in a dot leaves an empty name.
  for (const Row& r : std::vector<Row>{{"com.maker.towerhop", "", "Towerhop"},
                                       {"towerhop", "", "Towerhop"},  // no dot: the whole package
                                       {"com.maker.Bubbles", "", "Bubbles"},
                                       {"com.maker.2048", "", "2048"},
                                       {"com.maker.", "", ""},
                                       {"", "", ""},
                                       {"", "Named", "Named"},
                                       {"com.maker.x", "名字", "名字"}}) {
    GameItem item;
    item.packageName = r.package;
    item.name = r.name;
    EXPECT_EQ(DisplayName(item), r.shown) << r.package << " / " << r.name;
  }
}

TEST(MoreGamesText, StoredDateReadsBackAsTheSameDay) {
  int64_t now = engine::Clock::NowMs();
  std::string text = LongDateString(now);
  // Stops the test if the text cannot be read, since the next line dereferences the result.
  ASSERT_TRUE(LocalDayOfLongDate(text)) << text;
  EXPECT_EQ(*LocalDayOfLongDate(text), engine::Clock::LocalDay(now));
  EXPECT_EQ(*LocalDayOfLongDate(LongDateString(now + 86400000)), engine::Clock::LocalDay(now) + 1);
  // A fixed date checks the day number itself, counted from 1 January 1970: 2026 begins on day
  // 20454 and 22 December comes 355 days later, which makes 20809. The round trips above would not
  // notice an error shared by writing and reading.
  EXPECT_EQ(LocalDayOfLongDate("Tuesday, December 22, 2026").value_or(-1), 20809);
  // Each text breaks the form in its own way: empty, another format, an unknown month, a day the
  // month does not have, text after the year, missing commas, and day zero.
  for (const char* bad : {"", "20261222", "Tuesday, Smarch 22, 2026", "Tuesday, February 30, 2026",
                          "Tuesday, December 22, 2026 extra", "Tuesday December 22 2026", "Tuesday, December 0, 2026"})
    EXPECT_FALSE(LocalDayOfLongDate(bad)) << bad;
}

}  // namespace
