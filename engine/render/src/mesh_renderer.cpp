/*
 * Keeps the list of enabled mesh renderers and works out each one's material, world bounds and
 * mesh to draw. OnEnable and OnDisable maintain the list that all() exposes by reference. A
 * renderer uses its shared material until material() first makes a private copy.
 */
#include "engine/render/mesh_renderer.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/module_state.h"
#include "engine/render/meshes.h"

namespace engine {

namespace {
struct RenderersState {
  std::vector<MeshRenderer*> value;
};
std::vector<MeshRenderer*>& Renderers() { return ModuleState<RenderersState>().value; }
}  // namespace

void MeshRenderer::Reflect(TypeBuilder<MeshRenderer>& t) {
  t.Field("mesh", &MeshRenderer::m_mesh).Field("material", &MeshRenderer::m_material).Field("color", &MeshRenderer::m_color);
}

const std::vector<MeshRenderer*>& MeshRenderer::all() { return Renderers(); }

void MeshRenderer::setSharedMaterial(std::shared_ptr<Material> m) {
  m_material.asset = std::move(m);
  m_material.name = m_material.asset ? m_material.asset->name() : std::string();
  // Colours or other edits made through material() are lost here; its next call copies the new
  // asset.
  instance_.reset();
}

Material* MeshRenderer::material() {
  if (!instance_) {
    instance_ = m_material.asset ? std::make_unique<Material>(*m_material.asset) : std::make_unique<Material>();
    instance_->setName((m_material.asset ? m_material.asset->name() : std::string("Default")) + " (Instance)");
  }
  return instance_.get();
}

Bounds MeshRenderer::bounds() const {
  if (!m_mesh.asset) return Bounds(transform()->position(), Vector3(0));
  const Bounds& b = m_mesh.asset->bounds();
  const Matrix4& m = transform()->localToWorldMatrix();
  Bounds out(MultiplyPoint(m, b.center), Vector3(0));
  // Rotation can make any corner the outermost, so all eight are transformed. The bits of i pick
  // the signs: i = 5 gives +x, -y, +z.
  for (int i = 0; i < 8; ++i) {
    Vector3 c = b.center + Vector3((i & 1) ? b.extents.x : -b.extents.x, (i & 2) ? b.extents.y : -b.extents.y,
                                   (i & 4) ? b.extents.z : -b.extents.z);
    out.Encapsulate(MultiplyPoint(m, c));
  }
  return out;
}

const std::shared_ptr<Mesh>& MeshRenderer::meshToDraw(float pixelsPerUnit) {
  const std::vector<MeshRecipes::DetailLevel>* coarser = MeshRecipes::CoarserVersionsOf(m_mesh.asset);
  // Passing the previous level back stops flicker: an error of 0.9 pixels keeps a level already in
  // use but is too large to switch to it. Level 0 is the full mesh, hence the index detail_ - 1
  // below.
  detail_ = coarser ? MeshRecipes::ChooseDetail(*coarser, pixelsPerUnit, detail_) : 0;
  return detail_ > 0 ? (*coarser)[detail_ - 1].mesh : m_mesh.asset;
}

void MeshRenderer::Awake() {
  if (!m_color.empty()) {
    if (m_color.size() < 3 || m_color.size() > 4) {
      Log::Warning("MeshRenderer on {}: \"color\" needs 3 or 4 numbers; ignored", gameObject()->path());
    } else {
      // Tints the private copy, so other renderers sharing the asset keep their colour.
      material()->setColor(Color(m_color[0], m_color[1], m_color[2], m_color.size() == 4 ? m_color[3] : 1.0f));
    }
  }
}

void MeshRenderer::OnEnable() {
  // OnDisable removes a single entry, so a duplicate would leave a stale pointer.
  if (std::find(Renderers().begin(), Renderers().end(), this) == Renderers().end()) Renderers().push_back(this);
}

void MeshRenderer::OnDisable() {
  auto& r = Renderers();
  auto it = std::find(r.begin(), r.end(), this);
  if (it != r.end()) {
    *it = r.back();  // order does not matter: draws are sorted
    r.pop_back();
  }
}

}  // namespace engine
