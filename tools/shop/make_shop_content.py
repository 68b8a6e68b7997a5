#!/usr/bin/env python3
"""Writes the shop's 3D content: the skin meshes, the skins on the character template, the shop's
character model, and the preview stage (the turning character, the single-item preview and the
icon renderer), all from the tables below.

    python3 tools/shop/make_shop_content.py

Outputs: content/meshes/skin_*.json, content/templates/Player.json (skins and PlayerSkinManager
added to the model; run again after the character changes), content/templates/ShopPlayerModel.json,
content/templates/ShopStage.json.
"""
import copy
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
MESHES = os.path.join(ROOT, "content", "meshes")
TEMPLATES = os.path.join(ROOT, "content", "templates")

SKIN = "#ffd4b3"
GOLD = "#ffc83d"
WHITE = "#ffffff"


def box(size, pos=(0, 0, 0), color=WHITE, rot=None):
    p = {"shape": "box", "size": list(size), "position": list(pos), "color": color}
    if rot:
        p["rotation"] = list(rot)
    return p


def sphere(r, pos=(0, 0, 0), color=WHITE, scale=None):
    p = {"shape": "sphere", "radius": r, "position": list(pos), "color": color}
    if scale:
        p["scale"] = list(scale)
    return p


def cyl(r, h, pos=(0, 0, 0), color=WHITE, top=None, rot=None, scale=None, segments=None):
    p = {"shape": "cylinder", "height": h, "position": list(pos), "color": color}
    if top is None:
        p["radius"] = r
    else:
        p["radiusBottom"] = r
        p["radiusTop"] = top
    if rot:
        p["rotation"] = list(rot)
    if scale:
        p["scale"] = list(scale)
    if segments:
        p["segments"] = segments
    return p


def capsule(r, h, pos=(0, 0, 0), color=WHITE, rot=None, scale=None):
    p = {"shape": "capsule", "radius": r, "height": h, "position": list(pos), "color": color}
    if rot:
        p["rotation"] = list(rot)
    if scale:
        p["scale"] = list(scale)
    return p


def torus(r, tube, pos=(0, 0, 0), color=WHITE, rot=None, scale=None):
    p = {"shape": "torus", "radius": r, "tube": tube, "position": list(pos), "color": color}
    if rot:
        p["rotation"] = list(rot)
    if scale:
        p["scale"] = list(scale)
    return p


# -- headwear: origin at the head's headwear point (the top of the hair is about 0.05 above it) ---
def band(color):
    return [torus(0.245, 0.035, (0, -0.13, 0.01), color, scale=(1, 1, 0.98))]


DEFAULT_HEADWEAR = ("A sweatband round the forehead (the default look).", band("#e8364f"))

