# The tiny models the loader tests read, written to tests/fixtures/models/:
#   two_bone.glb         a bar skinned to two bones (root, tip) with a "bend" clip
#   animated_cube.glb    a textured cube with "spin" (linear) and "hop" (step) clips
#   missing_texture.glb  the cube again, its base colour naming an image that is not in the file
#   normal_cube.glb      a cube with a normal map and the exporter's own tangents, one face's UVs
#                        mirrored (the tangents' sign flips there)
# Run: blender -b --factory-startup --python assets/tests/make_fixtures.py
import json
import math
import os
import struct

import bpy

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "tests", "fixtures", "models")


def reset():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.fps = 24
    scene.frame_start = 1


def export(name, tangents=False):
    os.makedirs(OUT, exist_ok=True)
    path = os.path.join(OUT, name)
    bpy.ops.export_scene.gltf(filepath=path, export_format="GLB", export_animations=True,
                              export_force_sampling=False, export_yup=True, export_apply=False,
                              export_tangents=tangents)
    return path


def checker_image(name, size=8):
    img = bpy.data.images.new(name, size, size)
    px = []
    for y in range(size):
        for x in range(size):
            on = (x + y) % 2 == 0
            px += [0.9, 0.4, 0.1, 1.0] if on else [0.2, 0.2, 0.25, 1.0]
    img.pixels = px
    img.file_format = "PNG"
    img.pack()
    return img


def textured_material(name):
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    nodes = mat.node_tree.nodes
    bsdf = nodes["Principled BSDF"]
    tex = nodes.new("ShaderNodeTexImage")
    tex.image = checker_image(name + "_base")
    tex.interpolation = "Closest"
    mat.node_tree.links.new(tex.outputs["Color"], bsdf.inputs["Base Color"])
    bsdf.inputs["Metallic"].default_value = 0.25
    bsdf.inputs["Roughness"].default_value = 0.6
    return mat


def key(obj, path, frame, value, interpolation):
    setattr(obj, path, value)
    obj.keyframe_insert(data_path=path, frame=frame)
    for fc in obj.animation_data.action.fcurves:
        for kp in fc.keyframe_points:
            kp.interpolation = interpolation


def animated_cube():
    reset()
    bpy.ops.mesh.primitive_cube_add(size=1)
    cube = bpy.context.active_object
    cube.name = "Cube"
    cube.data.materials.append(textured_material("Crate"))
    cube.animation_data_create()
    spin = bpy.data.actions.new("spin")
    cube.animation_data.action = spin
    cube.rotation_mode = "QUATERNION"
    key(cube, "rotation_quaternion", 1, (1, 0, 0, 0), "LINEAR")
    key(cube, "rotation_quaternion", 25, (math.cos(math.pi / 4), 0, 0, math.sin(math.pi / 4)), "LINEAR")
    spin.use_fake_user = True
    track = cube.animation_data.nla_tracks.new()
    track.strips.new("spin", 1, spin)
    hop = bpy.data.actions.new("hop")
    cube.animation_data.action = hop
    key(cube, "location", 1, (0, 0, 0), "CONSTANT")
    key(cube, "location", 13, (0, 0, 1), "CONSTANT")
    key(cube, "location", 25, (0, 0, 0), "CONSTANT")
    hop.use_fake_user = True
    track = cube.animation_data.nla_tracks.new()
    track.strips.new("hop", 1, hop)
    cube.animation_data.action = None
    return export("animated_cube.glb")


