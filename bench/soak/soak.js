// The soak's page: keeps 128 calls of mixed kinds in flight through the bridge, and 4 fetches of
// the built-in files, until the page goes away or the program asks it to finish. Each call's
// promise must settle with its own answer, over this page's transport, and settle before the
// page finishes; a second answer to a call, or an answer to a call the page did not make, finds
// no callback and shows as the bridge's warning of one not found. The plug-in's calls carry the
// page load and their number, so that the program can tell one it takes twice. The page reports what
// it has seen, cumulatively for this load, through the message handler "soak", whose reply to
// {files: true} is the store's files and their sizes.
function soak(transport) {
  const I = window.__CASEMENT_INTERNALS__;
  const ask = (message) => window.webkit.messageHandlers.soak.postMessage(JSON.stringify(message));
  const load = [...crypto.getRandomValues(new Uint32Array(2))].map((w) => w.toString(16)).join('');
  const tally = {
    load, transport, started: 0, settled: 0, wrong: 0, firstWrong: [], strays: 0,
    fallbacks: 0, stuck: 0, inFlight: 0, files: 0, filesWrong: 0, filesInFlight: 0, leftWith: null,
  };
  const warn = console.warn.bind(console);
  console.warn = (...words) => {
    const text = words.join(' ');
    if (text.startsWith('Callback ')) tally.strays++;
    // The message page moves at its first call, as its policy means it to.
    else if (transport === 'scheme' && text.startsWith('IPC custom scheme failed')) tally.fallbacks++;
    warn(...words);
  };

  const greeting = (name) => `Hello, ${name}! You've been greeted from C++!`;
  const bytes = (v) => new Uint8Array(v);
  const big = new Uint8Array(100 * 1024).map((_, k) => k & 255);
  // Each kind: the call, and the test of its answer or of its failure (none: it must not fail).
  const kinds = [
    (i) => [I.invoke('plugin:soak|echo', {i, load}), (v) => v.i === i && v.via === transport],
    (i) => [I.invoke('plugin:soak|echo', new Uint8Array([i & 255, (i >> 8) & 255, 7])),
            (v) => bytes(v).length === 3 && bytes(v)[0] === (i & 255) && bytes(v)[1] === ((i >> 8) & 255)],
    (i) => [I.invoke('greet', {name: 'n' + i}), (v) => v === greeting('n' + i)],
    (i) => [I.invoke('plugin:soak|secret', {i}), null,
            (e) => e === 'Command plugin:soak|secret not allowed by ACL'],
    (i) => [I.invoke('plugin:soak|later', {i, load}), (v) => v.i === i && v.via === transport],
    (i) => [I.invoke('plugin:soak|fail', {i, load}), null, (e) => e === `failed ${i}`],
    (i) => [I.invoke('greet', {name: i}), null,
            (e) => typeof e === 'string' && e.startsWith('invalid args `name` for command `greet`')],
    (i) => [I.invoke('nothing', {i}), null, (e) => e === 'Command nothing not found'],
  ];
  const large = (i) => [I.invoke('plugin:soak|echo', big),
                        (v) => bytes(v).length === big.length && bytes(v)[i % big.length] === (i & 255)];

  // Once the page is being replaced, WebKit stops its requests, and the calls that were on their
  // way over the scheme fail and go again as script messages, which the shell judges by a page
  // that is no longer the one shown: from then on nothing the page sees is its own to check. It
  // reports how many calls it left in flight, and starts no more.
  let leaving = false;
  addEventListener('beforeunload', () => {
    leaving = true;
    tally.leftWith = started.size;
    report();
  });

  let finishing = null;
  const started = new Map();  // call number -> when it started
  const settle = (i, good, got) => {
    if (leaving) return;
    started.delete(i);
    tally.settled++;
    if (!good && tally.wrong++ < 5) tally.firstWrong.push({i, got: String(got).slice(0, 200)});
    if (tally.settled % 500 === 0) report();
    next();
  };
  const next = () => {
    if (leaving) return;
    if (finishing) return finishing.check();
    const i = tally.started++;
    started.set(i, performance.now());
    // One call in 101 carries 100 KiB instead; 101 shares no factor with the kinds, so it stands
    // in for each kind alike.
    const [promise, ok, failed] = (i % 101 === 100 ? large : kinds[i % kinds.length])(i);
    promise.then((v) => settle(i, ok !== null && ok(v), JSON.stringify(v)),
                 (e) => settle(i, failed !== undefined && failed(e), 'failed: ' + e));
  };

  // A call still unanswered after 30 s on a live page is counted as stuck, once per report.
  const report = () => {
    const now = performance.now();
    tally.stuck = 0;
    for (const at of started.values()) if (now - at > 30000) tally.stuck++;
    tally.inFlight = started.size;
    ask({tally});
  };

  const fetchFiles = (files) => {
    const paths = Object.keys(files);
    let n = 0;
    const fetchOne = () => {
      if (leaving) return;
      if (finishing) return finishing.check();
      const path = paths[n++ % paths.length];
      tally.filesInFlight++;
      fetch(path, {cache: 'no-store'})
        .then((r) => r.ok ? r.arrayBuffer() : Promise.reject(new Error(r.status)))
        .then((body) => body.byteLength === files[path] || `${path}: ${body.byteLength} bytes`,
              (e) => `${path}: ${e}`)
        .then((good) => {
          if (leaving) return;
          tally.filesInFlight--;
          tally.files++;
          if (good !== true && tally.filesWrong++ < 5) tally.firstWrong.push({file: good});
          fetchOne();
        });
    };
    for (let k = 0; k < 4; k++) fetchOne();
  };

  // Stops starting calls and fetches, and resolves with the tally once every one has settled.
  window.soakFinish = () => new Promise((done) => {
    finishing = {check: () => {
      if (started.size === 0 && tally.filesInFlight === 0) {
        report();
        done(JSON.stringify(tally));
      }
    }};
    finishing.check();
  });

  ask({files: true}).then((reply) => {
    fetchFiles(JSON.parse(reply));
    for (let k = 0; k < 128; k++) next();
  });
}
