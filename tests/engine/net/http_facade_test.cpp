// The Http facade in a running engine: answers arrive through the main-thread queue during
// frames, pictures come decoded, and without a NetSystem a request fails the same way.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "engine/net/module.h"
#include "moregames_server/server.h"
#include "test_world.h"
#ifdef ENGINE_NET_HAS_TEXTURE
#include "engine/net/texture.h"
#include "engine/render/texture.h"
#include "test_log.h"
#endif

using engine::net::Http;
using engine::net::HttpError;
using engine::net::HttpResponse;
using engine::net::Image;

namespace {

// Answers are delivered only while frames run, so waiting means stepping the world. The condition
// is checked before each frame, so one that already holds runs no frame; after 30 s the result is
// false. The short sleep leaves the transfer time to progress between frames.
bool RunUntil(engine::test::TestWorld& w, const std::function<bool()>& done) {
  auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > cap) return false;
    w.Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

Image Checker() {
  Image img;
  img.width = 4;
  img.height = 2;
  // Red rises by 30 per pixel from 0 to 210 while green falls from 255 to 45, so all eight pixels
  // differ and a swapped or shifted one is noticed.
  for (int i = 0; i < 8; ++i) img.rgba.insert(img.rgba.end(), {uint8_t(i * 30), uint8_t(255 - i * 30), 7, 255});
  return img;
}

TEST(HttpFacade, AnswersArriveOnTheMainThreadDuringFrames) {
  // The text stops at the scheme because the rest of the address depends on the port the server
  // gets.
  engine::test::ExpectLog("net: not a picture we can decode (unknown image type): http://");
  moregames_server::Server server;
  ASSERT_GT(server.Start(0), 0);
  auto png = engine::net::EncodePng(Checker());
  server.SetFile("/p.png", std::string(png.begin(), png.end()));
  server.SetFile("/t.txt", "text body");
  engine::test::TestWorld w;
  w.Add<engine::NetSystem>(engine::SubsystemSlot::Net);
  ASSERT_TRUE(Http::available());

  std::optional<HttpResponse> text;
  std::optional<Image> picture, notPicture;
  // Callbacks combine their result with the old value, so a single one on the wrong thread leaves
  // this false for good.
  bool onMain = true;
  Http::Get(server.origin() + "/t.txt", {}, [&](HttpResponse& r) {
    onMain = onMain && engine::Engine::IsMainThread() && w.engine().phase() == engine::FramePhase::MainQueue;
    text = r;
  });
  Http::GetImage(server.origin() + "/p.png", {}, [&](Image& img, HttpResponse&) {
    onMain = onMain && engine::Engine::IsMainThread();
    picture = img;
  });
  // Transfer and decoding are separate outcomes: the response is ok although the text cannot
  // become a picture.
  Http::GetImage(server.origin() + "/t.txt", {}, [&](Image& img, HttpResponse& r) {
    EXPECT_TRUE(r.ok()) << "the transfer itself worked";
    notPicture = img;
  });
  EXPECT_FALSE(text || picture || notPicture) << "nothing is answered inside the call";
  // Fatal on failure, because the optionals are dereferenced below.
  ASSERT_TRUE(RunUntil(w, [&] { return text && picture && notPicture; }));
  EXPECT_TRUE(onMain);
  EXPECT_EQ(text->body, "text body");
  // PNG is lossless, so the bytes must match exactly.
  EXPECT_EQ(picture->rgba, Checker().rgba);
  EXPECT_TRUE(notPicture->empty()) << "bytes that are no picture give an empty picture";

#ifdef ENGINE_NET_HAS_TEXTURE
  auto tex = engine::net::MakeTexture(*picture);
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->width(), 4);
  EXPECT_EQ(tex->height(), 2);
  // The texture keeps the rows in the picture's own order, without a flip.
  EXPECT_EQ(tex->pixels(), Checker().rgba);
  EXPECT_EQ(engine::net::MakeTexture(*notPicture), nullptr) << "an empty picture is an empty texture";
#endif
}

TEST(HttpFacade, WithoutANetSystemRequestsFailThroughTheQueue) {
  engine::test::ExpectLog("net: no NetSystem installed; request fails: http://");
  engine::test::TestWorld w;
  ASSERT_FALSE(Http::available());
  std::optional<HttpError> error;
  std::optional<bool> imageEmpty;
  Http::Get("http://127.0.0.1:1/x", {}, [&](HttpResponse& r) { error = r.error; });
  Http::GetImage("http://127.0.0.1:1/x.png", {}, [&](Image& img, HttpResponse&) { imageEmpty = img.empty(); });
  EXPECT_FALSE(error.has_value());
  // No transfer is involved, so one frame is enough to run both queued failures.
  w.Frames(1);
  // An optional that was never set is unequal to any value, so this also fails when the callback
  // did not run.
  EXPECT_EQ(error, HttpError::NoClient);
  EXPECT_EQ(imageEmpty, true);
}

TEST(HttpFacade, RemovingTheNetSystemDropsRequestsInFlight) {
  moregames_server::Server server;
  ASSERT_GT(server.Start(0), 0);
  server.SetFile("/slow", "late");
  server.SetSlow("/slow", 30);
  engine::test::TestWorld w;
  int calls = 0;
  w.engine().Add<engine::NetSystem>();
  Http::Get(server.origin() + "/slow", {}, [&](HttpResponse&) { ++calls; });
  // Waits until the server has seen the request, so that the removal meets a transfer in progress
  // and not one that has yet to start.
  RunUntil(w, [&] { return server.HitCount("/slow") == 1; });
  w.engine().Remove(engine::SubsystemSlot::Net);
  EXPECT_FALSE(Http::available());
  EXPECT_EQ(w.engine().subsystem(engine::SubsystemSlot::Net), nullptr);
  // Extra frames give a callback left in the queue the chance to run and be counted.
  w.Frames(3);
  EXPECT_EQ(calls, 0);
  server.Stop();
}

}  // namespace
