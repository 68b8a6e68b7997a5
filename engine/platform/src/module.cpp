/*
 * Shows simulated ads, banners and host dialogs over the game and turns pointer releases into
 * presses on their buttons. The constructor builds the ad, analytics and host objects from
 * settings and, in window sessions, registers a drawing pass that paints their current state. Each
 * Update handles the pointer first, then runs due timers, then syncs the three SDK objects.
 * Drawing and hit testing share the same rectangle functions, in pixels from the top-left corner,
 * so a button is pressed where it is seen.
 */
#include "engine/platform/module.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <unordered_map>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/input/input.h"
#include "engine/platform/device.h"
#include "engine/render/draw2d.h"
#include "engine/render/screen.h"
#include "engine/render/texture.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/font.h"

namespace engine::platform {

namespace {
// How far the safe area keeps from the top and right edges, in pixels of a w x h screen.
struct Insets {
  // Top and right move the close button; top and left move the "Ad" badge.
  float top = 0, right = 0, left = 0;
};
// Scales the safe area's margins from Screen units to the w x h screen. With a 1080x1920 Screen, a
// safe area 1820 high starting at y 0 and h = 960, sy is 0.5 and top is (1920 - 1820) * 0.5 = 50.
// A Screen without a size gives zero insets, which also avoids dividing by zero.
Insets SafeInsets(int w, int h) {
  Insets in;
  if (Screen::width() > 0 && Screen::height() > 0) {
    const Rect sa = Screen::safeArea();  // lower-left origin
    const float sx = static_cast<float>(w) / Screen::width(), sy = static_cast<float>(h) / Screen::height();
    in.top = std::max(0.0f, (Screen::height() - (sa.y + sa.height)) * sy);
    in.right = std::max(0.0f, (Screen::width() - (sa.x + sa.width)) * sx);
    in.left = std::max(0.0f, sa.x * sx);
  }
  return in;
}
}  // namespace

// Sizes follow the shorter side, with 1080 as scale 1. At 1080x1920 without insets the button is
// 120 square at x = 1080 - 120 - 30 = 930, y = 90.
PixelRect OverlayCloseButtonRect(int w, int h) {
  float s = static_cast<float>(std::min(w, h)) / 1080.0f;
  float size = 120 * s;
  Insets in = SafeInsets(w, h);
  return {w - size - 30 * s - in.right, 30 * s + 60 * s + in.top, size, size};
}

// Works out the same centred 900x560 box that Draw paints, so the two must change together. At
// 1080x1920 the box starts at (90, 680); both buttons are 390x130 at y = 1070, Cancel at x = 130
// and OK at x = 560.
PixelRect DialogButtonRect(int w, int h, bool confirm) {
  float s = static_cast<float>(std::min(w, h)) / 1080.0f;
  float boxW = 900 * s, boxH = 560 * s;
  float bx = (w - boxW) * 0.5f, by = (h - boxH) * 0.5f;
  float bw = boxW * 0.5f - 60 * s, bh = 130 * s;
  float x = confirm ? bx + boxW * 0.5f + 20 * s : bx + 40 * s;  // Cancel left, OK right
  return {x, by + boxH - bh - 40 * s, bw, bh};
}

// Matches the whole text exactly, so a reworded English string is shown untranslated. Both Chinese
// settings get the same strings.
std::string HostDialogText(const std::string& text, SystemLanguage language) {
  if (language != SystemLanguage::ChineseSimplified && language != SystemLanguage::ChineseTraditional) return text;
  static const std::pair<const char*, const char*> kZh[] = {
      {"Quit game", "退出游戏"}, {"Are you sure you want to quit the game?", "确定要退出游戏吗？"},
      {"OK", "确定"}, {"Cancel", "取消"}};
  for (const auto& [en, zh] : kZh)
    if (text == en) return zh;
  return text;
}

PlatformSystem::PlatformSystem(engine::Engine& engine) : engine_(engine) {
  Settings& s = engine.settings();
  ads_ = std::make_unique<AdsSdk>(SimAdsConfig::FromSettings(s));
  bool statusOk = true;
  std::string statusName = s.GetString("analytics.sim.dependencyStatus", "Available");
  DependencyStatus status = DependencyStatusFromName(statusName, &statusOk);
  if (!statusOk) Log::Warning("analytics.sim.dependencyStatus = \"{}\" is not a status name; using UnavailableOther",
                              statusName.substr(0, 40));
  float checkDelay = s.GetFloat("analytics.sim.checkDelay", 0.2f);
  // A delay outside 0..60 is replaced by 0.2 rather than clamped, so 61 becomes 0.2. NaN fails
  // both comparisons and ends there too.
  analytics_ = std::make_unique<AnalyticsSdk>(status, checkDelay >= 0 && checkDelay <= 60 ? checkDelay : 0.2);
  host_ = std::make_unique<HostActivity>(s.GetString("host.activityClass", "com.runner.host.GameActivity"),
                                         s.GetString("host.callbackInterface", "com.runner.host.DialogCallback"),
                                         s.GetString("host.storeUrl", "https://store.example.com/apps/details?id="),
                                         !engine.headless());
  reachability_ = ReachabilityFromSettings(s);
  // A connected game controller rumbles for vibration requests in window sessions.
  vibration_.setRumble(!engine.headless() && s.GetBool("platform.rumble", true));
  int w = s.GetInt("platform.screenWidth", 540), h = s.GetInt("platform.screenHeight", 960);
  // Needs ads_ to exist already, since setScreenSize passes the size on to it.
  setScreenSize(w, h);
  // Without a configured width the real Screen size wins. If Screen has no size yet, setScreenSize
  // rejects it and the size set just before stays.
  if (!s.Has("platform.screenWidth")) setScreenSize(Screen::width(), Screen::height());
  // Remembering the version keeps a configured size in force until Screen next changes, when
  // PollPointer takes over the new size.
  screenVersion_ = Screen::version();
  // Above the interface (order 100): ads and dialogs cover everything. Headless nothing shows,
  // so nothing is drawn (the first ad would lay out its text for no one).
  if (!engine.headless()) overlayPass_ = Renderer::AddOverlayPass(1000, [this] { Draw(); });
}

PlatformSystem::~PlatformSystem() {
  // The pass's callback holds this object and reads ads_ and host_, so it has to go before they
  // are reset.
  if (overlayPass_ >= 0) Renderer::RemoveOverlayPass(overlayPass_);
  // Clears the slot only while it still points here, so a system that has since taken it keeps it.
  if (engine_.subsystem(SubsystemSlot::Platform) == this) engine_.SetSubsystem(SubsystemSlot::Platform, nullptr);
  // SDK threads stop before the objects their tasks refer to.
  host_.reset();
  analytics_.reset();
  ads_.reset();
}

PlatformSystem* PlatformSystem::TryGet() { return engine::Engine::FindCurrent<PlatformSystem>(); }

// For callers that know the system exists; the assert vanishes under NDEBUG, so use TryGet where
// it may be absent.
PlatformSystem& PlatformSystem::Get() {
  PlatformSystem* p = TryGet();
  assert(p && "PlatformSystem::Get: construct engine::platform::PlatformSystem(engine) first");
  return *p;
}

// Accepts 1..16384 for each side. A rejected size changes neither the stored one nor the ad SDK's.
void PlatformSystem::setScreenSize(int width, int height) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    Log::Warning("platform: screen size {}x{} ignored", width, height);
    return;
  }
  screenW_ = width;
  screenH_ = height;
  ads_->setScreenSize(width, height);
}

