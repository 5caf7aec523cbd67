#!/usr/bin/python3
"""Builds the Mars base's ground: data/terrain/ (heights, splat map, detail textures) and the rocks
scattered on it, data/scenes/Industry/Rocks.json.

    assets/terrain/build.py [DATA_DIR]

The heightfield is noise and placed features (dunes, craters, the ridges round the mission edge),
held flat wherever the base stands: under every building of the Base subtree, along the paths
between the areas, and round every position the level files name. Everything is seeded, and the
PNG writer is our own, so two builds give the same bytes.
"""
import json
import math
import os
import re
import struct
import sys
import zlib

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data")
OUT = os.path.join(DATA, "terrain")

CELL = 2.0  # metres between height samples
X0, X1 = -256.0, 256.0
Z0, Z1 = -192.0, 192.0
NX = int((X1 - X0) / CELL) + 1
NZ = int((Z1 - Z0) / CELL) + 1
# 16-bit heights: metres = value * SCALE + OFFSET, with 0 m exactly representable.
SCALE = 1.0 / 1024.0
OFFSET = -8.0
# The mission edge: the invisible walls stand just outside this rectangle.
EDGE_X, EDGE_Z = 114.0, 64.0
SPLAT_PER_CELL = 2  # splat texels per height cell
TEX = 256  # detail texture size
MATERIALS = ["sand", "rock", "regolith", "dust"]


# ---- PNG ---------------------------------------------------------------------------------------

def write_png(path, pixels, bits=8):
    """pixels: (h, w) or (h, w, c) uint8 / uint16 array. Fixed compression: the same bytes each run."""
    a = np.asarray(pixels)
    if a.ndim == 2:
        a = a[:, :, None]
    h, w, c = a.shape
    colour = {1: 0, 2: 4, 3: 2, 4: 6}[c]
    raw = a.astype(">u2" if bits == 16 else np.uint8).reshape(h, -1).view(np.uint8).reshape(h, -1)
    rows = np.concatenate([np.zeros((h, 1), np.uint8), raw], axis=1).tobytes()

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, bits, colour, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


# ---- noise -------------------------------------------------------------------------------------

def value_noise(x, z, freq, seed):
    """Smooth value noise at world points x, z (arrays), one octave."""
    rng = np.random.default_rng(seed)
    size = 256
    table = rng.random((size, size))
    fx, fz = x * freq, z * freq
    ix, iz = np.floor(fx).astype(np.int64), np.floor(fz).astype(np.int64)
    tx, tz = fx - ix, fz - iz
    tx, tz = tx * tx * (3 - 2 * tx), tz * tz * (3 - 2 * tz)

    def at(i, j):
        return table[i % size, j % size]

    a = at(ix, iz) + (at(ix + 1, iz) - at(ix, iz)) * tx
    b = at(ix, iz + 1) + (at(ix + 1, iz + 1) - at(ix, iz + 1)) * tx
    return (a + (b - a) * tz) * 2 - 1


def fbm(x, z, freq, octaves, seed, gain=0.5):
    total, amp, norm = 0.0, 1.0, 0.0
    for o in range(octaves):
        total = total + amp * value_noise(x, z, freq * (2 ** o), seed + o)
        norm += amp
        amp *= gain
    return total / norm


def periodic_noise(n, falloff, seed, low=1.0):
    """Tileable noise on an n x n grid: white noise shaped in frequency space, unit deviation."""
    rng = np.random.default_rng(seed)
    white = rng.standard_normal((n, n))
    f = np.fft.fftfreq(n)[:, None] ** 2 + np.fft.fftfreq(n)[None, :] ** 2
    f = np.sqrt(f) * n
    shape = np.where(f < low, 0.0, 1.0 / np.maximum(f, 1.0) ** falloff)
    out = np.real(np.fft.ifft2(np.fft.fft2(white) * shape))
    return (out - out.mean()) / (out.std() + 1e-9)