HEADWEAR = [
    ("Propeller beanie top: a striped propeller on a stem (worn with the sweatband).", [
        cyl(0.02, 0.12, (0, 0.1, 0), "#5c6b82"),
        sphere(0.04, (0, 0.17, 0), "#ffd43b"),
        box((0.42, 0.02, 0.07), (0, 0.18, 0), "#3d8bff", rot=(0, 20, 0)),
        box((0.07, 0.021, 0.42), (0, 0.18, 0), "#ff5a5f", rot=(0, 20, 0))]),
    ("Golden crown with red and blue gems.", [
        cyl(0.2, 0.12, (0, 0.04, 0), GOLD, segments=24),
        *[box((0.07, 0.09, 0.07), (0.19 * c, 0.13, 0.19 * s), GOLD, rot=(0, a, 45))
          for a, c, s in [(0, 1, 0), (72, 0.31, 0.95), (144, -0.81, 0.59), (216, -0.81, -0.59), (288, 0.31, -0.95)]],
        sphere(0.035, (0, 0.05, 0.2), "#e8364f"), sphere(0.03, (0.17, 0.05, 0.1), "#3d8bff"),
        sphere(0.03, (-0.17, 0.05, 0.1), "#3d8bff")]),
    ("Cowboy hat: a wide brown brim, the crown and a leather band.", [
        cyl(0.42, 0.025, (0, -0.02, 0), "#a0612b", scale=(1, 1, 0.9)),
        cyl(0.2, 0.2, (0, 0.08, 0), "#b8733a", top=0.17),
        cyl(0.205, 0.05, (0, 0.02, 0), "#4a2a14")]),
    ("Black top hat with a red band.", [
        cyl(0.34, 0.025, (0, -0.02, 0), "#1f2230"),
        cyl(0.2, 0.38, (0, 0.17, 0), "#262a3a", top=0.21),
        cyl(0.205, 0.07, (0, 0.04, 0), "#e8364f")]),
    ("Viking helmet: a steel dome with two white horns.", [
        sphere(0.27, (0, -0.04, 0), "#9aa5b8", scale=(1, 0.75, 1)),
        torus(0.255, 0.03, (0, -0.08, 0), "#c8a24a"),
        cyl(0.06, 0.26, (-0.3, 0.06, 0), "#fff4dc", top=0.01, rot=(0, 0, 50)),
        cyl(0.06, 0.26, (0.3, 0.06, 0), "#fff4dc", top=0.01, rot=(0, 0, -50))]),
    ("Chef hat: a white puffy top on a band.", [
        cyl(0.2, 0.16, (0, 0.04, 0), WHITE),
        sphere(0.17, (0, 0.2, 0), WHITE, scale=(1.3, 0.8, 1.3)),
        sphere(0.11, (0.12, 0.2, 0.05), "#f3f3f3"), sphere(0.11, (-0.12, 0.21, -0.03), "#f3f3f3")]),
    ("Party cone with stripes and a pompom.", [
        cyl(0.16, 0.36, (0, 0.16, 0), "#7c4dda", top=0.0),
        torus(0.125, 0.022, (0, 0.08, 0), "#ffd43b"),
        torus(0.075, 0.018, (0, 0.2, 0), "#4cc26a"),
        sphere(0.06, (0, 0.35, 0), "#ff8fa3")]),
    ("Bunny ears on a pink headband.", [
        torus(0.25, 0.022, (0, -0.06, 0), "#ff8fa3", rot=(0, 0, 90), scale=(1, 1, 0.35)),
        capsule(0.06, 0.34, (-0.11, 0.2, 0), WHITE, rot=(0, 0, 12), scale=(1, 1, 0.5)),
        capsule(0.06, 0.34, (0.11, 0.2, 0), WHITE, rot=(0, 0, -12), scale=(1, 1, 0.5)),
        capsule(0.032, 0.24, (-0.115, 0.2, 0.03), "#ff8fa3", rot=(0, 0, 12), scale=(1, 1, 0.4)),
        capsule(0.032, 0.24, (0.115, 0.2, 0.03), "#ff8fa3", rot=(0, 0, -12), scale=(1, 1, 0.4))]),
]


# -- body looks: the torso from the hips (origin) up to the neck, clothes painted on -------------
def torso(shirt, shorts, extra=(), collar="#ffd43b"):
    return [
        cyl(0.2, 0.16, (0, 0.02, 0), shorts, top=0.205),
        capsule(0.205, 0.56, (0, 0.2, 0), shirt, scale=(1, 1, 0.86)),
        cyl(0.21, 0.05, (0, 0.09, 0), collar, scale=(1, 1, 0.87)),
        cyl(0.08, 0.12, (0, 0.47, 0), SKIN),
        torus(0.085, 0.025, (0, 0.44, 0), WHITE),
        *extra]


def stripes(color, ys):
    return [cyl(0.208, 0.035, (0, y, 0), color, scale=(1, 1, 0.87)) for y in ys]


