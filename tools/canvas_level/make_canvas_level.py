#!/usr/bin/env python3
"""Writes content/templates/CanvasLevel.json, the level scene's interface, from the layout below.

The canvas is laid out on the 1080 x 1920 portrait reference; everything that must stay clear of
notches and rounded corners sits under a SafeAreaGroup. Edit the layout here and run
`python3 tools/canvas_level/make_canvas_level.py` to regenerate the template.
"""
import json
import os

CENTER = [0.5, 0.5]
TOP = [0.5, 1]
TOP_LEFT = [0, 1]
TOP_RIGHT = [1, 1]
BOTTOM = [0.5, 0]
BOTTOM_LEFT = [0, 0]

INK = "#23293A"      # dark text on light faces
WHITE = "#FFFFFF"
GOLD = "#FFD23F"
GREEN = "#4CC26A"
ORANGE = "#FF8A3D"
RED = "#FF5A5F"
BLUE = "#3D8BFF"
PURPLE = "#7C4DDB"


def rt(anchor=CENTER, pos=(0, 0), size=(100, 100), pivot=None, anchor_max=None):
    return {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor_max or anchor),
            "pivot": list(pivot or anchor), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def stretch():
    return {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
            "anchoredPosition": [0, 0], "sizeDelta": [0, 0]}


def obj(name, comps, children=None, active=True):
    o = {"name": name, "components": comps}
    if children:
        o["children"] = children
    if not active:
        o["active"] = False
    return o


def image(sprite=None, color=WHITE, raycast=False, sliced=False, **kw):
    c = {"type": "Image", "color": color, "raycastTarget": raycast}
    if sprite:
        c["sprite"] = "sprite:" + sprite
    if sliced:
        c["imageType"] = "Sliced"
    c.update(kw)
    return c


def text(s, size=48, color=WHITE, align="MiddleCenter"):
    return {"type": "Text", "text": s, "fontSize": size, "color": color, "alignment": align,
            "raycastTarget": False, "horizontalOverflow": "Overflow"}


def lang(en, cn):
    return {"type": "LanguageSwapTextString", "stringEN": en, "stringCN": cn, "text": "."}


def label(name, en, cn, size, color, anchor=CENTER, pos=(0, 0), box=(400, 80), align="MiddleCenter"):
    return obj(name, [rt(anchor, pos, box), text(en, size, color, align), lang(en, cn)])


def icon(name, sprite, size, pos=(0, 0), anchor=CENTER, color=WHITE, rot=None):
    o = obj(name, [rt(anchor, pos, (size, size) if isinstance(size, (int, float)) else size),
                   image(sprite, color, preserveAspect=True)])
    if rot is not None:
        o["rotation"] = [0, 0, rot]
    return o


def button(name, size, face, method_target, method, anchor=CENTER, pos=(0, 0), children=None, extra=None,
           pivot=None):
    comps = [rt(anchor, pos, size, pivot), image("button", face, raycast=True, sliced=True),
             {"type": "Button", "onClick": [{"target": method_target, "method": method}]}]
    if extra:
        comps += extra
    return obj(name, comps, children)


def dim(alpha="8C"):
    # Reaches past the safe area (the panels sit inside it) so that the whole screen darkens.
    d = stretch()
    d["sizeDelta"] = [600, 600]
    return obj("Dim", [d, image(None, "#101830" + alpha, raycast=True)])


def window(name, size, children, pos=(0, 0), color="#FFF8EE"):
    return obj(name, [rt(CENTER, pos, size), image("panel", color, raycast=True, sliced=True)], children)


def ribbon(en, cn, color, width=640, pos=(0, 0)):
    return obj("Ribbon", [rt(TOP, pos, (width, 150), [0.5, 0.5]), image("button", color, sliced=True)],
               [label("Title", en, cn, 84, WHITE, box=(width - 40, 130))])


def digit_row(name, slots, height, pos=(0, 0), color=WHITE, align="MiddleCenter"):
    # A number drawn with the digit pictures: `slots` images left to right (a code-driven counter
    # hides the ones it does not need; the layout closes up), 2:3 digits overlapping a little.
    w = round(height * 2 / 3)
    digits = [obj("D%d" % i, [rt(CENTER, (0, 0), (w, height)), image("digit_0", color, preserveAspect=True)])
              for i in range(slots)]
    return obj(name, [rt(CENTER, pos, (w * slots, height)),
                      {"type": "HorizontalLayoutGroup", "spacing": -round(w * 0.12), "childAlignment": align},
                      {"type": "NumberImageText", "images": ["D%d" % i for i in range(slots)],
                       "numSprites": ["sprite:digit_%d" % d for d in range(10)]}], digits)


