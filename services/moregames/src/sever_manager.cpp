/*
 * Downloads the cross-promotion list and its pictures, keeps them in the data folder and reads
 * them back for the panel. The load calls start routines that hand slow work to a worker, wait for
 * it and then call back on the main thread. Routine and worker share their data through
 * shared_ptr, and the routine reads a result only after its wait has ended. isImgLoading admits
 * one download chain at a time and drops further calls, while isImgReading and pendingRead_ let a
 * newer picture read take over from a running one.
 */
#include "moregames/sever_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/core/engine.h"
#include "engine/core/file_read.h"
#include "engine/core/log.h"
#include "engine/core/module_state.h"
#include "engine/core/object.h"
#include "engine/core/settings.h"
#include "engine/net/http.h"
#include "engine/platform/device.h"

namespace fs = std::filesystem;
using engine::Log;
using engine::net::HttpOptions;
using engine::net::HttpResponse;

namespace {
struct Instance {
  engine::Ref<SeverManager> manager;  // the current engine's
};
engine::Ref<SeverManager>& TheInstance() { return engine::ModuleState<Instance>().manager; }

HttpOptions ListRequestOptions() {
  HttpOptions o;
  o.timeoutSeconds = 15;
  // Compaction and unescaping never lengthen the text, so a body within this limit gives a cache
  // file that ReadListFromCache accepts under the same limit.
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
  if (auto* e = engine::Engine::TryGet())
    return engine::platform::ReachabilityFromSettings(e->settings()) != engine::platform::NetworkReachability::NotReachable;
  return true;
}

// An address is absolute when it contains "http" anywhere (the server's own rule).
std::string AddressOf(const std::string& sever, const std::string& name) {
  return name.find("http") != std::string::npos ? name : sever + name;
}
}  // namespace

namespace moregames {

namespace {
bool WriteAll(int fd, const void* bytes, size_t size) {
  auto* p = static_cast<const char*>(bytes);
  while (size > 0) {
    // write may take only part of the data: of 10000 bytes it could accept 4096, and the next
    // round offers the other 5904. A call interrupted by a signal is repeated; for other errors
    // errno is left for WriteAt to log.
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Writes `name` inside the folder open as `dirfd` (`folder` names it in log lines) through
// "<name>.tmp" and a rename. Whatever sits at the temporary name (a stale file, a planted link,
// an empty folder) is removed first without following it, and the file is then created
// exclusively without following links: a link planted in between makes the write fail instead
// of going through it. The rename replaces a link at `name` itself, never its target.
bool WriteAt(int dirfd, const std::string& folder, const std::string& name, const void* bytes, size_t size) {
  const std::string tmp = name + ".tmp";
  // unlinkat without AT_REMOVEDIR refuses a folder, with EISDIR or EPERM depending on the system,
  // hence the second try. Failures are not reported here because anything left at the name makes
  // the O_EXCL open below fail.
  if (::unlinkat(dirfd, tmp.c_str(), 0) != 0 && (errno == EISDIR || errno == EPERM))
    ::unlinkat(dirfd, tmp.c_str(), AT_REMOVEDIR);
  int fd = ::openat(dirfd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    Log::Error("moregames: cannot create {}/{}: {}; not cached", folder, tmp, std::strerror(errno));
    return false;
  }
  bool ok = WriteAll(fd, bytes, size);
  int err = errno;
  // close can report a write error the system had held back, so a failure here also keeps the
  // temporary file from replacing the good one.
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    Log::Error("moregames: writing {}/{} failed: {}", folder, tmp, std::strerror(err));
    ::unlinkat(dirfd, tmp.c_str(), 0);
    return false;
  }
  // Both names are in the same folder, so the rename is atomic: a reader finds either the old file
  // or the complete new one.
  if (::renameat(dirfd, tmp.c_str(), dirfd, name.c_str()) != 0) {
    Log::Error("moregames: cannot replace {}/{}: {}", folder, name, std::strerror(errno));
    ::unlinkat(dirfd, tmp.c_str(), 0);
    return false;
  }
  return true;
}
}  // namespace

bool WriteFileAtomically(const std::string& path, const void* bytes, size_t size) {
  fs::path p(path);
  std::string folder = p.parent_path().empty() ? std::string(".") : p.parent_path().string();
  // The open folder serves both the create and the rename, so they act in the same place even if
  // the path is changed meanwhile. A link is followed here, unlike in WritePictureFile.
  int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) {
    Log::Error("moregames: cannot open the folder {}: {}; {} not cached", folder, std::strerror(errno),
               p.filename().string());
    return false;
  }
  bool ok = WriteAt(dirfd, folder, p.filename().string(), bytes, size);
  ::close(dirfd);
  return ok;
}

bool WritePictureFile(const std::string& path, const void* bytes, size_t size) {
  fs::path p(path);
  const std::string folder = p.parent_path().string();
  std::error_code ec;
  // Only the parents are made here and the error is ignored, because a missing parent makes the
  // mkdir below fail and be logged. EEXIST then passes whatever stands at the name, and the open
  // decides whether it is a real folder.
  fs::create_directories(p.parent_path().parent_path(), ec);
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    Log::Error("moregames: cannot make the picture folder {}: {}", folder, std::strerror(errno));
    return false;
  }
  // The picture folder is ours: a link in its place would send the pictures out of the data folder.
  int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirfd < 0) {
    Log::Error("moregames: the picture folder {} is not a folder ({}); pictures are not cached", folder,
               errno == ELOOP || errno == ENOTDIR ? "a link or a file" : std::strerror(errno));
    return false;
  }
  bool ok = WriteAt(dirfd, folder, p.filename().string(), bytes, size);
  ::close(dirfd);
  return ok;
}

