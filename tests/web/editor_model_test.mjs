// The stage editor's document (web/editor-model.js) under Node: a save keeps every byte of the
// file that was not edited, edits of blocks and fields land where they should, undo/redo, the
// number check that stops an out-of-range value from being typed, and bad files refused by name.
// Usage: node tests/web/editor_model_test.mjs   (exit 0 pass, 1 fail)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const M = createRequire(import.meta.url)(path.join(here, '../../web/editor-model.js'));
const shippedText = fs.readFileSync(path.join(here, '../../data/scenes/GameScene.json'), 'utf8');

const checks = [];
const check = (name, fn) => checks.push([name, fn]);

// A scene in the shipped file's layout, with spellings JSON.stringify would not keep.
const fixture = `{
 "nodes": [
  {
   "name": "Env",
   "components": [
    {
     "type": "Light",
     "_intensity": 1.0
    }
   ]
  },
  {
   "name": "Game",
   "components": [
    {
     "type": "Other"
    },
    {
     "type": "StageDataListM",
     "CreateDatas": [
      {
       "Events": [
        {
         "_Type": "Create",
         "_Block": {
          "template": "blocks/a"
         }
        },
        {
         "_Type": "Create",
         "_Block": {
          "template": "blocks/b"
         },
         "_CreateOffset": [
          0.0,
          1.50,
          0
         ]
        }
       ],
       "EndRewardCapacityCount": 4
      },
      {
       "Events": [
        {
         "_Type": "Create",
         "_Block": {
          "template": "blocks/c"
         }
        }
       ],
       "EndRewardCapacityCount": 2.0
      }
     ]
    }
   ]
  }
 ]
}
`;

const lines = (t) => t.split('\n');
// The numbers of the lines where two texts differ (same line count assumed by the caller).
const changedLines = (a, b) => lines(a).map((l, i) => (l !== lines(b)[i] ? i + 1 : 0)).filter(Boolean);

check('an unedited file saves byte for byte, shipped and fixture', () => {
  for (const [text, name] of [[shippedText, 'GameScene.json'], [fixture, 'fixture']]) {
    const scene = M.openScene(text, name);
    assert.equal(M.saveScene(scene, scene.stages), text, name);
  }
  const scene = M.openScene(fixture, 'fixture');
  assert.equal(scene.pointer, '/nodes/1/components/1/CreateDatas');
  assert.equal(M.openScene(shippedText, 'GameScene.json').stages.length, 42);
});

check('edits change only their own lines; untouched values keep their spelling', () => {
  const scene = M.openScene(fixture, 'fixture');
  const cases = [
    // [what, edit, lines that differ, text expected in the saved file]
    ['capacity', (s) => { s[0].EndRewardCapacityCount = 9; }, [41], '"EndRewardCapacityCount": 9\n'],
    ['move', (s) => M.blocks.move(s[0], 1, 0), null, '"template": "blocks/b"'],
    ['offset y', (s) => { s[0].Events[1]._CreateOffset[1] = 2; }, [36], '          0.0,\n          2,\n'],
    ['other stage', (s) => { s[1].Events[0]._Block.template = 'blocks/d'; }, [48], '"EndRewardCapacityCount": 2.0'],
  ];
  for (const [what, change, diff, expect] of cases) {
    const stages = M.clone(scene.stages);
    change(stages);
    const out = M.saveScene(scene, stages);
    assert.deepEqual(JSON.parse(out).nodes[1].components[1].CreateDatas, stages, what);
    assert.ok(out.includes(expect), `${what}: ${expect} in\n${out}`);
    assert.ok(out.includes('"_intensity": 1.0'), what);
    if (diff) assert.deepEqual(changedLines(fixture, out), diff, what);
  }
  // A moved block keeps its own text ("1.50") wherever it goes.
  const moved = M.clone(scene.stages);
  M.blocks.move(moved[0], 1, 0);
  const out = M.saveScene(scene, moved);
  assert.ok(out.includes('          1.50,'), out);
  assert.ok(out.indexOf('blocks/b') < out.indexOf('blocks/a'));
});

check('the shipped file: a block moved and one inserted differ only inside that stage', () => {
  const scene = M.openScene(shippedText, 'GameScene.json');
  const stages = M.clone(scene.stages);
  M.blocks.move(stages[3], 0, 2);
  M.blocks.insert(stages[3], 1, 'blocks/rails_slope');
  M.blocks.remove(stages[3], 4);
  const out = M.saveScene(scene, stages);
  const [a, b] = [lines(shippedText), lines(out)];
  let head = 0;
  while (a[head] === b[head]) ++head;
  let tail = 0;
  while (a[a.length - 1 - tail] === b[b.length - 1 - tail]) ++tail;
  // Everything outside the changed stretch is the same, and the stretch is inside stage 4.
  const lineOf = (pos) => shippedText.slice(0, pos).split('\n').length;
  const item = scene.list.items[3];
  assert.ok(head + 1 > lineOf(item.start), `first change on line ${head + 1}, stage 4 starts on ${lineOf(item.start)}`);
  assert.ok(a.length - tail < lineOf(item.end), `last change on line ${a.length - tail}, stage 4 ends on ${lineOf(item.end)}`);
  assert.deepEqual(JSON.parse(out).nodes[5].components[1].CreateDatas, stages);
});