BODY_LOOKS = [
    ("White tee and grey shorts (under a cape or a backpack).", torso("#f4f6fa", "#6b7890", collar="#d9dee8")),
    ("Orange shirt and blue shorts (the default look).", torso("#ff7a3d", "#2f6fe0")),
    ("Green football jersey with a white band and number.", torso("#2fb35a", WHITE, [
        cyl(0.208, 0.06, (0, 0.3, 0), WHITE, scale=(1, 1, 0.87)),
        box((0.05, 0.12, 0.02), (-0.04, 0.2, 0.178), WHITE), box((0.05, 0.12, 0.02), (0.04, 0.2, 0.178), WHITE)],
        collar=WHITE)),
    ("Sailor shirt: white with navy stripes.", torso(WHITE, "#1f3d7a", stripes("#1f3d7a", [0.16, 0.24, 0.32, 0.4]),
                                                    collar="#1f3d7a")),
    ("Purple hoodie with a pocket and a hood.", torso("#7c4dda", "#2b2f45", [
        box((0.24, 0.08, 0.03), (0, 0.14, 0.172), "#6a3fc4"),
        torus(0.13, 0.05, (0, 0.43, -0.06), "#6a3fc4", rot=(70, 0, 0)),
        cyl(0.008, 0.1, (-0.04, 0.36, 0.17), WHITE), cyl(0.008, 0.1, (0.04, 0.36, 0.17), WHITE)],
        collar="#6a3fc4")),
    ("Bee suit: yellow with black stripes.", torso("#ffd43b", "#23293a", stripes("#23293a", [0.12, 0.22, 0.32]),
                                                  collar="#23293a")),
    ("Tuxedo: black jacket, white front and a red bow.", torso("#23293a", "#23293a", [
        box((0.12, 0.3, 0.03), (0, 0.27, 0.172), WHITE),
        box((0.06, 0.045, 0.03), (-0.035, 0.4, 0.19), "#e8364f", rot=(0, 0, 15)),
        box((0.06, 0.045, 0.03), (0.035, 0.4, 0.19), "#e8364f", rot=(0, 0, -15)),
        sphere(0.015, (0, 0.3, 0.19), "#23293a"), sphere(0.015, (0, 0.22, 0.19), "#23293a")], collar="#23293a")),
    ("Pink shirt with a big red heart.", torso("#ff8fb8", WHITE, [
        sphere(0.055, (-0.04, 0.27, 0.16), "#e8364f", scale=(1, 1, 0.5)),
        sphere(0.055, (0.04, 0.27, 0.16), "#e8364f", scale=(1, 1, 0.5)),
        box((0.085, 0.085, 0.03), (0, 0.22, 0.163), "#e8364f", rot=(0, 0, 45))], collar=WHITE)),
]

# Clothing objects on the clothes point (the chest, 0.22 above the hips).
CLOTHING = [
    ("A red bow tie under the collar.", [
        cyl(0.06, 0.09, (-0.05, 0.16, 0.2), "#e8364f", top=0.01, rot=(0, 0, -90), scale=(1, 1, 0.4)),
        cyl(0.06, 0.09, (0.05, 0.16, 0.2), "#e8364f", top=0.01, rot=(0, 0, 90), scale=(1, 1, 0.4)),
        sphere(0.03, (0, 0.16, 0.205), "#b81f36")]),
    ("An explorer's backpack with straps and a rolled mat.", [
        box((0.3, 0.36, 0.14), (0, 0.02, -0.24), "#c0632b"),
        box((0.24, 0.12, 0.04), (0, -0.06, -0.32), "#a04f20"),
        cyl(0.05, 0.32, (0, 0.24, -0.25), "#4cc26a", rot=(0, 0, 90)),
        box((0.04, 0.36, 0.02), (-0.1, 0.04, 0.18), "#7a3a16", rot=(8, 0, 0)),
        box((0.04, 0.36, 0.02), (0.1, 0.04, 0.18), "#7a3a16", rot=(8, 0, 0))]),
    ("A superhero cape, red with a golden clasp.", [
        box((0.42, 0.62, 0.03), (0, -0.12, -0.21), "#e8364f", rot=(-8, 0, 0)),
        box((0.46, 0.08, 0.05), (0, 0.2, -0.16), "#c81f3a"),
        sphere(0.04, (-0.14, 0.2, 0.16), GOLD), sphere(0.04, (0.14, 0.2, 0.16), GOLD)]),
]


