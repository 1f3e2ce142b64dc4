# The chain workload of bench/chain_workload.cpp, built in code the way a Godot 3 game would:
# one Skeleton per figure, SkeletonIK nodes for the four limbs, an Area with a SphereShape per
# figure and static Areas with BoxShapes, enters counted from area_entered.
#
# The poses come from an AnimationPlayer per figure playing one looped clip of the wave (its
# tracks sampled in C++, Godot's fastest way to pose many skeletons); --script-pose writes them
# from this script with set_bone_pose instead, as chain_workload's code does.
#
# A frame: physics flushes the previous step's signals; the players pose the skeletons (they
# process in the physics pass) and _physics_process moves the chain (and with --script-pose
# writes the poses); physics steps; then the idle pass updates the skeletons and runs the IK.
# Run with --fixed-fps 60 so every frame is one 1/60 s physics step with no waiting.
extends Spatial

const SPACING = 0.9
const SPHERE_RADIUS = 0.3
const BOX_HALF = 0.5
const SPEED = 12.0
const FRAME = 1.0 / 60.0
# Where each limb's target sits from that limb's resting end: right, up, ahead.
const TARGET_OFFSET = Vector3(0.2, 0.1, 0.1)
# Frames before the clock starts, with time held at 0 (the chain away from every box).
const WARMUP = 30
const MEMBER_LAYER = 6
# The boxes take turns on three layers that each meet the figures' layer.
const BOX_LAYERS = [7, 9, 12]

# The 16-bone humanoid rig: name, parent, joint offset in the parent's frame (metres, y up,
# z forward, the figure's node at its feet).
var bones = [
	["Pelvis", -1, Vector3(0, 1.0, 0)],
	["Spine", 0, Vector3(0, 0.10, 0)],
	["Chest", 1, Vector3(0, 0.20, 0)],
	["Head", 2, Vector3(0, 0.24, 0)],
	["LeftUpperArm", 2, Vector3(-0.19, 0.19, 0)],
	["LeftLowerArm", 4, Vector3(0, -0.29, 0)],
	["LeftHand", 5, Vector3(0, -0.26, 0)],
	["RightUpperArm", 2, Vector3(0.19, 0.19, 0)],
	["RightLowerArm", 7, Vector3(0, -0.29, 0)],
	["RightHand", 8, Vector3(0, -0.26, 0)],
	["LeftUpperLeg", 0, Vector3(-0.10, -0.04, 0)],
	["LeftLowerLeg", 10, Vector3(0, -0.44, 0)],
	["LeftFoot", 11, Vector3(0, -0.44, 0)],
	["RightUpperLeg", 0, Vector3(0.10, -0.04, 0)],
	["RightLowerLeg", 13, Vector3(0, -0.44, 0)],
	["RightFoot", 14, Vector3(0, -0.44, 0)],
]
# The two-bone limbs: root bone and tip bone (the tip's joint goes to the target).
var limbs = [[10, 12], [13, 15], [4, 6], [7, 9]]

var n = 30
var m = 300
var f = 2400
var ik = true
var breakdown = false
var script_pose = false

var chain: Spatial
var skeletons = []
var players = []
var solvers = []  # [skeleton, tip bone, target] per limb, for the reach the report gives
var enters = 0
var frame = 0
var start_usec = 0
var pose_usec = 0


func _ready():
	if not parse_args(OS.get_cmdline_args()):
		get_tree().quit(2)
		set_physics_process(false)
		return
	build()


func fail(text):
	printerr("godot-chain: " + text)
	return false


func parse_int(flag, text, lo):
	if not text.is_valid_integer() or int(text) < lo or int(text) > 1000000:
		fail("%s: expected a whole number from %d to 1000000, got \"%s\"" % [flag, lo, text])
		return null
	return int(text)