# ---------------------------------------------------------------------------------------------
def panel_settings():
    rows = []
    entries = [("Sound", "ui_sound", "Sound", "音效", "A", "OnClickButtonSwitchA", 150),
               ("Music", "ui_music", "Music", "音乐", "B", "OnClickButtonSwitchB", -20),
               ("Vibration", "ui_vibrate", "Vibration", "振动", "C", "OnClickButtonSwitchC", -190)]
    for name, sprite, en, cn, letter, method, y in entries:
        rows.append(obj("Row" + letter, [rt(CENTER, (0, y), (640, 150))], [
            obj("IconBack", [rt(CENTER, (-240, 0), (130, 130)), image("ui_dot", BLUE)], [
                icon("Icon", sprite, 84),
                obj("RedLine" + letter, [rt(CENTER, (0, 0), (130, 18)), image(None, RED)], active=False),
            ]),
            label("Label", en, cn, 52, INK, pos=(-40, 0), box=(240, 90), align="MiddleLeft"),
            obj("Switch" + letter, [rt(CENTER, (210, 0), (200, 100)), image("ui_switch_on", WHITE, raycast=True),
                                    {"type": "Button", "onClick": [{"target": "../../..", "method": method}]},
                                    {"type": "ButtonImageSwitcher", "image": ".", "isSwapOnClick": False,
                                     "sprites": ["sprite:ui_switch_off", "sprite:ui_switch_on"]}]),
        ]))
    win = window("Window", (820, 720), [ribbon("SETTINGS", "设置", BLUE, 560, (0, 0))] + rows + [
        obj("ButtonClose", [rt(TOP_RIGHT, (-10, -10), (120, 120)), image("ui_close", WHITE, raycast=True),
                            {"type": "Button", "onClick": [{"target": "../..", "method": "OnClickButtonClose"}]}]),
    ])
    # Red lines sit across the icons, tilted.
    for row in win["children"][1:4]:
        row["children"][0]["children"][1]["rotation"] = [0, 0, 45]
    return obj("PanelSettings", [stretch(), {
        "type": "PanelSettings",
        "m_imageRedLineA": "Window/RowA/IconBack/RedLineA", "m_imageRedLineB": "Window/RowB/IconBack/RedLineB",
        "m_imageRedLineC": "Window/RowC/IconBack/RedLineC",
        "m_buttonImageSwitcherA": "Window/RowA/SwitchA", "m_buttonImageSwitcherB": "Window/RowB/SwitchB",
        "m_buttonImageSwitcherC": "Window/RowC/SwitchC"}], [dim(), win], active=False)


def progress_nodes():
    nodes = []
    for i, f in enumerate([0.14, 0.36, 0.56, 0.75]):
        x = -260 + 520 * f
        nodes.append(obj("Node%d" % i, [rt(CENTER, (x, 0), (64, 64)), image("ui_dot", WHITE)],
                         [obj("Text", [rt(CENTER, (0, 2), (64, 64)), text(str(i + 1), 34, INK)])]))
    nodes.append(icon("Gift", "ui_gift", 96, (268, 6)))
    return nodes


def panel_level():
    safe = obj("SafeAreaGroup", [stretch(), {"type": "SafeAreaFitter"}], [
        button("ButtonSettings", (130, 130), WHITE, "../..", "OnClickButtonSettings", TOP_LEFT, (30, -30),
               [icon("Icon", "ui_gear", 86, color="#5C6B82")]),
        obj("LevelProgressGroup", [rt(TOP, (0, -190), (600, 90), [0.5, 1]), {
            "type": "LevelProgressGroup", "m_imageProgress": "Track/Fill",
            "m_textLevels": ["Node0/Text", "Node1/Text", "Node2/Text", "Node3/Text"]}], [
            obj("Track", [rt(CENTER, (0, 0), (540, 34)), image("bar", "#1E2A44A0")], [
                obj("Fill", [stretch(), image("bar", GOLD, imageType="Filled", fillMethod="Horizontal",
                                              fillAmount=0.14)])]),
        ] + progress_nodes()),
        obj("LevelLabel", [rt(TOP, (0, -54), (320, 90), [0.5, 1]), image("button", "#1E2A44B0", sliced=True)], [
            label("Caption", "LEVEL", "关卡", 44, WHITE, pos=(-50, 0), box=(160, 80)),
            obj("TextLevelNumber", [rt(CENTER, (70, 0), (140, 80)), text("1", 60, GOLD)]),
            digit_row("LevelNumberDigits", 10, 68, (70, 0), GOLD),
        ]),
        obj("ImageRoseCountText", [rt(TOP_RIGHT, (-30, -42), (300, 104), [1, 1]),
                                   image("button", "#1E2A44B0", sliced=True),
                                   {"type": "ImageRoseCountText", "m_text": "Text", "m_digits": "Digits"}], [
            obj("Image", [rt(CENTER, (-112, 4), (110, 110)), image("rose", WHITE, preserveAspect=True)]),
            obj("Text", [rt(CENTER, (40, 0), (200, 90)), text("00000", 56, WHITE)]),
            digit_row("Digits", 10, 72, (38, 0)),
        ]),
        obj("KeysBar", [rt(TOP_LEFT, (24, -330), (300, 104), [0, 1]), image("button", "#1E2A44B0", sliced=True),
                        {"type": "KeysBar", "m_inAnchorPos": [24, -330], "m_outAnchorPos": [-330, -330],
                         "m_imageSwitchers": ["Key0", "Key1", "Key2"]}],
            [obj("Key%d" % i, [rt(CENTER, (-90 + 90 * i, 0), (84, 84)), image("ui_key_empty", WHITE, preserveAspect=True),
                               {"type": "ImageSwitcher", "image": ".",
                                "sprites": ["sprite:ui_key_empty", "sprite:key"]}]) for i in range(3)]),
        button("ButtonLuxuryCar", (230, 210), "#FFE9A8", "../..", "OnClickButtonLuxuryCar", TOP_RIGHT, (-30, -310),
               [icon("Car", "ui_car", (190, 126), (0, 22)),
                icon("Video", "ui_video", (64, 48), (-80, 86)),
                label("Label", "FREE CAR", "免费豪车", 36, INK, pos=(0, -66), box=(220, 56))],
               pivot=[1, 1]),
        panel_settings(),
    ])
    return obj("PanelLevel", [stretch(), {
        "type": "PanelLevel", "m_textLevelNumber": "SafeAreaGroup/LevelLabel/TextLevelNumber",
        "m_levelNumberDigits": "SafeAreaGroup/LevelLabel/LevelNumberDigits",
        "m_panelSettings": "SafeAreaGroup/PanelSettings", "m_keysBar": "SafeAreaGroup/KeysBar",
        "m_buttonLuxuryCar": "SafeAreaGroup/ButtonLuxuryCar"}], [safe])