# -- shoes: origin at the ankle, sole at y -0.06; a little larger than the default sneaker -------
SHOES = [
    ("Blue running shoes with white soles.", [
        capsule(0.085, 0.3, (0, -0.015, 0.045), "#3d8bff", rot=(90, 0, 0), scale=(1, 1, 0.78)),
        box((0.17, 0.04, 0.31), (0, -0.06, 0.045), WHITE),
        box((0.12, 0.02, 0.05), (0, 0.045, 0.12), WHITE, rot=(25, 0, 0))]),
    ("Brown boots up the shin.", [
        cyl(0.085, 0.22, (0, 0.07, 0), "#8a4f24"),
        capsule(0.088, 0.3, (0, -0.015, 0.05), "#8a4f24", rot=(90, 0, 0), scale=(1, 1, 0.8)),
        box((0.18, 0.045, 0.32), (0, -0.062, 0.05), "#3a2414"),
        torus(0.088, 0.015, (0, 0.16, 0), "#c8a24a")]),
    ("Golden winged shoes.", [
        capsule(0.088, 0.3, (0, -0.015, 0.045), GOLD, rot=(90, 0, 0), scale=(1, 1, 0.8)),
        box((0.18, 0.04, 0.31), (0, -0.06, 0.045), "#c8941f"),
        box((0.02, 0.1, 0.16), (0.1, 0.05, -0.02), WHITE, rot=(-30, 0, 0)),
        box((0.02, 0.1, 0.16), (-0.1, 0.05, -0.02), WHITE, rot=(-30, 0, 0))]),
    ("Green diving flippers.", [
        capsule(0.085, 0.26, (0, -0.015, 0.02), "#2fb35a", rot=(90, 0, 0), scale=(1, 1, 0.78)),
        box((0.24, 0.025, 0.34), (0, -0.055, 0.26), "#4cc26a"),
        box((0.2, 0.03, 0.04), (0, -0.05, 0.42), "#2fb35a")]),
    ("Ice skates: white boots on silver blades.", [
        cyl(0.082, 0.16, (0, 0.04, 0), WHITE),
        capsule(0.085, 0.28, (0, -0.015, 0.04), WHITE, rot=(90, 0, 0), scale=(1, 1, 0.8)),
        box((0.02, 0.08, 0.36), (0, -0.11, 0.04), "#c9d3e3"),
        box((0.05, 0.02, 0.26), (0, -0.07, 0.04), "#9aa5b8")]),
    ("Big red clown shoes.", [
        capsule(0.11, 0.42, (0, -0.0, 0.1), "#e8364f", rot=(90, 0, 0), scale=(1.1, 1, 0.75)),
        box((0.22, 0.04, 0.42), (0, -0.07, 0.1), "#ffd43b")]),
    ("Pink bunny slippers.", [
        capsule(0.095, 0.3, (0, -0.01, 0.05), "#ff8fb8", rot=(90, 0, 0), scale=(1, 1, 0.8)),
        capsule(0.025, 0.1, (-0.04, 0.06, 0.1), WHITE, rot=(-20, 0, 0)),
        capsule(0.025, 0.1, (0.04, 0.06, 0.1), WHITE, rot=(-20, 0, 0)),
        sphere(0.018, (-0.035, 0.02, 0.19), "#23293a"), sphere(0.018, (0.035, 0.02, 0.19), "#23293a")]),
]

