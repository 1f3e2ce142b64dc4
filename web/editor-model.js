// The stage editor's document: the stage definitions as plain JSON values, an undo history of
// them, and the writer that saves them into the scene file so that the saved text differs from
// the file it came from only where a value changed (untouched values keep their exact text,
// "1.0" stays "1.0", and keys keep their order). No page or engine here: Node loads it too.
(function (root) {
  'use strict';

  // A JSON parser that remembers where each value's text starts and ends.
  // A node: { kind: 'object'|'array'|'value', value, start, end, entries?: [[key, node]], items?: [node] }
  function parseWithSpans(text) {
    let i = 0;
    const fail = (why) => {
      const line = text.slice(0, i).split('\n').length;
      throw new SyntaxError(`line ${line}: ${why}`);
    };
    const space = () => {
      while (i < text.length && ' \t\r\n'.includes(text[i])) ++i;
    };
    const value = () => {
      space();
      const start = i;
      const c = text[i];
      if (c === '{') {
        ++i;
        const entries = [];
        const obj = {};
        space();
        if (text[i] === '}') ++i;
        else {
          for (;;) {
            space();
            if (text[i] !== '"') fail('a key was expected');
            const key = string();
            space();
            if (text[i] !== ':') fail(`":" was expected after "${key}"`);
            ++i;
            const node = value();
            entries.push([key, node]);
            obj[key] = node.value;
            space();
            if (text[i] === ',') ++i;
            else if (text[i] === '}') {
              ++i;
              break;
            } else fail('"," or "}" was expected');
          }
        }
        return { kind: 'object', value: obj, entries, start, end: i };
      }
      if (c === '[') {
        ++i;
        const items = [];
        space();
        if (text[i] === ']') ++i;
        else {
          for (;;) {
            items.push(value());
            space();
            if (text[i] === ',') ++i;
            else if (text[i] === ']') {
              ++i;
              break;
            } else fail('"," or "]" was expected');
          }
        }
        return { kind: 'array', value: items.map((n) => n.value), items, start, end: i };
      }
      if (c === '"') return { kind: 'value', value: string(), start, end: i };
      const m = /^(-?\d+(\.\d+)?([eE][+-]?\d+)?|true|false|null)/.exec(text.slice(i, i + 64));
      if (!m) fail('a value was expected');
      i += m[0].length;
      return { kind: 'value', value: JSON.parse(m[0]), start, end: i };
    };
    const string = () => {
      const start = i;
      ++i;
      while (i < text.length && text[i] !== '"') i += text[i] === '\\' ? 2 : 1;
      if (i >= text.length) fail('a string does not end');
      ++i;
      return JSON.parse(text.slice(start, i));
    };
    const root = value();
    space();
    if (i !== text.length) fail('text after the end');
    return root;
  }

  function deepEqual(a, b) {
    if (a === b) return true;
    if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
    if (Array.isArray(a) !== Array.isArray(b)) return false;
    if (Array.isArray(a)) return a.length === b.length && a.every((x, k) => deepEqual(x, b[k]));
    const ka = Object.keys(a), kb = Object.keys(b);
    return ka.length === kb.length && ka.every((k, n) => k === kb[n] && deepEqual(a[k], b[k]));
  }

  const clone = (v) => JSON.parse(JSON.stringify(v));

  // The text of `value` at indentation `indent` (the file's own layout: one item a line, `unit`
  // more per level), reusing the text of `orig` (a node of the same place in the old file)
  // wherever the value did not change.
  function write(value, orig, text, indent, unit) {
    if (orig && deepEqual(orig.value, value)) return text.slice(orig.start, orig.end);
    const inner = indent + unit;
    if (Array.isArray(value)) {
      if (!value.length) return '[]';
      const old = orig && orig.kind === 'array' ? orig.items : [];
      // An unchanged item is found wherever it moved to; a changed one keeps what it can of the
      // item that was at its place.
      const used = new Set();
      const match = value.map((v) => {
        const k = old.findIndex((n, j) => !used.has(j) && deepEqual(n.value, v));
        if (k >= 0) used.add(k);
        return k;
      });
      const parts = value.map((v, j) => {
        let o = match[j] >= 0 ? old[match[j]] : null;
        if (!o && j < old.length && !used.has(j) && typeof v === 'object' && v !== null) o = old[j];
        return inner + write(v, o, text, inner, unit);
      });
      return '[\n' + parts.join(',\n') + '\n' + indent + ']';
    }
    if (typeof value === 'object' && value !== null) {
      const keys = Object.keys(value);
      if (!keys.length) return '{}';
      const old = new Map(orig && orig.kind === 'object' ? orig.entries : []);
      return '{\n' + keys.map((k) => `${inner}${JSON.stringify(k)}: ${write(value[k], old.get(k) || null, text, inner, unit)}`)
        .join(',\n') + '\n' + indent + '}';
    }
    return JSON.stringify(value);
  }

  // A list field of the first component of `type` in the scene: its node and its JSON pointer (as
  // the data checks name places).
  function findList(rootNode, type, field) {
    const nodes = rootNode.kind === 'object' && new Map(rootNode.entries).get('nodes');
    for (const [ni, n] of ((nodes && nodes.items) || []).entries()) {
      const comps = n.kind === 'object' && new Map(n.entries).get('components');
      for (const [ci, c] of ((comps && comps.items) || []).entries()) {
        if (c.kind !== 'object' || c.value.type !== type) continue;
        const list = new Map(c.entries).get(field);
        if (list && list.kind === 'array') return { list, pointer: `/nodes/${ni}/components/${ci}/${field}` };
      }
    }
    return null;
  }

  // A scene file opened for editing: `stages` is a copy of its StageDataListM's CreateDatas,
  // `looks` of its LevelLook's _looks (empty when it has none).
  function openScene(text, name) {
    let rootNode;
    try {
      rootNode = parseWithSpans(text);
    } catch (e) {
      throw new Error(`${name}: ${e.message}`);
    }
    const found = findList(rootNode, 'StageDataListM', 'CreateDatas');
    if (!found) throw new Error(`${name}: no StageDataListM component with a CreateDatas list`);
    const stages = found.list.value;
    if (!stages.length || !stages.every((s) => s && typeof s === 'object' && Array.isArray(s.Events)))
      throw new Error(`${name}: ${found.pointer}: every stage needs an Events list`);
    const looks = findList(rootNode, 'LevelLook', '_looks');
    return { text, list: found.list, pointer: found.pointer, stages: clone(stages),
      looksList: looks ? looks.list : null, looksPointer: looks ? looks.pointer : null, looks: looks ? clone(looks.list.value) : [] };
  }

  // The leading white space of the line `pos` is on.
  function indentAt(text, pos) {
    const lineStart = text.lastIndexOf('\n', pos - 1) + 1;
    return /^[ \t]*/.exec(text.slice(lineStart))[0];
  }

  // The scene file's text with `stages` in place of its CreateDatas (and `looks`, when given, of
  // its _looks).
  function saveScene(scene, stages, looks) {
    const { text } = scene;
    // The file's indentation step: the first indented line's.
    const unitMatch = /\n([ \t]+)\S/.exec(text);
    const unit = unitMatch ? unitMatch[1] : ' ';
    const parts = [[scene.list, stages]];
    if (looks && scene.looksList) parts.push([scene.looksList, looks]);
    parts.sort((x, y) => y[0].start - x[0].start);  // from the end, so earlier places stay put
    let out = text;
    for (const [node, value] of parts)
      out = out.slice(0, node.start) + write(value, node, text, indentAt(text, node.start), unit) + out.slice(node.end);
    return out;
  }

  // Sets obj[key] keeping the keys in `order` (the type's field order) when the key is new.
  function setField(obj, key, value, order) {
    if (key in obj || !order || !order.includes(key)) {
      obj[key] = value;
      return obj;
    }
    const at = order.indexOf(key);
    const entries = Object.entries(obj);
    let k = entries.findIndex(([name]) => order.includes(name) && order.indexOf(name) > at);
    if (k < 0) k = entries.length;
    entries.splice(k, 0, [key, value]);
    for (const name of Object.keys(obj)) delete obj[name];
    for (const [name, v] of entries) obj[name] = v;
    return obj;
  }

  // Undo and redo over whole states (the stage list is small: a copy per edit is cheap). Each
  // entry also remembers where the editor was (the stage and block shown), so undo goes back there.
  class History {
    constructor(state, where, limit = 500) {
      this.entries = [{ state: clone(state), where, label: 'open' }];
      this.at = 0;
      this.limit = limit;
    }
    get state() { return clone(this.entries[this.at].state); }
    get where() { return this.entries[this.at].where; }
    get canUndo() { return this.at > 0; }
    get canRedo() { return this.at < this.entries.length - 1; }
    // Records a new state; returns false (and records nothing) when it equals the current one.
    push(state, where, label) {
      if (deepEqual(state, this.entries[this.at].state)) return false;
      this.entries.splice(this.at + 1);
      this.entries.push({ state: clone(state), where, label });
      if (this.entries.length > this.limit) this.entries.shift();
      this.at = this.entries.length - 1;
      return true;
    }
    // Each returns where the editor should go: the place of the edit undone or redone.
    undo() {
      if (!this.canUndo) return null;
      const where = this.entries[this.at].where;
      --this.at;
      return { state: this.state, where, label: this.entries[this.at + 1].label };
    }
    redo() {
      if (!this.canRedo) return null;
      ++this.at;
      return { state: this.state, where: this.entries[this.at].where, label: this.entries[this.at].label };
    }
  }

  // Block list edits on a stage (in place); each returns the index now selected.
  const blocks = {
    move(stage, from, to) {
      const ev = stage.Events;
      to = Math.max(0, Math.min(ev.length - 1, to));
      if (from === to || from < 0 || from >= ev.length) return from;
      const [item] = ev.splice(from, 1);
      ev.splice(to, 0, item);
      return to;
    },
    insert(stage, at, template) {
      const ev = stage.Events;
      at = Math.max(0, Math.min(ev.length, at));
      ev.splice(at, 0, { _Type: 'Create', _Block: { template } });
      return at;
    },
    remove(stage, at) {
      const ev = stage.Events;
      if (at < 0 || at >= ev.length) return at;
      ev.splice(at, 1);
      return Math.min(at, ev.length - 1);
    },
  };

  // Numbers typed into a field with a range ({ min, max, int }).
  // Whether `text` is, or can still grow into (by typing more digits), a number in [min, max].
  function couldBecome(text, f) {
    const min = f.min ?? -Infinity, max = f.max ?? Infinity;
    if (text === '') return true;
    if (text === '-') return min < 0;
    const m = (f.int ? /^(-?)(\d+)$/ : /^(-?)(\d*)(\.(\d*))?$/).exec(text);
    if (!m || (m[2] === '' && !m[3])) return false;
    const neg = m[1] === '-';
    const ip = m[2], hasDot = !!m[3], fp = m[4] || '';
    const within = (a, b) => (neg ? [-b, -a] : [a, b]);
    const spans = [];
    if (hasDot) {
      const v = Number((ip || '0') + '.' + (fp || '0'));
      spans.push(within(v, v + Math.pow(10, -fp.length) * (f.int ? 0 : 0.999999)));
    } else {
      const v = Number(ip);
      const frac = f.int ? 0 : 0.999999;
      spans.push(within(v, v + frac));
      if (ip !== '0')
        for (let k = 1, p = 10; k <= 9; ++k, p *= 10) spans.push(within(v * p, v * p + p - 1 + frac));
    }
    return spans.some(([a, b]) => b >= min && a <= max);
  }
  const inRange = (v, f) => Number.isFinite(v) && (!f.int || Number.isInteger(v)) &&
    v >= (f.min ?? -Infinity) && v <= (f.max ?? Infinity);
  const numbers = { couldBecome, inRange };

  const api = { parseWithSpans, deepEqual, clone, openScene, saveScene, setField, History, blocks, numbers };
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.SkyEditorModel = api;
})(typeof self !== 'undefined' ? self : this);