std::optional<std::string> ReadWholeFile(const std::string& path, size_t limit) {
  std::string text, reason;
  bool missing = false;
  if (engine::ReadRegularFile(path, limit, text, reason, &missing, engine::LinkPolicy::Refuse)) return text;
  if (!missing) Log::Warning("moregames: {} ignored: {}", path, reason);
  return std::nullopt;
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
  // Addresses are built by plain joining: without the slash, a base ending in "app" would give
  // "appjson/moregamesandroid.json".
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

SeverManager* SeverManager::instance() { return TheInstance().get(); }

SeverManager* SeverManager::GetInstance() {
  if (SeverManager* s = TheInstance().get()) return s;
  engine::Object* go = engine::Object::Create("SeverManagerGO");
  auto* s = go->AddComponent<SeverManager>();
  TheInstance() = s;
  engine::Object::DontDestroyOnLoad(go);
  return s;
}

void SeverManager::OnDestroy() {
  // Clears the reference only when it names this object, so destroying a second SeverManager
  // leaves the registered one in place.
  if (TheInstance().get() == this) TheInstance().reset();
}

void SeverManager::LoadMoreGamesListFromNet(NetListCallback callback) {
  if (!NetworkReachable()) {
    if (callback) callback(std::nullopt);
    return;
  }
  StartCoroutine(LoadAndSaveJSONFromNet(SEVER_URL(), MORE_GAMES_NAME, std::move(callback)));
}

// Parameters are taken by value because the routine goes on after the caller has returned;
// references would dangle after the first wait.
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
  // Compaction, unescaping, parsing and the cache write run on a worker: a list at its size
  // limit takes a few hundred milliseconds. The text is parsed once; a list that does not parse
  // never replaces a good cached one.
  struct Work {
    std::string compact;
    std::optional<MoreGamesData> parsed;
    bool written = false;
  };
  auto work = std::make_shared<Work>();
  auto job = engine::RunInBackground([answer, work, url, path = CachePath(fileName)] {
    work->compact = moregames::TransStr((*answer)->body);
    std::string text = moregames::Unescape(work->compact);
    work->parsed = moregames::ParseMoreGamesData(text, url);
    if (work->parsed) work->written = moregames::WriteFileAtomically(path, text.data(), text.size());
  });
  auto done = engine::WaitForJob(job);
  co_await done;
  // A list that parsed but could not be saved counts as a failure too: the panel then leaves its
  // stored stamp and date alone and asks again on a later Start.
  if (!work->parsed || !work->written) {
    if (callback) callback(std::nullopt);
    co_return;
  }
  const std::string& compact = work->compact;
  Log::Info(compact.size() > 4000 ? compact.substr(0, 4000) + "..." : compact);
  if (callback) callback(work->parsed);
}

void SeverManager::LoadMoreGamesListFromLocal(LocalListCallback callback) {
  StartCoroutine(ReadListFromCache(std::move(callback)));
}

engine::Routine SeverManager::ReadListFromCache(LocalListCallback callback) {
  // Read and parsed on a worker; the callback comes on a later frame, and only for a list.
  auto data = std::make_shared<std::optional<MoreGamesData>>();
  auto job = engine::RunInBackground([data, path = CachePath(TransURLName(MORE_GAMES_NAME))] {
    std::string text = moregames::ReadWholeFile(path, moregames::kMaxListBytes).value_or(std::string{});
    if (!text.empty()) *data = moregames::ParseMoreGamesData(text, TransURLName(MORE_GAMES_NAME));
  });
  auto done = engine::WaitForJob(job);
  co_await done;
  if (*data && callback) callback((*data)->list);
}

