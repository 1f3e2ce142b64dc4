// The stage editor's page: the stage list, the chosen stage's blocks (drag and drop, keys) and
// fields (a form made from the engine's reflection schema, with its ranges), the engine's track
// previews and block thumbnails, errors where they belong, Play, the bot's figures beside the
// shipped stage's, save and open, undo and redo. The document and its history are in
// editor-model.js; everything the game knows (data checks, drawing, playing, the bot) comes from
// the engine (editor-glue.js).
(function () {
  'use strict';
  const M = window.SkyEditorModel;
  const $ = (id) => document.getElementById(id);
  const el = (tag, props, ...kids) => {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(props || {})) {
      if (k === 'class') e.className = v;
      else if (k === 'dataset') Object.assign(e.dataset, v);
      else if (k.startsWith('on')) e.addEventListener(k.slice(2), v);
      else if (v !== undefined && v !== null && v !== false) e.setAttribute(k, v === true ? '' : v);
    }
    for (const kid of kids.flat()) if (kid !== null && kid !== undefined) e.append(kid);
    return e;
  };

  const ed = {
    engine: null,
    schema: null,       // { stage: [field], block: [field] }
    templates: [],      // block template names, as the palette lists them
    thumbs: new Map(),  // template -> image URL
    shipped: null,      // { stages, looks } as shipped (the comparison for marks and the bot)
    base: null,         // the scene file being edited (its text is what a save keeps)
    pointer: '',        // the JSON pointer of CreateDatas in that file
    stages: null,       // the stages as edited
    looks: null,        // the looks (sky and fog) as edited; stages share them
    lookOf: [],         // per stage: { look, stages } (which look it wears, who shares it), or null
    history: null,
    stage: 0,
    block: 0,
    paletteChoice: null,
    errors: [],         // [{ path, message }] for the whole file
    playing: false,
    lastPlay: null,     // how the last play ended, as the engine told it
    botShown: null,     // the bot's figures on show: { index, seeds, shipped, edited, runs, json }
  };
  window.skyEditor = ed;  // for tests and the console

  function status(text, bad) {
    const s = $('status');
    s.textContent = text;
    s.classList.toggle('bad', !!bad);
  }

  // ---- numbers: a value out of range cannot be typed ----------------------------------------

  const { couldBecome, inRange } = M.numbers;
  const rangeText = (f) => (f.min !== undefined && f.max !== undefined ? `${f.min} to ${f.max}` :
    f.min !== undefined ? `at least ${f.min}` : f.max !== undefined ? `at most ${f.max}` : '');

  // A text box for one number: keys that would leave the range are refused (with the range shown
  // a moment), ↑ and ↓ step, and the value is taken on Enter or when the box is left.
  function numberInput(value, f, commit, label) {
    const input = el('input', { class: 'num', value: String(value), inputmode: f.int ? 'numeric' : 'decimal',
      'aria-label': label, title: rangeText(f) || label });
    let shown = String(value);
    const refuse = () => {
      input.classList.add('refused');
      status(`${label}: ${rangeText(f) || 'a number'}`);
      setTimeout(() => input.classList.remove('refused'), 600);
    };
    input.addEventListener('beforeinput', (e) => {
      if (!e.inputType.startsWith('insert')) return;
      const t = input.value, s = input.selectionStart ?? t.length, en = input.selectionEnd ?? t.length;
      const next = t.slice(0, s) + (e.data ?? '') + t.slice(en);
      if (!couldBecome(next.trim(), f)) {
        e.preventDefault();
        refuse();
      }
    });
    const take = () => {
      const t = input.value.trim();
      const v = Number(t);
      if (t !== '' && inRange(v, f)) {
        if (t !== shown) {
          shown = t;
          commit(v);
        }
      } else {
        if (t !== shown) refuse();
        input.value = shown;
      }
    };
    input.addEventListener('change', take);
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        take();
      } else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
        e.preventDefault();
        const step = (f.int ? 1 : 0.1) * (e.key === 'ArrowUp' ? 1 : -1);
        let v = Number(input.value) + step;
        if (!f.int) v = Math.round(v * 1000) / 1000;
        v = Math.min(f.max ?? Infinity, Math.max(f.min ?? -Infinity, v));
        if (Number.isFinite(v)) {
          input.value = String(v);
          take();
        }
      } else if (e.key === 'Escape') {
        input.value = shown;
        input.blur();
      }
    });
    return input;
  }

  // ---- the document -------------------------------------------------------------------------

  const stage = () => ed.stages[ed.stage];
  const where = () => ({ stage: ed.stage, block: ed.block });

  // Every edit goes through here: `change` edits a copy of the stages (and of the looks) in place.
  const doc = () => ({ stages: ed.stages, looks: ed.looks });
  function edit(label, change) {
    const next = M.clone(doc());
    const moved = change(next.stages, next.looks);
    if (!ed.history.push(next, where(), label)) return;
    ed.stages = next.stages;
    ed.looks = next.looks;
    if (typeof moved === 'number') ed.block = moved;
    // The entry remembers where the edit left the editor.
    ed.history.entries[ed.history.at].where = where();
    changed(label);
  }

  function go(to, how) {
    if (!to) return;
    ed.stages = to.state.stages;
    ed.looks = to.state.looks;
    if (to.where) {
      ed.stage = Math.min(to.where.stage, ed.stages.length - 1);
      ed.block = to.where.block;
    }
    changed(`${how}: ${to.label}`);
  }
  const undo = () => go(ed.history.undo(), 'Undone');
  const redo = () => go(ed.history.redo(), 'Redone');

  async function changed(label) {
    renderAll();
    await checkData();
    schedulePreview();
    if (label) status(label);
  }

  // The data checks of `validate` over the edited file (the engine takes the stages that
  // changed); their errors are shown where they belong.
  let checking = 0;
  async function checkData() {
    const mine = ++checking;
    let errors;
    try {
      errors = await ed.engine.apply(ed.stages, ed.looks);
    } catch (e) {
      errors = [{ path: '', message: String(e.message || e) }];
    }
    if (mine !== checking) return;
    ed.errors = errors;
    renderErrors();
  }

  // ---- rendering ----------------------------------------------------------------------------

  function renderAll() {
    ed.block = Math.max(0, Math.min(ed.block, stage().Events.length - 1));
    renderStages();
    renderBlocks();
    renderForms();
    renderErrors();
    renderBot();
    $('undo').disabled = !ed.history.canUndo;
    $('redo').disabled = !ed.history.canRedo;
  }

  function renderStages() {
    const list = $('stage-list');
    list.replaceChildren(...ed.stages.map((s, i) => el('li', {
      class: [i === ed.stage ? 'current' : '', isChanged(i) ? 'changed' : ''].join(' ').trim(),
      dataset: { stage: i }, title: `${s.Events.length} blocks`, onclick: () => pickStage(i),
    }, `Stage ${i + 1}`)));
    $('stage-title').textContent = `Stage ${ed.stage + 1} of ${ed.stages.length}` + (isChanged(ed.stage) ? ' (changed)' : '');
  }
  // A stage differs from the shipped one, or its look does.
  const isChanged = (i) => !ed.shipped.stages[i] || !M.deepEqual(ed.shipped.stages[i], ed.stages[i]) ||
    (lookOf(i) !== null && !M.deepEqual(ed.shipped.looks[lookOf(i)], ed.looks[lookOf(i)]));
  const lookOf = (i) => (ed.lookOf[i] ? ed.lookOf[i].look : null);

  function pickStage(i) {
    if (i === ed.stage) return;
    ed.stage = i;
    ed.block = 0;
    renderAll();
    schedulePreview();
  }

  const templateOf = (ev) => (ev && ev._Block && ev._Block.template) || '';
  const shortName = (t) => t.replace(/^blocks\//, '');
  const thumb = (t) => el('img', { src: ed.thumbs.get(t), alt: '', draggable: 'false' });

  function renderBlocks() {
    const list = $('blocks');
    const events = stage().Events;
    list.replaceChildren(...events.map((ev, i) => {
      const type = ev._Type || 'Create';
      return el('li', { class: 'block' + (i === ed.block ? ' current' : ''), dataset: { index: i } },
        el('span', { class: 'index' }, String(i + 1)),
        type === 'Create' ? thumb(templateOf(ev)) : el('img', { alt: '' }),
        el('span', { class: 'name' }, type === 'Create' ? shortName(templateOf(ev)) : `(${type})`),
        el('button', { class: 'remove', type: 'button', title: 'Remove this block', 'aria-label': `Remove block ${i + 1}`,
          onclick: (e) => {
            e.stopPropagation();
            removeBlock(i);
          } }, '×'));
    }));
  }

  function renderPalette() {
    $('palette-list').replaceChildren(...ed.templates.map((t) => el('li', {
      class: t === ed.paletteChoice ? 'current' : '', dataset: { template: t }, title: `${t}: drag into the blocks, or double-click to add after the chosen block`,
    }, thumb(t), shortName(t))));
  }

  // The form for one record (a stage or a block) from the schema's fields.
  function renderForm(form, fields, value, pointer, setValue) {
    form.replaceChildren();
    for (const f of fields) {
      if (f.hidden) continue;
      const has = Object.prototype.hasOwnProperty.call(value, f.name);
      const v = has ? value[f.name] : f.default;
      const box = el('div', { class: 'field', dataset: { path: `${pointer}/${f.name}` } });
      box.append(...fieldInputs(f, v, `${pointer}/${f.name}`, (nv) => setValue(f.name, nv), f.label || f.name));
      if (f.help) box.title = f.help;
      form.append(el('label', { title: f.help || '' }, f.label || f.name), box);
    }
  }

  // The inputs of one field by its type; `set` takes the field's new value.
  function fieldInputs(f, v, pointer, set, label) {
    switch (f.type) {
      case 'int':
      case 'float': {
        const spec = { min: f.min, max: f.max, int: f.type === 'int' };
        const out = [numberInput(v ?? 0, spec, set, label)];
        if (rangeText(spec)) out.push(el('span', { class: 'range' }, rangeText(spec)));
        return out;
      }
      case 'bool':
        return [el('input', { type: 'checkbox', 'aria-label': label, checked: !!v, onchange: (e) => set(e.target.checked) })];
      case 'string':
        return [el('input', { value: v ?? '', 'aria-label': label, onchange: (e) => set(e.target.value) })];
      case 'enum':
        return [el('select', { 'aria-label': label, onchange: (e) => set(e.target.value) },
          ...f.values.map((name) => el('option', { value: name, selected: name === v }, name)))];
      case 'template': {
        const names = ed.templates.includes(v && v.template) || !(v && v.template) ? ed.templates : [v.template, ...ed.templates];
        return [el('select', { 'aria-label': label, onchange: (e) => set(Object.assign(M.clone(v || {}), { template: e.target.value })) },
          ...names.map((t) => el('option', { value: t, selected: v && t === v.template }, t)))];
      }
      case 'vector':
      case 'color': {
        const n = f.size || (f.type === 'color' ? 4 : 3);
        const arr = Array.isArray(v) ? v : Array.isArray(f.default) ? f.default : new Array(n).fill(0);
        const axes = f.type === 'color' ? ['r', 'g', 'b', 'a'] : ['x', 'y', 'z', 'w'];
        const spec = { min: f.min, max: f.max };
        const out = [];
        if (f.type === 'color') {
          const hex = '#' + arr.slice(0, 3).map((c) => Math.round(Math.max(0, Math.min(1, c)) * 255).toString(16).padStart(2, '0')).join('');
          out.push(el('input', { type: 'color', value: hex, 'aria-label': `${label} colour`, onchange: (e) => {
            const h = e.target.value;
            const rgb = [1, 3, 5].map((k) => Math.round((parseInt(h.slice(k, k + 2), 16) / 255) * 1000) / 1000);
            set([...rgb, ...arr.slice(3)]);
          } }));
        }
        for (let k = 0; k < n; ++k)
          out.push(numberInput(arr[k] ?? 0, spec, (x) => set(arr.map((c, j) => (j === k ? x : c))), `${label} ${axes[k]}`));
        return out;
      }
      case 'list': {
        const items = Array.isArray(v) ? v : [];
        const box = el('div', { class: 'list' });
        items.forEach((item, i) => {
          const row = el('div', { class: 'row field', dataset: { path: `${pointer}/${i}` } },
            ...fieldInputs(f.item, item, `${pointer}/${i}`, (nv) => set(items.map((x, j) => (j === i ? nv : x))), `${label} ${i + 1}`),
            el('button', { type: 'button', title: 'Remove', 'aria-label': `Remove ${label} ${i + 1}`,
              disabled: items.length <= (f.minItems || 0),
              onclick: () => set(items.filter((x, j) => j !== i)) }, '×'));
          box.append(row);
        });
        box.append(el('div', { class: 'row' }, el('button', { type: 'button', 'aria-label': `Add to ${label}`,
          disabled: f.maxItems !== undefined && items.length >= f.maxItems,
          onclick: () => set([...items, M.clone(items.length ? items[items.length - 1] : f.item.default ?? 0)]) }, '+ add')));
        return [box];
      }
      default:
        return [el('code', {}, JSON.stringify(v))];
    }
  }

  const orderOf = (fields) => fields.map((f) => f.name);

  function renderForms() {
    const s = stage();
    const base = `${ed.pointer}/${ed.stage}`;
    renderForm($('stage-form'), ed.schema.stage.filter((f) => f.name !== 'Events'), s, base, (name, v) =>
      edit(`Stage ${ed.stage + 1}: ${name} changed`, (all) => {
        M.setField(all[ed.stage], name, v, orderOf(ed.schema.stage));
      }));
    const k = lookOf(ed.stage);
    const shared = k === null ? [] : ed.lookOf[ed.stage].stages;
    $('look-title').textContent = k === null ? 'Look' :
      `Look ${k + 1} of ${ed.looks.length}` + (shared.length > 1 ? `: stages ${shared.map((i) => i + 1).join(', ')} share it` : '');
    if (k === null || !ed.looks[k]) $('look-form').replaceChildren();
    else
      renderForm($('look-form'), ed.schema.look, ed.looks[k], `${ed.base.looksPointer}/${k}`, (name, v) =>
        edit(`Look ${k + 1}: ${name} changed`, (all, looks) => {
          M.setField(looks[k], name, v, orderOf(ed.schema.look));
        }));
    const ev = s.Events[ed.block];
    $('block-title').textContent = ev ? `Block ${ed.block + 1}: ${shortName(templateOf(ev))}` : 'Block';
    if (!ev) {
      $('block-form').replaceChildren();
      return;
    }
    renderForm($('block-form'), ed.schema.block, ev, `${base}/Events/${ed.block}`, (name, v) =>
      edit(`Block ${ed.block + 1}: ${name} changed`, (all) => {
        M.setField(all[ed.stage].Events[ed.block], name, v, orderOf(ed.schema.block));
      }));
  }

  // Each error goes to the deepest field on show whose path starts its own (and to its block);
  // an error of another stage marks it in the list; one with no field on show (another stage's
  // look, another file, the scene as a whole) shows above the blocks with validate's whole line.
  function renderErrors() {
    for (const e of document.querySelectorAll('.error')) e.remove();
    for (const e of document.querySelectorAll('.bad')) if (!e.id) e.classList.remove('bad');
    const stageBox = $('stage-errors');
    stageBox.replaceChildren();
    const prefix = `${ed.pointer}/`;
    const fields = [...document.querySelectorAll('#stage .field[data-path]')];
    for (const err of ed.errors) {
      const m = err.path.startsWith(prefix) ? /^(\d+)(\/.*)?$/.exec(err.path.slice(prefix.length)) : null;
      if (m) {
        const li = $('stage-list').children[Number(m[1])];
        if (li) li.classList.add('bad');
        if (Number(m[1]) !== ed.stage) continue;
        const block = /^\/Events\/(\d+)/.exec(m[2] || '');
        const tile = block && $('blocks').children[Number(block[1])];
        if (tile) {
          tile.classList.add('bad');
          tile.append(el('div', { class: 'error' }, err.message));
        }
      }
      let target = null;
      for (const f of fields)
        if ((err.path === f.dataset.path || err.path.startsWith(f.dataset.path + '/')) &&
            (!target || f.dataset.path.length > target.dataset.path.length)) target = f;
      if (target) {
        target.classList.add('bad');
        target.append(el('div', { class: 'error' }, err.message));
      } else if (!(m && /^\/Events\/\d+/.test(m[2] || ''))) {
        stageBox.append(el('div', { class: 'error' }, m ? err.message : err.line || err.message));
      }
    }
    const count = ed.errors.length;
    $('save').title = count ? `${count} data error${count > 1 ? 's' : ''}: the game would refuse this file` :
      'Download the scene file with these stages (Ctrl+S)';
  }

  // ---- previews and thumbnails (drawn by the engine) ----------------------------------------

  let previewTimer = 0, previewRun = 0;
  function schedulePreview() {
    clearTimeout(previewTimer);
    $('preview').classList.add('stale');
    previewTimer = setTimeout(drawPreview, 120);
  }
  async function drawPreview() {
    const mine = ++previewRun;
    const index = ed.stage;
    const json = JSON.stringify(ed.stages[index]);
    try {
      await ed.engine.apply(ed.stages, ed.looks);
      const url = await ed.engine.preview(index, 512);
      if (mine !== previewRun) return;
      const img = $('preview');
      img.src = url;
      img.classList.remove('stale');
      img.dataset.stage = String(index);
      img.dataset.stageJson = json;
      img.dataset.drawn = String(mine);
      img.title = '';
    } catch (e) {
      if (mine !== previewRun) return;
      $('preview').removeAttribute('src');
      $('preview').title = `No preview: ${e.message || e}`;
      status(`The preview could not be drawn: ${e.message || e}`, true);
    }
  }

  // ---- block list: pointer drag (mouse and touch), keys -------------------------------------

  function moveBlock(from, to) {
    if (from === to) return;
    edit(`Block ${from + 1} moved to ${to + 1}`, (all) => M.blocks.move(all[ed.stage], from, to));
  }
  function insertBlock(at, template) {
    edit(`${shortName(template)} added as block ${at + 1}`, (all) => M.blocks.insert(all[ed.stage], at, template));
  }
  function removeBlock(at) {
    if (stage().Events.length <= 1) {
      status('A stage keeps at least one block', true);
      return;
    }
    edit(`Block ${at + 1} removed`, (all) => M.blocks.remove(all[ed.stage], at));
  }

  // Where a drop at page height `y` lands in the block list: the index the item takes.
  function dropIndex(y) {
    const tiles = [...$('blocks').children];
    for (let i = 0; i < tiles.length; ++i) {
      const r = tiles[i].getBoundingClientRect();
      if (y < r.top + r.height / 2) return i;
    }
    return tiles.length;
  }
  function showDrop(y) {
    const tiles = [...$('blocks').children];
    for (const t of tiles) t.classList.remove('drop-before', 'drop-after');
    if (y === null) return;
    const i = dropIndex(y);
    if (i < tiles.length) tiles[i].classList.add('drop-before');
    else if (tiles.length) tiles[tiles.length - 1].classList.add('drop-after');
  }
  const overBlocks = (x, y) => {
    const r = $('blocks').getBoundingClientRect();
    return x >= r.left - 20 && x <= r.right + 20 && y >= r.top - 30 && y <= r.bottom + 30;
  };

  // A press on a block or a palette tile: a click if it does not move, a drag once it does.
  function dragFrom(e, what) {
    if (e.button !== 0 || e.target.closest('button')) return;
    const source = e.currentTarget.closest('li');
    const x0 = e.clientX, y0 = e.clientY;
    let dragging = false;
    const move = (m) => {
      if (!dragging && Math.hypot(m.clientX - x0, m.clientY - y0) > 5) {
        dragging = true;
        source.classList.add('dragging');
      }
      if (dragging) {
        const over = overBlocks(m.clientX, m.clientY);
        $('blocks').classList.toggle('drop', over);
        showDrop(over ? m.clientY : null);
      }
    };
    const up = (u) => {
      document.removeEventListener('pointermove', move);
      document.removeEventListener('pointerup', up);
      source.classList.remove('dragging');
      $('blocks').classList.remove('drop');
      showDrop(null);
      if (!dragging) return what.click();
      if (!overBlocks(u.clientX, u.clientY)) return;
      what.drop(dropIndex(u.clientY));
    };
    document.addEventListener('pointermove', move);
    document.addEventListener('pointerup', up);
    e.preventDefault();
  }

  function wireBlocks() {
    const list = $('blocks');
    list.addEventListener('pointerdown', (e) => {
      const tile = e.target.closest('.block');
      if (!tile) return;
      const i = Number(tile.dataset.index);
      Object.defineProperty(e, 'currentTarget', { value: tile });
      dragFrom(e, {
        click: () => {
          ed.block = i;
          renderAll();
          list.focus();
        },
        // The index a dragged block takes counts it out of its old place.
        drop: (at) => moveBlock(i, at > i ? at - 1 : at),
      });
    });
    list.addEventListener('keydown', (e) => {
      const n = stage().Events.length;
      if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
        e.preventDefault();
        const to = ed.block + (e.key === 'ArrowUp' ? -1 : 1);
        if (to < 0 || to >= n) return;
        if (e.altKey) moveBlock(ed.block, to);
        else {
          ed.block = to;
          renderAll();
        }
      } else if (e.key === 'Delete' || e.key === 'Backspace') {
        e.preventDefault();
        removeBlock(ed.block);
      } else if (e.key === 'Insert' || (e.key === 'Enter' && ed.paletteChoice)) {
        e.preventDefault();
        if (ed.paletteChoice) insertBlock(ed.block + 1, ed.paletteChoice);
        else status('Choose a block in the palette first', true);
      } else if (e.key === 'Home' || e.key === 'End') {
        e.preventDefault();
        ed.block = e.key === 'Home' ? 0 : n - 1;
        renderAll();
      }
    });
    $('palette-list').addEventListener('pointerdown', (e) => {
      const tile = e.target.closest('li');
      if (!tile) return;
      const t = tile.dataset.template;
      Object.defineProperty(e, 'currentTarget', { value: tile });
      dragFrom(e, {
        click: () => {
          ed.paletteChoice = t;
          renderPalette();
          $('blocks').focus();
        },
        drop: (at) => insertBlock(at, t),
      });
    });
    $('palette-list').addEventListener('dblclick', (e) => {
      const tile = e.target.closest('li');
      if (tile) insertBlock(ed.block + 1, tile.dataset.template);
    });
  }

  // ---- Play ---------------------------------------------------------------------------------

  async function play() {
    if (ed.playing) return;
    const here = `${ed.pointer}/${ed.stage}`;
    if (ed.errors.some((e) => e.path === here || e.path.startsWith(here + '/'))) {
      status('This stage has data errors: mend them to play it', true);
      return;
    }
    ed.playing = true;
    document.body.classList.add('playing');
    $('play-layer').hidden = false;
    ed.engine.canvas.focus();
    let result = null;
    try {
      await ed.engine.apply(ed.stages, ed.looks);
      result = await ed.engine.play(ed.stage, $('play-bot').checked);
    } catch (e) {
      status(`The stage could not be played: ${e.message || e}`, true);
    }
    ed.lastPlay = result;
    back(result);
  }
  // Back to the editor as it was: the same stage, block and scroll, the block list focused.
  function back(result) {
    if (!ed.playing) return;
    ed.playing = false;
    $('play-layer').hidden = true;
    document.body.classList.remove('playing');
    $('blocks').focus({ preventScroll: true });
    if (result && result.reason) {
      const how = result.reason === 'cleared' ? 'cleared' : result.reason === 'failed' ? 'failed' :
        result.reason === 'escape' || result.reason === 'stopped' ? 'left' : result.reason;
      status(`Stage ${ed.stage + 1} ${how} after ${Number(result.seconds || 0).toFixed(1)} s` +
        (result.gems !== undefined ? `, ${result.gems} gems` : ''));
    }
  }
  function stopPlay() {
    if (ed.playing) ed.engine.stop();
  }

  // ---- the bot ------------------------------------------------------------------------------

  // As `skychain report` prints them.
  const figures = [
    ['clearRate', 'clear rate', (v) => `${Math.round(v * 100)} %`],
    ['meanSeconds', 'mean duration', (v) => `${v.toFixed(1)} s`],
    ['humansAtEnd', 'humans at the staircase', (v) => v.toFixed(1)],
    ['reward', 'reward', (v) => v.toFixed(0)],
    ['gems', 'gems', (v) => v.toFixed(1)],
  ];
  let botRun = 0;
  const shippedFigures = new Map();  // "stage:seeds" -> the shipped stage's summary
  async function askBot() {
    const seeds = Number($('seeds').value);
    if (!(Number.isInteger(seeds) && seeds >= 1 && seeds <= 64)) {
      status('Seeds: 1 to 64', true);
      return;
    }
    const index = ed.stage;
    const here = `${ed.pointer}/${index}`;
    if (ed.errors.some((e) => e.path === here || e.path.startsWith(here + '/'))) {
      status('This stage has data errors: mend them to ask the bot', true);
      return;
    }
    const mine = ++botRun;
    const json = JSON.stringify(stage());
    const key = `${index}:${seeds}`;
    $('ask-bot').disabled = true;
    const note = $('bot-note');
    note.textContent = `The bot is playing stage ${index + 1}, ${seeds} seed${seeds > 1 ? 's' : ''}…`;
    try {
      await ed.engine.apply(ed.stages, ed.looks);
      const r = await ed.engine.bot(index, seeds, !shippedFigures.has(key), (p) => {
        if (mine === botRun) note.textContent = `The bot is playing stage ${index + 1}: ${p.done} of ${p.total} runs…`;
      });
      if (r.shipped) shippedFigures.set(key, r.shipped);
      if (mine !== botRun) return;
      ed.botShown = { index, seeds, shipped: shippedFigures.get(key) || null, edited: r.edited, runs: r.runs, json };
      renderBot();
      status(`The bot played stage ${index + 1}: ${Math.round(r.edited.clearRate * 100)} % cleared over ${seeds} seed${seeds > 1 ? 's' : ''}`);
    } catch (e) {
      if (mine === botRun) {
        note.textContent = '';
        status(`The bot could not play: ${e.message || e}`, true);
      }
    } finally {
      if (mine === botRun) $('ask-bot').disabled = false;
    }
  }
  function renderBot() {
    const body = $('bot-table').tBodies[0];
    const shown = ed.botShown;
    if (!shown || shown.index !== ed.stage) {
      body.replaceChildren();
      $('bot-note').textContent = 'Ask the bot to play this stage.';
      return;
    }
    const stale = shown.json !== JSON.stringify(stage());
    body.replaceChildren(...figures.map(([key, name, fmt]) => el('tr', { dataset: { figure: key } },
      el('td', {}, name),
      el('td', { class: 'shipped' }, shown.shipped ? fmt(shown.shipped[key]) : '–'),
      el('td', { class: 'edited' }, fmt(shown.edited[key])))));
    $('bot-note').textContent = `${shown.seeds} seed${shown.seeds > 1 ? 's' : ''} (1 to ${shown.seeds})` +
      (stale ? '; the stage changed since: ask again' : '');
  }

  // ---- save and open ------------------------------------------------------------------------

  function save() {
    const text = M.saveScene(ed.base, ed.stages, ed.looks);
    const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
    const a = el('a', { href: url, download: 'GameScene.json' });
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
    const n = ed.stages.filter((s, i) => isChanged(i)).length;
    status(`Saved GameScene.json (${n} stage${n === 1 ? '' : 's'} changed` +
      (ed.errors.length ? `; ${ed.errors.length} data errors` : '') + '): it goes in data/scenes/');
  }

  // A scene file saved here (or any with the stage list): it becomes the file being edited, and
  // undo starts again from it.
  async function openFile(file) {
    const text = await file.text();
    let scene, errors;
    try {
      scene = M.openScene(text, file.name);
      errors = ed.engine.openFile(text, scene.stages, scene.looks);
    } catch (e) {
      status(e.message, true);
      return;
    }
    ed.base = scene;
    ed.pointer = scene.pointer;
    ed.stages = M.clone(scene.stages);
    ed.looks = M.clone(scene.looks);
    ed.stage = Math.min(ed.stage, ed.stages.length - 1);
    ed.history = new M.History(doc(), where());
    ed.errors = errors;
    renderAll();
    schedulePreview();
    status(`Opened ${file.name}: ${ed.stages.length} stages` + (errors.length ? `, ${errors.length} data error${errors.length > 1 ? 's' : ''}` : ''),
      errors.length > 0);
  }

  // ---- start --------------------------------------------------------------------------------

  function wire() {
    wireBlocks();
    $('undo').onclick = undo;
    $('redo').onclick = redo;
    $('play').onclick = play;
    $('back').onclick = stopPlay;
    $('ask-bot').onclick = askBot;
    $('save').onclick = save;
    $('open').onchange = (e) => {
      if (e.target.files[0]) openFile(e.target.files[0]);
      e.target.value = '';
    };
    const seeds = numberInput(4, { min: 1, max: 64, int: true }, () => {}, 'Seeds');
    seeds.id = 'seeds';
    $('seeds').replaceWith(seeds);
    document.addEventListener('keydown', (e) => {
      if (ed.playing) {
        if (e.key === 'Escape') {
          e.preventDefault();
          stopPlay();
        }
        return;
      }
      const typing = /^(INPUT|SELECT|TEXTAREA)$/.test(document.activeElement && document.activeElement.tagName);
      const mod = e.ctrlKey || e.metaKey;
      const key = e.key.toLowerCase();
      if (mod && !typing && key === 'z') {
        e.preventDefault();
        if (e.shiftKey) redo();
        else undo();
      } else if (mod && !typing && key === 'y') {
        e.preventDefault();
        redo();
      } else if (mod && key === 's') {
        e.preventDefault();
        save();
      }
    });
  }

  async function start() {
    try {
      ed.engine = await window.SkyEditorEngine.start((text) => status(text));
      ed.base = M.openScene(ed.engine.sceneText(), 'scenes/GameScene.json');
      ed.pointer = ed.base.pointer;
      ed.shipped = M.clone({ stages: ed.base.stages, looks: ed.base.looks });
      ed.stages = M.clone(ed.base.stages);
      ed.looks = M.clone(ed.base.looks);
      ed.lookOf = ed.stages.map((s, i) => ed.engine.lookOf(i));
      ed.schema = ed.engine.schema();
      ed.templates = ed.engine.templates();
      ed.paletteChoice = ed.templates[0] || null;
      ed.history = new M.History(doc(), where());
    } catch (e) {
      status(`The editor cannot start: ${e.message || e}`, true);
      throw e;
    }
    wire();
    renderPalette();
    renderAll();
    for (const id of ['play', 'ask-bot', 'save']) $(id).disabled = false;
    status(`${ed.stages.length} stages`);
    await checkData();
    schedulePreview();
    // The thumbnails come one by one; the lists show each as it is drawn.
    for (const t of ed.templates) {
      try {
        ed.thumbs.set(t, await ed.engine.thumbnail(t, 96));
        await new Promise((done) => setTimeout(done, 0));  // edits and keys go on between them
      } catch (e) {
        status(`No thumbnail for ${t}: ${e.message || e}`, true);
        continue;
      }
      for (const img of document.querySelectorAll(`[data-template="${t}"] img`)) img.src = ed.thumbs.get(t);
      for (const tile of $('blocks').children)
        if (templateOf(stage().Events[Number(tile.dataset.index)]) === t) tile.querySelector('img').src = ed.thumbs.get(t);
    }
    // Ready once the pictures on show are decoded too.
    await Promise.all([...document.querySelectorAll('#palette-list img, #blocks img')].map((img) => img.decode().catch(() => {})));
    document.body.dataset.ready = '1';
  }
  start();
})();