def more_games():
    slots = []
    for i in range(4):
        slots.append(obj("Slot%d" % i, [rt(CENTER, (-375 + 250 * i, -34), (200, 200)),
                                         image(None, WHITE, raycast=True, preserveAspect=True),
                                         {"type": "Button", "onClick": []}]))
    frame = {"type": "MoreGamesStripFrame", "m_title": "Title",
             "m_slots": ["MoreGames/Slot%d" % i for i in range(4)]}
    return obj("MoreGamesStrip", [rt(BOTTOM, (0, 36), (1040, 330), [0.5, 0]), image("panel", "#FFFFFFE6", sliced=True),
                                  frame], [
        label("Title", "MORE GAMES", "更多游戏", 40, "#5C6B82", anchor=TOP, pos=(0, -30), box=(600, 56)),
        obj("MoreGames", [rt(CENTER, (0, 0), (1000, 330)), {"type": "MoreGamesManager",
                                                            "moreGamesList": ["Slot0", "Slot1", "Slot2", "Slot3"]}],
            slots),
    ])


def panel_start():
    safe = obj("SafeAreaGroup", [stretch(), {"type": "SafeAreaFitter"}], [
        obj("TapHint", [rt(CENTER, (0, -260), (700, 320)), {"type": "CanvasGroup", "interactable": False,
                                                             "blocksRaycasts": False},
                        {"type": "AlphaPulse", "minAlpha": 0.55, "maxAlpha": 1.0, "period": 1.6}], [
            icon("Hand", "ui_hand", 170, (0, 70)),
            obj("Pill", [rt(CENTER, (0, -80), (620, 110)), image("button", "#1E2A44C8", sliced=True)], [
                label("Text", "TAP TO START", "点击开始", 60, WHITE, box=(600, 100))]),
        ]),
        label("SwipeHint", "Slide to steer", "滑动屏幕控制方向", 40, WHITE, pos=(0, -440), box=(800, 60)),
        button("ButtonShop", (200, 200), ORANGE, ".", "OnClick", BOTTOM_LEFT, (40, 400),
               [icon("Icon", "ui_shirt", 110, (0, 22)), label("Label", "SKINS", "皮肤", 40, WHITE, pos=(0, -58),
                                                             box=(190, 56))],
               extra=[{"type": "ButtonShop", "m_circleSymbol": "Icon", "m_panelShop": "/CanvasLevel/PanelShop"}], pivot=[0, 0]),
        more_games(),
    ])
    return obj("PanelStart", [stretch(), {"type": "PanelStart", "m_buttonFullScreen": "ButtonFullScreen",
                                          "m_buttonShop": "SafeAreaGroup/ButtonShop"}], [
        obj("ButtonFullScreen", [stretch(), image(None, "#00000000", raycast=True),
                                 {"type": "Button", "transition": "None"}]),
        safe,
    ])


def reward_button(name, face, method, pos, size, mult_name, count_name, icon_name, video):
    kids = []
    x0 = -size[0] / 2
    if video:
        kids.append(icon("Video", "ui_video", (90, 68), (x0 + 80, 0)))
    kids += [
        obj(mult_name, [rt(CENTER, (x0 + (200 if video else 100), 0), (140, 100)), text("x1", 64, GOLD)]),
        obj(icon_name, [rt(CENTER, (40 if video else -10, 0), (96, 96)), image("rose", WHITE, preserveAspect=True)]),
        obj(count_name, [rt(CENTER, (208 if video else 158, 0), (220, 100)), text("+0", 66, WHITE, "MiddleLeft")]),
    ]
    return button(name, size, face, "../../..", method, pos=pos, children=kids)


