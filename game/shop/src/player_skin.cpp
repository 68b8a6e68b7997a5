/*
 * Dresses a character from saved item ids, and films models off-screen into the pictures and icons
 * that the level's panels show. A worn id goes from the preferences through ReadWornId, which
 * checks it against the catalogue, to the setters that switch objects and the body mesh; a preview
 * uses the same setters without saving. The previews and the icon renderer draw through cameras
 * into temporary render textures, which have to be handed back. The icon renderer works over
 * several frames: Start lays the items out and aims the camera, Update waits and then cuts the
 * picture up, and the icons stay in module state for a later level. ShopStage connects the
 * previews to the canvas panels, so references between them can be null until its Link has run.
 */
#include "game/shop/player_skin.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <tuple>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/mesh.h"
#include "engine/core/module_state.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/prefs/prefs.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particles.h"
#include "ui_util.h"
#include "engine/ui/components.h"
#include "engine/ui/graphics.h"
#include "engine/ui/sprite.h"
#include "framework/app/input_util.h"
#include "game/shop/panel_got_item.h"
#include "game/shop/panel_shop.h"
#include "game/shop/panel_treasure_chest.h"

// The numbers repeat the values of the enum in the header, so a change to InitMethod has to be
// made here too.
ENGINE_ENUM_NAMES(game::RenderTextureGetter::InitMethod, false,
                  {{"OnCreate", 0}, {"OnEnabled", 1}, {"OnFirstFrame", 2}, {"EveryFrame", 3}, {"Manual", 4}})

