#!/usr/bin/env python3
"""The layer check passes on the tree and fails on each kind of include it must refuse."""
import os
import runpy
import shutil
import sys
import tempfile
import types

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.normpath(os.path.join(HERE, "..", "..", "src"))
layers = types.SimpleNamespace(
    **runpy.run_path(os.path.join(HERE, "..", "..", "scripts", "check-layers.py"), run_name="layers"))

# (file to plant into, include line, words the problem must hold)
PLANTED = [
    ("platform/core/Math.cpp", '#include "level/StageGemCounter.h"', "never includes game"),
    ("platform/core/Math.cpp", '#include "tools/AutoPlayer.h"', "never includes game, tools or app"),
    ("platform/scene/Node.cpp", '#include "platform/physics/Collider.h"', '"scene" is below "physics"'),
    ("platform/ui/Text.h", '#include "platform/render/Renderer.h"', '"ui" is below "render"'),
    ("platform/physics/Collider.cpp", '#include "platform/anim/Animator.h"', "cycle"),
    ("platform/newthing/X.cpp", '#include "platform/core/Log.h"', 'no place in the layer table'),
    ("level/StageCreator.cpp", '#include "tools/Replay.h"', "never includes tools"),
    ("tools/Replay.cpp", '#include "app/Cli.h"', "tools never include app"),
    ("services/TotalCoin.cpp", '#include "level/StageCreator.h"', '"services" may not use "level"'),
]


def main():
    failures = []
    base = layers.check(SRC)
    if base:
        failures.append("the tree itself breaks the layers:\n  " + "\n  ".join(base))
    with tempfile.TemporaryDirectory() as tmp:
        tree = os.path.join(tmp, "src")
        shutil.copytree(SRC, tree)
        for target, line, words in PLANTED:
            path = os.path.join(tree, target)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            original = open(path).read() if os.path.exists(path) else None
            # A cycle needs the edge back as well: physics and anim are one layer.
            extra = None
            if "cycle" in words:
                extra = os.path.join(tree, "platform/anim/Animator.cpp")
                extra_text = open(extra).read()
                with open(extra, "a") as f:
                    f.write('\n#include "platform/physics/Collider.h"\n')
            with open(path, "a") as f:
                f.write("\n" + line + "\n")
            found = layers.check(tree)
            if not any(words in p for p in found):
                failures.append(f"{target} with {line}: expected a problem with '{words}', got {found}")
            if original is None:
                os.remove(path)
            else:
                with open(path, "w") as f:
                    f.write(original)
            if extra:
                with open(extra, "w") as f:
                    f.write(extra_text)
    for f in failures:
        print("FAIL:", f)
    print(f"layers: {len(PLANTED)} planted includes checked, {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