void SeverManager::LoadMoreGamesImgFromNet(const std::vector<GameItem>& list, NetImgCallback callback) {
  if (isImgLoading || list.empty()) return;
  // Set before the routine starts: a list whose names are all skipped never waits, and its end
  // must not clear the flag before it is set.
  isImgLoading = true;
  StartCoroutine(LoadAndSaveImgFromNet(SEVER_URL(), list, std::move(callback)));
}

// Fetches one picture at a time, in list order, and calls back once for each item, with an empty
// texture when it was skipped or failed. For three items isDone is false, false, true, so the last
// callback means the chain has ended, not that each picture arrived.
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
        // Scaling, encoding and writing stay off the main thread; the chain waits for them.
        auto path = PicturePath(*safeName);
        // The worker changes *image in place, and the main thread does not touch it until the wait
        // ends. A failed encode or write costs only the cache entry, since the texture is still
        // handed over.
        auto job = engine::RunInBackground([image, path] {
          *image = engine::net::ScaleDownToFit(std::move(*image), MaxPictureSide, MaxPictureSide);
          std::vector<uint8_t> png = engine::net::EncodePng(*image);
          if (!png.empty()) moregames::WritePictureFile(path, png.data(), png.size());
        });
        auto written = engine::WaitForJob(job);
        co_await written;
        texture = image;
      }
    }
    bool isDone = list.empty();
    // Cleared before the callback, so the callback may start a new chain.
    if (isDone) isImgLoading = false;
    if (callback) callback(texture, isDone);
  }
}

void SeverManager::LoadMoreGamesImgsRandomFromLocal(const std::vector<GameItem>& list, LocalImgCallback callback) {
  if (list.empty()) return;
  std::vector<std::string> names;
  names.reserve(list.size());
  for (const GameItem& item : list) names.push_back(item.imgURL);
  // Just one read waits: a third request replaces the second, whose callback is then never called.
  if (isImgReading) {
    // A read is running: this newer one replaces it once its current picture is in.
    pendingRead_ = std::make_shared<PendingRead>(PendingRead{std::move(names), std::move(callback)});
    return;
  }
  isImgReading = true;
  // The count comes from list, not names: arguments have no fixed evaluation order, and names may
  // already be moved from.
  StartCoroutine(GetLocalTexture2D(std::move(names), static_cast<int>(list.size()), std::move(callback)));
}

// Reads the pictures in order and reports each with its index; an unsafe name, a missing file or a
// picture that does not decode gives a null texture. When a newer request waits, the outer loop
// runs again with its names, so isImgReading stays true throughout.
engine::Routine SeverManager::GetLocalTexture2D(std::vector<std::string> imgNames, int num, LocalImgCallback callback) {
  for (;;) {
    for (int index = 0; index < num; ++index) {
      // Each picture is read and decoded on a worker (a picture at the limits takes far longer
      // than a frame); the callbacks come in list order on the main thread.
      auto texture = std::make_shared<MoreGamesTexture>();
      std::string name = TransURLName(imgNames[index]);
      if (std::optional<std::string> safe = moregames::SafePictureFileName(name)) {
        auto job = engine::RunInBackground([texture, path = PicturePath(*safe), what = *safe] {
          if (auto bytes = moregames::ReadWholeFile(path, moregames::kMaxPictureBytes)) {
            auto image = std::make_shared<engine::net::Image>(engine::net::ScaleDownToFit(
                engine::net::DecodeImage(*bytes, what), MaxPictureSide, MaxPictureSide));
            if (!image->empty()) *texture = std::move(image);
          }
        });
        auto done = engine::WaitForJob(job);
        co_await done;
      }
      // Checked before the callback: after the wait the old choice may be outdated, and its
      // picture would land in a slot that now belongs to another game.
      if (pendingRead_) break;
      if (callback) callback(*texture, index);
    }
    // Also reached after the last picture, so a request made inside that callback is picked up
    // rather than lost.
    std::shared_ptr<PendingRead> next = std::move(pendingRead_);
    pendingRead_.reset();
    if (!next) break;
    imgNames = std::move(next->names);
    num = static_cast<int>(imgNames.size());
    callback = std::move(next->callback);
  }
  isImgReading = false;
}