namespace game {

using engine::Object;
namespace ui = engine::ui;

namespace {

using ui_util::Show;

// Reads a saved worn id: -1, or an unlocked item of the page; anything else is logged and -1.
int ReadWornId(const char* key, int pageIndex) {
  // A missing key reads as -1, the same as a saved default look, so a first run logs nothing.
  const int v = engine::Prefs::GetInt(key, -1);
  if (v == -1) return -1;
  // The range is tested first, so that the unlock query below is only asked about real items.
  if (!ShopCatalogue::IsItem(pageIndex, v)) {
    engine::Log::Warning("PlayerSkinManager: 存档 {} = {} 不是该页的商品，按默认外观处理", key, v);
    return -1;
  }
  // Only the result becomes -1; the saved id stays as it is, so it counts again once the item is
  // unlocked.
  if (!ShopCatalogue::GetLocalShopItemUnLocked(pageIndex, v)) {
    engine::Log::Warning("PlayerSkinManager: 存档 {} = {} 的商品未解锁，按默认外观处理", key, v);
    return -1;
  }
  return v;
}

void WriteId(const char* key, int value, bool isWriteToDisk) {
  engine::Prefs::SetInt(key, value);
  if (isWriteToDisk) engine::Prefs::Save();
}

// An empty list gives 512 x 512 and a single number gives a square: {256} becomes 256 x 256. Each
// side is then held to 1..4096, so {0, 5000} becomes 1 x 4096.
engine::Vector2Int PictureSize(const std::vector<int>& size) {
  const int w = size.size() > 0 ? size[0] : 512;
  const int h = size.size() > 1 ? size[1] : w;
  return {std::clamp(w, 1, 4096), std::clamp(h, 1, 4096)};
}

void ShowPicture(ui::RawImage* image, engine::RenderTexture* texture) {
  if (image) image->setExternalTexture(texture ? texture->id() : 0);
}

// Clearing to the camera's own colour with alpha 0 leaves the pixels that no model covers
// transparent. ShopIconBaker::Bake relies on this to tell an empty cell from a drawn one.
void FilmInto(engine::Camera* cam, engine::RenderTexture* texture) {
  if (!cam) return;
  cam->setTargetTexture(texture);
  cam->setClearFlags(engine::CameraClearFlags::SolidColor);
  engine::Color bg = cam->backgroundColor();
  bg.a = 0;
  cam->setBackgroundColor(bg);
}

}  // namespace

// -- PlayerSkinManager --------------------------------------------------------------------------

void PlayerSkinManager::Reflect(engine::TypeBuilder<PlayerSkinManager>& t) {
  // The three worn ids are not registered here: Awake fills them from the preferences.
  t.Field("m_leftShoes", &PlayerSkinManager::m_leftShoes)
      .Field("m_rightShoes", &PlayerSkinManager::m_rightShoes)
      .Field("m_bodySkinnedMeshRenderer", &PlayerSkinManager::m_bodySkinnedMeshRenderer)
      .Field("m_clothesTextures", &PlayerSkinManager::m_clothesTextures)
      .Field("m_clothes", &PlayerSkinManager::m_clothes)
      .Field("m_defaultHeadwear", &PlayerSkinManager::m_defaultHeadwear)
      .Field("m_headwears", &PlayerSkinManager::m_headwears);
}

// Each getter and setter pair must use the same key, and the number is the catalogue page the id
// is checked against: 0 headwear, 1 clothes, 2 shoes.
int PlayerSkinManager::GetLocalHeadwearId() { return ReadWornId("PlayerSkinManager_headwearId", 0); }
void PlayerSkinManager::SetLocalHeadwearId(int value, bool w) { WriteId("PlayerSkinManager_headwearId", value, w); }
int PlayerSkinManager::GetLocalClothesId() { return ReadWornId("PlayerSkinManager_clothesId", 1); }
void PlayerSkinManager::SetLocalClothesId(int value, bool w) { WriteId("PlayerSkinManager_clothesId", value, w); }
int PlayerSkinManager::GetLocalShoesId() { return ReadWornId("PlayerSkinManager_shoesId", 2); }
void PlayerSkinManager::SetLocalShoesId(int value, bool w) { WriteId("PlayerSkinManager_shoesId", value, w); }

int PlayerSkinManager::GetLocalPageUseItemId(int pageIndex) {
  switch (pageIndex) {
    case 0: return GetLocalHeadwearId();
    case 1: return GetLocalClothesId();
    case 2: return GetLocalShoesId();
    case 3: return -1;
    default:
      engine::Log::Error("pageIndex 不在定义范围内");
      return -1;
  }
}

// The id is written without a check; ReadWornId judges it when it is next read. Pages other than 0
// to 2 are ignored.
void PlayerSkinManager::SaveShopItem(int pageIndex, int itemIndex) {
  switch (pageIndex) {
    case 0: SetLocalHeadwearId(itemIndex, true); break;
    case 1: SetLocalClothesId(itemIndex, true); break;
    case 2: SetLocalShoesId(itemIndex, true); break;
    default: break;
  }
}

// Passing false keeps this a pure read: a saved id that was rejected and read as -1 is not
// overwritten by the default look.
void PlayerSkinManager::Awake() {
  SetHeadwearId(GetLocalHeadwearId(), false);
  SetClothesId(GetLocalClothesId(), false);
  SetShoesId(GetLocalShoesId(), false);
}

void PlayerSkinManager::SetToShopItem(int pageIndex, int itemIndex, bool isWriteToDisk) {
  switch (pageIndex) {
    case 0: SetHeadwearId(itemIndex, isWriteToDisk); break;
    case 1: SetClothesId(itemIndex, isWriteToDisk); break;
    case 2: SetShoesId(itemIndex, isWriteToDisk); break;
    default: break;
  }
}

void PlayerSkinManager::SetHeadwearId(int value, bool isWriteToDisk) {
  m_headwearId = value;
  // Item 0 keeps the default headwear on along with its own entry, while item 3 hides the default
  // and shows only entry 3. For -1 no list entry matches, so the default is left alone.
  Show(m_defaultHeadwear, value == -1 || value == 0);
  for (int k = 0; k < static_cast<int>(m_headwears.size()); ++k) Show(m_headwears[k], k == value);
  if (isWriteToDisk) SetLocalHeadwearId(value, true);
}

void PlayerSkinManager::SetShoesId(int value, bool isWriteToDisk) {
  m_shoesId = value;
  if (m_leftShoes.size() != m_rightShoes.size()) engine::Log::Error("左右鞋列表长度不相等");
  // The left list sets the length of the loop. With 7 left and 5 right shoes, pairs 0 to 4 switch
  // together and left shoes 5 and 6 switch alone.
  for (int k = 0; k < static_cast<int>(m_leftShoes.size()); ++k) {
    Show(m_leftShoes[k], k == value);
    if (k < static_cast<int>(m_rightShoes.size())) Show(m_rightShoes[k], k == value);
  }
  if (isWriteToDisk) SetLocalShoesId(value, true);
}

// The first number indexes m_clothesTextures and the second m_clothes, so both lists must keep the
// order this table expects. Ids 1 and 2 share body look 0 and differ only in the object worn over
// it; id 3 has both a look and an object of its own.
PlayerSkinManager::ClothesLook PlayerSkinManager::ClothesLookOf(int clothesId) {
  switch (clothesId) {
    case -1: return {1, -1};
    case 0: return {2, -1};
    case 1: return {0, 2};
    case 2: return {0, 1};
    case 3: return {3, 0};
    case 4: case 5: case 6: case 7: return {clothesId, -1};
    default: return {-2, -1};
  }
}

void PlayerSkinManager::SetClothesId(int value, bool isWriteToDisk) {
  m_clothesId = value;
  const ClothesLook look = ClothesLookOf(value);
  // An unknown id has look -2 and keeps the mesh of the previous clothes, as does a look whose
  // mesh is absent from the list or not set.
  if (look.bodyLook >= 0) {
    engine::MeshRenderer* body = m_bodySkinnedMeshRenderer.get();
    if (body && look.bodyLook < static_cast<int>(m_clothesTextures.size()) && m_clothesTextures[look.bodyLook])
      body->setMesh(m_clothesTextures[look.bodyLook].asset);
  }
  // A clothing index of -1 matches no entry, so changing to clothes without an extra object takes
  // off the one worn before.
  for (int k = 0; k < static_cast<int>(m_clothes.size()); ++k) Show(m_clothes[k], k == look.clothing);
  if (isWriteToDisk) SetLocalClothesId(value, true);
}

// -- RenderTextureGetter ------------------------------------------------------------------------

void RenderTextureGetter::Reflect(engine::TypeBuilder<RenderTextureGetter>& t) {
  t.Field("renderTextureSize", &RenderTextureGetter::renderTextureSize)
      .Field("depthBuffer", &RenderTextureGetter::depthBuffer)
      .Field("initMethod", &RenderTextureGetter::initMethod);
}

// Asking too early is logged as an error, so callers that may come before Init should test
// isInited() first, as PreviewItem does.
engine::RenderTexture* RenderTextureGetter::renderTexture() const {
  if (!m_isInited) {
    engine::Log::Error("RenderTextureGetter 未初始化，不能访问 renderTexture 属性");
    return nullptr;
  }
  return m_renderTexture;
}

void RenderTextureGetter::Init() {
  // Makes repeated calls do nothing, which lets Update call this each frame and ItemModelPreview
  // call it whatever the init method is.
  if (m_isInited) return;
  const engine::Vector2Int size = PictureSize(renderTextureSize);
  m_renderTexture = engine::RenderTexture::GetTemporary(size.x, size.y, depthBuffer, renderTextureFormat);
  // When no texture was obtained the flag stays false, so a later call tries again.
  m_isInited = m_renderTexture != nullptr;
}

// Both members are reset so that a second call does nothing and a later Init can take a new
// texture.
void RenderTextureGetter::Release() {
  if (m_renderTexture) engine::RenderTexture::ReleaseTemporary(m_renderTexture);
  m_renderTexture = nullptr;
  m_isInited = false;
}

void RenderTextureGetter::Awake() {
  if (initMethod == InitMethod::OnCreate) Init();
}
void RenderTextureGetter::OnEnable() {
  if (initMethod == InitMethod::OnEnabled) Init();
}
void RenderTextureGetter::Start() {
  if (initMethod == InitMethod::OnFirstFrame) Init();
}
void RenderTextureGetter::Update() {
  if (initMethod == InitMethod::EveryFrame) Init();
  // Storage that is gone is created again on the same object, so a camera that films into it keeps
  // a valid target.
  if (m_isInited && m_renderTexture && !m_renderTexture->IsCreated()) m_renderTexture->Create();
}
// In OnEnabled mode the texture is held only while the component is enabled; each enable takes one
// and each disable gives it back.
void RenderTextureGetter::OnDisable() {
  if (initMethod == InitMethod::OnEnabled) Release();
}
// The other modes, Manual included, keep their texture through disabling and give it back here.
void RenderTextureGetter::OnDestroy() {
  if (initMethod != InitMethod::OnEnabled) Release();
}

// -- PlayerModelPreview -------------------------------------------------------------------------

void PlayerModelPreview::Reflect(engine::TypeBuilder<PlayerModelPreview>& t) {
  t.Field("m_panelShop", &PlayerModelPreview::m_panelShop)
      .Field("m_camera", &PlayerModelPreview::m_camera)
      .Field("m_rotatingTarget", &PlayerModelPreview::m_rotatingTarget)
      .Field("m_selfPlayerSkinManager", &PlayerModelPreview::m_selfPlayerSkinManager)
      .Field("m_rawImagePreview", &PlayerModelPreview::m_rawImagePreview);
}

// The picture takes its size from the image it is shown in, or 512 x 512 when there is no image or
// rectangle. Fractions are cut off and the sides clamped: a rectangle of 600.7 x 5000 gives 600 x
// 4096.
void PlayerModelPreview::TakePicture() {
  ui::RawImage* image = m_rawImagePreview.get();
  engine::Vector2 size(512, 512);
  if (image)
    if (ui::RectTransform* rt = image->rectTransform()) size = rt->rect().size();
  const int w = std::clamp(static_cast<int>(size.x), 1, 4096), h = std::clamp(static_cast<int>(size.y), 1, 4096);
  m_renderTexture = engine::RenderTexture::GetTemporary(w, h, 16, engine::RenderTextureFormat::ARGB32);
  ShowPicture(image, m_renderTexture);
  FilmInto(m_camera.get(), m_renderTexture);
}

// The image and the shop are looked up once, here. ShopStage::Link has to have set them by now,
// since a later link would bring neither the picture nor the subscription.
void PlayerModelPreview::Start() {
  TakePicture();
  if (PanelShop* shop = m_panelShop.get()) subscription_ = shop->onInitEvent.Subscribe(this, &PlayerModelPreview::OnPanelShopInit);
}

// Undoes the turns added by Update, so that each time the shop is initialised the model starts
// from the same yaw.
void PlayerModelPreview::OnPanelShopInit() {
  if (Object* target = m_rotatingTarget.get()) target->transform().setLocalEulerAngles(engine::Vector3(0, 180, 0));
}

void PlayerModelPreview::Update() {
  ui::RawImage* image = m_rawImagePreview.get();
  Object* target = m_rotatingTarget.get();
  if (image && target) {
    const engine::Vector3 mouse = engine::Input::mousePosition();
    ui::RectTransform* rt = image->rectTransform();
    // A slide counts only while the pointer is over the picture. A horizontal delta of 2 turns the
    // model by -30 degrees, about the world's up axis, so a tilt of the model or its parents does
    // not change the axis.
    if (rt && rt->ContainsWorldPoint(engine::Vector2(mouse.x, mouse.y))) {
      const float dx = framework::InputUtil::GetSlideScreenDeltaPosition().x;
      if (dx != 0) target->transform().Rotate(engine::Vector3(0, 1, 0), TurnDegreesPerSlide * dx, engine::Space::World);
    }
  }
  if (m_renderTexture && !m_renderTexture->IsCreated()) m_renderTexture->Create();
}

// The item is put on without asking whether it is unlocked, and false keeps the try-on out of the
// save.
void PlayerModelPreview::PreviewShopItem(int pageIndex, int itemIndex) {
  if (PlayerSkinManager* skins = m_selfPlayerSkinManager.get()) skins->SetToShopItem(pageIndex, itemIndex, false);
}

void PlayerModelPreview::OnDestroy() {
  if (PanelShop* shop = m_panelShop.get()) shop->onInitEvent.Remove(subscription_);
  // The camera lets go of the texture before it returns to the pool; otherwise it could go on
  // drawing into a picture that another user has since been given.
  if (engine::Camera* c = m_camera.get()) c->setTargetTexture(nullptr);
  engine::RenderTexture::ReleaseTemporary(m_renderTexture);
  m_renderTexture = nullptr;
}

// -- ItemModelPreview ---------------------------------------------------------------------------

void ItemModelPreview::Reflect(engine::TypeBuilder<ItemModelPreview>& t) {
  t.Field("m_camera", &ItemModelPreview::m_camera)
      .Field("renderTextureSize", &ItemModelPreview::renderTextureSize)
      .Field("depthBuffer", &ItemModelPreview::depthBuffer)
      .Field("isRotateItem", &ItemModelPreview::isRotateItem);
}

engine::Camera* ItemModelPreview::cameraPreview() const { return m_camera.get(); }

// "2_5" gives (2, 5) and "1_2_3" gives (1, 2), the first pair. The outputs are written only on
// success, so callers keep their own starting values otherwise.
bool ItemModelPreview::ParseItemName(const std::string& name, int& pageIndex, int& itemIndex) {
  // The first run of digits, '_', digits.
  for (size_t i = 0; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) continue;
    size_t j = i;
    while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j]))) ++j;
    if (j < name.size() && name[j] == '_' && j + 1 < name.size() && std::isdigit(static_cast<unsigned char>(name[j + 1]))) {
      size_t k = j + 1;
      while (k < name.size() && std::isdigit(static_cast<unsigned char>(name[k]))) ++k;
      // Six digits always fit an int, so std::stoi cannot throw below. A longer run ends the
      // search instead of moving on to a later pair.
      if (j - i > 6 || k - j - 1 > 6) return false;  // not an index
      pageIndex = std::stoi(name.substr(i, j - i));
      itemIndex = std::stoi(name.substr(j + 1, k - j - 1));
      return true;
    }
    // Jumps over the digits just read; without it "12" would be tried again from its "2". The
    // loop's own step then skips the character after them, which is not a digit.
    i = j;
  }
  return false;
}