def panel_victory():
    win = window("Window", (940, 1180), [
        ribbon("VICTORY!", "胜利！", ORANGE, 700, (0, 0)),
        icon("Star", "star", 200, (0, 360)),
        label("Hint", "New reward every 4 wins", "每胜利4次获得新奖励", 40, "#5C6B82", pos=(0, 180), box=(800, 60)),
        obj("Progress", [rt(CENTER, (-40, 90), (640, 60)), image("bar", "#D9DEE8")], [
            obj("Fill", [stretch(), image("bar", GREEN, imageType="Filled", fillMethod="Horizontal", fillAmount=0)]),
            obj("TextProgress", [stretch(), text("0%", 40, INK)]),
        ]),
        obj("ProgressBox", [rt(CENTER, (340, 96), (150, 150)), image("ui_gift", WHITE, preserveAspect=True),
                            {"type": "ProgressBox", "m_panelVictory": "../../.."}]),
        label("RewardCaption", "Your reward", "本关奖励", 44, "#5C6B82", pos=(0, -40), box=(800, 60)),
        reward_button("ButtonMultipleGet", GREEN, "OnClickButtonMultipleGet", (0, -190), (760, 180),
                      "TextDoubleMultiplier", "TextDoubleCount", "IconAd", True),
        reward_button("ButtonGot", "#8E99AB", "OnClickButtonGot", (0, -400), (520, 140),
                      "TextMultiplier", "TextCount", "Icon", False),
    ])
    safe = obj("SafeAreaGroup", [stretch(), {"type": "SafeAreaFitter"}], [win])
    return obj("PanelVictory", [stretch(), {"type": "CanvasGroup"}, {
        "type": "PanelVictory", "m_canvasLevel": "..", "m_panelGotItem": "../PanelGotItem",
        "m_textDoubleMultiplier": "SafeAreaGroup/Window/ButtonMultipleGet/TextDoubleMultiplier",
        "m_textDoubleCount": "SafeAreaGroup/Window/ButtonMultipleGet/TextDoubleCount",
        "m_textMultiplier": "SafeAreaGroup/Window/ButtonGot/TextMultiplier",
        "m_textCount": "SafeAreaGroup/Window/ButtonGot/TextCount",
        "m_imageProgress": "SafeAreaGroup/Window/Progress/Fill",
        "m_textProgress": "SafeAreaGroup/Window/Progress/TextProgress",
        "m_rectTransformIconAd": "SafeAreaGroup/Window/ButtonMultipleGet/IconAd",
        "m_rectTransformIcon": "SafeAreaGroup/Window/ButtonGot/Icon"}], [dim(), safe], active=False)


def panel_failure():
    win = window("Window", (900, 900), [
        ribbon("FAILED", "失败了", RED, 620, (0, 0)),
        label("Hint", "So close! Try again?", "差一点！再试一次？", 52, INK, pos=(0, 220), box=(820, 80)),
        button("ButtonSkip", (700, 170), GREEN, "../../..", "OnClickButtonSkip", pos=(0, 20), children=[
            icon("Video", "ui_video", (90, 68), (-250, 0)),
            label("Label", "SKIP LEVEL", "跳过本关", 60, WHITE, pos=(30, 0), box=(440, 100)),
            icon("Skip", "ui_skip", 70, (260, 0))]),
        button("ButtonRestart", (700, 170), ORANGE, "../../..", "OnClickRestart", pos=(0, -210), children=[
            icon("Icon", "ui_restart", 90, (-250, 0)),
            label("Label", "RETRY", "重新开始", 60, WHITE, pos=(30, 0), box=(440, 100))]),
    ])
    safe = obj("SafeAreaGroup", [stretch(), {"type": "SafeAreaFitter"}], [win])
    return obj("PanelFailure", [stretch(), {"type": "PanelFailure"}], [dim(), safe], active=False)


def no_more_monies():
    # The rose top-up offer the shop's purchase popup opens when roses are short. It sits beside the
    # failure panel, not inside it, so that it can show while that panel is hidden, and above every
    # panel but the coin bursts (their copies are made after it and fly to the rose counter).
    win = window("Window", (860, 820), [
        ribbon("MORE ROSES", "更多玫瑰", PURPLE, 640, (0, 0)),
        label("Hint", "Not enough roses!", "玫瑰不够了！", 52, INK, pos=(0, 230), box=(800, 80)),
        icon("Rose", "rose", 200, (-90, 60)),
        obj("TextMonies", [rt(CENTER, (150, 60), (260, 110)),
                           dict(text("+600", 84, GOLD, "MiddleLeft"), outlineColor="#1F2A44", outlineWidth=5)]),
        button("ButtonGetMonies", (640, 170), GREEN, "../../..", "OnClickButtonGetMonies", pos=(0, -140), children=[
            icon("Video", "ui_video", (90, 68), (-220, 0)),
            label("Label", "GET FREE", "免费领取", 60, WHITE, pos=(20, 0), box=(340, 100)),
            icon("IconAd", "rose", 84, (230, 0))]),
        button("ButtonNoThanks", (360, 100), "#8E99AB", "../../..", "OnClickButtonNoThanks", pos=(0, -320), children=[
            label("Label", "No thanks", "不用了", 44, WHITE, box=(320, 80))]),
    ])
    safe = obj("SafeAreaGroup", [stretch(), {"type": "SafeAreaFitter"}], [win])
    return obj("NoMoreMoniesGroup", [stretch(), {
        "type": "NoMoreMoniesGroup", "m_canvasLevel": "..",
        "m_rectTransformIconAd": "SafeAreaGroup/Window/ButtonGetMonies/IconAd",
        "m_textMonies": "SafeAreaGroup/Window/TextMonies"}], [dim(), safe], active=False)


