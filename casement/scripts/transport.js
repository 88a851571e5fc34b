(function () {
  // Held in this closure only: no function of the internals object shows it, and it joins a
  // call's text only after every step a page could hook has run.
  const KEY = {{invoke_key}};
  const PLATFORM = {{platform}};
  const internals = window.{{internals}};

  // The intrinsics the encoding relies on, taken before any page script runs: a page may later
  // replace globals, prototype methods or Symbol.hasInstance, and sees none of this work.
  const uncurry = Function.prototype.bind.bind(Function.prototype.call);
  const getter = (object, name) => uncurry(Object.getOwnPropertyDescriptor(object, name).get);
  const fetch = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const isArray = Array.isArray;
  const isView = ArrayBuffer.isView;
  const U8 = Uint8Array;
  const TypedArray = Object.getPrototypeOf(Uint8Array.prototype);
  const typedArrayKind = getter(TypedArray, Symbol.toStringTag);
  const typedArrayLength = getter(TypedArray, 'length');
  const arraySlice = uncurry(Array.prototype.slice);
  const HeadersOf = Headers;
  const headersForEach = uncurry(Headers.prototype.forEach);
  const viewBuffer = getter(TypedArray, 'buffer');
  const viewOffset = getter(TypedArray, 'byteOffset');
  const viewLength = getter(TypedArray, 'byteLength');
  const dataViewBuffer = getter(DataView.prototype, 'buffer');
  const dataViewOffset = getter(DataView.prototype, 'byteOffset');
  const dataViewLength = getter(DataView.prototype, 'byteLength');
  const bufferLength = getter(ArrayBuffer.prototype, 'byteLength');
  const mapSize = getter(Map.prototype, 'size');
  const mapForEach = uncurry(Map.prototype.forEach);
  const fromCharCode = String.fromCharCode;
  const apply = uncurry(Function.prototype.apply);
  const btoa = window.btoa.bind(window);
  const toBase64 = U8.prototype.toBase64 ? uncurry(U8.prototype.toBase64) : null;
  const subarray = uncurry(TypedArray.subarray);
  const ipc = window.ipc;

  // Brand checks instead of instanceof, which a page can answer for itself. Plain data (numbers,
  // texts, plain objects and arrays) is told apart by its prototype first: a check that throws
  // costs too much to run on every value of a payload.
  const getPrototypeOf = Object.getPrototypeOf;
  const ObjectPrototype = Object.prototype;
  const ArrayPrototype = Array.prototype;
  function special(value) {
    if (value === null || typeof value !== 'object') return false;
    const prototype = getPrototypeOf(value);
    return prototype !== ObjectPrototype && prototype !== ArrayPrototype && prototype !== null;
  }
  function branded(check, value) {
    try {
      check(value);
      return true;
    } catch (e) {
      return false;
    }
  }
  const isArrayBuffer = (value) => special(value) && branded(bufferLength, value);
  // The kind of a typed array ("Uint8Array"); nothing for a DataView or any other value.
  const isUint8Array = (value) => typedArrayKind(value) === 'Uint8Array';

  function isRaw(value) {
    return isArrayBuffer(value) || isView(value) || isArray(value);
  }

  function bytesOf(value) {
    if (isArrayBuffer(value)) return new U8(value);
    if (isView(value)) {
      return typedArrayKind(value) === undefined
        ? new U8(dataViewBuffer(value), dataViewOffset(value), dataViewLength(value))
        : new U8(viewBuffer(value), viewOffset(value), viewLength(value));
    }
    const bytes = new U8(value.length);
    for (let i = 0; i < bytes.length; i++) bytes[i] = value[i];
    return bytes;
  }

  // A plain array of the byte values; slice creates its elements without calling any setter.
  const byteArray = (bytes) => arraySlice(bytes);

  function replacer(key, value) {
    if (value === null || typeof value !== 'object') return value;
    if (special(value)) {
      if (branded(mapSize, value)) {
        const entries = { __proto__: null };
        mapForEach(value, (item, name) => {
          entries[name] = item;
        });
        return entries;
      }
      if (isUint8Array(value)) return byteArray(value);
      if (branded(bufferLength, value)) return byteArray(new U8(value));
    }
    if ('{{to_ipc_hook}}' in value) return value['{{to_ipc_hook}}']();
    return value;
  }

  function base64(bytes) {
    if (toBase64) return toBase64(bytes);
    let binary = '';
    for (let i = 0; i < typedArrayLength(bytes); i += 0x8000) {
      binary += apply(fromCharCode, null, subarray(bytes, i, i + 0x8000));
    }
    return btoa(binary);
  }

  // Our own records have no prototype (__proto__: null in their literals), so no setter or
  // getter a page puts on Object.prototype is ever called with them.
  function headersOf(options) {
    const headers = { __proto__: null };
    if (options && options.headers) {
      headersForEach(new HeadersOf(options.headers), (value, name) => {
        headers[name] = value;
      });
    }
    return headers;
  }

  // The message's text, written out by hand so that the key joins it only at the very end.
  function sendMessage(message) {
    const raw = isRaw(message.payload);
    const payload = raw ? stringify(base64(bytesOf(message.payload))) : stringify(message.payload, replacer);
    const options = message.options ? stringify({ __proto__: null, headers: headersOf(message.options) }) : undefined;
    let text = '{"cmd":' + stringify(String(message.cmd));
    text += ',"callback":' + stringify(message.callback) + ',"error":' + stringify(message.error);
    if (payload !== undefined) text += ',"payload":' + payload;
    if (options !== undefined) text += ',"options":' + options;
    if (raw) text += ',"{{message_raw_member}}":true';
    ipc.postMessage(text + ',"{{message_key_member}}":' + stringify(KEY) + '}');
  }

  function readBody(response) {
    const type = response.headers.get('Content-Type') || '';
    if (type.startsWith('application/json')) return response.json();
    if (type.startsWith('text/')) return response.text();
    return response.arrayBuffer();
  }

  let useMessages = false;
  // Whether the scheme has answered this page. A request that fails before any answer has come
  // found the scheme out of the page's reach (a policy that does not allow it, say) and never
  // reached the program, so its call goes again as a script message. One that fails once the
  // scheme has answered may have reached the program and run before its answer was cut off on
  // the way back (by a navigation, most often): sent again it would run twice, so it fails
  // instead.
  let schemeAnswered = false;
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
    const body = raw ? bytesOf(message.payload) : stringify(message.payload, replacer);
    const headers = headersOf(message.options);
    const url = urlOf(message.cmd);
    headers['Content-Type'] = raw ? 'application/octet-stream' : 'application/json';
    headers['{{callback_header}}'] = String(message.callback);
    headers['{{error_header}}'] = String(message.error);
    headers['{{invoke_key_header}}'] = KEY;
    let id;
    fetch(url, { __proto__: null, method: 'POST', body, headers })
      .then((response) => {
        schemeAnswered = true;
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
          if (schemeAnswered) {
            internals.runCallback(
              message.error,
              `the call's answer was cut off (${failure}); the call may have run, so it is not ` +
                'sent again',
            );
          } else {
            sendMessage(message);
          }
        },
      );
  }

  Object.defineProperty(internals, 'postMessage', { value: postMessage, enumerable: true });
})();