void ItemModelPreview::Init() {
  if (m_isInited) return;
  // Set before the getter is looked for, so a missing getter is reported once and not at every
  // preview.
  m_isInited = true;
  m_renderTextureGetter = GetComponent<RenderTextureGetter>();
  RenderTextureGetter* getter = m_renderTextureGetter.get();
  if (!getter) {
    engine::Log::Error("ItemModelPreview: {} 上没有 RenderTextureGetter", gameObject()->path());
    return;
  }
  // Asked for directly because the getter's own mode might create the texture later, or not at
  // all.
  getter->Init();
  FilmInto(m_camera.get(), getter->renderTexture());
}

void ItemModelPreview::Awake() { Init(); }

void ItemModelPreview::PreviewItem(int pageIndex, int itemIndex, ui::RawImage* rawImage) {
  gameObject()->SetActive(true);
  // The call returns at once if Awake has already done the work; otherwise it prepares the camera
  // and the texture before anything is shown.
  Init();
  // Only a warning: the loop below still runs, so a child with that name is shown, and without one
  // all item models are hidden.
  if (!ShopCatalogue::IsItem(pageIndex, itemIndex))
    engine::Log::Warning("ItemModelPreview: 商品 ({}, {}) 不在商品表内", pageIndex, itemIndex);
  m_activeChild = nullptr;
  engine::Transform& self = gameObject()->transform();
  for (int i = 0; i < self.childCount(); ++i) {
    Object* child = self.GetChild(i)->gameObject();
    int p = -1, k = -1;
    // Children without such a pair in their name are no item models and keep their active state.
    if (!ParseItemName(child->name(), p, k)) continue;
    const bool shown = p == pageIndex && k == itemIndex;
    child->SetActive(shown);
    // If two children carry the same pair both are shown, but only the last one is fitted and
    // turned.
    if (shown) m_activeChild = child;
  }
  if (Object* child = m_activeChild.get()) FitInView(child);
  if (rawImage) {
    RenderTextureGetter* getter = m_renderTextureGetter.get();
    // The test of isInited() avoids the error renderTexture() would log; without a texture the
    // image is given id 0.
    ShowPicture(rawImage, getter && getter->isInited() ? getter->renderTexture() : nullptr);
  }
}

