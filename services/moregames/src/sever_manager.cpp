#include "moregames/sever_manager.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/settings.h"
#include "engine/net/http.h"
#if MOREGAMES_HAVE_PLATFORM
#include "engine/platform/device.h"
#endif

namespace fs = std::filesystem;
using engine::Log;
using engine::net::HttpOptions;
using engine::net::HttpResponse;

namespace {
engine::Ref<SeverManager> g_instance;

HttpOptions ListRequestOptions() {
  HttpOptions o;
  o.timeoutSeconds = 15;
  o.maxBodyBytes = moregames::kMaxListBytes;
  return o;
}
HttpOptions PictureRequestOptions() {
  HttpOptions o;
  o.timeoutSeconds = 20;
  o.maxBodyBytes = moregames::kMaxPictureBytes;
  return o;
}

bool NetworkReachable() {
#if MOREGAMES_HAVE_PLATFORM
  if (auto* e = engine::Engine::TryGet())
    return engine::platform::ReachabilityFromSettings(e->settings()) != engine::platform::NetworkReachability::NotReachable;
#endif
  return true;
}

// An address is absolute when it contains "http" anywhere (the server's own rule).
std::string AddressOf(const std::string& sever, const std::string& name) {
  return name.find("http") != std::string::npos ? name : sever + name;
}
}  // namespace