# The clothes table: clothes id -> (body look, clothing object or -1).
CLOTHES_TABLE = {-1: (1, -1), 0: (2, -1), 1: (0, 2), 2: (0, 1), 3: (3, 0), 4: (4, -1), 5: (5, -1), 6: (6, -1),
                 7: (7, -1)}


def write_mesh(name, description, parts):
    with open(os.path.join(MESHES, name + ".json"), "w") as f:
        json.dump({"description": description, "parts": parts}, f, indent=1)
        f.write("\n")


def renderer(mesh):
    return {"type": "MeshRenderer", "mesh": "mesh:" + mesh, "material": "material:player_figure"}


def node(name, mesh=None, pos=None, rot=None, scale=None, active=True, children=None, comps=None):
    o = {"name": name}
    if pos is not None:
        o["position"] = list(pos)
    if rot is not None:
        o["rotation"] = list(rot)
    if scale is not None:
        o["scale"] = list(scale)
    if not active:
        o["active"] = False
    c = list(comps or [])
    if mesh:
        c.append(renderer(mesh))
    if c:
        o["components"] = c
    if children:
        o["children"] = children
    return o


def find(o, name):
    if o.get("name") == name:
        return o
    for c in o.get("children", []):
        r = find(c, name)
        if r:
            return r
    return None


SKIN_PREFIX = "Skin"


def dress(model, torso_path):
    """Adds the skins and the PlayerSkinManager to a character model entry (in place)."""
    head_point = find(model, "HeadwearPoint")
    clothes_point = find(model, "ClothesPoint")
    body = find(model, "Body")
    for point in (head_point, clothes_point, find(find(model, "LeftLeg"), "ShoePoint"),
                  find(find(model, "RightLeg"), "ShoePoint")):
        point["children"] = [c for c in point.get("children", []) if not c["name"].startswith(SKIN_PREFIX)]
    head_point["children"] += [node("SkinHeadwearDefault", "skin_headwear_default")]
    head_point["children"] += [node("SkinHeadwear%d" % k, "skin_headwear_%d" % k, active=False)
                               for k in range(len(HEADWEAR))]
    clothes_point["children"] += [node("SkinClothing%d" % k, "skin_clothing_%d" % k, active=False)
                                  for k in range(len(CLOTHING))]
    for side in ("LeftLeg", "RightLeg"):
        find(find(model, side), "ShoePoint")["children"] += [
            node("SkinShoes%d" % k, "skin_shoes_%d" % k, active=False) for k in range(len(SHOES))]
    for c in body["components"]:
        if c["type"] == "MeshRenderer":
            c["mesh"] = "mesh:skin_body_1"
    model["components"] = [c for c in model.get("components", []) if c["type"] != "PlayerSkinManager"]
    model["components"].append({
        "type": "PlayerSkinManager",
        "m_leftShoes": ["LeftLeg/ShoePoint/SkinShoes%d" % k for k in range(len(SHOES))],
        "m_rightShoes": ["RightLeg/ShoePoint/SkinShoes%d" % k for k in range(len(SHOES))],
        "m_bodySkinnedMeshRenderer": torso_path,
        "m_clothesTextures": ["mesh:skin_body_%d" % k for k in range(len(BODY_LOOKS))],
        "m_clothes": ["%s/ClothesPoint/SkinClothing%d" % (torso_path, k) for k in range(len(CLOTHING))],
        "m_defaultHeadwear": "%s/Head/HeadwearPoint/SkinHeadwearDefault" % torso_path,
        "m_headwears": ["%s/Head/HeadwearPoint/SkinHeadwear%d" % (torso_path, k) for k in range(len(HEADWEAR))],
    })


def set_layer(o, layer):
    o["layer"] = layer
    for c in o.get("children", []):
        set_layer(c, layer)