// Puts the shown model back in its own placement, then scales it about its origin so that, turned
// any way about the up axis, it stays inside ViewFill of the picture (the camera's view at the
// model's depth; its near side comes closer, where the view is narrower), and raises or lowers it
// to the middle of the view. A wide pair of shoes no longer leaves the picture as it turns, and
// the treasure chest's narrower field of view gets a model fitted to it.
void ItemModelPreview::FitInView(Object* child) {
  engine::Camera* cam = m_camera.get();
  // The fit is worked out from the field of view, which an orthographic camera does not use.
  if (!cam || cam->orthographic()) return;
  // A model's placement is recorded the first time it is shown, before anything is changed.
  // Measuring from the current placement instead would build each fit on the one before.
  auto rest = std::find_if(rests_.begin(), rests_.end(), [child](const Rest& r) { return r.child.get() == child; });
  engine::Transform& t = child->transform();
  if (rest == rests_.end()) {
    rests_.push_back({engine::Ref<Object>(child), t.localPosition(), t.localScale(), t.localRotation()});
    // push_back may move the vector's storage, so the old iterator cannot be used any more.
    rest = rests_.end() - 1;
  }
  // Drops the earlier fit and the turn added by Update, so that measuring starts from the same
  // pose each time.
  t.setLocalPosition(rest->position);
  t.setLocalRotation(rest->rotation);
  t.setLocalScale(rest->scale);
  const engine::Vector3 pivot = t.position();
  float reach = 0, top = -1e9f, bottom = 1e9f;
  std::vector<engine::MeshRenderer*> renderers;
  child->GetComponentsInChildren(renderers);
  for (const engine::MeshRenderer* r : renderers) {
    const engine::Mesh* mesh = r->mesh().get();
    if (!mesh || !mesh->EnsureArrays()) continue;
    const engine::Matrix4& m = r->transform()->localToWorldMatrix();
    for (const engine::Vector3& v : mesh->positions) {
      const engine::Vector3 w = engine::MultiplyPoint(m, v);
      // The greatest horizontal distance from the up axis through the pivot is the radius the
      // model sweeps at any yaw: a vertex 3 along X and 4 along Z away gives 5.
      reach = std::max(reach, std::hypot(w.x - pivot.x, w.z - pivot.z));
      top = std::max(top, w.y);
      bottom = std::min(bottom, w.y);
    }
  }
  // With no usable vertices top is still below bottom, and a model shrunk to a point has nothing
  // to scale; both stay in their own placement.
  if (top < bottom || (reach < 1e-4f && top - bottom < 1e-4f)) return;
  const engine::Vector3 eye = cam->transform()->position();
  const engine::Vector3 ahead = cam->transform()->forward();
  // Distance along the view direction, not straight to the pivot, because the height of the view
  // grows with this depth.
  const float depth = glm::dot(pivot - eye, ahead);
  if (depth <= reach) return;  // the camera stands inside the turning model: nothing sensible to fit
  const float slope = ViewFill * std::tan(glm::radians(cam->fieldOfView()) * 0.5f);
  // Sideways: reach * s <= slope * (depth - reach * s); up and down likewise with half the height.
  const float halfHeight = (top - bottom) * 0.5f;
  // With slope 0.4, depth 5, reach 1 and half height 0.5 the limits are 2 / 1.4 = 1.43 and 2 / 0.9
  // = 2.22, so s is 1.43. The near side is then at depth 3.57, where 0.4 * 3.57 = 1.43 just fits.
  // Using one slope for both directions presumes a picture at least as wide as it is high. The 1e9
  // stands for no sideways limit and avoids dividing by zero.
  const float s = std::min(reach > 1e-4f ? slope * depth / (reach * (1 + slope)) : 1e9f,
                           slope * depth / (halfHeight + reach * slope));
  t.setLocalScale(rest->scale * s);
  // Scaling about the pivot moves the model's middle too: pivot 1, box 1 to 3 and s 2 put it at 3.
  // If the view axis passes at height 1.5 at this depth, the model is lowered by 1.5.
  const float middle = pivot.y + ((top + bottom) * 0.5f - pivot.y) * s;
  const float viewMiddle = eye.y + ahead.y * depth;
  t.setPosition(engine::Vector3(pivot.x, pivot.y + viewMiddle - middle, pivot.z));
}

