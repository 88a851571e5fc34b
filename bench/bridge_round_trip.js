// The measurement both benchmark programs run in their page. `call(payload)` sends one payload
// and resolves with the echoed value; `big(size)` makes a payload of `size` bytes and
// `sizeOf(echoed)` tells the size of what came back.
async function measureTransport(call, big, sizeOf) {
  const small = (i) => ({ n: i, text: 'ping' });
  for (let i = 0; i < 200; i++) await call(small(i));

  const rtts = [];
  for (let i = 0; i < 2000; i++) {
    const start = performance.now();
    await call(small(i));
    rtts.push(performance.now() - start);
  }
  rtts.sort((a, b) => a - b);

  const total = 6400;
  let started = 0;
  let finished = 0;
  const begin = performance.now();
  await new Promise((resolve) => {
    const next = () => {
      if (started >= total) return;
      call(small(started++)).then(() => (++finished === total ? resolve() : next()));
    };
    for (let k = 0; k < 64; k++) next();
  });
  const callsPerSecond = total / ((performance.now() - begin) / 1000);

  const sizes = {};
  for (const [name, size, repetitions] of [['1MiB', 1 << 20, 15], ['16MiB', 16 << 20, 5]]) {
    const payload = big(size);
    await call(payload);
    const times = [];
    for (let r = 0; r < repetitions; r++) {
      const start = performance.now();
      const echoed = await call(payload);
      times.push(performance.now() - start);
      if (sizeOf(echoed) !== size) throw new Error(`echo of ${name} came back wrong`);
    }
    times.sort((a, b) => a - b);
    sizes[name] = times[Math.floor(times.length / 2)];
  }
  return { p50: rtts[999], p99: rtts[1979], callsPerSecond, ...sizes };
}