# Flags after "--" as "--n 30" or "--n=30", like chain_workload's.
func parse_args(args):
	var i = 0
	while i < args.size():
		var arg = args[i]
		i += 1
		if arg == "--":
			continue
		var value = null
		var eq = arg.find("=")
		if eq >= 0:
			value = arg.substr(eq + 1, arg.length() - eq - 1)
			arg = arg.substr(0, eq)
		if arg in ["--n", "--m", "--f"]:
			if value == null:
				if i == args.size():
					return fail(arg + " needs a value")
				value = args[i]
				i += 1
			var v = parse_int(arg, value, 0 if arg == "--m" else 1)
			if v == null:
				return false
			if arg == "--n":
				n = v
			elif arg == "--m":
				m = v
			else:
				f = v
		elif value == null and arg == "--no-ik":
			ik = false
		elif value == null and arg == "--breakdown":
			breakdown = true
		elif value == null and arg == "--script-pose":
			script_pose = true
		else:
			return fail("unknown flag \"%s\" (flags: --n N --m M --f F --no-ik --script-pose --breakdown)" % args[i - 1])
	return true


# The 32-bit Mersenne twister seeded with 1, as std::mt19937(1): the box layout of chain_workload.
func box_xs(count):
	var mt = []
	mt.resize(624)
	mt[0] = 1
	for i in range(1, 624):
		mt[i] = (1812433253 * (mt[i - 1] ^ (mt[i - 1] >> 30)) + i) & 0xFFFFFFFF
	var index = 624
	var xs = []
	for _k in range(count):
		if index >= 624:
			for i in range(624):
				var y = (mt[i] & 0x80000000) | (mt[(i + 1) % 624] & 0x7FFFFFFF)
				var v = mt[(i + 397) % 624] ^ (y >> 1)
				if y & 1:
					v ^= 0x9908B0DF
				mt[i] = v
			index = 0
		var y = mt[index]
		index += 1
		y ^= y >> 11
		y ^= (y << 7) & 0x9D2C5680
		y ^= (y << 15) & 0xEFC60000
		y ^= y >> 18
		xs.append(-1.0 + 2.0 * float(y & 0xFFFFFFFF) / 4294967296.0)
	return xs


# One period of the wave, 0.3 sin(3 t + b) about x for bone b, keyed every 1/60 s and looped.
func wave_clip():
	var clip = Animation.new()
	var period = 2.0 * PI / 3.0
	var keys = 126
	clip.length = period
	clip.loop = true
	for b in range(bones.size()):
		var track = clip.add_track(Animation.TYPE_TRANSFORM)
		clip.track_set_path(track, "Skeleton:" + bones[b][0])
		for k in range(keys + 1):
			var t = period * k / keys
			clip.transform_track_insert_key(track, t, Vector3(), Quat(Vector3(1, 0, 0), 0.3 * sin(3 * t + b)),
					Vector3(1, 1, 1))
	return clip


