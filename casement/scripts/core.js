(function () {
  const internals = window.{{internals}};
  const random = window.crypto.getRandomValues.bind(window.crypto);
  const callbacks = new Map();

  function convertFileSrc(filePath, protocol = 'asset') {
    return `${protocol}://localhost/${encodeURIComponent(filePath)}`;
  }

  function transformCallback(callback, once = false) {
    let id;
    do {
      id = random(new Uint32Array(1))[0];
    } while (callbacks.has(id));
    callbacks.set(
      id,
      once
        ? (data) => {
            callbacks.delete(id);
            return callback && callback(data);
          }
        : callback,
    );
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id);
    if (!callback) {
      console.warn(
        `Callback ${id} not found: the page was probably reloaded while a native call was ` +
          'still running',
      );
      return;
    }
    callback(data);
  }

  // Calls made before the transport exists wait here and leave in order once it does.
  const waiting = [];
  function flush() {
    if (typeof internals.ipc !== 'function') {
      setTimeout(flush, 1);
      return;
    }
    while (waiting.length > 0) internals.ipc(waiting.shift());
  }
  function send(message) {
    if (waiting.length === 0 && typeof internals.ipc === 'function') {
      internals.ipc(message);
      return;
    }
    waiting.push(message);
    if (waiting.length === 1) setTimeout(flush, 0);
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((value) => {
        callbacks.delete(error);
        resolve(value);
      }, true);
      const error = transformCallback((value) => {
        callbacks.delete(callback);
        reject(value);
      }, true);
      send({ cmd, callback, error, payload, options });
    });
  }

  const members = {
    convertFileSrc,
    transformCallback,
    unregisterCallback,
    runCallback,
    callbacks,
    invoke,
  };
  for (const [name, value] of Object.entries(members)) {
    Object.defineProperty(internals, name, { value, enumerable: true });
  }
})();