// A full turn takes 3.6 seconds at any frame rate. The axis is the world's up, the one FitInView
// allows for, so the turning model stays in the picture.
void ItemModelPreview::Update() {
  if (!isRotateItem) return;
  if (Object* child = m_activeChild.get())
    child->transform().Rotate(engine::Vector3(0, 1, 0), RotateDegreesPerSecond * engine::Time::deltaTime(),
                              engine::Space::World);
}

void ItemModelPreview::OnDisable() {
  // Whoever changes the camera's field of view stores the old value here, and it is restored once;
  // -1 means nothing to restore. FitInView reads the field of view only when a model is shown, so
  // the change has to come before PreviewItem.
  if (fieldOfViewRestOnDisable > -1) {
    if (engine::Camera* c = m_camera.get()) c->setFieldOfView(fieldOfViewRestOnDisable);
    fieldOfViewRestOnDisable = -1;
  }
}

// -- ShopIconBaker ------------------------------------------------------------------------------

void ShopIconBaker::Reflect(engine::TypeBuilder<ShopIconBaker>& t) {
  t.Field("m_camera", &ShopIconBaker::m_camera)
      .Field("m_items", &ShopIconBaker::m_items)
      .Field("m_panelShop", &ShopIconBaker::m_panelShop)
      .Field("m_cellSize", &ShopIconBaker::m_cellSize)
      .Field("m_columns", &ShopIconBaker::m_columns)
      .Field("m_cellWorldSize", &ShopIconBaker::m_cellWorldSize)
      .Field("m_cellFill", &ShopIconBaker::m_cellFill);
}

