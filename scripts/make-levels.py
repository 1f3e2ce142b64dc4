#!/usr/bin/env python3
"""Writes the generated block templates (data/templates/blocks/gen_*.json, roofs_*.json) and the
stage definitions of the game scene (StageDataListM.CreateDatas in data/scenes/GameScene.json).

The blocks are authored here as short lists of rails, roofs, waiting humans and hazards; heights
of hazards are given relative to the rail or the roof under them, so a pattern reads the same on a
slope. Run it after changing a block or a stage; `skychain validate` and `skychain report` then
check and measure the result.

    scripts/make-levels.py [--data DIR]
"""
import argparse
import json
import math
import os

# Palette: rails and poles warm, roofs and houses muted, and one hazard red that nothing else
# uses (bars, blocks and enemies; the templates in hazards/ hold its looks per kind), dark enough
# to stand out against every sky and against the track bed.
RAIL = [1.0, 0.55, 0.2, 1]
STRUT = [0.6, 0.62, 0.68, 1]
HAZARD = [0.88, 0.1, 0.28, 1]
HANGER = [0.16, 0.14, 0.18, 1]
RULER = [0.97, 0.97, 0.95, 1]
LEDGE = [0.36, 0.38, 0.45, 1]
ROOF = [0.42, 0.42, 0.46, 1]
TILE = [0.5, 0.5, 0.55, 1]
SEAM = [0.3, 0.3, 0.34, 1]
WINDOW = [0.28, 0.36, 0.5, 1]
SILL = [0.95, 0.95, 0.92, 1]
# The track bed: a see-through strip a fixed depth under the rails that takes the shadows of the
# chain, the waiting humans and the hazards, so all of them can be lined up on one surface.
TRACK_DEPTH = 12.5
TRACK = [0.42, 0.48, 0.62, 0.4]
LANE = [0.95, 0.97, 1.0, 0.5]
TRACK_REACH = 24
# Hazard looks by what they do: a bar at the top human's depth is dodged, a lower one (or a high
# one over a roof) lets only a short chain or tower pass, a short one is a block.
BAR, LOW_BAR, BLOCK = "hazards/obstruction", "hazards/low_bar", "hazards/block"
# Heights of one human in a hanging chain and in a tower on a roof: ruler hangers change colour
# at each, so the humans that pass above (or under) a bar can be counted on its hanger.
CHAIN_TOP, CHAIN_STEP = 1.95, 1.86
TOWER_BASE, TOWER_STEP = 1.58, 1.5
SHADOW = [0.0, 0.0, 0.0, 0.28]
HOUSES = [[0.62, 0.78, 0.55, 1], [0.86, 0.55, 0.42, 1], [0.55, 0.68, 0.8, 1], [0.92, 0.8, 0.5, 1],
          [0.72, 0.6, 0.82, 1], [0.5, 0.75, 0.72, 1]]
HUMAN = {"template": "humans/waiting"}
# Staircase colours, one list per look of the level (the sky changes every LOOK_LEVELS levels).
LOOK_LEVELS = 3
STAIRS = [
    [[0.98, 0.45, 0.4, 1], [0.98, 0.8, 0.3, 1], [0.45, 0.85, 0.5, 1], [0.4, 0.7, 0.98, 1], [0.75, 0.5, 0.95, 1]],
    [[1.0, 0.62, 0.3, 1], [1.0, 0.85, 0.35, 1], [0.98, 0.5, 0.55, 1]],
    [[0.35, 0.85, 0.8, 1], [0.5, 0.65, 1.0, 1], [0.8, 0.55, 1.0, 1], [1.0, 0.55, 0.8, 1]],
    [[0.95, 0.95, 0.5, 1], [0.55, 0.9, 0.45, 1], [0.3, 0.75, 0.6, 1], [0.3, 0.6, 0.85, 1], [0.55, 0.45, 0.85, 1],
     [0.9, 0.4, 0.6, 1]],
    [[1.0, 0.75, 0.8, 1], [0.75, 0.85, 1.0, 1]],
]


def r3(v):
    return [round(float(x), 4) for x in v]


def box(name, pos, scale, color, collider=False, euler=None, shadow=False, reach=0):
    node = {"name": name, "position": r3(pos), "scale": r3(scale),
            "components": [{"type": "MeshRenderer", "_primitive": "Box", "_color": color}]}
    if shadow:
        node["components"][0]["_castShadow"] = True
    if reach:
        node["components"][0]["_shadowReach"] = reach
    if euler:
        node["euler"] = r3(euler)
    if collider:
        node["components"].append({"type": "BoxCollider", "_size": [1, 1, 1]})
    return node


def ruler(name, x, y0, y1, z, first, step):
    """A hanger or post from y0 to y1 in alternating red and white pieces, one per human: the
    first piece `first` long, each further one `step`."""
    lo, hi = min(y0, y1), max(y0, y1)
    down = y0 > y1
    parts, at, i = [], 0.0, 0
    while at < hi - lo - 1e-3:
        size = min(first if i == 0 else step, hi - lo - at)
        mid = hi - at - size / 2 if down else lo + at + size / 2
        parts.append(box(f"{name}{i}", [x, mid, z], [0.1, size, 0.1], HAZARD if i % 2 == 0 else RULER))
        at += size
        i += 1
    return parts


def hanger(parts=None, name="Hanger"):
    """What holds a hazard up: its pieces, placed in the block's frame; seen, never touched."""
    return {"name": name, "children": parts if parts is not None else []}


def kind(depth, width):
    """The look of a bar at `depth` under the rail (FATAL: the top human's) of `width`."""
    if width <= 1.2:
        return BLOCK
    return BAR if depth >= FATAL else LOW_BAR


def miters(points, offset):
    """Where a rail beam `offset` beside the line through `points` turns at each point: on the
    bisector of the two segments' sides, so the beams of a bend meet without a gap."""
    sides = []
    for a, b in zip(points, points[1:]):
        dx, dz = b[0] - a[0], b[2] - a[2]
        n = math.hypot(dx, dz) or 1.0
        sides.append((dz / n, -dx / n))
    out = []
    for i, p in enumerate(points):
        s0 = sides[max(i - 1, 0)]
        s1 = sides[min(i, len(sides) - 1)]
        mx, mz = s0[0] + s1[0], s0[1] + s1[1]
        k = mx * s0[0] + mz * s0[1] or 1.0
        out.append((p[0] + offset * mx / k, p[1], p[2] + offset * mz / k))
    return out


def along(name, a, b, width, height, color, extra=0.0, **kw):
    """A box from a to b (world points), `width` across and `height` thick."""
    d = [b[k] - a[k] for k in range(3)]
    length = math.sqrt(sum(c * c for c in d))
    yaw = math.degrees(math.atan2(d[0], d[2]))
    pitch = math.degrees(math.atan2(-d[1], math.hypot(d[0], d[2])))
    mid = [(a[k] + b[k]) / 2 for k in range(3)]
    return box(name, mid, [width, height, length + extra], color, euler=[pitch, yaw, 0], **kw)


