// The measurement both built-in file benchmark programs run in their page. `files` lists each
// file as {path, size}: its path below an origin and the length its body must have. `quick`
// shrinks every count to a few requests: it checks that the measurement runs, not how fast.

let fileRequests = 0;

// Every request reads the whole body, as a page does, and is checked, so that a wrong answer
// cannot pass for a fast one.
async function readFile(url, size) {
  fileRequests++;
  const response = await fetch(url);
  const body = await response.arrayBuffer();
  if (response.status !== 200 || body.byteLength !== size)
    throw new Error(`${url}: status ${response.status}, ${body.byteLength} bytes, not ${size}`);
  return response;
}

// Keeps 32 requests of `url` in flight until `spell` milliseconds are over, then lets them
// finish; resolves with how many there were.
function burstOf(url, size, spell) {
  return new Promise((resolve, reject) => {
    const start = performance.now();
    let started = 0;
    let finished = 0;
    const next = () => {
      if (performance.now() - start >= spell) {
        if (finished === started) resolve(finished);
        return;
      }
      started++;
      readFile(url, size).then(() => {
        finished++;
        next();
      }, reject);
    };
    for (let k = 0; k < 32; k++) next();
  });
}

// How the files' requests are timed. Without cross-origin isolation, which a page of a custom
// scheme cannot have, WebKit rounds the clock to whole milliseconds: single requests are shorter
// than that, so only batches are timed. A batch runs for a set number of clock steps, not a set
// number of requests, so that however fast the machine answers, its time per request is read to
// within 1 %.
function fileTiming(quick) {
  const tick = clockTick();
  return {
    tick,
    warmUps: quick ? 2 : 200,
    spell: (quick ? 2 : 100) * tick,
    batches: quick ? 1 : 7,
    bursts: quick ? 1 : 9,
  };
}

// Times `url` for one spell: one request at a time ("batch": microseconds per request, at least
// one request) or with 32 in flight ("burst": requests per second). Resolves with {value, done}:
// the figure and how many requests it took.
async function timeSpell(kind, url, size, spell) {
  const start = performance.now();
  let done = 0;
  if (kind === 'batch') {
    do {
      await readFile(url, size);
      done++;
    } while (performance.now() - start < spell);
    return { value: ((performance.now() - start) * 1000) / done, done };
  }
  done = await burstOf(url, size, spell);
  return { value: done / ((performance.now() - start) / 1000), done };
}