// Rounds to the nearest millisecond (1.2346 s becomes 1235 ms) and treats negative delays as zero.
// The callback runs inside Update, at the first frame that finds it due. The list has no lock, so
// call this on the thread that runs Update.
void PlatformSystem::AfterRealtime(double seconds, std::function<void()> fn) {
  timers_.push_back({Clock::NowMs() + static_cast<int64_t>(std::max(0.0, seconds) * 1000.0 + 0.5), timerSeq_++,
                     std::move(fn)});
}

void PlatformSystem::SyncSdks() {
  ads_->Sync();
  host_->Sync();
  analytics_->Sync();
}

// Banners do not count: the game stays playable beneath them.
bool PlatformSystem::blocksInput() const { return ads_->overlay().visible || host_->dialogVisible(); }

// Takes top-left pixel coordinates of the screenW_ x screenH_ screen. A dialog is painted over an
// ad, so it is asked first, and while it shows a click beside its buttons never reaches the ad's
// close button.
bool PlatformSystem::Click(float x, float y) {
  if (host_->dialogVisible()) {
    if (DialogButtonRect(screenW_, screenH_, true).Contains(x, y)) return host_->PressDialogButton(true);
    if (DialogButtonRect(screenW_, screenH_, false).Contains(x, y)) return host_->PressDialogButton(false);
    return false;
  }
  AdOverlayState o = ads_->overlay();
  // The press is passed on even while the countdown runs; the result of PressClose is what the
  // caller gets.
  if (o.visible && OverlayCloseButtonRect(screenW_, screenH_).Contains(x, y)) return ads_->PressClose();
  return false;
}