def item_models(prefix_active=False):
    """One model per shop item, named "<page>_<item>", each centred on its own origin."""
    items = []
    for k in range(len(HEADWEAR)):
        kids = [node("Model", "skin_headwear_%d" % k, pos=(0, -0.08, 0))]
        if k == 0:  # worn with the default sweatband
            kids.append(node("Band", "skin_headwear_default", pos=(0, -0.08, 0)))
        items.append(node("0_%d" % k, active=prefix_active, children=kids))
    for k in range(len(BODY_LOOKS)):
        look, clothing = CLOTHES_TABLE[k]
        kids = [node("Body", "skin_body_%d" % look, pos=(0, -0.22, 0))]
        if clothing >= 0:
            kids.append(node("Clothing", "skin_clothing_%d" % clothing, pos=(0, 0.0, 0)))
        items.append(node("1_%d" % k, active=prefix_active, children=kids))
    for k in range(len(SHOES)):
        kids = [node("Left", "skin_shoes_%d" % k, pos=(-0.16, 0.02, -0.08), rot=(0, -12, 0), scale=(1.8, 1.8, 1.8)),
                node("Right", "skin_shoes_%d" % k, pos=(0.16, 0.02, -0.08), rot=(0, 12, 0), scale=(1.8, 1.8, 1.8))]
        items.append(node("2_%d" % k, active=prefix_active, children=kids))
    return items