namespace moregames {

bool WriteFileAtomically(const std::string& path, const void* bytes, size_t size) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) {
      Log::Error("moregames: cannot write {}", tmp);
      return false;
    }
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    out.flush();
    if (!out) {
      Log::Error("moregames: writing {} failed", tmp);
      std::error_code ec;
      fs::remove(tmp, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    Log::Error("moregames: cannot replace {}: {}", path, ec.message());
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

std::optional<std::string> ReadWholeFile(const std::string& path, size_t limit) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  auto size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  if (size > limit) {
    Log::Warning("moregames: {} is {} bytes (limit {}); ignored", path, size, limit);
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Log::Warning("moregames: cannot read {}", path);
    return std::nullopt;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace moregames

std::string SeverManager::SEVER_URL() {
  std::string url;
  if (auto* e = engine::Engine::TryGet()) url = e->settings().GetString(SeverUrlSetting, DefaultSeverUrl);
  if (url.empty()) return DefaultSeverUrl;
  if (!engine::net::IsAllowedUrl(url)) {
    Log::Warning("moregames: setting {} is not an http(s) address ({}); {} used", SeverUrlSetting, url.substr(0, 200),
                 DefaultSeverUrl);
    return DefaultSeverUrl;
  }
  if (url.back() != '/') url += '/';
  return url;
}

std::string SeverManager::CachePath(const std::string& name) {
  std::string dir = engine::Engine::TryGet() ? engine::Engine::Get().dataDir() : std::string(".");
  return dir + "/" + name;
}

std::string SeverManager::PicturePath(const std::string& safeName) {
  return CachePath(std::string(PictureFolder) + "/" + safeName);
}

SeverManager* SeverManager::instance() { return g_instance.get(); }

SeverManager* SeverManager::GetInstance() {
  if (SeverManager* s = g_instance.get()) return s;
  engine::Object* go = engine::Object::Create("SeverManagerGO");
  auto* s = go->AddComponent<SeverManager>();
  g_instance = s;
  engine::Object::DontDestroyOnLoad(go);
  return s;
}

void SeverManager::OnDestroy() {
  if (g_instance.get() == this) g_instance.reset();
}

void SeverManager::LoadMoreGamesListFromNet(NetListCallback callback) {
  if (!NetworkReachable()) {
    if (callback) callback(std::nullopt);
    return;
  }
  StartCoroutine(LoadAndSaveJSONFromNet(SEVER_URL(), MORE_GAMES_NAME, std::move(callback)));
}

engine::Routine SeverManager::LoadAndSaveJSONFromNet(std::string sever, std::string fileName, NetListCallback callback) {
  std::string url = AddressOf(sever, fileName);
  fileName = TransURLName(fileName);
  auto answer = std::make_shared<std::optional<HttpResponse>>();
  engine::net::Http::Get(url, ListRequestOptions(), [answer](HttpResponse& r) { *answer = std::move(r); });
  // The awaiter is built in its own statement: g++ 12 mis-destroys captures of temporaries
  // made inside a co_await expression.
  auto arrived = engine::WaitUntil([answer] { return answer->has_value(); });
  co_await arrived;

  const HttpResponse& r = **answer;
  if (!r.ok()) {
    Log::Info("===================load url no");
    if (r.error != engine::net::HttpError::Network && r.error != engine::net::HttpError::NoClient)
      Log::Warning("moregames: list request {} failed: {} {}", url, engine::net::HttpErrorName(r.error), r.errorText);
    if (callback) callback(std::nullopt);
    co_return;
  }
  Log::Info("===================load url yes");
  std::string compact = TransStr(r.body);
  std::string text = moregames::Unescape(compact);
  // Parse before writing: a list that does not parse never replaces a good cached one.
  std::optional<MoreGamesData> parsed = moregames::ParseMoreGamesData(text, url);
  if (!parsed) {
    if (callback) callback(std::nullopt);
    co_return;
  }
  if (!moregames::WriteFileAtomically(CachePath(fileName), text.data(), text.size())) {
    if (callback) callback(std::nullopt);
    co_return;
  }
  Log::Info(compact.size() > 4000 ? compact.substr(0, 4000) + "..." : compact);
  if (callback) {
    std::string back = ReadJSONStr(fileName);
    callback(moregames::ParseMoreGamesData(back, fileName));
  }
}

std::string SeverManager::ReadJSONStr(const std::string& fileName) {
  std::string name = TransURLName(fileName);
  if (name.empty() || name == "." || name == "..") return {};
  return moregames::ReadWholeFile(CachePath(name), moregames::kMaxListBytes).value_or(std::string{});
}

void SeverManager::LoadMoreGamesListFromLocal(LocalListCallback callback) {
  std::string text = ReadJSONStr(MORE_GAMES_NAME);
  if (text.empty()) return;
  std::optional<MoreGamesData> data = moregames::ParseMoreGamesData(text, TransURLName(MORE_GAMES_NAME));
  if (data && callback) callback(data->list);
}

void SeverManager::LoadMoreGamesImgFromNet(const std::vector<GameItem>& list, NetImgCallback callback) {
  if (isImgLoading || list.empty()) return;
  isImgLoading = true;
  StartCoroutine(LoadAndSaveImgFromNet(SEVER_URL(), list, std::move(callback)));
}

engine::Routine SeverManager::LoadAndSaveImgFromNet(std::string sever, std::vector<GameItem> list, NetImgCallback callback) {
  while (!list.empty()) {
    GameItem item = list.front();
    list.erase(list.begin());
    std::string url = AddressOf(sever, item.imgURL);
    std::string name = TransURLName(item.imgURL);
    Log::Info("{},{}", name, url);

    MoreGamesTexture texture;
    std::optional<std::string> safeName = moregames::SafePictureFileName(name);
    if (!safeName) {
      Log::Warning("moregames: picture name \"{}\" is not a safe file name; picture skipped",
                   name.size() > 120 ? name.substr(0, 120) + "..." : name);
    } else {
      struct Answer {
        bool done = false;
        engine::net::Image image;
        HttpResponse response;
      };
      auto answer = std::make_shared<Answer>();
      engine::net::Http::GetImage(url, PictureRequestOptions(), [answer](engine::net::Image& img, HttpResponse& r) {
        answer->image = std::move(img);
        answer->response = std::move(r);
        answer->done = true;
      });
      auto arrived = engine::WaitUntil([answer] { return answer->done; });
      co_await arrived;
      if (!answer->response.ok()) {
        Log::Warning("moregames: picture {} failed: {} {}", url, engine::net::HttpErrorName(answer->response.error),
                     answer->response.errorText);
      } else if (answer->image.empty()) {
        Log::Warning("moregames: picture {} did not decode; nothing cached", url);
      } else {
        auto image = std::make_shared<engine::net::Image>(std::move(answer->image));
        // Encoding and writing stay off the main thread; the chain waits for them.
        auto path = PicturePath(*safeName);
        auto job = engine::RunInBackground([image, path] {
          std::vector<uint8_t> png = engine::net::EncodePng(*image);
          if (png.empty()) return;
          std::error_code ec;
          fs::create_directories(fs::path(path).parent_path(), ec);
          if (ec) Log::Error("moregames: cannot make the picture folder {}: {}", fs::path(path).parent_path().string(), ec.message());
          else moregames::WriteFileAtomically(path, png.data(), png.size());
        });
        auto written = engine::WaitForJob(job);
        co_await written;
        texture = image;
      }
    }
    bool isDone = list.empty();
    if (isDone) isImgLoading = false;
    if (callback) callback(texture, isDone);
  }
}

void SeverManager::LoadMoreGamesImgsRandomFromLocal(const std::vector<GameItem>& list, LocalImgCallback callback) {
  if (isImgReading || list.empty()) return;
  isImgReading = true;
  std::vector<std::string> names;
  names.reserve(list.size());
  for (const GameItem& item : list) names.push_back(item.imgURL);
  GetLocalTexture2D(std::move(names), static_cast<int>(list.size()), callback);
}

void SeverManager::GetLocalTexture2D(std::vector<std::string> imgNames, int num, const LocalImgCallback& callback) {
  while (!imgNames.empty()) {
    std::string name = TransURLName(imgNames.front());
    imgNames.erase(imgNames.begin());
    MoreGamesTexture texture;
    if (std::optional<std::string> safe = moregames::SafePictureFileName(name)) {
      if (auto bytes = moregames::ReadWholeFile(PicturePath(*safe), moregames::kMaxPictureBytes)) {
        auto image = std::make_shared<engine::net::Image>(engine::net::DecodeImage(*bytes, *safe));
        if (!image->empty()) texture = image;
      }
    }
    int index = num - static_cast<int>(imgNames.size()) - 1;
    if (callback) callback(texture, index);
  }
  isImgReading = false;
}