void PlatformSystem::Update(float) {
  // The interface underneath ignores presses while an ad or a dialog covers the screen, also in
  // the frame where a press on our close or OK button takes the cover away.
  const bool covered = blocksInput();
  PollPointer();
  // Decided before the timers and SyncSdks run, so a cover that they bring up captures the pointer
  // from the next Update.
  Input::SetPointerCaptured(covered || blocksInput());
  // Due timers, in due order; a timer may add another (it runs from the next frame on).
  const int64_t now = Clock::NowMs();
  // Due timers are moved out before any runs, because a callback that calls AfterRealtime grows
  // timers_ and would invalidate the iterators of this loop.
  std::vector<Timer> due;
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->dueMs <= now) {
      due.push_back(std::move(*it));
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
  // Equal due times run in the order they were added: (500 ms, seq 3), (400, 7), (500, 1) run as
  // 400/7, 500/1, 500/3.
  std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) {
    return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.seq < b.seq;
  });
  for (auto& t : due)
    if (t.fn) t.fn();
  SyncSdks();
}

void PlatformSystem::PollPointer() {
  // Stands before the early return so that a resize is followed even when nothing covers the
  // screen.
  if (Screen::version() != screenVersion_) {
    screenVersion_ = Screen::version();
    setScreenSize(Screen::width(), Screen::height());
  }
  if (!blocksInput()) return;
  // A click is a release (mouse button or finger) over one of our buttons. Input positions have
  // their origin at the lower-left corner; our rectangles are measured from the top.
  const Vector2Int in = Input::screenSize();
  // Example: input 1080x1920 on a 540x960 screen gives factors of 0.5. A release at (990, 1770)
  // becomes x = 495, y = 960 - 885 = 75, inside the close button (465..525 by 45..105 without
  // insets).
  const float sx = in.x > 0 ? static_cast<float>(screenW_) / in.x : 1.0f;
  const float sy = in.y > 0 ? static_cast<float>(screenH_) / in.y : 1.0f;
  auto clickAt = [&](const Vector2& pos) { Click(pos.x * sx, screenH_ - pos.y * sy); };
  // Click reads the state afresh for each release, so a second release in one frame is judged
  // against whatever the first left showing.
  if (Input::GetMouseButtonUp(0)) {
    Vector3 m = Input::mousePosition();
    clickAt(Vector2(m.x, m.y));
  }
  for (int i = 0; i < Input::touchCount(); ++i) {
    Touch t = Input::GetTouch(i);
    if (t.phase == TouchPhase::Ended) clickAt(t.position);
  }
}

// Empty because painting happens in the overlay pass, which calls Draw.
void PlatformSystem::Render() {}