def main():
    write_mesh("skin_headwear_default", DEFAULT_HEADWEAR[0], DEFAULT_HEADWEAR[1])
    for k, (d, parts) in enumerate(HEADWEAR):
        write_mesh("skin_headwear_%d" % k, "Shop headwear %d. %s" % (k, d), parts)
    for k, (d, parts) in enumerate(BODY_LOOKS):
        write_mesh("skin_body_%d" % k, "Body look %d (torso from the hips). %s" % (k, d), parts)
    for k, (d, parts) in enumerate(CLOTHING):
        write_mesh("skin_clothing_%d" % k, "Clothing object %d (on the chest point). %s" % (k, d), parts)
    for k, (d, parts) in enumerate(SHOES):
        write_mesh("skin_shoes_%d" % k, "Shop shoe %d (one foot, origin at the ankle). %s" % (k, d), parts)

    # The level's character.
    path = os.path.join(TEMPLATES, "Player.json")
    doc = json.load(open(path))
    model = find(doc["root"], "Model")
    dress(model, "Body")
    with open(path, "w") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")

    # The shop's character: the same model without the running parts.
    shop_model = copy.deepcopy(model)
    shop_model["name"] = "ShopPlayerModel"
    shop_model["components"] = [c for c in shop_model["components"] if c["type"] == "PlayerSkinManager"]

    def strip(o):
        o["components"] = [c for c in o.get("components", []) if c["type"] == "MeshRenderer"]
        if not o["components"]:
            del o["components"]
        o["children"] = [c for c in o.get("children", []) if not c["name"].startswith("WomenSlots")]
        if not o["children"]:
            del o["children"]
        for c in o.get("children", []):
            strip(c)
    for c in shop_model.get("children", []):
        strip(c)
    # Arms hang down along the body instead of carrying.
    for side, sign in (("LeftUpperArm", -1), ("RightUpperArm", 1)):
        arm = find(shop_model, side)
        arm["rotation"] = [0, 0, 8 * sign]
    set_layer(shop_model, "Preview")
    with open(os.path.join(TEMPLATES, "ShopPlayerModel.json"), "w") as f:
        json.dump({"description": "The character as the shop shows it: the runner's model with every skin, dressed "
                                  "by its own PlayerSkinManager (previews are never saved). Generated by "
                                  "tools/shop/make_shop_content.py.", "root": shop_model}, f, indent=1)
        f.write("\n")

    preview_mask = 1 << 12
    stars = {"name": "Stars", "position": [0, 0.9, 0], "components": [{
        "type": "ParticleSystem", "loop": False, "playOnAwake": False, "duration": 0.6, "startLifetime": 0.9,
        "startSpeed": 2.2, "startSize": 0.12, "startColor": [1, 0.86, 0.25, 1], "endColor": [1, 0.55, 0.9, 0],
        "endSizeFactor": 0.2, "gravityModifier": 0.25, "rateOverTime": 0, "bursts": [{"time": 0, "count": 40}],
        "shapeRadius": 0.3, "shapeAngle": 180, "seed": 20}]}
    player_preview = node("PlayerPreview", pos=(0, 0, 0), active=False, comps=[{
        "type": "PlayerModelPreview", "m_camera": "Camera", "m_rotatingTarget": "Turntable",
        "m_selfPlayerSkinManager": "Turntable/ShopPlayerModel"}], children=[
        # Framed from the feet (over the pedestal) to above the tallest headwear (bunny ears, party
        # cone, top hat reach about 1.9).
        node("Camera", pos=(0, 0.76, -5.05), rot=(0, 0, 0), comps=[{
            "type": "Camera", "fieldOfView": 28, "nearClipPlane": 0.5, "farClipPlane": 20, "clearFlags": "SolidColor",
            "backgroundColor": [0.2, 0.3, 0.5, 0], "cullingMask": preview_mask, "depth": -10}]),
        node("Turntable", rot=(0, 180, 0), children=[{"name": "ShopPlayerModel", "template": "template:ShopPlayerModel"}]),
        stars,
    ])
    item_preview = node("ItemPreview", pos=(10, 0, 0), active=False, comps=[
        {"type": "RenderTextureGetter", "renderTextureSize": [512, 512], "depthBuffer": 16},
        {"type": "ItemModelPreview", "m_camera": "Camera"}], children=[
        node("Camera", pos=(0, 0.35, -5.4), rot=(4, 0, 0), comps=[{
            "type": "Camera", "fieldOfView": 11, "nearClipPlane": 1, "farClipPlane": 20, "clearFlags": "SolidColor",
            "backgroundColor": [0.2, 0.3, 0.5, 0], "cullingMask": preview_mask, "depth": -11}])] + item_models())
    baker_items = item_models(prefix_active=True)
    for it in baker_items:
        it["rotation"] = [-12, 150, 0]
    icon_baker = node("IconBaker", pos=(30, 0, 0), comps=[{
        "type": "ShopIconBaker", "m_camera": "Camera", "m_items": "Items", "m_cellSize": 192, "m_columns": 6,
        "m_cellWorldSize": 0.95, "m_cellFill": 0.86}], children=[
        node("Camera", pos=(0, 0, -6), comps=[{
            "type": "Camera", "orthographic": True, "orthographicSize": 2, "nearClipPlane": 1, "farClipPlane": 20,
            "clearFlags": "SolidColor", "backgroundColor": [0.2, 0.3, 0.5, 0], "cullingMask": preview_mask,
            "depth": -12}]),
        node("Items", children=baker_items)])
    stage = node("ShopStage", pos=(0, -400, 0), comps=[{
        "type": "ShopStage", "m_playerModelPreview": "PlayerPreview", "m_itemModelPreview": "ItemPreview",
        "m_shopIconBaker": "IconBaker"}], children=[player_preview, item_preview, icon_baker])
    set_layer(stage, "Preview")
    with open(os.path.join(TEMPLATES, "ShopStage.json"), "w") as f:
        json.dump({"description": "The shop's off-screen stage, far below the level: the turning character of the shop "
                                  "(PlayerPreview), the single-item preview of the chest and got-item panels "
                                  "(ItemPreview, children named <page>_<item>) and the icon renderer that draws every "
                                  "item once at load time (IconBaker). Its cameras film only the Preview layer. "
                                  "Generated by tools/shop/make_shop_content.py.", "root": stage}, f, indent=1)
        f.write("\n")
    print("wrote skins, Player.json, ShopPlayerModel.json, ShopStage.json")


if __name__ == "__main__":
    main()
