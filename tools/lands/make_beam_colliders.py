#!/usr/bin/env python3
"""Builds the solid colliders of the narrow beams (LandC_1, LandC_2, LandC_3) from their lines.

Each beam's line and cross-section are kept in content/meshes/land_landc_<n>_beam<k>.json (an
extruded profile along a polyline). A beam collides as a row of boxes, one per segment of that
line, under the beam object (Beam0/Seg0, Beam0/Seg1, ...): a box is solid, so a character that
ends up overlapping a beam (a sideways move while falling past its side, a landing) is pushed
out of it. A triangle mesh is a hollow shell: a character that got inside stood on the inside
of its bottom face, held by the faces around it, and nothing ended its level.

Boxes meet end to end; at a bend each reaches a little past the joint (kJointOverlap) so that
the top stays closed on the inside of the bend. The first and the last box end flush with the
beam's ends.

  python3 tools/lands/make_beam_colliders.py        (rewrites the three templates in place)
"""
import json
import math
import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
K_JOINT_OVERLAP = 0.05


def read_beam(mesh_name):
    with open(os.path.join(ROOT, "content", "meshes", mesh_name + ".json")) as f:
        mesh = json.load(f)
    parts = [p for p in mesh["parts"] if p.get("shape") == "extrude"]
    if len(parts) != 1:
        sys.exit(f"{mesh_name}: expected one extruded part, found {len(parts)}")
    part = parts[0]
    xs = [q[0] for q in part["profile"]]
    ys = [q[1] for q in part["profile"]]
    offset = part.get("position", [0, 0, 0])
    path = [[p[0] + offset[0], p[1] + offset[1], p[2] + offset[2]] for p in part["path"]]
    return path, (min(xs), max(xs)), (min(ys), max(ys))


def r4(v):
    return round(v + 0.0, 4)


def segments(mesh_name):
    """(position, rotation, size) of each segment's box, in the land's local space."""
    path, (x0, x1), (y0, y1) = read_beam(mesh_name)
    out = []
    last = len(path) - 2
    for i in range(len(path) - 1):
        a, b = path[i], path[i + 1]
        dx, dy, dz = b[0] - a[0], b[1] - a[1], b[2] - a[2]
        length = math.sqrt(dx * dx + dz * dz)
        if length < 1e-6 or abs(dy) > 1e-6:
            sys.exit(f"{mesh_name}: segment {i} is not a flat step forward")
        ux, uz = dx / length, dz / length
        back = 0 if i == 0 else K_JOINT_OVERLAP
        ahead = 0 if i == last else K_JOINT_OVERLAP
        mid = (length + ahead - back) * 0.5  # from a, along the segment
        cx, cz = a[0] + ux * mid, a[2] + uz * mid
        # The box's own centre line: the profile's middle across and up.
        across = (x0 + x1) * 0.5
        cx, cz = cx + uz * across, cz - ux * across
        yaw = math.degrees(math.atan2(dx, dz))
        out.append({
            "position": [r4(cx), r4(a[1] + (y0 + y1) * 0.5), r4(cz)],
            "rotation": [0, r4(yaw), 0],
            "size": [r4(x1 - x0), r4(y1 - y0), r4(length + back + ahead)],
        })
    return out


def beam_entry(name, mesh_name):
    children = []
    for i, s in enumerate(segments(mesh_name)):
        children.append({"name": f"Seg{i}", "position": s["position"], "rotation": s["rotation"],
                         "components": [{"type": "BoxCollider", "size": s["size"]}]})
    return {"name": name, "children": children}


def write(path, data):
    with open(path) as f:  # keep the file's own indent
        f.readline()
        second = f.readline()
    indent = max(1, len(second) - len(second.lstrip(" ")))
    with open(path, "w") as f:
        json.dump(data, f, indent=indent, ensure_ascii=False)
        f.write("\n")


def rewrite_base(template, beams):
    path = os.path.join(ROOT, "content", "templates", template + ".json")
    with open(path) as f:
        data = json.load(f)
    kids = data["root"]["children"]
    for name, mesh in beams:
        index = next(i for i, c in enumerate(kids) if c["name"] == name)
        kids[index] = beam_entry(name, mesh)
    write(path, data)


def rewrite_variant(template, beams):
    path = os.path.join(ROOT, "content", "templates", template + ".json")
    with open(path) as f:
        data = json.load(f)
    overrides = data["overrides"]
    for name, mesh in beams:
        overrides.pop(name, None)
        for key in [k for k in overrides if k.startswith(name + "/")]:
            del overrides[key]
        for i, s in enumerate(segments(mesh)):
            overrides[f"{name}/Seg{i}"] = {"position": s["position"], "rotation": s["rotation"],
                                           "BoxCollider": {"size": s["size"]}}
    write(path, data)


def main():
    rewrite_base("LandC_1", [("Beam0", "land_landc_1_beam0")])
    rewrite_base("LandC_2", [("Beam0", "land_landc_2_beam0"), ("Beam1", "land_landc_2_beam1")])
    # LandC_3 is a variant of LandC_1: the same number of boxes, moved onto its own line.
    if len(segments("land_landc_3_beam0")) != len(segments("land_landc_1_beam0")):
        sys.exit("LandC_3's beam must have as many segments as LandC_1's")
    rewrite_variant("LandC_3", [("Beam0", "land_landc_3_beam0")])


if __name__ == "__main__":
    main()