def smoothstep(e0, e1, v):
    t = np.clip((v - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3 - 2 * t)


# ---- what stays flat ---------------------------------------------------------------------------

def read_scene(path):
    with open(path) as f:
        text = "\n".join(line for line in f.read().split("\n") if not line.lstrip().startswith("//"))
    return json.loads(text)


def collect_places(scene_dir):
    """Every position the level files name (world, by adding parents' offsets), and the Base
    subtree's buildings as boxes (centre, half size in x and z)."""
    points, boxes = [], []
    skip = {"scale", "rotation", "size", "localScale", "eulerAngles", "center"}

    def vec3(v):
        return isinstance(v, list) and len(v) == 3 and all(isinstance(x, (int, float)) for x in v)

    def fields(value, offset):
        if isinstance(value, dict):
            for k, v in value.items():
                if k in skip:
                    continue
                if vec3(v):
                    points.append((v[0], v[2]))
                    points.append((v[0] + offset[0], v[2] + offset[2]))
                else:
                    fields(v, offset)
        elif isinstance(value, list):
            for v in value:
                if vec3(v):
                    points.append((v[0], v[2]))
                else:
                    fields(v, offset)

    def walk(obj, offset, in_base):
        t = obj.get("transform", {})
        p = t.get("position", [0, 0, 0])
        world = [offset[i] + p[i] for i in range(3)]
        points.append((world[0], world[2]))
        if in_base and "scale" in t:
            s = t["scale"]
            boxes.append((world[0], world[2], abs(s[0]) / 2, abs(s[2]) / 2))
        for c in obj.get("components", []):
            fields(c, world)
        fields(obj.get("set", {}), world)
        for child in obj.get("children", []):
            walk(child, world, in_base)

    for name in sorted(os.listdir(scene_dir)):
        if not name.endswith(".json") or name == "Rocks.json":
            continue
        for obj in read_scene(os.path.join(scene_dir, name)).get("objects", []):
            if name == "Base.json" and obj.get("name") in ("Terrain", "Ground", "Sun", "Sky"):
                continue
            walk(obj, [0, 0, 0], name == "Base.json" and obj.get("name") == "Base")
    inside = [(x, z) for x, z in points if abs(x) < 130 and abs(z) < 80]
    return sorted(set((round(x, 2), round(z, 2)) for x, z in inside)), boxes


# The base's areas and the paths between them (centres; the paths are straight segments).
AREAS = {"habitat": (-72, 6), "refinery": (-2, 2), "pad": (70, 0), "tower": (92, 18), "west": (-100, 0)}
PATHS = [("west", "habitat"), ("habitat", "refinery"), ("refinery", "pad"), ("pad", "tower")]


def flat_distance(x, z, points, boxes):
    """Distance from each grid point to the nearest place that must stay flat."""
    d = np.full(x.shape, 1e9)
    pts = np.array(points)
    for i in range(0, len(pts), 64):
        block = pts[i:i + 64]
        dx = x[..., None] - block[:, 0]
        dz = z[..., None] - block[:, 1]
        d = np.minimum(d, np.sqrt(dx * dx + dz * dz).min(axis=-1) - 3.0)
    for cx, cz, hx, hz in boxes:
        ex = np.maximum(np.abs(x - cx) - hx, 0)
        ez = np.maximum(np.abs(z - cz) - hz, 0)
        d = np.minimum(d, np.sqrt(ex * ex + ez * ez) - 3.0)
    for a, b in PATHS:
        ax, az = AREAS[a]
        bx, bz = AREAS[b]
        vx, vz = bx - ax, bz - az
        t = np.clip(((x - ax) * vx + (z - az) * vz) / (vx * vx + vz * vz), 0, 1)
        px, pz = ax + t * vx - x, az + t * vz - z
        d = np.minimum(d, np.sqrt(px * px + pz * pz) - 4.0)
    return np.maximum(d, 0.0)


# ---- heights -----------------------------------------------------------------------------------

def craters(rng, flat_d_at, count):
    """Crater centres and radii in free ground inside the mission edge."""
    out = []
    tries = 0
    while len(out) < count and tries < 5000:
        tries += 1
        r = rng.uniform(5, 13)
        cx, cz = rng.uniform(-EDGE_X + r, EDGE_X - r), rng.uniform(-EDGE_Z + r, EDGE_Z - r)
        if flat_d_at(cx, cz) < r * 1.3 + 4:
            continue
        if any(math.hypot(cx - ox, cz - oz) < r + orr + 6 for ox, oz, orr in out):
            continue
        out.append((cx, cz, r))
    return out


def crater_shape(x, z, cx, cz, r, depth):
    d = np.sqrt((x - cx) ** 2 + (z - cz) ** 2) / r
    bowl = -depth * np.clip(1 - d * d, 0, 1) ** 1.5
    rim = depth * 0.45 * np.exp(-((d - 1.0) / 0.25) ** 2)
    return bowl + rim, np.clip(1.2 - np.abs(d - 1.0) * 5, 0, 1), np.clip(1 - d * d, 0, 1)


def edge_distance(x, z):
    return np.maximum(np.abs(x) - EDGE_X, np.abs(z) - EDGE_Z)


def build_heights(x, z, flat_d, crater_list):
    # Dunes: long crests across the wind, broken up by noise; low so they hide nobody.
    wind = 0.35
    u = x * math.cos(wind) + z * math.sin(wind)
    warp = fbm(x, z, 1 / 40, 3, 11) * 9
    dunes = (np.sin((u + warp) / 9.0) * 0.5 + 0.5) ** 2 * 0.9 * (0.5 + 0.5 * fbm(x, z, 1 / 60, 2, 21))
    rolling = fbm(x, z, 1 / 55, 4, 31) * 1.1
    h = dunes + rolling
    rim_w = np.zeros_like(x)
    floor_w = np.zeros_like(x)
    for cx, cz, r in crater_list:
        s, rim, floor = crater_shape(x, z, cx, cz, r, 0.14 * r)
        h = h + s
        rim_w = np.maximum(rim_w, rim)
        floor_w = np.maximum(floor_w, floor)
    # Flat where the base stands, easing in over eight metres.
    keep = smoothstep(0.0, 8.0, flat_d)
    h = h * keep
    # The ridges round the mission edge, rising from the walls outwards.
    e = np.maximum(edge_distance(x, z), 0.0)
    crest = 26 + 14 * fbm(x, z, 1 / 70, 3, 41)
    rough = 1 + 0.35 * fbm(x, z, 1 / 18, 4, 51)
    ridge = crest * (1 - np.exp(-((e / 17.0) ** 2))) * rough
    h = h + ridge * smoothstep(0.0, 4.0, flat_d + e)
    return h, rim_w * keep, floor_w * keep, e


def quantise(h):
    q = np.clip(np.round((h - OFFSET) / SCALE), 0, 65535).astype(np.uint16)
    return q, q.astype(np.float64) * SCALE + OFFSET


# ---- splat -------------------------------------------------------------------------------------

def slope_of(h, cell):
    gz, gx = np.gradient(h, cell)
    return np.sqrt(gx * gx + gz * gz)


def build_splat(x, z, h, rim_w, floor_w, edge, flat_d):
    slope = slope_of(h, CELL / SPLAT_PER_CELL)
    n1 = fbm(x, z, 1 / 25, 4, 61)
    n2 = fbm(x, z, 1 / 12, 3, 71)
    rock = np.clip(smoothstep(0.35, 0.8, slope) + rim_w * 0.7 + smoothstep(3, 14, edge) * 0.6 + n2 * 0.15, 0, 1)
    regolith = np.clip(smoothstep(14.0, 2.0, flat_d) * 0.8 + 0.25 * n1, 0, 1) * (1 - rock)
    dust = np.clip(floor_w * 0.9 + smoothstep(0.1, 0.5, -n1) * 0.6, 0, 1) * (1 - rock) * (1 - regolith * 0.6)
    sand = np.clip(0.45 + 0.3 * n2, 0.05, 1) * (1 - rock) * (1 - regolith) * (1 - dust * 0.7)
    w = np.stack([sand, rock, regolith, dust], axis=-1) + 1e-4
    w = w / w.sum(axis=-1, keepdims=True)
    q = np.floor(w * 255 + 0.5).astype(np.int64)
    # Rounding leaves the sum off by a few; the largest weight takes the rest, so each texel sums to 255.
    q[np.arange(q.shape[0])[:, None], np.arange(q.shape[1])[None, :], w.argmax(axis=-1)] += 255 - q.sum(axis=-1)
    return np.clip(q, 0, 255).astype(np.uint8)


# ---- detail textures ---------------------------------------------------------------------------

def normal_map(height, strength):
    dx = (np.roll(height, -1, axis=1) - np.roll(height, 1, axis=1)) * 0.5 * strength
    dy = (np.roll(height, -1, axis=0) - np.roll(height, 1, axis=0)) * 0.5 * strength
    n = np.stack([-dx, -dy, np.ones_like(dx)], axis=-1)
    n /= np.linalg.norm(n, axis=-1, keepdims=True)
    return np.round((n * 0.5 + 0.5) * 255).astype(np.uint8)


def colour(height, low, high, grain, seed):
    rng = np.random.default_rng(seed)
    t = np.clip(height * 0.5 + 0.5, 0, 1)[..., None]
    c = np.array(low) * (1 - t) + np.array(high) * t
    c = c * (1 + grain * rng.standard_normal(height.shape)[..., None])
    return np.round(np.clip(c, 0, 1) * 255).astype(np.uint8)


def pebbles(n, count, rmin, rmax, seed):
    """Tileable field of round bumps (distance wraps at the edges)."""
    rng = np.random.default_rng(seed)
    yy, xx = np.mgrid[0:n, 0:n].astype(np.float64)
    out = np.zeros((n, n))
    for _ in range(count):
        cx, cy, r = rng.uniform(0, n), rng.uniform(0, n), rng.uniform(rmin, rmax)
        dx = np.abs(xx - cx)
        dy = np.abs(yy - cy)
        dx = np.minimum(dx, n - dx)
        dy = np.minimum(dy, n - dy)
        out = np.maximum(out, np.sqrt(np.clip(1 - (dx * dx + dy * dy) / (r * r), 0, 1)))
    return out


def detail_textures():
    n = TEX
    out = {}
    yy, xx = np.mgrid[0:n, 0:n].astype(np.float64)
    # Sand: wind ripples (whole waves across the tile, so it wraps) over fine grain.
    warp = periodic_noise(n, 2.2, 101) * 2.0
    ripples = np.sin(2 * np.pi * (xx * 6 + yy * 2) / n + warp) * 0.5
    h = ripples + periodic_noise(n, 1.2, 102) * 0.35
    h = h / np.abs(h).max()
    out["sand"] = (colour(h, (0.63, 0.36, 0.2), (0.8, 0.5, 0.3), 0.05, 103), normal_map(h, 2.5))
    # Rock: broken, ridged stone with cracks.
    base = periodic_noise(n, 1.9, 201)
    ridged = 1 - np.abs(periodic_noise(n, 2.3, 202))
    h = base * 0.6 + ridged * 0.5 - 0.4
    h = h / np.abs(h).max()
    out["rock"] = (colour(h, (0.3, 0.17, 0.12), (0.58, 0.38, 0.29), 0.07, 203), normal_map(h, 6.0))
    # Regolith: packed soil strewn with pebbles.
    peb = pebbles(n, 170, 1.5, 4.5, 301)
    h = periodic_noise(n, 1.6, 302) * 0.5 + peb * 0.6 - 0.3
    h = h / np.abs(h).max()
    c = colour(h, (0.45, 0.24, 0.15), (0.6, 0.35, 0.23), 0.06, 303)
    out["regolith"] = (c, normal_map(h, 3.5))
    # Dust: soft and smooth, barely any relief.
    h = periodic_noise(n, 2.6, 401)
    h = h / np.abs(h).max()
    out["dust"] = (colour(h, (0.74, 0.5, 0.33), (0.86, 0.62, 0.42), 0.03, 403), normal_map(h, 0.8))
    return out


# ---- rocks -------------------------------------------------------------------------------------

OLD_BOULDERS = [(-95, 50, 9), (-30, 58, 12), (40, 55, 8), (100, 48, 11), (-100, -52, 10), (10, -60, 13), (85, -55, 9)]
ROCK_SIZE = {"rock_a": (1.82, 0.71, 1.37), "rock_b": (1.84, 0.73, 1.25)}
ROCK_CENTRE = {"rock_a": (0.18, -0.01), "rock_b": (0.15, 0.01)}


def height_at(hq, x, z):
    fx, fz = (x - X0) / CELL, (z - Z0) / CELL
    ix, iz = min(int(fx), NX - 2), min(int(fz), NZ - 2)
    tx, tz = fx - ix, fz - iz
    h00, h10, h01, h11 = hq[iz, ix], hq[iz, ix + 1], hq[iz + 1, ix], hq[iz + 1, ix + 1]
    if tx + tz <= 1:
        return h00 + (h10 - h00) * tx + (h01 - h00) * tz
    return h11 + (h01 - h11) * (1 - tx) + (h10 - h11) * (1 - tz)


def rock_object(name, mesh, x, y, z, yaw, scale, collider):
    obj = {
        "name": name,
        "transform": {"position": [round(x, 3), round(y, 3), round(z, 3)], "rotation": [0, round(yaw, 1), 0],
                      "scale": [round(s, 3) for s in scale]},
        "components": [{"type": "MeshRenderer", "mesh": mesh + ".glb"}],
    }
    if collider:
        w, hgt, d = ROCK_SIZE[mesh]
        cx, cz = ROCK_CENTRE[mesh]
        # A box a little inside the rock's outline, so nothing floats on air at its corners.
        obj["components"].append(
            {"type": "BoxCollider", "size": [round(w * 0.8, 3), round(hgt * 0.9, 3), round(d * 0.8, 3)],
             "center": [cx, round(hgt * 0.45, 3), cz]})
    return obj


def place_rocks(hq, flat_dist_at):
    rng = np.random.default_rng(7)
    objects = []
    names = ["rock_a", "rock_b"]
    # The big boulders stand where the old ones did: they are cover some fights know.
    for i, (x, z, size) in enumerate(OLD_BOULDERS):
        mesh = names[i % 2]
        s = size / 1.8
        y = height_at(hq, x, z) - 0.3
        objects.append(rock_object(f"Boulder {i}", mesh, x, y, z, rng.uniform(0, 360), (s, s * 0.9, s), True))
    # Rocks strewn inside the edge, off the paths and the base; the large ones block.
    count = 0
    tries = 0
    while count < 14 and tries < 20000:
        tries += 1
        x, z = rng.uniform(-EDGE_X, EDGE_X), rng.uniform(-EDGE_Z, EDGE_Z)
        d = flat_dist_at(x, z)
        if d < 3:
            continue
        s = rng.uniform(0.35, 1.0) * (1 + min(d, 20) / 14)
        big = s > 1.4
        if big and d < 8:
            continue
        mesh = names[int(rng.integers(2))]
        y = height_at(hq, x, z) - 0.08 * s
        objects.append(rock_object(f"Rock {count}", mesh, x, y, z, rng.uniform(0, 360),
                                   (s, s * rng.uniform(0.7, 1.2), s), big))
        count += 1
    # Boulders on the ridges beyond the edge: seen, never reached. Each rock is a thousand
    # triangles, so they are few and large.
    count = 0
    tries = 0
    while count < 10 and tries < 20000:
        tries += 1
        x, z = rng.uniform(-170, 170), rng.uniform(-120, 120)
        e = max(abs(x) - EDGE_X, abs(z) - EDGE_Z)
        if e < 3 or e > 45:
            continue
        s = rng.uniform(1.5, 4.0)
        mesh = names[int(rng.integers(2))]
        y = height_at(hq, x, z) - 0.15 * s
        objects.append(rock_object(f"Scree {count}", mesh, x, y, z, rng.uniform(0, 360),
                                   (s, s * rng.uniform(0.6, 1.1), s), False))
        count += 1
    return objects


# ---- main --------------------------------------------------------------------------------------

def main():
    os.makedirs(OUT, exist_ok=True)
    scene_dir = os.path.join(DATA, "scenes", "Industry")
    points, boxes = collect_places(scene_dir)

    xs = X0 + np.arange(NX) * CELL
    zs = Z0 + np.arange(NZ) * CELL
    x, z = np.meshgrid(xs, zs)
    flat_d = flat_distance(x, z, points, boxes)

    def flat_dist_at(px, pz):
        return float(flat_distance(np.array([[px]]), np.array([[pz]]), points, boxes)[0, 0])

    crater_list = craters(np.random.default_rng(3), flat_dist_at, 9)
    h, _, _, _ = build_heights(x, z, flat_d, crater_list)
    q, hq = quantise(h)
    write_png(os.path.join(OUT, "heights.png"), q, bits=16)

    # The splat map at a finer grid over the same extent (texel centres on the grid's span).
    sn_x, sn_z = (NX - 1) * SPLAT_PER_CELL, (NZ - 1) * SPLAT_PER_CELL
    sx = X0 + (np.arange(sn_x) + 0.5) * (X1 - X0) / sn_x
    sz = Z0 + (np.arange(sn_z) + 0.5) * (Z1 - Z0) / sn_z
    gx, gz = np.meshgrid(sx, sz)
    sflat = flat_distance(gx, gz, points, boxes)
    sh, rim_w, floor_w, edge = build_heights(gx, gz, sflat, crater_list)
    write_png(os.path.join(OUT, "splat.png"), build_splat(gx, gz, sh, rim_w, floor_w, edge, sflat))

    textures = detail_textures()
    materials = []
    # One repeat for all four: the renderer packs their texels together.
    tile = {name: 4.0 for name in MATERIALS}
    for name in MATERIALS:
        c, nmap = textures[name]
        write_png(os.path.join(OUT, f"{name}_color.png"), c)
        write_png(os.path.join(OUT, f"{name}_normal.png"), nmap)
        materials.append({"name": name, "color": f"{name}_color.png", "normal": f"{name}_normal.png",
                          "tile": tile[name]})

    header = {
        "size": [NX, NZ],
        "cell": CELL,
        "origin": [X0, Z0],
        "heightScale": SCALE,
        "heightOffset": OFFSET,
        "heights": "heights.png",
        "splat": "splat.png",
        "materials": materials,
    }
    with open(os.path.join(OUT, "terrain.json"), "w") as f:
        json.dump(header, f, indent=1)
        f.write("\n")

    rocks = place_rocks(hq, flat_dist_at)
    scene = {"objects": [{"name": "Rocks", "children": rocks}]}
    with open(os.path.join(scene_dir, "Rocks.json"), "w") as f:
        f.write("// Rocks and boulders on the ground, written by assets/terrain/build.py.\n")
        json.dump(scene, f, indent=1)
        f.write("\n")
    print(f"build.py: {NX}x{NZ} heights, {len(points)} flat places, {len(boxes)} buildings, "
          f"{len(crater_list)} craters, {len(rocks)} rocks; heights {hq.min():.2f} to {hq.max():.2f} m")


if __name__ == "__main__":
    main()
