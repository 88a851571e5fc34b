(function () {
  const internals = window.{{internals}};
  const random = window.crypto.getRandomValues.bind(window.crypto);
  const callbacks = new Map();

  function convertFileSrc(filePath, protocol = 'asset') {
    return `${protocol}://localhost/${encodeURIComponent(filePath)}`;
  }

  // One array serves every draw: a call then allocates nothing for its identifiers.
  const draw = new Uint32Array(1);
  function freshId() {
    let id;
    do {
      random(draw);
      id = draw[0];
    } while (callbacks.has(id));
    return id;
  }

  function transformCallback(callback, once = false) {
    const id = freshId();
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

  // A call that cannot be sent (its payload does not encode, say) fails alone.
  function sendNow(message) {
    try {
      internals.ipc(message);
    } catch (failure) {
      runCallback(message.error, failure);
    }
  }

  // Calls made before the transport exists wait here and leave in order once it does.
  const waiting = [];
  function flush() {
    if (typeof internals.ipc !== 'function') {
      setTimeout(flush, 1);
      return;
    }
    while (waiting.length > 0) sendNow(waiting.shift());
  }
  function send(message) {
    if (waiting.length === 0 && typeof internals.ipc === 'function') {
      sendNow(message);
      return;
    }
    waiting.push(message);
    if (waiting.length === 1) setTimeout(flush, 0);
  }

  // Each call registers its two run-once callbacks directly: whichever runs forgets both.
  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = freshId();
      callbacks.set(callback, (value) => {
        callbacks.delete(callback);
        callbacks.delete(error);
        resolve(value);
      });
      const error = freshId();
      callbacks.set(error, (value) => {
        callbacks.delete(callback);
        callbacks.delete(error);
        reject(value);
      });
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
