"""Shared tools for the model scripts: meshes from primitives and modifiers, procedural materials,
texture baking with Cycles on the CPU, glb export and preview renders.

Everything here is deterministic: no random module, noise offsets come from names, Cycles seeds are
fixed, and objects are created and joined in a fixed order.
"""

import math
import os
import zlib

import bmesh
import bpy
import numpy as np
from mathutils import Euler, Matrix, Vector


def reset_scene():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.fps = 30
    scene.unit_settings.system = 'METRIC'
    return scene


def name_seed(name):
    """A stable number per name, so each material's noise differs but never changes between runs."""
    return zlib.crc32(name.encode()) % 1000


# ---------------------------------------------------------------------------------------------
# Meshes


def _unit_shape(bm, shape, segments):
    if shape == 'box':
        bmesh.ops.create_cube(bm, size=1.0)
    elif shape == 'cyl':
        bmesh.ops.create_cone(bm, cap_ends=True, segments=segments, radius1=0.5, radius2=0.5,
                              depth=1.0)
    elif shape == 'cone':
        bmesh.ops.create_cone(bm, cap_ends=True, segments=segments, radius1=0.5, radius2=0.25,
                              depth=1.0)
    elif shape == 'sphere':
        # built here rather than with bmesh.ops.create_uvsphere, whose pole merge does not give
        # the same vertex order every run
        rings = max(4, segments // 2 + 1)
        top, bottom = bm.verts.new((0, 0, 0.5)), bm.verts.new((0, 0, -0.5))
        grid = []
        for r in range(1, rings):
            b = math.pi * r / rings
            grid.append([bm.verts.new((0.5 * math.sin(b) * math.cos(2 * math.pi * i / segments),
                                       0.5 * math.sin(b) * math.sin(2 * math.pi * i / segments),
                                       0.5 * math.cos(b))) for i in range(segments)])
        for i in range(segments):
            j = (i + 1) % segments
            bm.faces.new((top, grid[0][i], grid[0][j]))
            for r in range(rings - 2):
                bm.faces.new((grid[r][i], grid[r + 1][i], grid[r + 1][j], grid[r][j]))
            bm.faces.new((grid[-1][j], grid[-1][i], bottom))
    elif shape == 'rock':
        # a lumpy boulder: an icosphere pushed in and out by noise; `segments` picks the lumps
        from mathutils import noise
        bmesh.ops.create_icosphere(bm, subdivisions=2, radius=0.5)
        off = Vector((segments * 1.7, segments * 0.3, segments * 2.9))
        for v in bm.verts:
            n = noise.noise(v.co * 2.2 + off, noise_basis='PERLIN_ORIGINAL')
            f = 1.0 + 0.35 * n
            v.co = v.co * f
            if v.co.z < -0.2:
                v.co.z = -0.2 - (v.co.z + 0.2) * 0.3
    elif shape == 'torus':
        # a flat ring: a tube of 6 sides swept around Z
        ring, tube, minor = segments, 6, 0.05
        verts = []
        for i in range(ring):
            a = 2 * math.pi * i / ring
            for j in range(tube):
                b = 2 * math.pi * j / tube
                r = 0.5 - minor + minor * math.cos(b)
                verts.append(bm.verts.new((r * math.cos(a), r * math.sin(a), minor * math.sin(b))))
        for i in range(ring):
            for j in range(tube):
                a, b = i * tube + j, i * tube + (j + 1) % tube
                c, d = ((i + 1) % ring) * tube + (j + 1) % tube, ((i + 1) % ring) * tube + j
                bm.faces.new((verts[a], verts[b], verts[c], verts[d]))
    else:
        raise ValueError('unknown shape ' + shape)
    bmesh.ops.recalc_face_normals(bm, faces=bm.faces)


class Part:
    """One primitive of a model, with the material it wears and the bones that carry it."""

    def __init__(self, shape, size, loc=(0, 0, 0), rot=(0, 0, 0), mat='Base', bones=('root',),
                 segments=12, bevel=0.0, bevel_segments=1, subdiv=0, taper=None, mirror=False,
                 solidify=0.0, cut=None):
        self.shape, self.size, self.loc, self.rot = shape, size, loc, rot
        self.mat, self.bones, self.segments = mat, tuple(bones), segments
        self.bevel, self.bevel_segments, self.subdiv = bevel, bevel_segments, subdiv
        self.taper, self.mirror, self.solidify, self.cut = taper, mirror, solidify, cut


def _part_object(p, index):
    bm = bmesh.new()
    _unit_shape(bm, p.shape, p.segments)
    if p.taper:
        # taper = (x, y) scale of the top (+Z) face relative to the bottom: wedges, boots, helmets
        for v in bm.verts:
            t = v.co.z + 0.5
            v.co.x *= 1 + (p.taper[0] - 1) * t
            v.co.y *= 1 + (p.taper[1] - 1) * t
    sx, sy, sz = p.size
    m = (Matrix.Translation(p.loc) @ Euler([math.radians(a) for a in p.rot]).to_matrix().to_4x4()
         @ Matrix.Diagonal((sx, sy, sz, 1)))
    bm.transform(m)
    mesh = bpy.data.meshes.new('part%03d' % index)
    bm.to_mesh(mesh)
    bm.free()
    obj = bpy.data.objects.new('part%03d' % index, mesh)
    bpy.context.scene.collection.objects.link(obj)
    if p.subdiv:
        mod = obj.modifiers.new('subdiv', 'SUBSURF')
        mod.levels = p.subdiv
        mod.render_levels = p.subdiv
    if p.bevel > 0:
        mod = obj.modifiers.new('bevel', 'BEVEL')
        mod.width = p.bevel
        mod.segments = p.bevel_segments
        mod.limit_method = 'ANGLE'
        mod.angle_limit = math.radians(35)
    if p.solidify > 0:
        mod = obj.modifiers.new('solidify', 'SOLIDIFY')
        mod.thickness = p.solidify
    if p.cut is not None:
        # the cutter is another Part, taken away with a boolean
        cutter = _part_object(p.cut, index + 500)
        mod = obj.modifiers.new('cut', 'BOOLEAN')
        mod.operation = 'DIFFERENCE'
        mod.solver = 'EXACT'
        mod.object = cutter
        cutter.hide_render = True
    if p.mirror:
        # parts sit in world space, so the mirror plane is the model's centre line
        mod = obj.modifiers.new('mirror', 'MIRROR')
        mod.use_axis[0] = True
        mod.use_clip = True
        mod.use_mirror_merge = True
    return obj


def deg(e):
    return tuple(math.degrees(a) for a in e)


def limb(shape, a, b, w, d=None, extend=0.0, shift=0.0, **kw):
    """A primitive stretched from point a to point b (its Z axis along a→b)."""
    a, b = Vector(a), Vector(b)
    axis = b - a
    q = axis.normalized().to_track_quat('Z', 'Y')
    centre = (a + b) / 2 + axis.normalized() * shift
    return Part(shape, (w, d or w, axis.length + extend), loc=tuple(centre), rot=deg(q.to_euler()), **kw)


def build_mesh(name, parts, materials):
    """Joins the parts into one mesh object; returns it with, per vertex, the index of its part."""
    depsgraph = bpy.context.evaluated_depsgraph_get()
    mat_index = {m: i for i, m in enumerate(materials)}
    bm = bmesh.new()
    part_layer = bm.verts.layers.int.new('part')
    objs = [_part_object(p, i) for i, p in enumerate(parts)]
    depsgraph.update()
    for i, (p, obj) in enumerate(zip(parts, objs)):
        ev = obj.evaluated_get(depsgraph)
        me = bpy.data.meshes.new_from_object(ev)
        first_v, first_f = len(bm.verts), len(bm.faces)
        bm.from_mesh(me)
        bm.verts.ensure_lookup_table()
        bm.faces.ensure_lookup_table()
        for v in bm.verts[first_v:]:
            v[part_layer] = i
        for f in bm.faces[first_f:]:
            f.material_index = mat_index[p.mat]
        bpy.data.meshes.remove(me)
    for obj in list(bpy.data.objects):
        if obj.name.startswith('part'):
            bpy.data.objects.remove(obj)
    bmesh.ops.triangulate(bm, faces=[f for f in bm.faces if len(f.verts) > 4])
    # normals carried over from the parts can be stale; recompute them so every run agrees
    bm.normal_update()
    mesh = bpy.data.meshes.new(name)
    bm.to_mesh(mesh)
    mesh.update()
    part_of = [v[part_layer] for v in bm.verts]
    bm.free()
    for p in mesh.polygons:
        p.use_smooth = True
    mesh.use_auto_smooth = True
    mesh.auto_smooth_angle = math.radians(40)
    obj = bpy.data.objects.new(name, mesh)
    bpy.context.scene.collection.objects.link(obj)
    for m in materials:
        mesh.materials.append(bpy.data.materials[m])
    return obj, part_of


def split_off(obj, part_of, groups):
    """Moves the faces of each group of parts into an object of its own with its origin at the
    given point; groups is a list of (part indices, name, origin). Returns the new objects."""
    src = obj.data
    made = []
    taken = set()
    for parts, name, origin in groups:
        taken |= set(parts)
        bm = bmesh.new()
        bm.from_mesh(src)
        bm.verts.ensure_lookup_table()
        bmesh.ops.delete(bm, geom=[v for v in bm.verts if part_of[v.index] not in parts], context='VERTS')
        bm.transform(Matrix.Translation(-Vector(origin)))
        me = bpy.data.meshes.new(name)
        bm.to_mesh(me)
        bm.free()
        me.use_auto_smooth = True
        me.auto_smooth_angle = src.auto_smooth_angle
        for m in src.materials:
            me.materials.append(m)
        o = bpy.data.objects.new(name, me)
        o.location = origin
        bpy.context.scene.collection.objects.link(o)
        made.append(o)
    bm = bmesh.new()
    bm.from_mesh(src)
    bm.verts.ensure_lookup_table()
    bmesh.ops.delete(bm, geom=[v for v in bm.verts if part_of[v.index] in taken], context='VERTS')
    bm.to_mesh(src)
    bm.free()
    return made


def triangle_count(obj):
    return sum(len(p.vertices) - 2 for p in obj.data.polygons)


# ---------------------------------------------------------------------------------------------
# Skin weights


def _segment_distance(p, a, b):
    ab = b - a
    t = max(0.0, min(1.0, (p - a).dot(ab) / max(ab.dot(ab), 1e-9)))
    return (p - (a + ab * t)).length


def skin(obj, arm, parts, part_of, max_influences=4):
    """Weights each vertex among its part's bones by distance to them; one bone means rigid."""
    bones = arm.data.bones
    groups = {b.name: obj.vertex_groups.new(name=b.name) for b in bones}
    for vi, v in enumerate(obj.data.vertices):
        names = parts[part_of[vi]].bones
        if len(names) == 1:
            groups[names[0]].add([vi], 1.0, 'REPLACE')
            continue
        ws = []
        for n in names:
            b = bones[n]
            d = _segment_distance(v.co, b.head_local, b.tail_local)
            ws.append((1.0 / (d + 0.02) ** 4, n))
        ws.sort(key=lambda w: (-w[0], w[1]))
        ws = ws[:max_influences]
        total = sum(w for w, _ in ws)
        for w, n in ws:
            if w / total > 0.02:
                groups[n].add([vi], w / total, 'REPLACE')
    obj.parent = arm
    mod = obj.modifiers.new('skin', 'ARMATURE')
    mod.object = arm


# ---------------------------------------------------------------------------------------------
# Materials: each is a small procedural node tree whose channels can be routed into an emission
# shader one at a time, which is how colour, roughness, metal and glow are baked.


class Look:
    def __init__(self, color, color2=None, rough=0.6, metal=0.0, pattern=None, scale=6.0,
                 bump=0.3, emit=None, lines=0.35):
        self.color, self.color2 = color, color2 or tuple(c * 0.75 for c in color)
        self.rough, self.metal, self.pattern, self.scale = rough, metal, pattern, scale
        self.bump, self.emit, self.lines = bump, emit, lines


def srgb(hexstr):
    """A colour picked in sRGB, as the linear value the shaders work in."""
    out = []
    for i in (0, 2, 4):
        c = int(hexstr[i:i + 2], 16) / 255.0
        out.append(c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4)
    return tuple(out)


def make_material(name, look):
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    nt = mat.node_tree
    nt.nodes.clear()
    n, link = nt.nodes.new, nt.links.new
    coord = n('ShaderNodeTexCoord')
    mapping = n('ShaderNodeMapping')
    seed = name_seed(name)
    mapping.inputs['Location'].default_value = (seed * 0.37, seed * 0.11, seed * 0.23)
    link(coord.outputs['Object'], mapping.inputs['Vector'])
    noise = n('ShaderNodeTexNoise')
    noise.inputs['Scale'].default_value = look.scale
    noise.inputs['Detail'].default_value = 6.0
    link(mapping.outputs['Vector'], noise.inputs['Vector'])
    mix = n('ShaderNodeMixRGB')
    ramp = n('ShaderNodeMapRange')
    ramp.inputs['From Min'].default_value = 0.35
    ramp.inputs['From Max'].default_value = 0.65
    link(noise.outputs['Fac'], ramp.inputs['Value'])
    link(ramp.outputs['Result'], mix.inputs['Fac'])
    mix.inputs['Color1'].default_value = (*look.color2, 1)
    mix.inputs['Color2'].default_value = (*look.color, 1)
    color = mix.outputs['Color']
    height = noise.outputs['Fac']

    if look.pattern == 'panel':
        # armour plates: straight seams from a coarse brick grid in object space
        brick = n('ShaderNodeTexBrick')
        brick.inputs['Scale'].default_value = look.scale * 0.5
        brick.inputs['Mortar Size'].default_value = 0.012
        brick.inputs['Color1'].default_value = (1, 1, 1, 1)
        brick.inputs['Color2'].default_value = (1, 1, 1, 1)
        brick.inputs['Mortar'].default_value = (0, 0, 0, 1)
        link(mapping.outputs['Vector'], brick.inputs['Vector'])
        height = brick.outputs['Fac']
        dark = n('ShaderNodeMixRGB')
        dark.blend_type = 'MULTIPLY'
        dark.inputs['Fac'].default_value = look.lines
        link(color, dark.inputs['Color1'])
        inv = n('ShaderNodeMath')
        inv.operation = 'SUBTRACT'
        inv.inputs[0].default_value = 1.0
        link(brick.outputs['Fac'], inv.inputs[1])
        lines = n('ShaderNodeMixRGB')
        lines.inputs['Color1'].default_value = (1, 1, 1, 1)
        lines.inputs['Color2'].default_value = (0.15, 0.15, 0.15, 1)
        link(brick.outputs['Fac'], lines.inputs['Fac'])
        # brick Fac is 1 on mortar: the seams get the dark colour
        link(lines.outputs['Color'], dark.inputs['Color2'])
        color = dark.outputs['Color']
    elif look.pattern in ('scales', 'cells'):
        vor = n('ShaderNodeTexVoronoi')
        vor.feature = 'DISTANCE_TO_EDGE'
        vor.inputs['Scale'].default_value = look.scale * 2.5
        link(mapping.outputs['Vector'], vor.inputs['Vector'])
        edge = n('ShaderNodeMapRange')
        edge.inputs['From Min'].default_value = 0.0
        edge.inputs['From Max'].default_value = 0.12
        link(vor.outputs['Distance'], edge.inputs['Value'])
        height = edge.outputs['Result']
        dark = n('ShaderNodeMixRGB')
        dark.blend_type = 'MULTIPLY'
        dark.inputs['Fac'].default_value = look.lines
        link(color, dark.inputs['Color1'])
        link(edge.outputs['Result'], dark.inputs['Color2'])
        color = dark.outputs['Color']
    elif look.pattern == 'fabric':
        wave = n('ShaderNodeTexWave')
        wave.inputs['Scale'].default_value = look.scale * 6
        wave.inputs['Distortion'].default_value = 2.0
        link(mapping.outputs['Vector'], wave.inputs['Vector'])
        height = wave.outputs['Fac']
        dark = n('ShaderNodeMixRGB')
        dark.blend_type = 'MULTIPLY'
        dark.inputs['Fac'].default_value = look.lines * 0.3
        link(color, dark.inputs['Color1'])
        link(wave.outputs['Color'], dark.inputs['Color2'])
        color = dark.outputs['Color']

    rough = n('ShaderNodeMath')
    rough.operation = 'MULTIPLY_ADD'
    rough.inputs[1].default_value = 0.25
    rough.inputs[2].default_value = look.rough - 0.12
    link(noise.outputs['Fac'], rough.inputs[0])
    rough.use_clamp = True
    metal = n('ShaderNodeValue')
    metal.outputs[0].default_value = look.metal
    emit = n('ShaderNodeRGB')
    emit.outputs[0].default_value = (*(look.emit or (0, 0, 0)), 1)

    bump = n('ShaderNodeBump')
    bump.inputs['Strength'].default_value = look.bump
    bump.inputs['Distance'].default_value = 0.02
    link(height, bump.inputs['Height'])
    bevel = n('ShaderNodeBevel')
    bevel.samples = 8
    bevel.inputs['Radius'].default_value = 0.012
    link(bump.outputs['Normal'], bevel.inputs['Normal'])
    bsdf = n('ShaderNodeBsdfPrincipled')
    link(color, bsdf.inputs['Base Color'])
    link(rough.outputs['Value'], bsdf.inputs['Roughness'])
    link(metal.outputs[0], bsdf.inputs['Metallic'])
    link(bevel.outputs['Normal'], bsdf.inputs['Normal'])
    emission = n('ShaderNodeEmission')
    out = n('ShaderNodeOutputMaterial')
    link(bsdf.outputs['BSDF'], out.inputs['Surface'])
    mat['channels'] = 1
    mat_sources[name] = {
        'color': color, 'rough': rough.outputs['Value'], 'metal': metal.outputs[0],
        'emit': emit.outputs[0], 'bsdf': bsdf, 'emission': emission, 'out': out,
    }
    return mat


mat_sources = {}


def _route(mat, channel):
    src = mat_sources[mat.name]
    nt = mat.node_tree
    for l in list(src['out'].inputs['Surface'].links):
        nt.links.remove(l)
    if channel in ('normal', 'ao'):
        nt.links.new(src['bsdf'].outputs['BSDF'], src['out'].inputs['Surface'])
    else:
        for l in list(src['emission'].inputs['Color'].links):
            nt.links.remove(l)
        nt.links.new(src[channel], src['emission'].inputs['Color'])
        nt.links.new(src['emission'].outputs['Emission'], src['out'].inputs['Surface'])


# ---------------------------------------------------------------------------------------------
# Baking


def unwrap(obj):
    bpy.context.view_layer.objects.active = obj
    for o in bpy.context.scene.objects:
        o.select_set(o == obj)
    bpy.ops.object.mode_set(mode='EDIT')
    bpy.ops.mesh.select_all(action='SELECT')
    bpy.ops.uv.smart_project(angle_limit=math.radians(60), island_margin=0.006,
                             area_weight=0.0, correct_aspect=True, scale_to_bounds=False)
    bpy.ops.object.mode_set(mode='OBJECT')


def _pixels(img):
    a = np.empty(img.size[0] * img.size[1] * 4, dtype=np.float32)
    img.pixels.foreach_get(a)
    return a.reshape(img.size[1], img.size[0], 4)


def bake_textures(obj, name, size, ao_samples=24, ao_in_color=False):
    """Bakes the object's procedural materials into one set of glTF textures and gives the object
    a single material that uses them. With ao_in_color the occlusion goes wholly into the base
    colour and the material has no occlusion map: the same look for one texture fetch less."""
    scene = bpy.context.scene
    scene.render.engine = 'CYCLES'
    scene.cycles.device = 'CPU'
    scene.cycles.seed = 7
    scene.cycles.use_denoising = False
    scene.render.threads_mode = 'FIXED'
    scene.render.threads = 4
    scene.render.bake.margin = 4
    scene.render.bake.use_clear = True
    bpy.context.view_layer.objects.active = obj
    for o in scene.objects:
        o.select_set(o == obj)

    def target(label, colorspace):
        img = bpy.data.images.new('%s_%s' % (name, label), size, size, alpha=False)
        img.colorspace_settings.name = colorspace
        for m in obj.data.materials:
            nt = m.node_tree
            node = nt.nodes.get('bake_target') or nt.nodes.new('ShaderNodeTexImage')
            node.name = 'bake_target'
            node.image = img
            nt.nodes.active = node
        return img

    baked = {}
    wants_emit = any(mat_sources[m.name]['emit'].default_value[:3] != (0, 0, 0)
                     for m in obj.data.materials)
    passes = [('color', 'sRGB'), ('rough', 'Non-Color'), ('metal', 'Non-Color')]
    if wants_emit:
        passes.append(('emit', 'sRGB'))
    for channel, cs in passes:
        for m in obj.data.materials:
            _route(m, channel)
        img = target(channel, cs)
        scene.cycles.samples = 1
        bpy.ops.object.bake(type='EMIT')
        baked[channel] = _pixels(img)
    for m in obj.data.materials:
        _route(m, 'normal')
    img = target('normal', 'Non-Color')
    scene.cycles.samples = 4
    bpy.ops.object.bake(type='NORMAL', normal_space='TANGENT')
    normal_img = img
    img = target('ao', 'Non-Color')
    scene.cycles.samples = ao_samples
    scene.world = scene.world or bpy.data.worlds.new('World')
    scene.world.light_settings.distance = 0.6
    bpy.ops.object.bake(type='AO')
    baked['ao'] = _pixels(img)

    # the sRGB bake holds the display value; occlusion darkens creases a little in the colour too,
    # so the shapes still read where the renderer has no ambient occlusion of its own
    ao = baked['ao'][..., 0:1]
    base = baked['color'].copy()
    base[..., :3] *= 0.72 + 0.28 * ao
    if ao_in_color:
        base[..., :3] *= ao
    base[..., 3] = 1.0
    orm = np.ones_like(base)
    orm[..., 0] = baked['ao'][..., 0]
    orm[..., 1] = baked['rough'][..., 0]
    orm[..., 2] = baked['metal'][..., 0]

    def final(label, data, colorspace, half=False):
        n = size
        if half:
            # normals and surface values carry less detail than colour: half the size is enough
            n = size // 2
            data = data.reshape(n, 2, n, 2, 4).mean(axis=(1, 3))
        img = bpy.data.images.new('%s_%s' % (name, label), n, n, alpha=False)
        img.colorspace_settings.name = colorspace
        img.pixels.foreach_set(np.round(data.ravel() * 255.0).astype(np.float32) / 255.0)
        img.file_format = 'PNG'
        img.pack()
        return img

    base_img = final('basecolor', base, 'sRGB')
    orm_img = final('orm', orm, 'Non-Color', half=True)
    normal_img.name = '%s_normal_map' % name
    normal_img = final('normal', _pixels(normal_img), 'Non-Color', half=True)
    emit_img = final('emissive', baked['emit'], 'sRGB') if wants_emit else None

    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    mat.use_backface_culling = True
    nt = mat.node_tree
    bsdf = nt.nodes['Principled BSDF']
    tex = nt.nodes.new('ShaderNodeTexImage')
    tex.image = base_img
    nt.links.new(tex.outputs['Color'], bsdf.inputs['Base Color'])
    otex = nt.nodes.new('ShaderNodeTexImage')
    otex.image = orm_img
    sep = nt.nodes.new('ShaderNodeSeparateColor')
    nt.links.new(otex.outputs['Color'], sep.inputs['Color'])
    nt.links.new(sep.outputs['Green'], bsdf.inputs['Roughness'])
    nt.links.new(sep.outputs['Blue'], bsdf.inputs['Metallic'])
    group = bpy.data.node_groups.get('glTF Settings')
    if group is None:
        group = bpy.data.node_groups.new('glTF Settings', 'ShaderNodeTree')
        group.inputs.new('NodeSocketFloat', 'Occlusion')
    gnode = nt.nodes.new('ShaderNodeGroup')
    gnode.node_tree = group
    if not ao_in_color:
        nt.links.new(sep.outputs['Red'], gnode.inputs['Occlusion'])
    ntex = nt.nodes.new('ShaderNodeTexImage')
    ntex.image = normal_img
    nmap = nt.nodes.new('ShaderNodeNormalMap')
    nt.links.new(ntex.outputs['Color'], nmap.inputs['Color'])
    nt.links.new(nmap.outputs['Normal'], bsdf.inputs['Normal'])
    if emit_img is not None:
        etex = nt.nodes.new('ShaderNodeTexImage')
        etex.image = emit_img
        nt.links.new(etex.outputs['Color'], bsdf.inputs['Emission'])
        bsdf.inputs['Emission Strength'].default_value = 1.0
    obj.data.materials.clear()
    obj.data.materials.append(mat)
    for p in obj.data.polygons:
        p.material_index = 0
    return mat


# ---------------------------------------------------------------------------------------------
# Export and previews


def export_glb(path, only=None):
    """Writes the scene, or only the given objects, as one glb."""
    scene = bpy.context.scene
    for o in scene.objects:
        o.select_set(only is None or o in only)
    bpy.ops.export_scene.gltf(
        filepath=path, export_format='GLB', export_yup=True, export_apply=False,
        export_texcoords=True, export_normals=True, export_tangents=False,
        export_materials='EXPORT', export_image_format='AUTO', export_cameras=False,
        export_lights=False, export_extras=True, export_skins=True, export_all_influences=False,
        export_animations=True, export_frame_range=False, export_force_sampling=True,
        export_anim_single_armature=True, export_reset_pose_bones=True,
        export_current_frame=False, export_def_bones=False, use_selection=only is not None)


def render_preview(path, target_height, size=(360, 480), frame_action=None, frame=0,
                   yaw=30.0, distance=None, elevation=None):
    """A small Cycles picture on a neutral backdrop, lit from three sides."""
    scene = bpy.context.scene
    scene.render.engine = 'CYCLES'
    scene.cycles.samples = 96
    scene.cycles.use_denoising = False
    scene.render.resolution_x, scene.render.resolution_y = size
    scene.render.resolution_percentage = 100
    scene.render.film_transparent = False
    scene.view_settings.view_transform = 'Filmic'
    scene.view_settings.look = 'Medium High Contrast'
    world = scene.world or bpy.data.worlds.new('World')
    scene.world = world
    world.use_nodes = True
    bg = world.node_tree.nodes['Background']
    bg.inputs['Color'].default_value = (0.32, 0.2, 0.14, 1)
    bg.inputs['Strength'].default_value = 0.9
    floor_me = bpy.data.meshes.new('floor')
    bm = bmesh.new()
    bmesh.ops.create_grid(bm, x_segments=1, y_segments=1, size=20)
    bm.to_mesh(floor_me)
    bm.free()
    floor = bpy.data.objects.new('floor', floor_me)
    scene.collection.objects.link(floor)
    fm = bpy.data.materials.new('floor')
    fm.use_nodes = True
    fm.node_tree.nodes['Principled BSDF'].inputs['Base Color'].default_value = (0.42, 0.17, 0.07, 1)
    fm.node_tree.nodes['Principled BSDF'].inputs['Roughness'].default_value = 0.9
    floor_me.materials.append(fm)

    def light(kind, loc, rot, energy, color=(1, 1, 1)):
        ld = bpy.data.lights.new(kind + str(len(bpy.data.lights)), kind)
        ld.energy = energy
        ld.color = color
        if kind == 'SUN':
            ld.angle = math.radians(8)
        lo = bpy.data.objects.new(ld.name, ld)
        lo.location = loc
        lo.rotation_euler = [math.radians(a) for a in rot]
        scene.collection.objects.link(lo)

    light('SUN', (0, 0, 5), (50, 0, -35), 4.5, (1.0, 0.92, 0.82))
    light('AREA', (3, 2, 2.5), (-60, 0, 130), 120, (0.7, 0.8, 1.0))
    light('AREA', (-2.5, 3, 1.5), (-70, 0, -140), 150, (1.0, 0.75, 0.55))
    cam_data = bpy.data.cameras.new('cam')
    cam_data.lens = 60
    cam = bpy.data.objects.new('cam', cam_data)
    scene.collection.objects.link(cam)
    d = distance or target_height * 2.1 + 0.5
    a = math.radians(yaw)
    centre = Vector((0, 0, target_height * 0.5))
    lift = target_height * 0.25 if elevation is None else elevation
    cam.location = centre + Vector((-math.sin(a) * d, -math.cos(a) * d, lift))
    direction = centre - cam.location
    cam.rotation_euler = direction.to_track_quat('-Z', 'Y').to_euler()
    scene.camera = cam
    if frame_action is not None:
        frame_action[0].animation_data.action = bpy.data.actions[frame_action[1]]
    scene.frame_set(frame)
    scene.render.image_settings.file_format = 'PNG'
    # no date, time or render time written into the picture: the same model gives the same file
    for prop in dir(scene.render):
        if prop.startswith('use_stamp'):
            setattr(scene.render, prop, False)
    scene.render.filepath = path
    bpy.ops.render.render(write_still=True)
    _strip_png_text(path)


def _strip_png_text(path):
    """Drops the text chunks Cycles writes (render times, which change every run)."""
    import struct
    with open(path, 'rb') as f:
        data = f.read()
    out, i = [data[:8]], 8
    while i < len(data):
        n = struct.unpack('>I', data[i:i + 4])[0]
        if data[i + 4:i + 8] not in (b'tEXt', b'iTXt', b'zTXt'):
            out.append(data[i:i + 12 + n])
        i += 12 + n
    with open(path, 'wb') as f:
        f.write(b''.join(out))