check('a look and a stage edited together: only their two lines change', () => {
  const scene = M.openScene(shippedText, 'GameScene.json');
  assert.equal(scene.looksPointer, '/nodes/0/components/1/_looks');
  const [stages, looks] = [M.clone(scene.stages), M.clone(scene.looks)];
  looks[1]._fogColor[0] = 0.5;
  stages[0].EndRewardCapacityCount = 7;
  const out = M.saveScene(scene, stages, looks);
  const changed = changedLines(shippedText, out);
  assert.equal(changed.length, 2, `lines ${changed.join(', ')}`);
  assert.deepEqual(changed.map((n) => lines(out)[n - 1].trim()), ['0.5,', '"EndRewardCapacityCount": 7,']);
  assert.equal(M.saveScene(scene, scene.stages, scene.looks), shippedText);
});

check('a field set for the first time goes to its place in the type\'s field order', () => {
  const order = ['_Type', '_Block', '_CreateOffset', '_Direction'];
  const table = [
    [{ _Type: 'Create', _Block: {} }, '_Direction', ['_Type', '_Block', '_Direction']],
    [{ _Type: 'Create', _Direction: 'Left' }, '_Block', ['_Type', '_Block', '_Direction']],
    [{ _Block: {} }, '_Type', ['_Type', '_Block']],
    [{ _Block: {}, _Type: 'Create' }, '_Type', ['_Block', '_Type']],  // present: stays where it is
  ];
  for (const [obj, key, keys] of table) assert.deepEqual(Object.keys(M.setField(obj, key, 'x', order)), keys, key);
});

check('undo and redo go back and forth through whole states and where they were made', () => {
  const h = new M.History([{ n: 0 }], { stage: 0, block: 0 });
  assert.equal(h.canUndo, false);
  assert.equal(h.push([{ n: 0 }], { stage: 0, block: 0 }, 'nothing'), false);  // no change, no entry
  h.push([{ n: 1 }], { stage: 2, block: 1 }, 'one');
  h.push([{ n: 2 }], { stage: 3, block: 4 }, 'two');
  const u = h.undo();
  assert.deepEqual(u.state, [{ n: 1 }]);
  assert.deepEqual(u.where, { stage: 3, block: 4 });  // back to where the undone edit was made
  assert.equal(u.label, 'two');
  assert.deepEqual(h.redo().state, [{ n: 2 }]);
  h.undo();
  h.undo();
  assert.deepEqual(h.state, [{ n: 0 }]);
  assert.equal(h.undo(), null);
  h.push([{ n: 5 }], { stage: 0, block: 0 }, 'five');  // a new edit drops what could be redone
  assert.equal(h.canRedo, false);
  const s = h.state;
  s[0].n = 99;  // a state handed out is a copy
  assert.deepEqual(h.state, [{ n: 5 }]);
});

check('block edits keep the list in bounds', () => {
  const stage = { Events: [{ id: 0 }, { id: 1 }, { id: 2 }] };
  assert.equal(M.blocks.move(stage, 0, 9), 2);
  assert.deepEqual(stage.Events.map((e) => e.id), [1, 2, 0]);
  assert.equal(M.blocks.insert(stage, -3, 'blocks/x'), 0);
  assert.deepEqual(stage.Events[0], { _Type: 'Create', _Block: { template: 'blocks/x' } });
  assert.equal(M.blocks.remove(stage, 3), 2);  // the last: the one before it is chosen
  assert.equal(stage.Events.length, 3);
  assert.equal(M.blocks.remove(stage, 7), 7);
  assert.equal(stage.Events.length, 3);
});

check('a number out of range cannot be typed; a prefix of one in range can', () => {
  const { couldBecome, inRange } = M.numbers;
  const capacity = { min: 1, max: 1000, int: true };
  const unit = { min: 0, max: 1 };
  const table = [
    [capacity, ['', '1', '10', '1000', '999', '5'], ['0', '1001', '-', '-1', '2.5', 'x', '10000']],
    [{ min: 10, max: 20, int: true }, ['1', '15', '2', '20'], ['3', '21', '9']],
    [unit, ['0', '0.', '0.5', '.5', '1', '1.', '1.0'], ['2', '1.5', '-0.1', '-', '1.01']],
    [{ min: -5, max: 5 }, ['-', '-5', '-4.9', '5'], ['-6', '6', '--1']],
    [{}, ['-123.5', '1e'.slice(0, 1)], ['abc']],
  ];
  for (const [f, good, bad] of table) {
    for (const t of good) assert.ok(couldBecome(t, f), `${t} refused for ${JSON.stringify(f)}`);
    for (const t of bad) assert.ok(!couldBecome(t, f), `${t} taken for ${JSON.stringify(f)}`);
  }
  assert.ok(inRange(1000, capacity) && !inRange(0, capacity) && !inRange(2.5, capacity) && !inRange(NaN, unit));
});

check('a file that is not a scene with stages is refused naming the file', () => {
  const table = [
    ['{"nodes": [', /^mine\.json: line 1: /],
    ['{"nodes": []}', /^mine\.json: no StageDataListM component/],
    ['{"nodes":[{"components":[{"type":"StageDataListM","CreateDatas":[{"EndRewardCapacityCount":1}]}]}]}',
      /^mine\.json: \/nodes\/0\/components\/0\/CreateDatas: every stage needs an Events list/],
    ['{"a": 1} x', /^mine\.json: line 1: text after the end/],
  ];
  for (const [text, message] of table) assert.throws(() => M.openScene(text, 'mine.json'), { message });
});

let failed = 0;
for (const [name, fn] of checks) {
  try {
    fn();
    console.log(`editor model: ok: ${name}`);
  } catch (e) {
    ++failed;
    console.error(`editor model: FAILED: ${name}\n${e.stack || e}`);
  }
}
process.exit(failed ? 1 : 0);
