// What every measuring script of the suite uses, ahead of its own.

// The smallest step of the page's clock, in milliseconds: 20 µs in a cross-origin-isolated page
// of this WebKit, a whole millisecond in any other. The measuring scripts read their times
// against it.
function clockTick() {
  let tick = Infinity;
  for (let i = 0; i < 20; i++) {
    const t0 = performance.now();
    let t1;
    do t1 = performance.now(); while (t1 === t0);
    tick = Math.min(tick, t1 - t0);
  }
  return tick;
}

// The CPU time, in milliseconds, that all of the measuring program's processes (its own, the web
// process and the network process) have used so far: the program answers the page message
// "cpuTime" with it. It moves far less with the machine's load than the page's clock does.
function cpuTime() {
  return window.webkit.messageHandlers.cpuTime.postMessage(null);
}

// The calls a counting run counts: makes `warm` calls of `next`, then `count` more between two
// "instructions" marks, which have callgrind write out the UI process's counts before and after;
// each answer is checked by `right`. Says how many it counted and which of callgrind's dumps
// holds their counts.
async function countCalls(next, right, warm, count) {
  const mark = (what) => window.webkit.messageHandlers.instructions.postMessage(what);
  for (let i = 0; i < warm; i++) if (!right(await next())) throw new Error('an answer came back wrong');
  await mark('start');
  for (let i = 0; i < count; i++) if (!right(await next())) throw new Error('an answer came back wrong');
  return { counted: count, dump: await mark('stop') };
}
