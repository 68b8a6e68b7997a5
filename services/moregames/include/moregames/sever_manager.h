// SeverManager: moves the cross-promotion list and its pictures between the server, the data
// folder and its callers (the panel, MoreGamesManager, decides when and what to show).
//
// The service lives on its own object "SeverManagerGO", made by the first GetInstance and kept
// across scene changes. Requests run as routines on that object and wait for engine/net's answers
// frame by frame; reading, parsing, decoding and writing the list and the pictures run on worker
// threads, so even data at the limits never stalls a frame. Every callback runs on the main
// thread, a frame or more after the call (the cached list and pictures too).
//
// Cache, in the data folder (Engine::dataDir()): "moregamesandroid.json" (the list as last
// downloaded, compacted and unescaped), and in its folder "moregames_pictures" one PNG file per
// picture, named by the last path segment of its imgURL without the query (with or without an
// extension).
//
// Outside input is treated as hostile: the list and each picture have a body size limit; a list
// that does not parse is an empty result; a picture that does not decode is an empty texture; a
// picture name that is not a safe file name (see moregames::SafePictureFileName) is skipped with
// a log line; files are written through a temporary file and a rename, never partially.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/reflect.h"
#include "engine/core/routine.h"
#include "engine/net/image.h"
#include "moregames/text.h"

// A decoded picture; null or empty means "empty texture".
using MoreGamesTexture = std::shared_ptr<const engine::net::Image>;

class SeverManager : public engine::Component {
  ENGINE_COMPONENT(SeverManager)
 public:
  // The setting that holds SEVER_URL, and its default (a local development server).
  static constexpr const char* SeverUrlSetting = "moregames.serverUrl";
  static constexpr const char* DefaultSeverUrl = "http://127.0.0.1:8765/app/";
  static constexpr const char* MORE_GAMES_NAME = "json/moregamesandroid.json";
  static constexpr int IMG_WIDTH = 300;
  static constexpr int IMG_HEIGHT = 300;
  // Tiles are drawn at about IMG_WIDTH x IMG_HEIGHT: a larger picture is scaled down on a worker
  // to fit twice that (sharp on the largest screens, quick to upload, small in the cache).
  static constexpr int MaxPictureSide = 2 * IMG_WIDTH;
  // The cross-promotion base address: the setting, or the default when it is unset or not an
  // http(s) address (logged).
  static std::string SEVER_URL();

  static SeverManager* GetInstance();
  static SeverManager* instance();

  bool isImgLoading = false;  // a picture download chain is running
  bool isImgReading = false;  // a read of cached pictures is running (a newer one waits for it)

  using NetListCallback = std::function<void(const std::optional<MoreGamesData>&)>;
  using LocalListCallback = std::function<void(const std::vector<GameItem>&)>;
  using NetImgCallback = std::function<void(MoreGamesTexture texture, bool isDone)>;
  using LocalImgCallback = std::function<void(MoreGamesTexture texture, int index)>;

  void LoadMoreGamesListFromNet(NetListCallback callback);
  void LoadMoreGamesListFromLocal(LocalListCallback callback);
  void LoadMoreGamesImgFromNet(const std::vector<GameItem>& list, NetImgCallback callback);
  void LoadMoreGamesImgsRandomFromLocal(const std::vector<GameItem>& list, LocalImgCallback callback);

  void OnDestroy() override;
  static void Reflect(engine::TypeBuilder<SeverManager>& t) {}

  // The pictures' cache folder inside the data folder.
  static constexpr const char* PictureFolder = "moregames_pictures";
  // The data folder path of a cache file name (tests read the cache through it).
  static std::string CachePath(const std::string& name);
  // The path of a cached picture (a safe picture name).
  static std::string PicturePath(const std::string& safeName);

 private:
  engine::Routine LoadAndSaveJSONFromNet(std::string sever, std::string fileName, NetListCallback callback);
  engine::Routine ReadListFromCache(LocalListCallback callback);
  engine::Routine LoadAndSaveImgFromNet(std::string sever, std::vector<GameItem> list, NetImgCallback callback);
  engine::Routine GetLocalTexture2D(std::vector<std::string> imgNames, int num, LocalImgCallback callback);
  struct PendingRead {
    std::vector<std::string> names;
    LocalImgCallback callback;
  };
  std::shared_ptr<PendingRead> pendingRead_;  // a newer read asked for while one runs
  static std::string TransStr(const std::string& str) { return moregames::TransStr(str); }
  static std::string TransURLName(const std::string& fileName) { return moregames::TransURLName(fileName); }
};

namespace moregames {
// Writes `bytes` to `path` through "<path>.tmp", created exclusively without following links, and
// a rename; false (logged) on failure.
bool WriteFileAtomically(const std::string& path, const void* bytes, size_t size);
// The same for a picture in the picture folder, which is made when missing and refused when a
// link (or anything but a folder) stands in its place.
bool WritePictureFile(const std::string& path, const void* bytes, size_t size);
// Whole regular file (not a link), at most `limit` bytes; nullopt when missing, or (logged) when
// it is something else or larger.
std::optional<std::string> ReadWholeFile(const std::string& path, size_t limit);
}  // namespace moregames