class Rails:
    """A rails block: segments from (0, 0, 0) on, waiting chains and hazards along them."""

    def __init__(self, name, legs):
        # legs: (dx, dy, dz) of each segment in turn.
        self.name = name
        self.points = [(0.0, 0.0, 0.0)]
        for dx, dy, dz in legs:
            x, y, z = self.points[-1]
            self.points.append((x + dx, y + dy, z + dz))
        self.waitings = []
        self.hazards = []

    def at(self, z):
        """The rail point at z (x and y interpolated)."""
        for a, b in zip(self.points, self.points[1:]):
            if a[2] <= z <= b[2] and b[2] > a[2]:
                t = (z - a[2]) / (b[2] - a[2])
                return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)
        raise ValueError(f"{self.name}: z {z} lies beside no rail")

    def wait(self, z, x, n):
        self.waitings.append((z, x, n))
        return self

    def gem(self, x, depth, z):
        rx, ry = self.at(z)
        self.hazards.append({"template": "hazards/gem", "position": r3([rx + x, ry + depth, z])})
        return self

    def gems(self, points):
        for p in points:
            self.gem(*p)
        return self

    def bar(self, x, depth, z, width=2.0):
        """An obstruction hanging from the beam on its side (a full-width one from both); a low
        one hangs from both on rulers that count the humans passing above it."""
        rx, ry = self.at(z)
        y = ry + depth
        look = kind(depth, width)
        self.hazards.append({"template": look, "position": r3([rx + x, y, z]),
                             "scale": r3([width / 2, 1, 1])})
        ends = [-1, 1] if width >= 3.5 else [1 if x > 0 else -1]
        sides = [-1, 1] if look == LOW_BAR else ends
        holders = [hanger() for _ in ends]
        for k, s in enumerate(sides):
            parts = holders[min(k, len(holders) - 1)]["children"]
            side = "L" if s < 0 else "R"
            if look == LOW_BAR:
                parts += ruler("Piece" + side, rx + 1.95 * s, ry, y, z, CHAIN_TOP, CHAIN_STEP)
            else:
                parts.append(box("Rod" + side, [rx + 1.95 * s, ry + depth / 2, z], [0.1, -depth, 0.1], HANGER))
            # A bar that stops short of its side reaches the hanger on an arm.
            reach = abs(rx + 1.95 * s - (rx + x + s * width / 2))
            if reach > 0.05:
                parts.append(box("Arm" + side, [rx + 1.95 * s - s * reach / 2, y, z], [reach, 0.1, 0.1], HANGER))
        self.hazards += holders
        return self

    def ledge(self, x, depth, z):
        """An enemy on a ledge hung from the beam on its side."""
        rx, ry = self.at(z)
        s = 1 if x > 0 else -1
        y = ry + depth
        self.hazards.append(box("Ledge", [rx + x + 0.275 * s, y - 0.1, z], [1.45, 0.2, 1.4], LEDGE, collider=True,
                                shadow=True))
        self.hazards.append(hanger([box("Rod", [rx + 2.0 * s, ry + depth / 2, z], [0.1, -depth, 0.1], HANGER)]))
        self.hazards.append({"template": "humans/enemy", "position": r3([rx + x, y, z]), "euler": [0, 180, 0]})
        return self

    def json(self):
        rails, objects, track = [], [], []
        sides = {nm: miters(self.points, 2.0 * side) for side, nm in ((-1, "BeamL"), (1, "BeamR"))}
        for i, (a, b) in enumerate(zip(self.points, self.points[1:])):
            d = [b[k] - a[k] for k in range(3)]
            local = lambda p: [p[k] - a[k] for k in range(3)]  # noqa: E731
            # Beams end on the bend's bisector, just past it, so a bend shows no gap.
            beams = [along(nm, local(sides[nm][i]), local(sides[nm][i + 1]), 0.12, 0.12, RAIL, extra=0.12)
                     for nm in ("BeamL", "BeamR")]
            below = lambda p: (p[0], p[1] - TRACK_DEPTH, p[2])  # noqa: E731
            track.append(along(f"Bed{i}", below(a), below(b), 4.0, 0.05, TRACK, reach=TRACK_REACH))
            for lane in (-0.45, 0.45):
                side = miters(self.points, lane)
                track.append(along(f"Lane{i}", below(side[i]), below(side[i + 1]), 0.05, 0.06, LANE))
            name = f"Rail{i}"
            rails.append({"name": name, "position": r3(a),
                          "components": [{"type": "RailsObject", "_startTr": {"node": f"Rails/{name}/Start"},
                                          "_endTr": {"node": f"Rails/{name}/End"}}],
                          "children": [{"name": "Start"}, {"name": "End", "position": r3(d)}] + beams})
            objects.append({"component": "RailsObject", "node": f"Rails/{name}"})
        waitings, refs = [], []
        for i, (z, x, n) in enumerate(self.waitings):
            rx, ry = self.at(z)
            waitings.append({"template": "blocks/parts/waiting", "name": f"Waiting{i}",
                             "position": r3([rx, ry, z]),
                             "components": [{"type": "WaitingHuman", "_localPosX": x, "_humanPrefs": [HUMAN] * n}]})
            refs.append({"component": "WaitingHuman", "node": f"Waitings/Waiting{i}"})
        hazards = []
        for i, h in enumerate(self.hazards):
            h = dict(h)
            h["name"] = h.get("name", "Hazard") + str(i)
            hazards.append(h)
        return {"name": self.name,
                "components": [{"type": "StageBlock", "_Type": "Rails", "_rails": {"component": "RailsBlock", "node": ""}},
                               {"type": "RailsBlock", "_objects": objects, "_waitings": refs,
                                "_poll": {"component": "Poll", "node": "Poll"}}],
                "children": [{"name": "Rails", "children": rails},
                             {"name": "Track", "children": track},
                             {"template": "parts/pole", "name": "Poll", "position": [0, 0, 0]},
                             {"name": "Waitings", "children": waitings},
                             {"name": "Hazards", "children": hazards}]}


