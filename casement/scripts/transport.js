(function () {
  // Held in this closure only: no function of the internals object shows it.
  const KEY = {{invoke_key}};
  const PLATFORM = {{platform}};
  const internals = window.{{internals}};
  // Captured before any page script runs, so a page cannot wrap them to see a call's headers.
  const fetch = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const ipc = window.ipc;

  function isRaw(value) {
    return value instanceof ArrayBuffer || ArrayBuffer.isView(value) || Array.isArray(value);
  }

  function bytesOf(value) {
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (ArrayBuffer.isView(value)) {
      return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    }
    return Uint8Array.from(value);
  }

  function replacer(key, value) {
    if (value instanceof Map) return Object.fromEntries(value);
    if (value instanceof Uint8Array) return Array.from(value);
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
    if (value !== null && typeof value === 'object' && '{{to_ipc_hook}}' in value) {
      return value['{{to_ipc_hook}}']();
    }
    return value;
  }

  function toBase64(bytes) {
    if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  }

  // Our own records have no prototype (__proto__: null in their literals), so no setter or
  // getter a page puts on Object.prototype is ever called with them.
  function headersOf(options) {
    const headers = { __proto__: null };
    if (options && options.headers) {
      new Headers(options.headers).forEach((value, name) => {
        headers[name] = value;
      });
    }
    return headers;
  }

  function sendMessage(message) {
    const raw = isRaw(message.payload);
    const text = {
      __proto__: null,
      cmd: message.cmd,
      callback: message.callback,
      error: message.error,
      payload: raw ? toBase64(bytesOf(message.payload)) : message.payload,
      options: message.options ? { __proto__: null, headers: headersOf(message.options) } : undefined,
    };
    if (raw) text['{{message_raw_member}}'] = true;
    text['{{message_key_member}}'] = KEY;
    ipc.postMessage(stringify(text, replacer));
  }

  function readBody(response) {
    const type = response.headers.get('Content-Type') || '';
    if (type.startsWith('application/json')) return response.json();
    if (type.startsWith('text/')) return response.text();
    return response.arrayBuffer();
  }

  let useMessages = false;
  // Command keys repeat, so their addresses are made once. A plain record, not a Map: a page
  // can replace Map's methods, and with them where a request carrying the key would go.
  const urls = { __proto__: null };
  function urlOf(cmd) {
    const key = String(cmd);
    return urls[key] || (urls[key] = internals.convertFileSrc(key, '{{scheme}}'));
  }

  function postMessage(message) {
    if (useMessages) {
      sendMessage(message);
      return;
    }
    const raw = isRaw(message.payload);
    const headers = headersOf(message.options);
    headers['Content-Type'] = raw ? 'application/octet-stream' : 'application/json';
    headers['{{callback_header}}'] = String(message.callback);
    headers['{{error_header}}'] = String(message.error);
    headers['{{invoke_key_header}}'] = KEY;
    const body = raw ? bytesOf(message.payload) : stringify(message.payload, replacer);
    let id;
    fetch(urlOf(message.cmd), { __proto__: null, method: 'POST', body, headers })
      .then((response) => {
        id = response.headers.get('{{status_header}}') === 'ok' ? message.callback : message.error;
        return readBody(response);
      })
      .then(
        (value) => internals.runCallback(id, value),
        (failure) => {
          if (!useMessages) {
            useMessages = true;
            console.warn(
              `IPC custom scheme failed (${failure}); on ${PLATFORM} this page now sends ` +
                'its calls as script messages',
            );
          }
          sendMessage(message);
        },
      );
  }

  Object.defineProperty(internals, 'postMessage', { value: postMessage, enumerable: true });
})();
