// The measurement both bridge benchmark programs run in their page. `call(payload)` sends one
// payload and resolves with the echoed value; `big(size)` makes a payload of `size` bytes and
// `sizeOf(echoed)` tells the size of what came back (with no `big`, only small calls are made).
// `quick` shrinks every count to a few calls: it checks that the measurement runs, not how fast.
// Beside each time, the CPU time the program's processes spent on the same calls: per call in
// microseconds ("cpu", "cpuInFlight"), per payload round trip in milliseconds ("cpu1MiB", ...).
async function measureTransport(call, big, sizeOf, quick) {
  const small = (i) => ({ n: i, text: 'ping' });
  const { p50, p99, cpu } = await measureRoundTrips((i) => call(small(i)), quick);

  const total = quick ? 128 : 6400;
  let started = 0;
  let finished = 0;
  const cpuBegin = await cpuTime();
  const begin = performance.now();
  await new Promise((resolve) => {
    const next = () => {
      if (started >= total) return;
      call(small(started++)).then(() => (++finished === total ? resolve() : next()));
    };
    for (let k = 0; k < 64; k++) next();
  });
  const callsPerSecond = total / ((performance.now() - begin) / 1000);
  const cpuInFlight = ((await cpuTime()) - cpuBegin) * 1000 / total;

  const sizes = {};
  const payloads = big ? [['1MiB', 1 << 20, quick ? 1 : 45], ['16MiB', 16 << 20, quick ? 1 : 15]] : [];
  for (const [name, size, repetitions] of payloads) {
    const payload = big(size);
    await call(payload);
    const times = [];
    const cpuBegin = await cpuTime();
    for (let r = 0; r < repetitions; r++) {
      const start = performance.now();
      const echoed = await call(payload);
      times.push(performance.now() - start);
      if (sizeOf(echoed) !== size) throw new Error(`echo of ${name} came back wrong`);
    }
    sizes['cpu' + name] = ((await cpuTime()) - cpuBegin) / repetitions;
    times.sort((a, b) => a - b);
    sizes[name] = times[Math.floor(times.length / 2)];
  }
  return { p50, p99, cpu, callsPerSecond, cpuInFlight, ...sizes };
}

// The median and 99th percentile, in milliseconds, of `call(i)` made one after another, and the
// CPU time per call in microseconds. As many calls go before them unmeasured: a page's hot
// functions are still being compiled, on the same two cores, well past its first few hundred
// calls, and one program measures each transport on a fresh page while the other has warmed up
// on the transports before it.
async function measureRoundTrips(call, quick) {
  const count = quick ? 20 : 4000;
  for (let i = 0; i < count; i++) await call(i);
  const rtts = [];
  const cpuBegin = await cpuTime();
  for (let i = 0; i < count; i++) {
    const start = performance.now();
    await call(i);
    rtts.push(performance.now() - start);
  }
  const cpu = ((await cpuTime()) - cpuBegin) * 1000 / count;
  rtts.sort((a, b) => a - b);
  const tick = clockTick();
  return { p50: quantile(rtts, 0.5, tick), p99: quantile(rtts, 0.99, tick), cpu };
}

// The `q` quantile of `sorted`, times read off a clock that steps by `tick`. Read straight off
// the list it could only move in whole steps, so it is placed within its step by how many times
// share that step and how many lie below it, as a quantile of grouped data is.
function quantile(sorted, q, tick) {
  const rank = sorted.length * q;
  const value = sorted[Math.ceil(rank) - 1];
  let below = 0;
  while (sorted[below] < value - tick / 2) below++;
  let through = below;
  while (through < sorted.length && sorted[through] < value + tick / 2) through++;
  return value - tick / 2 + ((rank - below) / (through - below)) * tick;
}

// The round trips a counting run makes: `count` echoes of 1 MiB, after a few uncounted ones,
// between the marks that have callgrind write out the UI process's counts before and after.
function countPayload(call, big, sizeOf, count) {
  const payload = big(1 << 20);
  return countCalls(() => call(payload), (echoed) => sizeOf(echoed) === 1 << 20, 3, count);
}

// The same for small calls: twenty times as many, after a tenth as many uncounted.
function countSmall(call, count) {
  let n = 0;
  let sent;
  const next = () => call(sent = { n: n++, text: 'ping' });
  return countCalls(next, (echoed) => echoed.n === sent.n, 2 * count, 20 * count);
}