namespace {
// The icons baked in this run, by (page, item), for the cell size they were cut at.
struct BakedShopIcons {
  // 0 until a bake has succeeded. Icons are reused only by a baker whose clamped cell size equals
  // this one.
  int cellSize = 0;
  // The shared pointers keep the sprites alive after the baker that made them is gone.
  std::vector<std::tuple<int, int, std::shared_ptr<ui::Sprite>>> icons;
};
}  // namespace

void ShopIconBaker::Start() {
  Object* items = m_items.get();
  engine::Camera* cam = m_camera.get();
  if (!items || !cam) {
    engine::Log::Warning("ShopIconBaker: {} 缺少 m_items 或 m_camera，商店图标保持原样", gameObject()->path());
    done_ = true;
    return;
  }
  // The columns are a divisor below, so at least one is needed.
  m_columns = std::max(1, m_columns);
  m_cellSize = std::clamp(m_cellSize, 16, 512);
  // Written as a negated comparison so that NaN, which fails every comparison, is replaced as
  // well.
  if (!(m_cellWorldSize > 0.01f)) {
    engine::Log::Warning("ShopIconBaker: m_cellWorldSize = {} 无效，按 1 处理", m_cellWorldSize);
    m_cellWorldSize = 1.0f;
  }
  if (!(m_cellFill > 0.1f && m_cellFill <= 1.0f)) {
    engine::Log::Warning("ShopIconBaker: m_cellFill = {} 不在 (0.1, 1] 内，按 0.86 处理", m_cellFill);
    m_cellFill = 0.86f;
  }
  const int n = items->transform().childCount();
  // Rounds up so that a part-filled last row gets its space: 23 items in 6 columns need 28 / 6 = 4
  // rows.
  const int rows = std::max(1, (n + m_columns - 1) / m_columns);
  // Cells left to right, top to bottom, centred on the items' root; the camera looks along +Z.
  for (int i = 0; i < n; ++i) {
    engine::Transform* c = items->transform().GetChild(i);
    // With 6 columns of size 1 the centres run from -2.5 to 2.5, and with 4 rows from 1.5 down to
    // -1.5. Bake finds an item's pixels by the same index i, so both must count the children in
    // the same way.
    const float x = (static_cast<float>(i % m_columns) - (m_columns - 1) * 0.5f) * m_cellWorldSize;
    const float y = ((rows - 1) * 0.5f - static_cast<float>(i / m_columns)) * m_cellWorldSize;
    engine::Vector3 p = c->localPosition();
    c->setLocalPosition(engine::Vector3(x, y, p.z));
    c->gameObject()->SetActive(true);
    // Comes after the placing, because the item's position is taken as the centre of its cell.
    FitToCell(c);
  }
  const auto& baked = engine::ModuleState<BakedShopIcons>();
  // No texture is taken on this path; Update hands the kept icons to the shop instead.
  if (!baked.icons.empty() && baked.cellSize == m_cellSize) {
    reuse_ = true;
    return;
  }
  cam->setOrthographic(true);
  // The size is half the height of the view, so the view covers exactly the rows, and the
  // texture's shape makes it cover the columns. Each cell thus fills m_cellSize pixels: 6 x 4
  // cells of 192 make 1152 x 768.
  cam->setOrthographicSize(rows * m_cellWorldSize * 0.5f);
  texture_ = engine::RenderTexture::GetTemporary(m_columns * m_cellSize, rows * m_cellSize, 16,
                                                 engine::RenderTextureFormat::ARGB32);
  FilmInto(cam, texture_);
}