def effects():
    add = obj("AddMoneysEffect", [rt(CENTER, (0, 0), (120, 120)), image(None, "#00000000", raycast=True),
                                  {"type": "AddMoneysEffect", "coinImageTemplate": "Coin", "m_audioClip": "clip:coin",
                                   "targetPointRectTransform": None}], [
        obj("Coin", [rt(CENTER, (0, 0), (96, 96)), image("coin", WHITE, preserveAspect=True),
                     {"type": "MoneyImage", "duration": 0.8}], active=False)], active=False)
    get = obj("GetCoinsEffect", [rt(CENTER, (0, 0), (120, 120)), image(None, "#00000000", raycast=True),
                                 {"type": "GetCoinsEffect", "coinImageTemplate": "Coin"}], [
        obj("Coin", [rt(CENTER, (0, 0), (96, 96)), image("coin", WHITE, preserveAspect=True),
                     {"type": "CoinImage"}], active=False)], active=False)
    rose = obj("FadeOutRose", [rt(CENTER, (0, 0), (110, 110)), image("rose", WHITE, preserveAspect=True),
                               {"type": "FadeToTarget"}], active=False)
    key = obj("FadeOutTreasureChestKey", [rt(CENTER, (0, 0), (100, 100)), image("key", WHITE, preserveAspect=True),
                                          {"type": "FadeToTarget"}], active=False)
    return [add, get, rose, key]


# -- shop, treasure chests, got-item and unlock-skin panels ---------------------------------------
SHOP = "/CanvasLevel/PanelShop"
CHEST = "/CanvasLevel/PanelTreasureChest"


def outlined(s, size, color=WHITE, align="MiddleCenter", width=4):
    return dict(text(s, size, color, align), outlineColor="#1F2A44", outlineWidth=width, shadowColor=[0, 0, 0, 0.3],
                shadowOffset=[0, -4])


def kit_button(name, tmpl, size, pos, target, method, en, cn, font=56, anchor=CENTER, children=None, label_x=0,
               color=WHITE, active=True, argument=None):
    """An interface-kit button (template:UiButton*), its label in both languages."""
    call = {"target": target, "method": method}
    if argument is not None:
        call["argument"] = argument
    o = {"name": name, "template": "template:" + tmpl, "overrides": {
        ".": {"RectTransform": {"anchorMin": list(anchor), "anchorMax": list(anchor), "pivot": [0.5, 0.5],
                                "anchoredPosition": list(pos), "sizeDelta": list(size)},
              "Button": {"onClick": [call]}},
        "Label": {"active": False}},
        "children": [obj("Text", [rt(CENTER, (label_x, 6), (size[0] - 40, size[1] - 30)), text(en, font, color),
                                  lang(en, cn)])] + (children or [])}
    if not active:
        o["active"] = False
    return o


def rose_counter():
    # The panel's own rose counter: the target of its rose bursts ("<panel>/.../ImageRoseCountText/Image").
    return obj("ImageRoseCountText", [rt(TOP_RIGHT, (-30, -42), (300, 104), [1, 1]),
                                      image("button", "#1E2A44B0", sliced=True),
                                      {"type": "ImageRoseCountText", "m_text": "Text", "m_digits": "Digits"}], [
        obj("Image", [rt(CENTER, (-112, 4), (110, 110)), image("rose", WHITE, preserveAspect=True)]),
        obj("Text", [rt(CENTER, (40, 0), (200, 90)), text("00000", 56, WHITE)]),
        digit_row("Digits", 10, 72, (38, 0)),
    ])


def close_button(target, method, anchor=TOP_LEFT, pos=(30, -30)):
    return obj("ButtonClose", [rt(anchor, pos, (130, 130), [0.5, 0.5]), image("ui_close", WHITE, raycast=True),
                               {"type": "Button", "onClick": [{"target": target, "method": method}]}])


def shop_item_template():
    return obj("ItemTemplate", [
        rt(CENTER, (0, 0), (230, 260)), image("panel", WHITE, raycast=True, sliced=True),
        {"type": "Button", "onClick": [{"target": ".", "method": "OnClick"}]},
        {"type": "ShopButtonItem", "m_panelShop": SHOP, "m_imageLock": "Lock", "m_bottomZone": "BottomZone",
         "m_priceGroup": "BottomZone/PriceGroup", "m_adGroup": "BottomZone/AdGroup",
         "m_textPrice": "BottomZone/PriceGroup/Text", "m_textAd": "BottomZone/AdGroup/Text", "m_imageIcon": "Icon",
         "m_imageSelectLight": "SelectLight",
         "m_shopItemPopupGroup": SHOP + "/SafeAreaGroup/ShopItemPopupGroup"}], [
        obj("Icon", [rt(CENTER, (0, 26), (196, 196)), image("ui_shirt", WHITE, preserveAspect=True)]),
        obj("SelectLight", [rt(CENTER, (0, 0), (250, 280)), image("ui_frame", WHITE, sliced=True)], active=False),
        obj("Lock", [rt(TOP_RIGHT, (-30, -30), (62, 62), [0.5, 0.5]), image("lock", WHITE, preserveAspect=True)]),
        obj("BottomZone", [rt(BOTTOM, (0, 10), (212, 66), [0.5, 0]), image("button", "#1E2A44E0", sliced=True)], [
            obj("PriceGroup", [rt(CENTER, (0, 0), (212, 66))], [
                icon("Rose", "rose", 52, (-66, 2)),
                obj("Text", [rt(CENTER, (22, 2), (140, 60)), text("1500", 40, GOLD)])]),
            obj("AdGroup", [rt(CENTER, (0, 0), (212, 66))], [
                icon("Video", "ui_video", (60, 45), (-62, 2)),
                obj("Text", [rt(CENTER, (24, 2), (140, 60)), text("0/0", 40, WHITE)])], active=False),
        ]),
    ], active=False)