namespace {
// Collects geometry only; nothing is submitted until the loop at the end of Draw. H must be the
// height the rectangles were laid out for, as Flip measures from it.
struct Painter {
  ui::DrawList list;
  int H;
  // Rectangles in pixels from the top-left corner; the draw list is y up.
  Rect Flip(const PixelRect& r) const { return Rect(r.x, H - r.y - r.h, r.w, r.h); }
  void Box(const PixelRect& r, uint32_t rgba) {
    // Text drawn earlier may have left the font's atlas selected; clearing it makes the quad plain
    // colour.
    list.SetTexture({});
    list.AddQuad(Flip(r), 0, 0, 1, 1, rgba);
  }
  // A rectangle with round corners of `radius` pixels (a fan; the window's samples smooth it).
  void RoundBox(const PixelRect& pr, float radius, uint32_t rgba) {
    list.SetTexture({});
    const Rect r = Flip(pr);
    // A radius beyond half a side would make the corner arcs overlap. A radius of exactly half a
    // square's side gives a circle, as for the close button.
    radius = std::min({radius, r.width * 0.5f, r.height * 0.5f});
    // The centres run counter-clockwise from the top right, so that corner k matches the quarter
    // turn starting at k * 90 degrees below.
    const Vector2 c[4] = {{r.xMax() - radius, r.yMax() - radius}, {r.xMin() + radius, r.yMax() - radius},
                          {r.xMin() + radius, r.yMin() + radius}, {r.xMax() - radius, r.yMin() + radius}};
    std::vector<ui::Vertex> v;
    std::vector<uint32_t> idx;
    v.push_back({r.x + r.width * 0.5f, r.y + r.height * 0.5f, 0, 0, rgba});
    const int seg = 8;
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i <= seg; ++i) {
        const float a = (k + static_cast<float>(i) / seg) * 1.5707963f;
        v.push_back({c[k].x + std::cos(a) * radius, c[k].y + std::sin(a) * radius, 0, 0, rgba});
      }
    const uint32_t n = static_cast<uint32_t>(v.size()) - 1;
    // Vertex 0 is the centre and 1..n the rim, here n = 4 * 9 = 36. The modulo closes the fan: i =
    // 36 gives 36 % 36 + 1 = 1.
    for (uint32_t i = 1; i <= n; ++i) idx.insert(idx.end(), {0, i, i % n + 1});
    list.AddTriangles(v.data(), v.size(), idx.data(), idx.size());
  }
  // A kit button: a darker lip under a face, both rounded.
  void Button(const PixelRect& r, float s, uint32_t face, uint32_t lip) {
    // Both shapes are 8 * s shorter than the button and the lip sits 8 * s lower, so just that
    // strip shows below the face.
    RoundBox({r.x, r.y + 8 * s, r.w, r.h - 8 * s}, 30 * s, lip);
    RoundBox({r.x, r.y, r.w, r.h - 8 * s}, 30 * s, face);
  }
  void Text(ui::Font& font, const std::string& text, const PixelRect& r, int px, ui::TextAnchor a, uint32_t rgba) {
    ui::TextStyle st;
    // Keeps text at 8 pixels or more on tiny screens: a 40 * s label on a 160 pixel wide portrait
    // screen would come to 5.
    st.pixelSize = std::max(8, px);
    st.alignment = a;
    st.rgba = rgba;
    ui::DrawText(font, text, Flip(r), st, &list);
  }
};
// Red goes in the lowest byte: (251, 188, 5) gives 0xFF05BCFB. The casts come before the shifts
// because an alpha of 255 shifted by 24 would overflow int.
uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16) |
         (static_cast<uint32_t>(a) << 24);
}
// Kept in the engine's context, so it outlives a single Draw. uid and version record which bitmap,
// and which state of it, the atlas texture holds.
struct FontCache {
  std::shared_ptr<ui::Font> font;
  std::shared_ptr<Texture2D> atlas;
  uint64_t uid = 0;
  uint32_t version = 0;
};

}  // namespace