def two_bone():
    reset()
    bpy.ops.object.armature_add(enter_editmode=True, location=(0, 0, 0))
    arm = bpy.context.active_object
    arm.name = "Rig"
    bones = arm.data.edit_bones
    root = bones[0]
    root.name = "root"
    root.head = (0, 0, 0)
    root.tail = (0, 0, 1)
    tip = bones.new("tip")
    tip.head = (0, 0, 1)
    tip.tail = (0, 0, 2)
    tip.parent = root
    tip.use_connect = True
    bpy.ops.object.mode_set(mode="OBJECT")

    # A bar 2 high (Blender Z), eight rings, weights blending over the joint.
    verts, faces, rings = [], [], 8
    for r in range(rings + 1):
        z = 2.0 * r / rings
        for (x, y) in ((-0.1, -0.1), (0.1, -0.1), (0.1, 0.1), (-0.1, 0.1)):
            verts.append((x, y, z))
    for r in range(rings):
        for s in range(4):
            a, b = r * 4 + s, r * 4 + (s + 1) % 4
            faces.append((a, b, b + 4, a + 4))
    faces.append((3, 2, 1, 0))
    faces.append(tuple(rings * 4 + i for i in range(4)))
    mesh = bpy.data.meshes.new("Bar")
    mesh.from_pydata(verts, [], faces)
    bar = bpy.data.objects.new("Bar", mesh)
    bpy.context.collection.objects.link(bar)
    mat = bpy.data.materials.new("Skin")
    mat.use_nodes = True
    mat.node_tree.nodes["Principled BSDF"].inputs["Base Color"].default_value = (0.2, 0.7, 0.3, 1)
    mesh.materials.append(mat)
    groups = {n: bar.vertex_groups.new(name=n) for n in ("root", "tip")}
    for i, v in enumerate(verts):
        t = min(max((v[2] - 0.75) / 0.5, 0.0), 1.0)
        if t < 1:
            groups["root"].add([i], 1 - t, "REPLACE")
        if t > 0:
            groups["tip"].add([i], t, "REPLACE")
    bar.parent = arm
    mod = bar.modifiers.new("Armature", "ARMATURE")
    mod.object = arm

    arm.animation_data_create()
    bend = bpy.data.actions.new("bend")
    arm.animation_data.action = bend
    pb = arm.pose.bones["tip"]
    pb.rotation_mode = "QUATERNION"
    for frame, angle in ((1, 0.0), (25, 90.0)):
        pb.rotation_quaternion = (math.cos(math.radians(angle) / 2), math.sin(math.radians(angle) / 2), 0, 0)
        pb.keyframe_insert("rotation_quaternion", frame=frame)
    for fc in bend.fcurves:
        for kp in fc.keyframe_points:
            kp.interpolation = "LINEAR"
    bend.use_fake_user = True
    track = arm.animation_data.nla_tracks.new()
    track.strips.new("bend", 1, bend)
    arm.animation_data.action = None
    pb.rotation_quaternion = (1, 0, 0, 0)
    return export("two_bone.glb")


def normal_cube():
    reset()
    bpy.ops.mesh.primitive_cube_add(size=1)
    cube = bpy.context.active_object
    cube.name = "Bumpy"
    uv = cube.data.uv_layers.active.data
    for loop in cube.data.polygons[0].loop_indices:
        uv[loop].uv.x = 1.0 - uv[loop].uv.x
    # Ridges along v: the map's normals lean towards +u and -u in turn.
    size = 8
    img = bpy.data.images.new("Bumpy_normal", size, size)
    img.colorspace_settings.name = "Non-Color"
    px = []
    for y in range(size):
        for x in range(size):
            lean = 0.4 if x % 2 == 0 else -0.4
            px += [0.5 + lean * 0.5, 0.5, math.sqrt(1 - lean * lean) * 0.5 + 0.5, 1.0]
    img.pixels = px
    img.file_format = "PNG"
    img.pack()
    mat = textured_material("Bumpy")
    tex = mat.node_tree.nodes.new("ShaderNodeTexImage")
    tex.image = img
    nmap = mat.node_tree.nodes.new("ShaderNodeNormalMap")
    mat.node_tree.links.new(tex.outputs["Color"], nmap.inputs["Color"])
    mat.node_tree.links.new(nmap.outputs["Normal"], mat.node_tree.nodes["Principled BSDF"].inputs["Normal"])
    cube.data.materials.append(mat)
    return export("normal_cube.glb", tangents=True)


def read_glb(path):
    data = open(path, "rb").read()
    (json_len,) = struct.unpack_from("<I", data, 12)
    doc = json.loads(data[20:20 + json_len])
    rest = data[20 + json_len:]
    return doc, rest


def write_glb(path, doc, rest):
    text = json.dumps(doc, separators=(",", ":")).encode()
    text += b" " * ((4 - len(text) % 4) % 4)
    body = struct.pack("<II", len(text), 0x4E4F534A) + text + rest
    open(path, "wb").write(struct.pack("<III", 0x46546C67, 2, 12 + len(body)) + body)


def missing_texture(cube_path):
    doc, rest = read_glb(cube_path)
    # The texture points past the images the file holds.
    doc["textures"][0]["source"] = len(doc.get("images", [])) + 3
    write_glb(os.path.join(OUT, "missing_texture.glb"), doc, rest)


missing_texture(animated_cube())
two_bone()
normal_cube()