def shop_tab(page, en, cn, sprite, x):
    return obj("Tab%d" % page, [
        rt(CENTER, (x, 0), (280, 130)), image("ui_tab_off", WHITE, raycast=True, sliced=True),
        {"type": "Button", "onClick": [{"target": ".", "method": "OnClick"}]},
        {"type": "ButtonImageSwitcher", "image": ".", "isSwapOnClick": False,
         "sprites": ["sprite:ui_tab_on", "sprite:ui_tab_off"]},
        {"type": "ShopButtonTag", "m_pageIndex": page, "m_panelShop": SHOP}], [
        # The icon keeps to the tab's left quarter and the label to the rest, so the longest label
        # ("CLOTHES") stays clear of its icon on the enlarged selected tab too.
        icon("Icon", sprite, 72, (-94, 6)),
        label("Label", en, cn, 34, INK, pos=(40, 6), box=(180, 70))])


def panel_shop():
    popup = obj("ShopItemPopupGroup", [stretch(), {
        "type": "ShopItemPopupGroup", "m_panelFullScreenText": SHOP + "/SafeAreaGroup/PanelFullScreenText",
        "m_imageIcon": "Window/IconBack/Icon", "m_textPrice": "Window/Price/Text",
        "m_noMoreMoniesGroup": "/CanvasLevel/NoMoreMoniesGroup"}], [
        dim("A6"),
        window("Window", (840, 900), [
            ribbon("NEW SKIN", "新皮肤", ORANGE, 600, (0, 0)),
            obj("IconBack", [rt(CENTER, (0, 150), (380, 380)), image("ui_dot", "#E3EAFF")], [
                obj("Icon", [rt(CENTER, (0, 0), (330, 330)), image("ui_shirt", WHITE, preserveAspect=True)])]),
            obj("Price", [rt(CENTER, (0, -90), (420, 100))], [
                icon("Rose", "rose", 90, (-110, 0)),
                obj("Text", [rt(CENTER, (50, 0), (220, 100)), outlined("1500", 72, GOLD)])]),
            kit_button("ButtonPay", "UiButton", (560, 160), (0, -250), SHOP + "/SafeAreaGroup/ShopItemPopupGroup",
                       "OnClickButtonPay", "BUY", "购买", 64),
            kit_button("ButtonNoThanks", "UiButtonBlue", (380, 110), (0, -400),
                       SHOP + "/SafeAreaGroup/ShopItemPopupGroup", "OnClickNoThanks", "No thanks", "不用了", 44),
        ]),
    ], active=False)
    texts = obj("PanelFullScreenText", [stretch(), {"type": "PanelFullScreenText", "m_textTemplate": "TextTemplate"}], [
        obj("TextTemplate", [rt(CENTER, (0, 120), (1000, 160)), outlined("Purchase successful", 84, GOLD, width=6),
                             {"type": "FullScreenText"}], active=False)])
    safe = obj("SafeAreaGroup", [stretch(), {"type": "SafeAreaFitter"}], [
        obj("Title", [rt(TOP, (0, -100), (560, 130), [0.5, 0.5]), outlined("SKINS", 92, WHITE, width=6),
                      lang("SKINS", "皮肤")]),
        close_button(SHOP, "OnClickButtonClose", TOP_LEFT, (95, -95)),
        rose_counter(),
        obj("PreviewFrame", [rt(CENTER, (0, 420), (820, 700)), image("panel", "#E6EDFF", sliced=True)], [
            obj("Pedestal", [rt(CENTER, (0, -250), (460, 110)), image("ui_dot", "#AFC0F2")]),
            obj("RawImagePreview", [rt(CENTER, (0, 0), (800, 680)), {"type": "RawImage", "raycastTarget": False}]),
            label("Hint", "Drag to turn", "滑动旋转", 36, "#5C6B82", pos=(0, -315), box=(600, 50)),
        ]),
        obj("Tabs", [rt(CENTER, (0, 0), (1000, 150))], [
            shop_tab(0, "HATS", "帽子", "ui_hat", -320),
            shop_tab(1, "CLOTHES", "服装", "ui_shirt", 0),
            shop_tab(2, "SHOES", "鞋子", "ui_shoe", 320)]),
        obj("Grid", [rt(CENTER, (0, -370), (1010, 560)),
                     {"type": "GridLayoutGroup", "cellSize": [230, 260], "spacing": [22, 26], "constraint": 1,
                      "constraintCount": 4, "childAlignment": "UpperCenter"}], [shop_item_template()]),
        kit_button("ButtonAddMoneys", "UiButtonOrange", (560, 150), (0, 110), SHOP, "OnClickButtonAddMoneys", "+500",
                   "+500", 64, anchor=BOTTOM, label_x=10, color=INK, children=[
                       icon("Video", "ui_video", (84, 63), (-185, 6)),
                       icon("Rose", "rose", 84, (175, 6))]),
        popup,
        texts,
    ])
    # The rose button's label is the amount (set by the panel).
    add = safe["children"][-3]
    add["children"][0]["components"] = [c for c in add["children"][0]["components"]
                                        if c["type"] != "LanguageSwapTextString"]
    return obj("PanelShop", [stretch(), {
        "type": "PanelShop", "m_canvasLevel": "..", "m_shopItemPopupGroup": "SafeAreaGroup/ShopItemPopupGroup",
        "m_templateButtonItem": "SafeAreaGroup/Grid/ItemTemplate",
        "m_rectTransformEffectOrigin": "SafeAreaGroup/ButtonAddMoneys/Rose",
        "m_textAddMoneys": "SafeAreaGroup/ButtonAddMoneys/Text",
        "m_spritesHeadWear": ["sprite:ui_hat"] * 8, "m_spritesClothes": ["sprite:ui_shirt"] * 8,
        "m_spritesShoes": ["sprite:ui_shoe"] * 7, "m_starsEffectAudioClip": "clip:stars_effect"}], [
        obj("Background", [stretch(), image(None, "#4D6FE0", raycast=True)]),
        obj("Glow", [rt(CENTER, (0, 420), (1400, 1100)), image("ui_dot", "#6F8DF2")]),
        safe,
    ], active=False)