def roof_surface(length, colour):
    """What makes a flat roof read as one: a raised rim, seams between its tiles, a skylight or
    two, and bands of windows down the house's sides. Nothing here collides; the tops stay flush
    with the roof within a centimetre, so the tower's feet and shadows sit as before."""
    out = [box("RimL", [-2.6, 0.06, length / 2], [0.2, 0.12, length + 0.4], TILE),
           box("RimR", [2.6, 0.06, length / 2], [0.2, 0.12, length + 0.4], TILE)]
    seams = max(1, int(length // 2.5))
    for k in range(1, seams):
        out.append(box("Seam", [0, 0.003, length * k / seams], [5.0, 0.006, 0.06], SEAM))
    for k in range(max(1, int(length // 8))):
        out.append(box("Skylight", [-1.9 if k % 2 == 0 else 1.9, 0.04, 2.5 + 8 * k], [0.6, 0.08, 1.2], WINDOW))
    shade = [c * 0.55 for c in colour[:3]] + [1]
    for f in range(3):
        for side in (-1, 1):
            out.append(box("Windows", [side * 2.51, -2.0 - 2.6 * f, length / 2], [0.02, 1.1, max(length - 1.5, 0.5)],
                           WINDOW if f % 2 == 0 else shade))
    return out


class Roofs:
    """A buildings block: roofs (z0, z1, y) in travel order, each no higher than the one before."""

    def __init__(self, name, roofs):
        self.name = name
        self.roofs = roofs
        self.waitings = []
        self.hazards = []

    def at(self, z):
        for z0, z1, y in self.roofs:
            if z0 <= z <= z1:
                return y
        raise ValueError(f"{self.name}: z {z} lies over no roof")

    def wait(self, z, x, n):
        self.waitings.append((z, x, n))
        return self

    def gem(self, x, height, z):
        self.hazards.append({"template": "hazards/gem", "position": r3([x, self.at(z) + height, z])})
        return self

    def gems(self, points):
        for p in points:
            self.gem(*p)
        return self

    def enemy(self, x, z):
        self.hazards.append({"template": "humans/enemy", "position": r3([x, self.at(z), z]), "euler": [0, 180, 0]})
        return self

    def bar(self, x, height, z, width=2.0):
        """A bar across the roof at `height`, on posts: a block to steer round near the roof, a
        bar on rulers higher up that only a short tower passes under."""
        roof = self.at(z)
        y = roof + height
        look = BLOCK if height < TOWER_BASE else LOW_BAR
        self.hazards.append({"template": look, "position": r3([x, y, z]),
                             "scale": r3([width / 2, 1, 1])})
        for s in (-1, 1):
            px = x + s * (width / 2 + 0.05)
            if look == LOW_BAR:
                self.hazards.append(hanger(ruler("Piece", px, roof, y, z, TOWER_BASE, TOWER_STEP), "Post"))
            else:
                self.hazards.append(hanger([box("Rod", [px, y / 2 + roof / 2, z], [0.1, height, 0.1], HANGER)], "Post"))
        return self

    def json(self):
        roofs, objects = [], []
        for i, (z0, z1, y) in enumerate(self.roofs):
            length = z1 - z0
            name = f"Roof{i}"
            colour = HOUSES[(sum(map(ord, self.name)) + i) % len(HOUSES)]
            roofs.append({"name": name, "position": r3([0, y, z0]),
                          "components": [{"type": "BuildingObject", "_startTr": {"node": f"Roofs/{name}/Start"},
                                          "_endTr": {"node": f"Roofs/{name}/End"}}],
                          "children": [{"name": "Start"}, {"name": "End", "position": r3([0, 0, length])},
                                       box("Top", [0, -0.1, length / 2], [5.4, 0.2, length + 0.4], ROOF, collider=True),
                                       box("House", [0, -7.2, length / 2], [5, 14, length], colour),
                                       box("Sill", [0, -0.45, length / 2], [5.2, 0.3, length + 0.2], SILL)]
                          + roof_surface(length, colour)})
            objects.append({"component": "BuildingObject", "node": f"Roofs/{name}"})
        waitings, refs = [], []
        for i, (z, x, n) in enumerate(self.waitings):
            waitings.append({"template": "blocks/parts/roof_waiting", "name": f"Waiting{i}",
                             "position": r3([0, self.at(z), z]),
                             "components": [{"type": "WaitingTower", "_localPosX": x, "_humanPrefs": [HUMAN] * n}]})
            refs.append({"component": "WaitingTower", "node": f"Waitings/Waiting{i}"})
        hazards = []
        for i, h in enumerate(self.hazards):
            h = dict(h)
            h["name"] = h.get("name", "Hazard") + str(i)
            hazards.append(h)
        return {"name": self.name,
                "components": [{"type": "StageBlock", "_Type": "Buildings",
                                "_buildings": {"component": "BuildingsBlock", "node": ""}},
                               {"type": "BuildingsBlock", "_objects": objects, "_waitings": refs}],
                "children": [{"name": "Roofs", "children": roofs},
                             {"name": "Waitings", "children": waitings},
                             {"name": "Hazards", "children": hazards}]}


# Depths under the rail of the hanging chain: the top human spans about -1.95..0, each further
# one 1.86 lower. A bar at FATAL meets the top human (the chain is lost); at CUT_k it meets the
# human k from the top, so only a chain of k humans or fewer passes it whole.
FATAL = -1.0
CUT = {1: -3.0, 2: -4.9, 3: -6.7, 4: -8.6}
# The quiet start of an opening block: units of rail before the first thing the chain can meet.
LEAD = 26


def blocks():
    b = {}

    # --- Rails: easy straights with chains to pick up and gems in lines.
    r = Rails("GenRailsLong", [(0, 0, 16), (0, 0, 16), (0, 0, 16), (0, 0, 16)])
    r.wait(6, 0.9, 1).wait(22, -0.9, 1).wait(40, 0.9, 1)
    r.gems([(0.9, -1.0, z) for z in (10, 12, 14)] + [(-0.9, -1.0, z) for z in (34, 36, 38)])
    r.gems([(round(0.9 * math.cos(i / 1.5), 2), -1.0, 48 + 2 * i) for i in range(7)])
    b["gen_rails_long"] = r

    r = Rails("GenRailsDescend", [(0, 0, 8), (0, -6, 24), (0, 0, 10)])
    r.wait(5, -0.9, 1).wait(28, -0.9, 1)
    r.gems([(round(1.2 * math.sin(i / 1.6), 2), -1.0, 10 + 2.5 * i) for i in range(9)])
    r.bar(0.9, CUT[2], 36)
    b["gen_rails_descend"] = r

    r = Rails("GenRailsStepDown", [(0, 0, 10), (0, -4, 3), (0, 0, 10), (0, -4, 3), (0, 0, 10)])
    r.wait(3, 0.9, 1).wait(31, -0.9, 1)
    r.gems([(-0.9, -1.0, 8), (0.9, -1.0, 21), (-0.9, -1.0, 34)])
    r.bar(-0.9, CUT[1], 24)
    b["gen_rails_stepdown"] = r

    r = Rails("GenRailsSwing", [(0, 0, 6), (2.5, 0, 10), (0, 0, 6), (-5, 0, 14), (0, 0, 6), (2.5, 0, 8)])
    r.wait(11, -0.9, 1).wait(33, 0.9, 1)
    r.gems([(0, -1.0, z) for z in (8, 14, 26, 38, 44)])
    r.bar(0.9, CUT[1], 29)
    b["gen_rails_swing"] = r

    # --- Rails: hazards that cost members but never the top human.
    r = Rails("GenRailsLowGap", [(0, 0, 14), (0, 0, 14), (0, 0, 14)])
    r.wait(5, 0.9, 2).wait(9, -0.9, 1).wait(34, 0.9, 1)
    r.bar(0, CUT[3], 20, width=4.2)
    r.gems([(0, -1.0, 24), (0.9, -1.0, 33), (-0.9, -1.0, 40)])
    b["gen_rails_lowgap"] = r

    r = Rails("GenRailsNarrow", [(0, 0, 14), (0, -3, 12), (0, 0, 16)])
    r.wait(6, -0.9, 2).wait(33, 0.9, 1)
    r.bar(0, CUT[2], 18, width=4.2)
    r.bar(0, CUT[1], 38, width=4.2)
    r.gems([(0.9, -1.0, 10), (-0.9, -1.0, 28), (0, -1.0, 41)])
    b["gen_rails_narrow"] = r

    # --- Rails: bars at the top human's height: dodge or lose.
    r = Rails("GenRailsSlalom", [(0, 0, 15), (0, 0, 15), (0, 0, 15)])
    r.wait(4, -0.9, 1).wait(24, 0.9, 1)
    for i, z in enumerate((12, 20, 28, 36)):
        r.bar(0.9 if i % 2 == 0 else -0.9, FATAL, z)
    r.gems([(-0.9, -1.0, 15), (0.9, -1.0, 32), (-0.9, -1.0, 40)])
    b["gen_rails_slalom"] = r

    r = Rails("GenRailsSlalomFast", [(0, 0, 12), (0, -3, 14), (0, 0, 18)])
    r.wait(4, 0.9, 1)
    for i, z in enumerate((10, 16, 22, 28, 34, 40)):
        r.bar(0.9 if i % 2 == 0 else -0.9, FATAL, z)
    r.gems([(-0.9, -1.0, 13), (0.9, -1.0, 25), (-0.9, -1.0, 37)])
    b["gen_rails_slalomfast"] = r

    r = Rails("GenRailsRisky", [(0, 0, 14), (0, 0, 14), (0, 0, 14)])
    r.wait(5, -0.9, 1).wait(30, 0.9, 1)
    r.bar(0, FATAL, 16, width=1.6)
    r.gems([(1.25, -1.0, 15), (-1.25, -1.0, 17)])
    r.bar(-0.55, FATAL, 36, width=1.8)
    r.gems([(0.9, -1.0, 20), (1.2, -1.0, 36), (0.6, -1.0, 38)])
    b["gen_rails_risky"] = r

    # --- Rails: enemies on ledges at several depths.
    r = Rails("GenRailsLedges", [(0, 0, 14), (0, -2, 12), (0, 0, 16)])
    r.wait(5, 0.9, 1).wait(20, -0.9, 1)
    r.ledge(-1.0, CUT[1] - 1.0, 10).ledge(1.0, CUT[2] - 1.0, 24).ledge(-1.0, CUT[1] - 1.0, 38)
    r.gems([(0.9, -1.0, 12), (-0.9, -1.0, 28), (0.9, -1.0, 40)])
    b["gen_rails_ledges"] = r

    r = Rails("GenRailsLedgesHigh", [(0, 0, 14), (0, 0, 14), (0, 0, 14)])
    r.wait(5, -0.9, 1).wait(27, -0.9, 1)
    r.ledge(1.0, -2.2, 12).ledge(-1.0, -2.2, 22).ledge(1.0, -2.2, 34)
    r.gems([(-0.9, -1.0, 12), (0.9, -1.0, 22), (-0.9, -1.0, 34)])
    b["gen_rails_ledgeshigh"] = r

    r = Rails("GenRailsRecruits", [(0, 0, 12), (0, 0, 12), (0, 0, 12), (0, 0, 12)])
    r.wait(5, 0.9, 1).wait(20, -0.9, 2).wait(40, 0.9, 1)
    r.gems([(0, -1.0, z) for z in (8, 16, 25, 35, 44)])
    b["gen_rails_recruits"] = r

    # --- Openings: each level starts on one of these. The first LEAD units (over two seconds at the
    # pole's speed) hold nothing, so the player has time to see what comes; consecutive levels
    # open differently (rail shape, side of the first recruit, gems or recruits first). The odd
    # ones pay like the long straight (three recruits, many gems), the even ones like the recruits
    # block (four humans, few gems), so the curve measured before keeps its shape.
    L = LEAD
    r = Rails("GenOpenRight", [(0, 0, L), (0, 0, 16), (0, 0, 16), (0, 0, 16), (0, 0, 16)])
    r.wait(L + 4, 0.9, 1).wait(L + 22, -0.9, 1).wait(L + 40, 0.9, 1)
    r.gems([(0.9, -1.0, z) for z in (L + 9, L + 11, L + 13)] + [(-0.9, -1.0, z) for z in (L + 34, L + 36, L + 38)])
    r.gems([(round(0.9 * math.cos(i / 1.5), 2), -1.0, L + 48 + 2 * i) for i in range(7)])
    b["gen_open_right"] = r

    r = Rails("GenOpenPairs", [(0, 0, 10), (2.0, 0, 10), (0, 0, L - 20), (0, 0, 12), (0, 0, 12), (0, 0, 12)])
    r.wait(L + 4, -0.9, 2).wait(L + 18, 0.9, 1).wait(L + 32, -0.9, 1)
    r.gems([(0, -1.0, z) for z in (L + 10, L + 14, L + 24, L + 28, L + 36)])
    b["gen_open_pairs"] = r

    r = Rails("GenOpenDescend", [(0, 0, 12), (0, -5, L - 12), (0, 0, 14), (0, 0, 16), (0, 0, 14)])
    r.wait(L + 3, 0, 1).wait(L + 18, -0.9, 1).wait(L + 36, 0.9, 1)
    r.gems([(round(1.1 * math.sin(i / 1.4), 2), -1.0, L + 6 + 1.5 * i) for i in range(8)])
    r.gems([(-0.9, -1.0, z) for z in (L + 24, L + 26, L + 28)] + [(0.9, -1.0, z) for z in (L + 40, L + 42)])
    b["gen_open_descend"] = r

    r = Rails("GenOpenSwing", [(0, 0, 8), (-2.5, 0, 10), (0, 0, L - 18), (2.5, 0, 10), (0, 0, 14), (0, 0, 18)])
    r.wait(L + 3, 0.9, 2).wait(L + 16, -0.9, 1).wait(L + 30, 0.9, 1)
    r.gems([(0, -1.0, z) for z in (L + 8, L + 12, L + 22, L + 26, L + 34, L + 38)])
    b["gen_open_swing"] = r

    r = Rails("GenOpenGems", [(0, 0, L), (0, 0, 16), (0, 0, 16), (0, 0, 16), (0, 0, 12)])
    r.gems([(0.9 if i % 2 == 0 else -0.9, -1.0, L + 2 + 2 * i) for i in range(7)])
    r.wait(L + 18, 0.9, 1).wait(L + 32, -0.9, 1).wait(L + 48, 0, 1)
    r.gems([(0.9, -1.0, z) for z in (L + 24, L + 26, L + 28)] + [(-0.6, -1.0, z) for z in (L + 52, L + 54, L + 56)])
    b["gen_open_gems"] = r

    r = Rails("GenOpenStep", [(0, 0, 10), (0, -3, 3), (0, 0, L - 13), (0, 0, 12), (0, -3, 3), (0, 0, 12), (0, 0, 14)])
    r.wait(L + 3, -0.9, 1).wait(L + 20, 0.9, 2).wait(L + 36, -0.9, 1)
    r.gems([(0, -1.0, z) for z in (L + 8, L + 14, L + 26, L + 31, L + 40)])
    b["gen_open_step"] = r

    # --- Roofs: waiting stacks, gaps, obstacles, enemies.
    r = Roofs("RoofsRecruits", [(0, 12, 0), (14, 26, -1.5), (28, 40, -1.5)])
    r.wait(6, 0, 1).wait(20, 0, 3).wait(34, 0.9, 1)
    r.gems([(0.9, 1.0, 10), (-0.9, 1.0, 24), (0.9, 1.0, 38)])
    b["roofs_recruits"] = r

    r = Roofs("RoofsGaps", [(0, 8, 0), (11, 18, -1), (21, 28, -2), (31, 38, -3), (41, 48, -3)])
    r.wait(5, 0.9, 1).wait(25, -0.9, 1)
    r.gems([(-0.9, 1.0, 6), (0.9, 1.0, 15), (0, 1.0, 35), (0, 1.0, 45)])
    r.bar(-0.9, 3.8, 44)
    b["roofs_gaps"] = r

    r = Roofs("RoofsObstacles", [(0, 14, 0), (16, 30, -1), (32, 44, -2)])
    r.wait(4, -0.9, 1).wait(20, 0.9, 1)
    r.bar(0.9, 0.6, 9).bar(-0.9, 0.6, 25).bar(0.9, 0.6, 38)
    r.gems([(-0.9, 1.0, 9), (0.9, 1.0, 25), (-0.9, 1.0, 38)])
    b["roofs_obstacles"] = r

    r = Roofs("RoofsEnemies", [(0, 12, 0), (14, 26, -1.5), (28, 42, -3)])
    r.wait(4, 0.9, 1).wait(30, -0.9, 1)
    r.enemy(-0.9, 9).enemy(0.9, 19).enemy(-0.9, 36)
    r.gems([(0.9, 1.0, 9), (-0.9, 1.0, 19), (0.9, 1.0, 36)])
    b["roofs_enemies"] = r

    r = Roofs("RoofsHigh", [(0, 10, 0), (12, 22, 0), (24, 34, -1), (36, 46, -1)])
    r.wait(4, -0.9, 2).wait(17, 0.9, 1)
    r.bar(-0.9, 4.6, 29)
    r.gems([(0.9, 1.0, 8), (-0.9, 1.0, 20), (0, 1.0, 41)])
    b["roofs_high"] = r
    return b


# Stage definitions: (block, offset y) steps; a buildings block is entered 6 below the rail, and a
# rails block after roofs at `climb` above the last roof: a tower of n humans reaches about
# 1.58 + 1.5 (n - 1) above its roof, so a climb of 3 needs two humans and 4.5 needs three.
def R(name):
    return (name, 0)


def B(name):
    return (name, -6)


def After(name, climb):
    return (name, climb)


# The openings in turn: consecutive levels never open alike.
OPENINGS = ["gen_open_right", "gen_open_pairs", "gen_open_descend", "gen_open_swing", "gen_open_gems", "gen_open_step"]


def stages():
    s = []

    def opening():
        return R(OPENINGS[len(s) % len(OPENINGS)])

    # 1-5: learn to steer and recruit; nothing takes the top human.
    s.append(([opening(), R("rails_straight"), R("gen_rails_recruits"), R("gen_rails_descend"),
               R("gen_rails_long")], 4))
    s.append(([opening(), R("rails_straight"), R("gen_rails_swing"), R("gen_rails_long"),
               R("gen_rails_stepdown")], 5))
    s.append(([opening(), R("gen_rails_stepdown"), B("roofs_recruits"), After("gen_rails_long", 1),
               R("rails_slope")], 5))
    s.append(([opening(), R("gen_rails_descend"), R("gen_rails_lowgap"), R("gen_rails_swing"),
               R("gen_rails_long")], 6))
    s.append(([opening(), R("gen_rails_swing"), B("buildings_two"), After("gen_rails_recruits", 1),
               R("gen_rails_stepdown")], 6))
    # 6-10: the first bars at the top, enemies below, rooftops with stacks.
    s.append(([opening(), R("rails_beams"), R("gen_rails_long"), R("gen_rails_slalom"),
               R("gen_rails_descend")], 5))
    s.append(([opening(), R("rails_enemies"), B("roofs_recruits"), After("gen_rails_descend", 1),
               R("gen_rails_ledges")], 7))
    s.append(([opening(), R("gen_rails_narrow"), R("gen_rails_slalom"), R("gen_rails_swing"),
               R("gen_rails_lowgap")], 6))
    s.append(([opening(), R("gen_rails_ledges"), B("roofs_gaps"), After("gen_rails_slalom", 1),
               R("gen_rails_descend")], 8))
    s.append(([opening(), R("rails_slope"), B("roofs_obstacles"), After("gen_rails_recruits", 1),
               R("gen_rails_slalom"), R("gen_rails_stepdown")], 5))
    # 11-20: a new idea every few levels: risky gems, rooftop enemies, towers that must be tall.
    s.append(([opening(), R("gen_rails_risky"), R("gen_rails_slalom"), R("gen_rails_ledges"),
               R("gen_rails_long")], 7))
    s.append(([opening(), R("gen_rails_swing"), B("roofs_enemies"), After("gen_rails_lowgap", 1),
               R("gen_rails_slalom")], 6))
    s.append(([opening(), B("roofs_recruits"), After("gen_rails_slalom", 3), R("gen_rails_narrow"),
               R("gen_rails_descend")], 8))
    s.append(([opening(), R("gen_rails_ledgeshigh"), R("gen_rails_stepdown"), R("gen_rails_risky"),
               R("gen_rails_recruits")], 5))
    s.append(([opening(), R("gen_rails_slalom"), B("buildings_enemies"), After("gen_rails_ledges", 1),
               R("gen_rails_swing"), R("gen_rails_slalom")], 9))
    s.append(([opening(), R("rails_beams"), B("roofs_high"), After("gen_rails_recruits", 3),
               R("gen_rails_risky")], 6))
    s.append(([opening(), R("gen_rails_slalomfast"), R("gen_rails_long"), R("gen_rails_ledgeshigh"),
               R("gen_rails_lowgap")], 7))
    s.append(([opening(), R("gen_rails_narrow"), B("roofs_gaps"), After("gen_rails_slalom", 3),
               R("gen_rails_ledges"), R("gen_rails_risky")], 10))
    s.append(([opening(), R("rails_enemies"), B("roofs_obstacles"), After("gen_rails_swing", 3),
               R("gen_rails_slalomfast")], 8))
    s.append(([opening(), R("gen_rails_risky"), R("gen_rails_slalom"), B("roofs_recruits"),
               After("gen_rails_ledgeshigh", 4.5), R("gen_rails_descend")], 6))
    # 21-32: two rooftop runs a level, fast slaloms, high ledges.
    s.append(([opening(), B("roofs_enemies"), After("gen_rails_slalom", 3), R("gen_rails_stepdown"),
               B("roofs_recruits"), After("gen_rails_long", 3)], 11))
    s.append(([opening(), R("gen_rails_slalomfast"), R("gen_rails_ledges"), R("gen_rails_risky"),
               R("gen_rails_swing"), R("gen_rails_slalom")], 7))
    s.append(([opening(), R("gen_rails_narrow"), B("roofs_high"), After("gen_rails_ledgeshigh", 3),
               R("gen_rails_slalomfast")], 9))
    s.append(([opening(), R("gen_rails_ledgeshigh"), B("buildings_steps"), After("gen_rails_risky", 1),
               R("gen_rails_slalom"), R("gen_rails_lowgap")], 8))
    s.append(([opening(), R("gen_rails_slalom"), B("roofs_gaps"), After("gen_rails_slalomfast", 3),
               B("roofs_obstacles"), After("gen_rails_descend", 3)], 12))
    s.append(([opening(), R("gen_rails_risky"), R("gen_rails_ledgeshigh"), R("gen_rails_slalomfast"),
               R("rails_enemies"), R("gen_rails_swing")], 6))
    s.append(([opening(), B("roofs_recruits"), After("gen_rails_slalomfast", 4.5),
               R("gen_rails_narrow"), R("gen_rails_ledges"), R("gen_rails_risky")], 10))
    s.append(([opening(), R("gen_rails_swing"), B("roofs_enemies"), After("gen_rails_ledgeshigh", 3),
               R("gen_rails_slalom"), R("gen_rails_slalomfast")], 9))
    s.append(([opening(), R("gen_rails_lowgap"), B("roofs_high"), After("gen_rails_risky", 3),
               B("roofs_gaps"), After("gen_rails_slalom", 3)], 13))
    s.append(([opening(), R("gen_rails_slalomfast"), R("gen_rails_ledgeshigh"), R("gen_rails_risky"),
               R("gen_rails_slalomfast"), R("gen_rails_stepdown")], 7))
    s.append(([opening(), R("gen_rails_narrow"), B("buildings_enemies"), After("gen_rails_slalom", 1),
               R("gen_rails_ledges"), R("gen_rails_slalomfast")], 11))
    s.append(([opening(), B("roofs_recruits"), After("gen_rails_risky", 4.5), R("gen_rails_slalomfast"),
               B("roofs_obstacles"), After("gen_rails_ledgeshigh", 3)], 14))
    # 33-42: everything, denser; the last ten are the hardest.
    s.append(([opening(), R("gen_rails_slalomfast"), R("gen_rails_risky"), B("roofs_enemies"),
               After("gen_rails_slalomfast", 3), R("gen_rails_ledgeshigh")], 10))
    s.append(([opening(), R("gen_rails_ledgeshigh"), B("roofs_high"), After("gen_rails_slalomfast", 4.5),
               R("gen_rails_risky"), R("gen_rails_narrow")], 12))
    s.append(([opening(), R("gen_rails_slalom"), R("gen_rails_slalomfast"), R("gen_rails_ledgeshigh"),
               B("roofs_gaps"), After("gen_rails_risky", 3), R("gen_rails_slalomfast")], 9))
    s.append(([opening(), R("gen_rails_risky"), B("roofs_recruits"), After("gen_rails_slalomfast", 4.5),
               B("roofs_enemies"), After("gen_rails_ledgeshigh", 3), R("gen_rails_slalom")], 15))
    s.append(([opening(), R("gen_rails_narrow"), R("gen_rails_slalomfast"), R("gen_rails_risky"),
               R("gen_rails_ledgeshigh"), R("gen_rails_slalomfast")], 8))
    s.append(([opening(), R("gen_rails_slalomfast"), B("roofs_obstacles"), After("gen_rails_risky", 3),
               B("roofs_high"), After("gen_rails_slalomfast", 3), R("gen_rails_ledgeshigh")], 13))
    s.append(([opening(), R("gen_rails_risky"), R("gen_rails_ledgeshigh"), B("buildings_enemies"),
               After("gen_rails_slalomfast", 3), R("gen_rails_risky"), R("gen_rails_slalom")], 11))
    s.append(([opening(), R("gen_rails_slalomfast"), R("gen_rails_risky"), B("roofs_recruits"),
               After("gen_rails_ledgeshigh", 4.5), R("gen_rails_slalomfast"), R("gen_rails_narrow")], 16))
    s.append(([opening(), R("gen_rails_ledgeshigh"), B("roofs_gaps"), After("gen_rails_slalomfast", 3),
               R("gen_rails_risky"), B("roofs_enemies"), After("gen_rails_slalomfast", 3)], 12))
    s.append(([opening(), R("gen_rails_slalomfast"), R("gen_rails_risky"), R("gen_rails_ledgeshigh"),
               B("roofs_high"), After("gen_rails_slalomfast", 4.5), R("gen_rails_risky"),
               R("gen_rails_slalomfast")], 20))
    assert len(s) == 42, len(s)
    # Tuned against `skychain report`: a closing block where a level ended too soon, and one more
    # hazard block where a late level was still cleared (almost) every time.
    for i, step in ((7, R("gen_rails_long")), (12, R("gen_rails_long")), (16, R("gen_rails_descend")),
                    (22, R("gen_rails_long")), (36, R("gen_rails_long")), (33, R("gen_rails_slalomfast")),
                    (32, R("gen_rails_slalomfast")), (34, R("gen_rails_slalomfast")), (35, R("gen_rails_slalomfast")),
                    (38, R("gen_rails_slalom")), (33, B("roofs_gaps")), (33, After("gen_rails_slalomfast", 3))):
        s[i][0].append(step)
    return s


# --- Checks of a stage as the player meets it -------------------------------------------------
# A model of the level as laid out by the stage creator: the line the chain travels, the time it
# reaches each z, and a box for every waiting human, gem, bar, ledge and enemy. The rules below
# are checked on it before anything is written.

RAIL_SPEED = 12.0   # the pole mover's default speed, units a second along the rail
ROOF_SPEED = 6.0    # the ground runner's run speed
QUIET_START = 2.0   # seconds after the start touch before the chain can meet anything
SIGHT = 1.5         # seconds before a hazard can hit in which it must be in plain view
HIDDEN = 0.5        # a hazard is hidden when more than this part of it is covered on screen
STEER = [-1.4 + 0.35 * i for i in range(9)]  # where the group may hang on the pole
ASPECT = 9 / 16
TOWER = 3.2         # height of the group node over a roof (a tower of two)
COPY_RISE = 0.25    # the rails block's copied line, on which waiting humans are placed
HANG, STEP = 1.95, 1.86  # the top human's feet under its bar, and each further human's


class Thing:
    def __init__(self, kind, name, centre, half):
        self.kind, self.name = kind, name
        self.centre, self.half = list(centre), list(half)

    def moved(self, d):
        return Thing(self.kind, self.name, [c + e for c, e in zip(self.centre, d)], self.half)

    @property
    def near(self):
        return self.centre[2] - self.half[2]


def load_template(data, name, cache):
    if name not in cache:
        with open(os.path.join(data, "templates", name + ".json")) as f:
            cache[name] = json.load(f)
    return cache[name]


def comp(node, type_):
    return next((c for c in node.get("components", []) if c["type"] == type_), None)


def block_model(js):
    """(kind, legs, things) of a block template in its own frame; legs are (start, end) points."""
    kind = comp(js, "StageBlock")["_Type"]
    group = next(c for c in js["children"] if c.get("name") == ("Rails" if kind == "Rails" else "Roofs"))
    legs = []
    for seg in group["children"]:
        a = seg.get("position", [0, 0, 0])
        end = next(c for c in seg["children"] if c.get("name") == "End")
        d = end.get("position", [0, 0, 0])
        legs.append((tuple(a), tuple(a[k] + d[k] for k in range(3))))
    things = []
    for holder in js["children"]:
        for n in holder.get("children", []) if holder.get("name") in ("Hazards", "Waitings") else []:
            p, s, t = n.get("position", [0, 0, 0]), n.get("scale", [1, 1, 1]), n.get("template")
            name = f"{js['name']}/{holder['name']}/{n.get('name', t)}"
            if t in ("hazards/obstruction", "hazards/low_bar", "hazards/block"):
                things.append(Thing("bar", name, p, [1.0 * s[0], 0.2 * s[1], 0.2 * s[2]]))
            elif t == "humans/enemy":
                things.append(Thing("enemy", name, [p[0], p[1] + 0.9, p[2]], [0.4, 0.9, 0.3]))
            elif t == "hazards/gem":
                things.append(Thing("gem", name, p, [0.45, 0.45, 0.45]))
            elif t in ("blocks/parts/waiting", "blocks/parts/roof_waiting"):
                w = comp(n, "WaitingHuman") or comp(n, "WaitingTower") or {}
                if kind == "Rails":  # the block snaps the rig onto its rail line at the rig's z
                    for a, e in legs:
                        if a[2] <= p[2] <= e[2] and e[2] > a[2]:
                            f = (p[2] - a[2]) / (e[2] - a[2])
                            p = [a[k] + (e[k] - a[k]) * f for k in range(3)]
                            break
                x, count = p[0] + w.get("_localPosX", 0), len(w.get("_humanPrefs", [HUMAN]))
                if t == "blocks/parts/waiting":
                    top = p[1] + COPY_RISE - 0.05
                    bottom = p[1] + COPY_RISE - HANG - STEP * (count - 1)
                else:
                    bottom, top = p[1], p[1] + 1.58 * (count - 1) + 1.9
                things.append(Thing("human", name, [x, (top + bottom) / 2, p[2]], [0.3, (top - bottom) / 2, 0.3]))
                if t == "blocks/parts/waiting":  # the crossbar the humans hang from
                    things.append(Thing("crossbar", name + "/Crossbar", [p[0], p[1] + COPY_RISE + 0.4, p[2]],
                                        [2.15, 0.05, 0.05]))
            elif comp(n, "BoxCollider"):
                things.append(Thing("ledge", name, p, [abs(v) / 2 for v in s]))
    return kind, legs, things


class Track:
    """The travel line of a laid-out level: mode, x and y of the chain and game time, by z."""

    def __init__(self):
        self.pieces = []  # (z0, z1, mode, p0, p1, t0, speed) with p the (x, y, z) at either end
        self.things = []
        self.t = 0.0

    def add(self, mode, p0, p1):
        if p1[2] <= p0[2]:
            raise ValueError(f"a {mode} leg from z {p0[2]} runs against the track")
        length = math.dist(p0, p1) if mode == "rail" else p1[2] - p0[2]
        speed = RAIL_SPEED if mode == "rail" else ROOF_SPEED
        self.pieces.append((p0[2], p1[2], mode, p0, p1, self.t, speed))
        self.t += length / speed

    def at(self, z):
        """(mode, x, y, time) of the chain when it is at z."""
        best = None
        for z0, z1, mode, p0, p1, t0, speed in self.pieces:
            if z0 <= z <= z1:
                f = (z - z0) / (z1 - z0)
                x, y = p0[0] + (p1[0] - p0[0]) * f, p0[1] + (p1[1] - p0[1]) * f
                length = math.dist(p0, (x, y, z)) if mode == "rail" else z - z0
                return mode, x, y, t0 + length / speed
            if z1 < z:
                best = (mode, p1[0], p1[1], t0 + (math.dist(p0, p1) if mode == "rail" else z1 - z0) / speed)
        if best is None:
            return self.pieces[0][2], self.pieces[0][3][0], self.pieces[0][3][1], 0.0
        return best

    def z_at_time(self, t):
        for z0, z1, mode, p0, p1, t0, speed in self.pieces:
            length = math.dist(p0, p1) if mode == "rail" else z1 - z0
            if t <= t0 + length / speed:
                return z0 + (z1 - z0) * max(0.0, t - t0) * speed / length
        return self.pieces[-1][1]


def lay_out(steps, data, cache, generated):
    """The track of one stage: each block's start on the end of the one before, plus the step's offset."""
    track = Track()
    end = (0.0, 0.0, 0.0)
    for name, dy in steps:
        js = generated[name].json() if name in generated else load_template(data, "blocks/" + name, cache)
        kind, legs, things = block_model(js)
        start = (end[0], end[1] + dy, end[2])
        d = [start[k] - legs[0][0][k] for k in range(3)]
        for a, b in legs:
            a = tuple(a[k] + d[k] for k in range(3))
            b = tuple(b[k] + d[k] for k in range(3))
            if kind == "Rails":
                track.add("rail", a, b)
            else:
                if track.pieces and track.pieces[-1][1] < a[2]:  # a gap between roofs, or the drop onto the first
                    last = track.pieces[-1][4]
                    track.add("roof", (a[0], last[1], last[2]), (a[0], a[1], a[2]))
                track.add("roof", a, b)
        track.things += [t.moved(d) for t in things]
        end = tuple(legs[-1][1][k] + d[k] for k in range(3))
    return track


def camera(scene, name):
    node = find_node(scene["nodes"], name)
    vc = comp(node, "VirtualCamera")
    off = comp(node, "CameraOffset")
    return {"pitch": node.get("euler", [0, 0, 0])[0], "offset": vc.get("_followOffset", [0, 0, 0]),
            "fov": vc.get("_fieldOfView", 60), "extra": off["_offset"] if off else [0, 0, 0]}


def find_node(nodes, name):
    for n in nodes:
        if n.get("name") == name:
            return n
        found = find_node(n.get("children", []), name)
        if found:
            return found
    return None


def view(cam, target):
    """Position, right, up and forward of a chase camera that follows `target`."""
    a = math.radians(cam["pitch"])
    up, fwd = (0.0, math.cos(a), math.sin(a)), (0.0, -math.sin(a), math.cos(a))
    pos = [target[k] + cam["offset"][k] for k in range(3)]
    e = cam["extra"]
    pos = [pos[k] + e[0] * (1.0, 0, 0)[k] + e[1] * up[k] + e[2] * fwd[k] for k in range(3)]
    return pos, (1.0, 0.0, 0.0), up, fwd


def screen_box(v, cam, thing):
    """The screen rectangle (x0, y0, x1, y1, nearest depth, farthest depth) of a box, or None when
    any corner lies behind the near plane."""
    pos, right, up, fwd = v
    ty = math.tan(math.radians(cam["fov"]) / 2)
    tx = ty * ASPECT
    xs, ys, ds = [], [], []
    for sx in (-1, 1):
        for sy in (-1, 1):
            for sz in (-1, 1):
                p = [thing.centre[k] + (sx, sy, sz)[k] * thing.half[k] - pos[k] for k in range(3)]
                depth = sum(p[k] * fwd[k] for k in range(3))
                if depth < 0.3:
                    return None
                xs.append(sum(p[k] * right[k] for k in range(3)) / (depth * tx))
                ys.append(sum(p[k] * up[k] for k in range(3)) / (depth * ty))
                ds.append(depth)
    return min(xs), min(ys), max(xs), max(ys), min(ds), max(ds)


def covered(target, covers, n=8):
    """The part of the target rectangle (clipped to the screen) that the cover rectangles hide; None
    when none of it is on screen."""
    x0, y0, x1, y1 = max(target[0], -1), max(target[1], -1), min(target[2], 1), min(target[3], 1)
    if x0 >= x1 or y0 >= y1:
        return None
    hidden = 0
    for i in range(n):
        for j in range(n):
            x, y = x0 + (x1 - x0) * (i + 0.5) / n, y0 + (y1 - y0) * (j + 0.5) / n
            hidden += any(c[0] <= x <= c[2] and c[1] <= y <= c[3] for c in covers)
    return hidden / (n * n)


def first_met(track):
    """What the chain meets first, and in which lane of the rail: an opening's look."""
    t = min((t for t in track.things if t.kind in ("bar", "enemy", "gem", "human")), key=lambda t: t.near)
    d = t.centre[0] - track.at(t.near)[1]
    return t.kind, "centre" if abs(d) < 0.3 else "right" if d > 0 else "left"


def stage_faults(track, cams):
    faults = []
    for t in track.things:
        if t.kind not in ("bar", "enemy", "gem", "human"):
            continue
        when = track.at(t.near)[3]
        if when < QUIET_START:
            faults.append(f"{t.name} ({t.kind}) is met {when:.2f} s after the start, before {QUIET_START:g} s")
    hazards = [t for t in track.things if t.kind in ("bar", "enemy")]
    blockers = [t for t in track.things if t.kind in ("bar", "enemy", "human", "crossbar", "ledge")]
    for h in hazards:
        hit = track.at(h.near)[3]
        worst = None
        steps = 10
        for i in range(steps + 1):
            z = track.z_at_time(hit - SIGHT * i / steps)
            mode, x, y, _ = track.at(z)
            cam = cams[mode]
            base = y + (TOWER if mode == "roof" else 0)
            for gx in STEER:
                v = view(cam, (x + gx, base, z))
                hb = screen_box(v, cam, h)
                if hb is None:
                    continue
                covers = []
                for b in blockers:
                    if b is h or b.centre[2] + b.half[2] > h.near:
                        continue
                    if b.kind == "human" and b.centre[2] < z and abs(b.centre[0] - x - gx) < 0.6:
                        continue  # the chain has taken it on
                    bb = screen_box(v, cam, b)
                    if bb and bb[5] < hb[4]:
                        covers.append((bb, b))
                part = covered(hb, [c for c, _ in covers])
                if part is not None and part > HIDDEN and (worst is None or part > worst[0]):
                    hid = [b.name for c, b in covers if covered(hb, [c])]
                    worst = (part, hit - track.at(z)[3], gx, hid)
        if worst:
            part, before, gx, hid = worst
            faults.append(f"{h.name} ({h.kind}) is {part:.0%} hidden behind {', '.join(hid)} "
                          f"{before:.2f} s before it can hit (group at x {gx:+.2f} on the pole)")
    return faults


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--data", default=os.path.join(here, "..", "data"))
    ap.add_argument("--check", action="store_true", help="check the stages and write nothing")
    args = ap.parse_args()

    generated = blocks()
    scene_path = os.path.join(args.data, "scenes", "GameScene.json")
    with open(scene_path) as f:
        scene = json.load(f)
    cams = {"rail": camera(scene, "Rail"), "roof": camera(scene, "Ground")}
    cache, faults = {}, []
    levels = stages()
    last = None
    for i, (steps, _) in enumerate(levels):
        track = lay_out(steps, args.data, cache, generated)
        opens = (steps[0][0], first_met(track))
        if last and (opens[0] == last[0] or opens[1] == last[1]):
            faults.append(f"level {i + 1}: opens as level {i} does ({steps[0][0]}, first a {' on the '.join(opens[1])})")
        last = opens
        faults += [f"level {i + 1}: {f}" for f in stage_faults(track, cams)]
    for f in faults:
        print(f)
    if faults:
        raise SystemExit(f"make-levels: {len(faults)} faults in the stages; nothing written")
    if args.check:
        return

    out = os.path.join(args.data, "templates", "blocks")
    for name, block in generated.items():
        with open(os.path.join(out, name + ".json"), "w") as f:
            json.dump(block.json(), f, indent=1)
            f.write("\n")

    game = next(n for n in scene["nodes"] if n["name"] == "Game")
    holder = next(c for c in game["components"] if c["type"] == "StageDataListM")
    datas = []
    for steps, capacity in stages():
        events = []
        for name, y in steps:
            e = {"_Type": "Create", "_Block": {"template": "blocks/" + name}}
            if y:
                e["_CreateOffset"] = [0, y, 0]
            events.append(e)
        stage = {"Events": events, "EndRewardCapacityCount": capacity}
        # The staircase takes the colours of the level's look, which changes every few levels.
        stage["EndRewardColors"] = STAIRS[(len(datas) // LOOK_LEVELS) % len(STAIRS)]
        datas.append(stage)
    holder["CreateDatas"] = datas
    with open(scene_path, "w") as f:
        json.dump(scene, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