func build():
	var clip = null if script_pose else wave_clip()
	chain = Spatial.new()
	chain.name = "Chain"
	add_child(chain)
	var limb_mask = 0
	for layer in BOX_LAYERS:
		limb_mask |= 1 << layer
	for i in range(n):
		var figure = Spatial.new()
		figure.name = "Figure%d" % i
		figure.translation = Vector3(0, -SPACING * i, 0)
		var skeleton = Skeleton.new()
		skeleton.name = "Skeleton"
		for b in range(bones.size()):
			skeleton.add_bone(bones[b][0])
			skeleton.set_bone_parent(b, bones[b][1])
			skeleton.set_bone_rest(b, Transform(Basis(), bones[b][2]))
		skeletons.append(skeleton)
		var iks = []
		if ik:
			# The targets come before the skeleton among the figure's children, so they are in the
			# tree when the solvers enter it and look them up.
			for limb in limbs:
				var target = Spatial.new()
				target.name = "Target" + bones[limb[1]][0]
				target.translation = skeleton.get_bone_global_pose(limb[1]).origin + TARGET_OFFSET
				figure.add_child(target)
				var solver = SkeletonIK.new()
				solver.root_bone = bones[limb[0]][0]
				solver.tip_bone = bones[limb[1]][0]
				solver.target_node = NodePath("../../" + target.name)
				skeleton.add_child(solver)
				iks.append(solver)
				solvers.append([skeleton, limb[1], target])
		figure.add_child(skeleton)
		if clip:
			var player = AnimationPlayer.new()
			player.name = "Player"
			player.playback_process_mode = AnimationPlayer.ANIMATION_PROCESS_PHYSICS
			player.add_animation("wave", clip)
			player.autoplay = "wave"
			figure.add_child(player)
			players.append(player)
		var area = Area.new()
		area.collision_layer = 1 << MEMBER_LAYER
		area.collision_mask = limb_mask
		area.monitorable = false
		var shape = CollisionShape.new()
		shape.shape = SphereShape.new()
		shape.shape.radius = SPHERE_RADIUS
		area.add_child(shape)
		area.connect("area_entered", self, "_on_area_entered")
		figure.add_child(area)
		chain.add_child(figure)
		for solver in iks:
			solver.start()
	var xs = box_xs(m)
	var box_shape = BoxShape.new()
	box_shape.extents = Vector3(BOX_HALF, BOX_HALF, BOX_HALF)
	for j in range(m):
		var box = Area.new()
		box.name = "Box%d" % j
		box.translation = Vector3(xs[j], -SPACING * (j % n), 2.0 * j + 5)
		box.collision_layer = 1 << BOX_LAYERS[j % BOX_LAYERS.size()]
		box.collision_mask = 0
		box.monitoring = false
		var shape = CollisionShape.new()
		shape.shape = box_shape
		box.add_child(shape)
		add_child(box)


func _on_area_entered(_area):
	enters += 1


func _physics_process(_delta):
	if frame == WARMUP:
		start_usec = OS.get_ticks_usec()
		enters = 0
	elif frame == WARMUP + f:
		report(OS.get_ticks_usec() - start_usec)
		return
	var t = 0.0 if frame < WARMUP else (frame - WARMUP) * FRAME
	frame += 1
	var mark = OS.get_ticks_usec() if breakdown else 0
	chain.translation = Vector3(sin(t), 0, SPEED * t)
	if not script_pose:
		# The clip restarts with the clock (the players, processed before this, sample it from
		# the next frame on: they run one frame ahead of t, which costs the same).
		if frame == WARMUP:
			for player in players:
				player.seek(0.0)
		if breakdown:
			pose_usec += OS.get_ticks_usec() - mark
		return
	# The rotation depends only on the bone and the time, so it is worked out once per frame.
	var poses = []
	for b in range(bones.size()):
		poses.append(Transform(Basis(Vector3(1, 0, 0), 0.3 * sin(3 * t + b)), Vector3()))
	for skeleton in skeletons:
		for b in range(16):
			skeleton.set_bone_pose(b, poses[b])
	if breakdown:
		pose_usec += OS.get_ticks_usec() - mark


func report(usec):
	set_physics_process(false)
	print("chain: n=%d m=%d frames=%d ik=%s enters=%d usec=%d per_frame_us=%.2f" % [
			n, m, f, "true" if ik else "false", enters, usec, float(usec) / f])
	if breakdown:
		# How far the IK left the limbs' ends from their targets in the last frame.
		var reach = 0.0
		for s in solvers:
			var tip = s[0].global_transform * s[0].get_bone_global_pose(s[1]).origin
			reach = max(reach, tip.distance_to(s[2].global_transform.origin))
		print("stages per frame: script=%.2fus(%.0f%%) engine=%.2fus ik_max_miss=%.4fm" % [
				float(pose_usec) / f, 100.0 * pose_usec / usec, float(usec - pose_usec) / f, reach])
	get_tree().quit(0)