def chest(i):
    return obj("Chest%d" % i, [rt(CENTER, (0, 0), (270, 230)), image("panel", "#FFFFFF2E", sliced=True), {
        "type": "ImageTreasureChestItem", "m_canvasLevel": "/CanvasLevel", "m_panelTreasureChest": CHEST,
        "m_rawImageItem": "RawImageItem", "m_buttonTreasureChest": "ButtonTreasureChest",
        "m_iconAndTextGroup": "IconAndTextGroup", "m_textMoneyCount": "IconAndTextGroup/Text"}], [
        obj("ButtonTreasureChest", [rt(CENTER, (0, 0), (240, 220)), image("chest", WHITE, raycast=True,
                                                                          preserveAspect=True),
                                    {"type": "Button", "onClick": [{"target": "..", "method": "OnClick"}]}]),
        obj("IconAndTextGroup", [rt(CENTER, (0, 0), (250, 210)), image("panel", "#FFF3D6", sliced=True)], [
            icon("Rose", "rose", 110, (0, 34)),
            obj("Text", [rt(CENTER, (0, -62), (240, 80)), outlined("88", 60, GOLD)])], active=False),
        obj("RawImageItem", [rt(CENTER, (0, 0), (230, 230)), {"type": "RawImage", "raycastTarget": False}],
            active=False),
    ])


def panel_treasure_chest():
    root = obj("RootGroup", [stretch()], [
        rose_counter(),
        obj("Title", [rt(TOP, (0, -200), (900, 130), [0.5, 0.5]), outlined("TREASURE!", 96, GOLD, width=6),
                      lang("TREASURE!", "宝箱！")]),
        obj("BestGroup", [rt(CENTER, (0, 500), (560, 330)), image("panel", "#FFF8EE", sliced=True)], [
            label("Label", "BEST PRIZE", "大奖", 44, ORANGE, anchor=TOP, pos=(0, -40), box=(500, 60)),
            obj("Shine", [rt(CENTER, (0, -40), (280, 280)), image("star", "#FFD23F60", preserveAspect=True)]),
            obj("RawImageBest", [rt(CENTER, (0, -40), (250, 250)), {"type": "RawImage", "raycastTarget": False}]),
        ]),
        obj("Content", [rt(CENTER, (0, -40), (900, 760)),
                        {"type": "GridLayoutGroup", "cellSize": [270, 230], "spacing": [24, 24], "constraint": 1,
                         "constraintCount": 3, "childAlignment": "MiddleCenter"}], [chest(i) for i in range(9)]),
        obj("KeysGroup", [rt(CENTER, (0, -520), (440, 130)), image("button", "#1E2A44B0", sliced=True),
                          {"type": "HorizontalLayoutGroup", "spacing": 20, "childAlignment": "MiddleCenter"}], [
            obj("KeyTemplate", [rt(CENTER, (0, 0), (110, 110)), image("ui_key_empty", WHITE, preserveAspect=True),
                                {"type": "ImageSwitcher", "image": ".",
                                 "sprites": ["sprite:ui_key_empty", "sprite:key"]}], active=False)]),
        label("TextTip", "Tap a chest to open it!", "点击宝箱打开它！", 50, WHITE, pos=(0, -650), box=(900, 70)),
        kit_button("ButtonOpenAll", "UiButton", (660, 160), (0, -520), CHEST, "OnClickButtonOpenAll", "OPEN ALL",
                   "全部打开", 60, label_x=40, active=False,
                   children=[icon("Video", "ui_video", (90, 68), (-240, 6))]),
        kit_button("ButtonContinue", "UiButtonBlue", (460, 130), (0, -700), CHEST, "OnClickButtonContinue",
                   "CONTINUE", "继续", 52, active=False),
    ])
    root["children"][5]["components"][1] = outlined("Tap a chest to open it!", 50)
    safe = obj("SafeAreaGroup", [stretch(), {"type": "SafeAreaFitter"}], [root])
    return obj("PanelTreasureChest", [stretch(), {
        "type": "PanelTreasureChest", "m_imageKeyTemplate": "SafeAreaGroup/RootGroup/KeysGroup/KeyTemplate",
        "m_panelShop": "../PanelShop", "m_bestGroup": "SafeAreaGroup/RootGroup/BestGroup",
        "m_rawImageBest": "SafeAreaGroup/RootGroup/BestGroup/RawImageBest",
        "m_content": "SafeAreaGroup/RootGroup/Content", "m_keysGroup": "SafeAreaGroup/RootGroup/KeysGroup",
        "m_buttonOpenAll": "SafeAreaGroup/RootGroup/ButtonOpenAll",
        "m_buttonContinue": "SafeAreaGroup/RootGroup/ButtonContinue",
        "m_textTip": "SafeAreaGroup/RootGroup/TextTip"}], [
        obj("Background", [stretch(), image(None, "#24306BF2", raycast=True)]),
        obj("Glow", [rt(CENTER, (0, 0), (1500, 1500)), image("ui_dot", "#3A4A9A")]),
        safe,
    ], active=False)


