// Pre-cutting: splits the meshes of some renderers into convex fragment objects, once, when the
// content that holds them loads (a break then only throws objects that already exist).
//
// The bounds of all sources (in the parent's space) are divided into `pieces` Voronoi cells around
// seed points drawn from `seed`; every connected part of a source mesh is clipped by each cell's
// planes, and each cut is closed with a cap (the hull of the cut's outline, coloured a little
// darker than the surface it cuts). The parts of the recipe meshes are convex (boxes, cylinders,
// spheres, capsules), so their fragments are closed solids; a concave part gets a cap that spans
// its outline. Each fragment becomes a child of `parent` at its centroid, with a MeshRenderer (the
// source's material, tint kept), a MeshCollider on the same mesh and, when `addFractureParts`,
// a FracturePart.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/mesh.h"
#include "engine/math/math.h"

namespace engine {
class MeshRenderer;
class Object;
}  // namespace engine

namespace game {

struct FragmentMesh {
  std::shared_ptr<engine::Mesh> mesh;  // positions relative to `centroid`
  engine::Vector3 centroid{0.0f};      // in the space the source was given in
  int source = 0;                      // index of the source it came from
};

// Cuts meshes already expressed in one space (each with its transform into that space).
std::vector<FragmentMesh> CutMeshes(const std::vector<const engine::Mesh*>& meshes,
                                    const std::vector<engine::Matrix4>& toSpace, int pieces, int seed);

// Cuts the renderers' meshes into fragment children of `parent`; returns how many were made.
int CutIntoFragments(engine::Object* parent, const std::vector<engine::MeshRenderer*>& sources, int pieces, int seed,
                     bool addFractureParts);

}  // namespace game