// Scales an item about its origin so that its box fills m_cellFill of its cell (the camera looks
// along +Z, so the box's X and Y extents are what shows) and moves it so that the box is centred
// on the cell: a large item never reaches into its neighbour's icon and a small one is not lost.
void ShopIconBaker::FitToCell(engine::Transform* item) const {
  std::vector<engine::MeshRenderer*> renderers;
  item->gameObject()->GetComponentsInChildren(renderers);
  engine::Bounds box;
  bool any = false;
  for (const engine::MeshRenderer* r : renderers) {
    if (!r->mesh()) continue;
    const engine::Bounds b = r->bounds();
    // The first box is taken whole, so that the default-constructed one never counts towards the
    // result.
    if (any) {
      box.Encapsulate(b);
    } else {
      box = b;
      any = true;
    }
  }
  // An item without a mesh, or with almost no width or height, is left unscaled; dividing by its
  // extents would blow it up.
  if (!any || box.extents.x < 1e-4f || box.extents.y < 1e-4f) return;
  const float half = 0.5f * m_cellFill * m_cellWorldSize;
  // The tighter direction decides, which keeps the proportions. With fill 0.86 and cell size 1,
  // half is 0.43, so extents of 0.5 and 0.2 give min(0.86, 2.15) = 0.86.
  const float s = std::min(half / box.extents.x, half / box.extents.y);
  const engine::Vector3 origin = item->position();
  item->setLocalScale(item->localScale() * s);
  // Scaling about the origin took the box's centre to origin + s * (centre - origin).
  const engine::Vector3 shift = (box.center - origin) * s;
  // Z stays, since depth does not change the size of anything under an orthographic camera.
  item->setPosition(engine::Vector3(origin.x - shift.x, origin.y - shift.y, origin.z));
}

void ShopIconBaker::Update() {
  if (done_) return;
  if (reuse_) {
    PanelShop* shop = m_panelShop.get();
    // Two updates pass without a shop; at the third the baker gives up and switches itself off
    // with nothing handed over.
    if (!shop && ++frames_ < 3) return;  // the stage links the shop in its first frames
    if (shop)
      for (const auto& [page, item, sprite] : engine::ModuleState<BakedShopIcons>().icons) shop->SetIcon(page, item, sprite);
    done_ = true;
    gameObject()->SetActive(false);
    return;
  }
  // The picture is drawn at the end of a frame; read it two frames later. Headless nothing was
  // drawn into it: the icons keep their content sprites without reading it back.
  if (++frames_ < 3) return;
  if (!engine::Application::isHeadless()) Bake();
  done_ = true;
  // The target is cleared before the texture goes back to the pool, as in
  // PlayerModelPreview::OnDestroy.
  if (engine::Camera* cam = m_camera.get()) cam->setTargetTexture(nullptr);
  engine::RenderTexture::ReleaseTemporary(texture_);
  // Keeps OnDestroy from giving the same texture back a second time.
  texture_ = nullptr;
  // The sheet is baked once; its target (colour and depth, several MiB on a software renderer)
  // would otherwise wait in the pool of temporaries for the rest of the run, and the pages of
  // the read-back copy in the allocator.
  engine::RenderTexture::FreeUnusedTemporaries();
  engine::Engine::Get().RequestHeapTrim();
  gameObject()->SetActive(false);
}