// Paints banners, then the ad, then the dialog, so later ones cover earlier ones.
void PlatformSystem::Draw() {
  const int W = screenW_, H = screenH_;
  const float s = static_cast<float>(std::min(W, H)) / 1080.0f;
  AdOverlayState ad = ads_->overlay();
  std::vector<BannerDrawState> banners = ads_->banners();
  bool dialog = host_->dialogVisible();
  // Leaves before the font is touched, so it is loaded only once there is something to show.
  if (!ad.visible && banners.empty() && !dialog) return;
  FontCache& fc = engine_.Context<FontCache>();
  if (!fc.font) fc.font = ui::Font::LoadKit("platform");
  ui::Font& font = *fc.font;
  Painter p{{}, H};
  using A = ui::TextAnchor;
  const uint32_t white = Rgba(255, 255, 255), dark = Rgba(30, 30, 36);

  for (const BannerDrawState& b : banners) {
    PixelRect r{static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.width), static_cast<float>(b.height)};
    p.Box(r, Rgba(250, 250, 250));
    p.Box({r.x, r.y, r.w, 3 * s}, Rgba(66, 133, 244));
    p.Text(font, "Test banner · " + b.adUnitId, {r.x + 20 * s, r.y, r.w - 40 * s, r.h}, static_cast<int>(r.h * 0.35f),
           A::MiddleCenter, dark);
  }

  if (ad.visible) {
    const bool rewarded = ad.format == AdFormat::Rewarded;
    p.Box({0, 0, float(W), float(H)}, rewarded ? Rgba(24, 60, 48) : Rgba(28, 40, 72));
    // A simple "creative": a card in the middle with the format and the unit id.
    PixelRect card{W * 0.1f, H * 0.3f, W * 0.8f, H * 0.34f};
    p.RoundBox(card, 40 * s, Rgba(245, 245, 240));
    p.RoundBox({card.x, card.y, card.w, 28 * s}, 14 * s, rewarded ? Rgba(52, 168, 83) : Rgba(66, 133, 244));
    p.Text(font, rewarded ? "Rewarded video" : (ad.format == AdFormat::AppOpen ? "App-open ad" : "Interstitial ad"),
           {card.x, card.y + 60 * s, card.w, 110 * s}, static_cast<int>(84 * s), A::MiddleCenter, dark);
    p.Text(font, "Simulated ad · " + ad.adUnitId, {card.x, card.y + 190 * s, card.w, 80 * s}, static_cast<int>(44 * s),
           A::MiddleCenter, Rgba(90, 90, 100));
    std::string status;
    // Rounded up wherever it is shown, so 4.2 seconds left reads 5 and 0 appears only when the
    // time is up.
    double left = ad.countdown();
    if (rewarded)
      status = ad.rewardEarned ? "Reward earned" : fmt::format("Reward in {} s", static_cast<int>(std::ceil(left)));
    else
      status = ad.canClose ? "You can close this ad" : fmt::format("Close in {} s", static_cast<int>(std::ceil(left)));
    p.Text(font, status, {card.x, card.y + card.h - 170 * s, card.w, 90 * s}, static_cast<int>(56 * s), A::MiddleCenter,
           dark);
    // Progress of the countdown along the card's bottom edge.
    double limit = rewarded ? ad.watchTime : ad.skipDelay;
    // A zero limit means a full bar instead of a division by zero. Otherwise 3 of 5 seconds fills
    // 0.6, capped at 1.
    float done = limit > 0 ? static_cast<float>(std::min(1.0, ad.elapsed / limit)) : 1.0f;
    p.Box({card.x, card.y + card.h - 24 * s, card.w, 24 * s}, Rgba(220, 220, 220));
    p.Box({card.x, card.y + card.h - 24 * s, card.w * done, 24 * s}, rewarded ? Rgba(52, 168, 83) : Rgba(66, 133, 244));
    // "Ad" badge and the close button, inside the safe area.
    const Insets in = SafeInsets(W, H);
    // Shares its top edge, 90 * s plus the inset, with the close button.
    const PixelRect badge{30 * s + in.left, 90 * s + in.top, 90 * s, 60 * s};
    p.RoundBox(badge, 14 * s, Rgba(251, 188, 5));
    p.Text(font, "Ad", badge, static_cast<int>(40 * s), A::MiddleCenter, dark);
    PixelRect close = OverlayCloseButtonRect(W, H);
    p.RoundBox(close, close.w * 0.5f, ad.canClose ? Rgba(240, 240, 240, 230) : Rgba(120, 120, 120, 200));
    p.Text(font, ad.canClose ? "X" : std::to_string(static_cast<int>(std::ceil(left))), close, static_cast<int>(64 * s),
           A::MiddleCenter, dark);
  }

  if (dialog) {
    DialogRequest d = host_->topDialog();
    // The host shows its dialog in the system language where it knows the texts.
    const SystemLanguage language = CurrentSystemLanguage();
    auto local = [language](const std::string& t) { return HostDialogText(t, language); };
    p.Box({0, 0, float(W), float(H)}, Rgba(12, 18, 36, 150));
    float boxW = 900 * s, boxH = 560 * s;
    PixelRect box{(W - boxW) * 0.5f, (H - boxH) * 0.5f, boxW, boxH};
    p.RoundBox({box.x, box.y + 10 * s, box.w, box.h}, 44 * s, Rgba(0, 0, 0, 60));
    p.RoundBox(box, 44 * s, Rgba(255, 250, 242));
    const uint32_t navy = Rgba(31, 42, 68);
    p.Text(font, local(d.title), {box.x + 50 * s, box.y + 40 * s, box.w - 100 * s, 100 * s}, static_cast<int>(62 * s),
           A::MiddleCenter, navy);
    p.Text(font, local(d.message), {box.x + 50 * s, box.y + 160 * s, box.w - 100 * s, 160 * s}, static_cast<int>(44 * s),
           A::UpperCenter, Rgba(74, 85, 104));
    for (bool confirm : {false, true}) {
      PixelRect b = DialogButtonRect(W, H, confirm);
      // Confirm: kit blue with white text (4.8:1); cancel: light grey with navy text.
      p.Button(b, s, confirm ? Rgba(43, 111, 214) : Rgba(227, 232, 240), confirm ? Rgba(28, 78, 156) : Rgba(176, 186, 202));
      // The label's area leaves out the 8 * s lip, which centres the text on the face.
      p.Text(font, local(confirm ? d.confirmText : d.cancelText), {b.x, b.y, b.w, b.h - 8 * s}, static_cast<int>(50 * s),
             A::MiddleCenter, confirm ? white : navy);
    }
  }

  // Submit: plain quads sample white; glyphs sample the font atlas.
  for (const ui::DrawCommand& c : p.list.commands()) {
    TextureId tex = 0;
    if (const ui::Bitmap* b = c.texture.bitmap) {
      const TextureFormat format = b->channels == 1 ? TextureFormat::Alpha8 : TextureFormat::RGBA32;
      // A different bitmap, size or format needs a new texture; resetting the version marks it as
      // not yet written.
      if (!fc.atlas || fc.uid != b->uid || fc.atlas->width() != b->width || fc.atlas->height() != b->height ||
          fc.atlas->format() != format) {
        fc.atlas = std::make_shared<Texture2D>(b->width, b->height, format);
        fc.atlas->setKeepsPixels(false);  // the font keeps the picture; it is always written whole
        fc.uid = b->uid;
        fc.version = 0;
      }
      // Runs after all text is laid out, so the upload includes what those calls changed. An empty
      // bitmap leaves the version alone, and the upload is tried again on a later frame.
      if (fc.version != b->version && !b->pixels.empty()) {
        fc.atlas->UpdateRegion(0, 0, b->width, b->height, b->pixels.data(), format);
        fc.version = b->version;
      }
      tex = fc.atlas->id();
    }
    // The cast below reads ui::Vertex memory as Vertex2D. This checks the size alone, so the field
    // order and types of the two must be kept equal by hand.
    static_assert(sizeof(ui::Vertex) == sizeof(Vertex2D));
    Draw2D::DrawTriangles(reinterpret_cast<const Vertex2D*>(p.list.vertices().data() + c.firstVertex), c.vertexCount,
                          p.list.indices().data() + c.firstIndex, c.indexCount, tex, c.clipped ? &c.clip : nullptr);
  }
  // Counts only frames that had something to show, given the early return above.
  drawnFrames_++;
}

void PlatformSystem::OnQuit() { SyncSdks(); }

}  // namespace engine::platform