def panel_got_item():
    got = "/CanvasLevel/PanelGotItem"
    win = window("Window", (880, 1120), [
        ribbon("NEW SKIN!", "新皮肤！", PURPLE, 620, (0, 0)),
        obj("Shine", [rt(CENTER, (0, 160), (600, 600)), image("star", "#FFD23F70", preserveAspect=True)]),
        obj("ItemBack", [rt(CENTER, (0, 160), (440, 440)), image("ui_dot", "#E3EAFF")], [
            obj("RawImageItem", [rt(CENTER, (0, 0), (440, 440)), {"type": "RawImage", "raycastTarget": False}])]),
        label("Hint", "Yours for one video!", "看一个视频就送你！", 46, INK, pos=(0, -130), box=(820, 70)),
        kit_button("ButtonGetItNow", "UiButton", (660, 170), (0, -280), got, "OnClickButtonGetItNow", "GET IT NOW",
                   "立即领取", 60, label_x=40, children=[icon("Video", "ui_video", (90, 68), (-250, 6))]),
        kit_button("ButtonNoThanks", "UiButtonBlue", (380, 110), (0, -450), got, "OnClickButtonNoThanks",
                   "No thanks", "不用了", 44),
    ])
    safe = obj("SafeAreaGroup", [stretch(), {"type": "SafeAreaFitter"}], [win])
    return obj("PanelGotItem", [stretch(), {
        "type": "PanelGotItem", "m_panelShop": "../PanelShop", "m_rawImageItem": "SafeAreaGroup/Window/ItemBack/RawImageItem",
        "m_onPopupAudioClip": "clip:popup"}], [dim("A6"), safe], active=False)


def panel_unlock_skin():
    p = "/CanvasLevel/PanelUnlockSkin"
    win = window("Window", (820, 820), [
        ribbon("UNLOCK SKIN", "解锁皮肤", ORANGE, 620, (0, 0)),
        icon("Gift", "ui_gift", 260, (0, 140)),
        kit_button("ButtonReceive", "UiButton", (560, 160), (0, -120), p, "OnClickButtonReceive", "RECEIVE", "领取",
                   60),
        kit_button("ButtonNoThanks", "UiButtonBlue", (380, 110), (0, -290), p, "OnClickButtonNoThanks", "No thanks",
                   "不用了", 44),
        close_button(p, "OnClickButtonClose", TOP_RIGHT, (-20, -20)),
    ])
    safe = obj("SafeAreaGroup", [stretch(), {"type": "SafeAreaFitter"}], [win])
    return obj("PanelUnlockSkin", [stretch(), {"type": "PanelUnlockSkin"}], [dim("A6"), safe], active=False)


def shop_panels():
    return [panel_shop(), panel_treasure_chest(), panel_got_item(), panel_unlock_skin()]


def canvas():
    root = obj("CanvasLevel", [
        {"type": "RectTransform"},
        {"type": "Canvas", "sortingOrder": 0},
        {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1080, 1920],
         "matchWidthOrHeight": 0},
        {"type": "CanvasLevel", "panelLevel": "PanelLevel", "panelVictory": "PanelVictory",
         "panelFailure": "PanelFailure", "panelTreasureChest": "PanelTreasureChest", "m_clickAudioClip": "clip:click", "m_getRoseAudioClip": "clip:get_rose",
         "m_addMoneysEffectTemplate": "AddMoneysEffect", "m_getCoinsEffectTemplate": "GetCoinsEffect",
         "m_fadeOutRoseTemplate": "FadeOutRose", "m_fadeOutTreasureChestKeyTemplate": "FadeOutTreasureChestKey"},
    ], [panel_level(), panel_start(), panel_victory(), panel_failure()] + shop_panels() + [no_more_monies()] + effects())
    return {"description": "The level scene's interface: the start panel (tap to run, skins button, more-games "
                           "strip), the in-play HUD (level progress, level number, rose counter, key bar, settings, "
                           "luxury-car offer), the settings, victory and failure panels, the shop, treasure-chest, got-item and unlock-skin panels, the rose top-up offer, and the inactive templates "
                           "of the reward fly-ins. Generated by tools/canvas_level/make_canvas_level.py.",
            "root": root}


def strip_nulls(o):
    if isinstance(o, dict):
        return {k: strip_nulls(v) for k, v in o.items() if v is not None}
    if isinstance(o, list):
        return [strip_nulls(v) for v in o]
    return o


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "..", "..", "content", "templates", "CanvasLevel.json")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "w", encoding="utf-8") as f:
        json.dump(strip_nulls(canvas()), f, ensure_ascii=False, indent=1)
        f.write("\n")
    print("wrote", os.path.normpath(out))