// One spell of `kind` by `run`, added to `figure` with the CPU time per request it took.
async function addSpell(figure, kind, run) {
  const cpuBegin = await cpuTime();
  const { value, done } = await run();
  const cpu = ((await cpuTime()) - cpuBegin) / done;
  if (kind === 'batch') {
    figure.batches.push(value);
    figure.cpuBatches += cpu;
  } else {
    figure.bursts.push(value);
    figure.cpuBursts += cpu;
  }
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

function newFigure(fields) {
  return { ...fields, batches: [], bursts: [], cpuBatches: 0, cpuBursts: 0 };
}

// A file's figures: medians of its batches and bursts, and its CPU time per request, in
// microseconds, of all the program's processes.
function summary(figure, timing) {
  const { batches, bursts, cpuBatches, cpuBursts, ...fields } = figure;
  return {
    ...fields,
    microseconds: median(batches),
    perSecond: median(bursts),
    cpuMicroseconds: (cpuBatches * 1000) / timing.batches,
    cpuInFlight: (cpuBursts * 1000) / timing.bursts,
  };
}

// Each file below the page's own origin. Resolves with {clockTick, origin, requests,
// files: {path: figures}}, where the figures also say the answer's content type and reader.
async function measureFiles(files, quick) {
  const timing = fileTiming(quick);
  const figures = {};
  for (const { path, size } of files) {
    const first = await readFile(path, size);
    figures[path] = newFigure({
      size,
      type: first.headers.get('Content-Type'),
      reader: first.headers.get('Access-Control-Allow-Origin'),
    });
  }
  for (let i = 0; i < timing.warmUps; i++)
    for (const { path, size } of files) await readFile(path, size);

  // The files take turns, batch by batch, so that a slow spell of the machine falls on all.
  for (const [kind, count] of [['batch', timing.batches], ['burst', timing.bursts]])
    for (let n = 0; n < count; n++)
      for (const { path, size } of files)
        await addSpell(figures[path], kind, () => timeSpell(kind, path, size, timing.spell));

  const out = {};
  for (const [path, f] of Object.entries(figures)) out[path] = summary(f, timing);
  return { clockTick: timing.tick, origin: location.origin, requests: fileRequests, files: out };
}

// The same files from two handlers in this one page, spell for spell in turns (which goes first
// changes every time). `frames` are two frames of the page that run serveSpells(), ours first,
// each at the origin of its handler: whatever the process and the machine do to one side falls
// on both, so the ratio of the two shows the handlers alone. Resolves with {ours, floor: {path:
// figures}, floorRequests}.
async function measurePairs(files, frames, quick) {
  const timing = fileTiming(quick);
  const requests = [0, 0];
  // Each side has at most one spell asked at a time, answered by a plain message from its frame.
  // A message channel per spell would cost WebKit about 18 ms of work in the web and network
  // processes each time, which would fall on the spells' CPU time.
  const waiting = [null, null];
  window.addEventListener('message', (event) => {
    const s = frames.indexOf(event.source);
    if (s < 0 || !waiting[s]) return;
    requests[s] = event.data.requests;
    const resolve = waiting[s];
    waiting[s] = null;
    resolve(event.data);
  });
  const sides = frames.map((frame, s) => (kind, path, size, spell) =>
    new Promise((resolve) => {
      waiting[s] = resolve;
      frame.postMessage({ kind, path, size, spell }, '*');
    }));
  const figures = [{}, {}];
  for (const { path } of files) for (const side of figures) side[path] = newFigure({});
  for (const { path, size } of files)
    for (let i = 0; i <= timing.warmUps; i++)
      for (const side of sides) await side('batch', path, size, 0);
  for (const [kind, count] of [['batch', timing.batches], ['burst', timing.bursts]])
    for (let n = 0; n < count; n++)
      for (const { path, size } of files)
        for (let k = 0; k < 2; k++) {
          const s = (n + k) % 2;
          await addSpell(figures[s][path], kind, () => sides[s](kind, path, size, timing.spell));
        }

  const out = [{}, {}];
  for (let s = 0; s < 2; s++)
    for (const [path, f] of Object.entries(figures[s])) out[s][path] = summary(f, timing);
  return { ours: out[0], floor: out[1], floorRequests: requests[1] };
}

// One side of measurePairs: times each spell its parent asks for and answers it, with the
// requests the frame has made so far.
function serveSpells() {
  window.addEventListener('message', async (event) => {
    if (event.source !== window.parent) return;
    const { kind, path, size, spell } = event.data;
    const figure = await timeSpell(kind, path, size, spell);
    window.parent.postMessage({ ...figure, requests: fileRequests }, '*');
  });
}

// The fetches a counting run makes: `count` of each file, one at a time, from each of the page's
// two handlers, ours at the page's origin and the floor's at `floorOrigin`, each handler's
// between their own two marks and after a tenth as many uncounted. Which handler goes first
// changes from file to file. Resolves with {"<path> ours" and "<path> floor": {counted, dump}}.
async function countFiles(files, floorOrigin, count) {
  const counts = {};
  for (const [n, { path, size }] of files.entries()) {
    const sides = [['ours', path], ['floor', floorOrigin + path]];
    if (n % 2) sides.reverse();
    for (const [side, url] of sides)
      counts[`${path} ${side}`] = await countCalls(() => readFile(url, size), () => true,
                                                   count / 10, count);
  }
  return counts;
}
