// The measurement both built-in file benchmark programs run in their page. `files` lists each
// file as {path, size}: its path below the page's own origin and the length its body must have.
// Resolves with {clockTick, requests, files: {path: figures}}. `quick` shrinks every count to a
// few requests: it checks that the measurement runs, not how fast.
async function measureFiles(files, quick) {
  let requests = 0;
  // Every request reads the whole body, as a page does, and is checked, so that a wrong answer
  // cannot pass for a fast one.
  const read = async (path, size) => {
    requests++;
    const response = await fetch(path);
    const body = await response.arrayBuffer();
    if (response.status !== 200 || body.byteLength !== size)
      throw new Error(`${path}: status ${response.status}, ${body.byteLength} bytes, not ${size}`);
    return response;
  };
  const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

  // Without cross-origin isolation, which a page of a custom scheme cannot have, WebKit rounds
  // the clock to whole milliseconds: single requests are shorter than that, so only batches are
  // timed.
  const tick = clockTick();

  const figures = {};
  for (const { path, size } of files) {
    const first = await read(path, size);
    figures[path] = {
      size,
      type: first.headers.get('Content-Type'),
      reader: first.headers.get('Access-Control-Allow-Origin'),
      batches: [],
      bursts: [],
      cpuBatches: 0,
      cpuBursts: 0,
    };
  }
  for (let i = 0; i < (quick ? 2 : 200); i++) for (const { path, size } of files) await read(path, size);

  // The files take turns, batch by batch, so that a slow spell of the machine falls on all. A
  // batch runs for a set number of clock steps, not a set number of requests, so that however
  // fast the machine answers, its time per request is read to within 1 %.
  const steps = quick ? 2 : 100;
  const spell = steps * tick;
  const batches = quick ? 1 : 7;
  for (let b = 0; b < batches; b++) {
    for (const { path, size } of files) {
      const cpuBegin = await cpuTime();
      const start = performance.now();
      let done = 0;
      while (performance.now() - start < spell) {
        await read(path, size);
        done++;
      }
      figures[path].batches.push(((performance.now() - start) * 1000) / done);
      figures[path].cpuBatches += ((await cpuTime()) - cpuBegin) / done;
    }
  }

  // A burst keeps 32 requests in flight until its spell is over, then lets them finish.
  const bursts = quick ? 1 : 9;
  const inFlight = 32;
  const burst = (path, size) =>
    new Promise((resolve, reject) => {
      const start = performance.now();
      let started = 0;
      let finished = 0;
      const next = () => {
        if (performance.now() - start >= spell) {
          if (finished === started) resolve(finished);
          return;
        }
        started++;
        read(path, size).then(() => {
          finished++;
          next();
        }, reject);
      };
      for (let k = 0; k < inFlight; k++) next();
    });
  for (let r = 0; r < bursts; r++) {
    for (const { path, size } of files) {
      const cpuBegin = await cpuTime();
      const start = performance.now();
      const done = await burst(path, size);
      figures[path].bursts.push(done / ((performance.now() - start) / 1000));
      figures[path].cpuBursts += ((await cpuTime()) - cpuBegin) / done;
    }
  }

  const out = {};
  for (const [path, f] of Object.entries(figures))
    out[path] = {
      size: f.size,
      type: f.type,
      reader: f.reader,
      microseconds: median(f.batches),
      perSecond: median(f.bursts),
      // The CPU time of all the program's processes per request, in microseconds.
      cpuMicroseconds: (f.cpuBatches * 1000) / batches,
      cpuInFlight: (f.cpuBursts * 1000) / bursts,
    };
  return { clockTick: tick, origin: location.origin, requests, files: out };
}
