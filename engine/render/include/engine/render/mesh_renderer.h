// MeshRenderer: draws one mesh with one material at its object's transform.
//
// One component carries both the mesh and the material (there is no separate mesh filter):
//   {"type": "MeshRenderer", "mesh": "mesh:box", "material": "material:rose", "color": "#ff3366"}
// "color" (optional) tints this renderer only: it sets the colour of its own material instance.
// sharedMaterial() is the asset; material() is this renderer's own copy, made on first use (so
// changing it never affects other renderers). Vertex colours of the mesh multiply the material
// colour (combined meshes colour their parts that way).
#pragma once

#include <memory>
#include <vector>

#include "engine/core/object.h"  // first: assets.h and reflect.h need Object complete
#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/mesh.h"
#include "engine/core/reflect.h"
#include "engine/render/material.h"

namespace engine {

class MeshRenderer final : public Component {
  ENGINE_COMPONENT(MeshRenderer)

 public:
  static void Reflect(TypeBuilder<MeshRenderer>& t);
  static const std::vector<MeshRenderer*>& all();  // enabled renderers

  const std::shared_ptr<Mesh>& mesh() const { return m_mesh.asset; }
  void setMesh(std::shared_ptr<Mesh> m) { m_mesh.asset = std::move(m); }

  // The shared asset (the instance, once one exists, is what is drawn).
  const std::shared_ptr<Material>& sharedMaterial() const { return m_material.asset; }
  void setSharedMaterial(std::shared_ptr<Material> m);
  // This renderer's own copy, made on first call.
  Material* material();
  bool hasMaterialInstance() const { return instance_ != nullptr; }
  // What is drawn: the instance if any, else the shared material (may be null: a default white).
  const Material* drawnMaterial() const { return instance_ ? instance_.get() : m_material.get(); }

  // World-space bounds of the mesh at the current transform.
  Bounds bounds() const;
  // The mesh to draw where one unit of it covers `pixelsPerUnit` screen pixels at its nearest
  // point: a coarser version of a recipe mesh that is small on the screen, else the mesh.
  const std::shared_ptr<Mesh>& meshToDraw(float pixelsPerUnit);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  AssetRef<Mesh> m_mesh;
  AssetRef<Material> m_material;
  std::vector<float> m_color;  // empty, or r, g, b(, a): a tint for this renderer

 private:
  std::unique_ptr<Material> instance_;
  int detail_ = 0;  // the version drawn last (see MeshRecipes::ChooseDetail)
};

}  // namespace engine