void ShopIconBaker::Bake() {
  Object* items = m_items.get();
  PanelShop* shop = m_panelShop.get();
  std::vector<uint8_t> rgba;
  // If anything is missing or the read fails, the method ends before touching an icon, so the shop
  // keeps its content sprites.
  if (!items || !shop || !texture_ || !texture_->ReadPixels(rgba)) return;
  const int W = texture_->width(), H = texture_->height();
  // The loops below index the buffer unchecked, so a short read has to stop here.
  if (static_cast<int>(rgba.size()) < W * H * 4) return;
  const int n = items->transform().childCount();
  std::vector<std::tuple<int, int, std::shared_ptr<ui::Sprite>>> icons;
  // One buffer serves all the cells; every byte is written again for each, so it needs no
  // clearing.
  std::vector<uint8_t> cell(static_cast<size_t>(m_cellSize) * m_cellSize * 4);
  size_t packedBytes = 0;
  for (int i = 0; i < n; ++i) {
    int page = -1, item = -1;
    // A child without a page and item in its name still takes up its cell, so skipping it does not
    // shift the ones after it.
    if (!ItemModelPreview::ParseItemName(items->transform().GetChild(i)->gameObject()->name(), page, item)) continue;
    // With 6 columns of 192 pixels, child 8 sits in column 2 of row 1, at (384, 192). Row 0 is the
    // upper row of Start's layout, so this counts on the pixels arriving top row first.
    const int cx = (i % m_columns) * m_cellSize, cy = (i / m_columns) * m_cellSize;
    bool any = false;
    for (int y = 0; y < m_cellSize; ++y)
      for (int x = 0; x < m_cellSize; ++x) {
        const uint8_t* s = &rgba[(static_cast<size_t>(cy + y) * W + (cx + x)) * 4];
        uint8_t* d = &cell[(static_cast<size_t>(y) * m_cellSize + x) * 4];
        // The products are divided as integers and rounded down: 200 at alpha 128 becomes 100,
        // while alpha 255 leaves a colour as it was.
        const uint8_t a = s[3];
        // Premultiplied by the picture's own alpha (the camera cleared to transparent).
        d[0] = static_cast<uint8_t>(s[0] * a / 255);
        d[1] = static_cast<uint8_t>(s[1] * a / 255);
        d[2] = static_cast<uint8_t>(s[2] * a / 255);
        d[3] = a;
        any = any || a > 0;
      }
    // A picture that nothing was drawn into (no renderer) keeps the content icon.
    if (!any) continue;
    // Held packed (the item leaves most of its cell transparent) until the shop first draws it.
    auto sprite = ui::MakePackedSprite("shop_icon_" + std::to_string(page) + "_" + std::to_string(item), m_cellSize,
                                       m_cellSize, cell.data());
    packedBytes += ui::PackedBytes(*sprite);
    shop->SetIcon(page, item, sprite);
    icons.emplace_back(page, item, sprite);
    ++bakedCount_;
  }
  // An empty result does not replace icons kept from an earlier bake.
  if (!icons.empty()) {
    auto& baked = engine::ModuleState<BakedShopIcons>();
    baked.cellSize = m_cellSize;
    baked.icons = std::move(icons);
  }
  engine::Log::Info("ShopIconBaker: 渲染了 {} 个商店图标（{} KiB）", bakedCount_, packedBytes >> 10);
}

// Needed when the baker is destroyed before its third update; after that the texture has already
// been given back.
void ShopIconBaker::OnDestroy() {
  if (texture_) engine::RenderTexture::ReleaseTemporary(texture_);
  texture_ = nullptr;
}

// -- ShopStage ----------------------------------------------------------------------------------

void ShopStage::Reflect(engine::TypeBuilder<ShopStage>& t) {
  t.Field("m_playerModelPreview", &ShopStage::m_playerModelPreview)
      .Field("m_itemModelPreview", &ShopStage::m_itemModelPreview)
      .Field("m_shopIconBaker", &ShopStage::m_shopIconBaker);
}

namespace {
// Gives null alike for no root, no object at the path or no such component, so callers need a
// single test.
template <typename T>
T* FindUnder(Object* root, const char* path) {
  engine::Transform* t = root ? root->transform().Find(path) : nullptr;
  return t ? t->gameObject()->GetComponent<T>() : nullptr;
}
}  // namespace

bool ShopStage::Link() {
  if (linked_) return true;
  Object* canvas = Object::Find("CanvasLevel");
  if (!canvas) return false;
  // Set as soon as the canvas is found, so a panel missing from it is warned about once and not
  // looked for again.
  linked_ = true;
  PlayerModelPreview* player = m_playerModelPreview.get();
  ItemModelPreview* item = m_itemModelPreview.get();
  PanelShop* shop = FindUnder<PanelShop>(canvas, "PanelShop");
  if (!shop) engine::Log::Warning("ShopStage: 画布上没有 PanelShop");
  if (player) {
    player->m_panelShop = shop;
    player->m_rawImagePreview = FindUnder<ui::RawImage>(canvas, PreviewPicturePath);
    if (!player->m_rawImagePreview) engine::Log::Warning("ShopStage: 画布上没有 {}", PreviewPicturePath);
  }
  if (shop) {
    shop->m_playerModelPreview = player;
    if (player)
      if (engine::Transform* stars = player->transform()->Find("Stars"))
        shop->m_particleSystemStars = stars->gameObject()->GetComponent<engine::ParticleSystem>();
    if (ShopButtonItem* tmpl = shop->m_templateButtonItem.get()) tmpl->m_playerModelPreview = player;
  }
  // The baker reads this only in Update and Bake, not in its Start, so the order of the two Starts
  // does not matter.
  if (ShopIconBaker* baker = m_shopIconBaker.get()) baker->m_panelShop = shop;
  if (PanelTreasureChest* chest = FindUnder<PanelTreasureChest>(canvas, "PanelTreasureChest"))
    chest->m_itemModelPreview = item;
  // The chest and got-item panels share one preview, which shows one model at a time: a new
  // PreviewItem call replaces the other panel's model.
  if (PanelGotItem* got = FindUnder<PanelGotItem>(canvas, "PanelGotItem")) got->m_itemModelPreview = item;
  return true;
}

// Linking this early lets PlayerModelPreview::Start find its image and shop. Start tries once more
// for a canvas that was not there yet, and returns at once when this call succeeded.
void ShopStage::Awake() { Link(); }

void ShopStage::Start() {
  if (!Link()) engine::Log::Warning("ShopStage: 场景里没有 CanvasLevel，商店预览不可用");
}

}  // namespace game
