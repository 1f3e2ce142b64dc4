// The stage editor's link to the engine (editor-engine.wasm): loads it, and wraps its calls
// (JSON strings in and out, synchronous) in what the page needs: the stages kept in step with
// the page's document, validate's errors, pictures as image URLs, Play and the bot as promises.
(function () {
  'use strict';

  // The engine's answers are JSON; a refusal ({"ok":false,"error":...}) becomes an exception.
  function answer(text, what) {
    let r;
    try {
      r = JSON.parse(text);
    } catch {
      throw new Error(`${what}: the engine answered ${String(text).slice(0, 120)}`);
    }
    if (r && r.ok === false && !r.errors) {
      const e = new Error(r.error || `${what} was refused`);
      e.busy = r.busy || null;
      throw e;
    }
    return r;
  }

  // The schema's fields in the form the page's form builder takes.
  function field(f) {
    const out = { name: f.name, default: f.default, help: f.help };
    switch (f.type) {
      case 'colour':
        return Object.assign(out, { type: 'color', size: 4, min: f.min, max: f.max });
      case 'vec3':
        return Object.assign(out, { type: 'vector', size: 3, min: f.min, max: f.max });
      case 'list':
        return Object.assign(out, { type: 'list', minItems: f.minItems, maxItems: f.maxItems,
          item: Object.assign(field(Object.assign({ name: f.name }, f.element)), { default: f.element && f.element.default }) });
      case 'int':
      case 'float':
        return Object.assign(out, { type: f.type, min: f.min, max: f.max });
      case 'enum':
        return Object.assign(out, { type: 'enum', values: f.values });
      case 'bool':
      case 'string':
      case 'template':
      case 'record':
        return Object.assign(out, { type: f.type, record: f.record });
      default:
        // References to nodes and components have no place in a stage's form.
        return Object.assign(out, { type: f.type, hidden: true });
    }
  }

  const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
  const pause = (ms) => new Promise((done) => setTimeout(done, ms));

  function load(onStatus) {
    return new Promise((resolve, reject) => {
      const canvas = document.getElementById('canvas');
      window.Module = {
        canvas,
        print: (t) => console.log(t),
        printErr: (t) => console.warn(t),
        setStatus: (t) => { if (t) onStatus(t); },
        locateFile: (p, prefix) => prefix + p + (window.skyEditorFiles[p] ? '?v=' + window.skyEditorFiles[p] : ''),
        onAbort: (what) => reject(new Error(`the engine stopped: ${what}`)),
        skyEditorReady: () => resolve(window.Module),
        skyEditorPlayEnded: (json) => {
          const done = glue.playDone;
          glue.playDone = null;
          if (done) done(JSON.parse(json));
        },
      };
      const script = document.createElement('script');
      script.src = 'editor-engine.js' + (window.skyEditorFiles['editor-engine.js'] ? '?v=' + window.skyEditorFiles['editor-engine.js'] : '');
      script.async = true;
      script.onerror = () => reject(new Error('editor-engine.js could not be loaded'));
      document.body.append(script);
    });
  }

  const glue = {
    playDone: null,
    async start(onStatus) {
      const M = await load(onStatus);
      const c = (name, ret, args) => M.cwrap(name, ret, args);
      const api = {
        stages: c('SkyEditorStages', 'string', []),
        shippedFile: c('SkyEditorShippedSceneFile', 'string', []),
        setStage: c('SkyEditorSetStage', 'string', ['number', 'string']),
        getLook: c('SkyEditorGetLook', 'string', ['number']),
        setLook: c('SkyEditorSetLook', 'string', ['number', 'string']),
        loadFile: c('SkyEditorLoadSceneFile', 'string', ['string']),
        validate: c('SkyEditorValidate', 'string', []),
        schema: c('SkyEditorSchema', 'string', []),
        preview: c('SkyEditorDrawPreview', 'string', ['number', 'string', 'number']),
        thumbnail: c('SkyEditorDrawThumbnail', 'string', ['string', 'string', 'number']),
        play: c('SkyEditorPlay', 'string', ['number', 'number']),
        playStop: c('SkyEditorPlayStop', 'string', []),
        botStart: c('SkyEditorBotStart', 'string', ['number', 'number', 'number']),
        botStep: c('SkyEditorBotStep', 'string', ['number']),
        botCancel: c('SkyEditorBotCancel', 'string', []),
      };
      const info = answer(api.stages(), 'the stage list');
      const schema = answer(api.schema(), 'the schema');
      const fieldsOf = (name) => ((schema.records[name] || {}).fields || []).map(field);
      // Which look each stage wears (the engine's rule), and one stage of each look to set it by.
      const looks = info.stages.map((s, i) => {
        const r = JSON.parse(api.getLook(i));
        return r && r.ok !== false ? { look: r.look, stages: r.stages || [i] } : null;
      });
      const byLook = new Map();
      looks.forEach((l, i) => { if (l && !byLook.has(l.look)) byLook.set(l.look, i); });
      // What the engine holds now, stage by stage and look by look (JSON text), so an edit sends
      // only what changed.
      let held = null;
      let heldLooks = null;
      let lastResult = null;
      const errorsOf = (r) => (r.errors || []).map((e) => ({ path: e.path || '', message: e.reason, line: e.line,
        file: e.file, stage: e.stage }));
      // A picture the engine draws into a 2D canvas of ours, as an image URL.
      const scratch = document.createElement('canvas');
      scratch.id = 'sky-editor-picture';
      scratch.hidden = true;
      document.body.append(scratch);
      const picture = async (draw, what) => {
        for (let tries = 0; ; ++tries) {
          try {
            answer(draw(), what);
            return scratch.toDataURL('image/png');
          } catch (e) {
            // Playing or a bot job holds the engine's one level: draw once it is free.
            if (!e.busy || tries > 600) throw e;
            await pause(500);
          }
        }
      };
      return {
        canvas: M.canvas,
        listPath: info.listPath,
        sceneText: () => api.shippedFile(),
        schema: () => ({ stage: fieldsOf(schema.stage), block: fieldsOf(schema.block), look: fieldsOf(schema.look) }),
        lookOf: (i) => looks[i] || null,
        templates: () => schema.templates.slice(),
        // Brings the engine's stages and looks to these and returns validate's errors for the file.
        async apply(stages, lookList) {
          const now = stages.map((s) => JSON.stringify(s));
          const nowLooks = (lookList || []).map((l) => JSON.stringify(l));
          if (!held) held = now.map(() => null);
          if (!heldLooks) heldLooks = nowLooks.map(() => null);
          let r = null;
          for (let i = 0; i < now.length; ++i) {
            if (held[i] === now[i]) continue;
            r = answer(api.setStage(i, now[i]), `stage ${i + 1}`);
            if (r.applied === false) throw new Error(errorsOf(r).map((e) => e.line || e.message).join('; '));
            held[i] = now[i];
          }
          for (let k = 0; k < nowLooks.length; ++k) {
            if (heldLooks[k] === nowLooks[k] || !byLook.has(k)) continue;
            r = answer(api.setLook(byLook.get(k), nowLooks[k]), `look ${k + 1}`);
            if (r.applied === false) throw new Error(errorsOf(r).map((e) => e.line || e.message).join('; '));
            heldLooks[k] = nowLooks[k];
          }
          lastResult = r || lastResult || answer(api.validate(), 'validate');
          return errorsOf(lastResult);
        },
        // A whole scene file, opened: the engine takes it as its edited file.
        openFile(text, stages, lookList) {
          const r = answer(api.loadFile(text), 'open');
          if (r.applied === false) throw new Error(errorsOf(r).map((e) => e.line || e.message).join('; '));
          held = stages.map((s) => JSON.stringify(s));
          heldLooks = (lookList || []).map((l) => JSON.stringify(l));
          lastResult = r;
          return errorsOf(r);
        },
        preview: (index, size) => picture(() => api.preview(index, scratch.id, size), 'the preview'),
        thumbnail: (template, size) => picture(() => api.thumbnail(template, scratch.id, size), `the thumbnail of ${template}`),
        // Resolves with the engine's end report when the play ends (by itself, Esc or stop()).
        play(index, bot) {
          return new Promise((resolve, reject) => {
            glue.playDone = resolve;
            try {
              answer(api.play(index, bot ? 1 : 0), 'play');
            } catch (e) {
              glue.playDone = null;
              reject(e);
            }
          });
        },
        stop() {
          if (!glue.playDone) return null;
          const r = JSON.parse(api.playStop());
          const done = glue.playDone;
          glue.playDone = null;
          if (done) done(r);
          return r;
        },
        // The bot over seeds 1..seeds on the edited stage (and the shipped one when asked):
        // report's per-stage summaries; `progress` hears each step.
        async bot(index, seeds, alsoShipped, progress) {
          answer(api.botStart(index, seeds, alsoShipped ? 1 : 0), 'the bot');
          for (;;) {
            const r = answer(api.botStep(25), 'the bot');
            if (progress) progress(r);
            if (!r.running) return r;
            await frame();
          }
        },
        cancelBot: () => answer(api.botCancel(), 'the bot'),
      };
    },
  };
  window.SkyEditorEngine = glue;
})();
