// The web view's own channel: window.ipc.postMessage hands a text to the native message handler.
// Every text goes out behind this page load's token, which tells the native side which page
// posted it (the web view does not say). Its answer comes back to this page alone, as the value
// the handler's promise resolves with: one JSON text, where [id, value] or [id, base64 text, true]
// runs a callback with the value or the bytes and a string is an error for the console. Anything
// else (a call that was dropped answers nothing) is nothing.
(function () {
  const handler = window.webkit.messageHandlers.{{message_handler}};
  // This page's own internals, held from the start: an answer that arrives after the page has
  // been replaced finds, through window, the next page's, and must not run anything there.
  const internals = window.{{internals}};
  // Taken now, so a page that later replaces the prototype methods or JSON.parse sees nothing.
  const post = handler.postMessage.bind(handler);
  const apply = Reflect.apply;
  const then = Promise.prototype.then;
  const parse = JSON.parse;
  const fromBase64 = Uint8Array.fromBase64;
  const Bytes = Uint8Array;
  const decode = atob;
  const typedArray = Object.getPrototypeOf(Uint8Array.prototype);
  const buffer = Object.getOwnPropertyDescriptor(typedArray, 'buffer').get;
  const charCode = String.prototype.charCodeAt;
  function bytesOf(text) {
    if (fromBase64) return apply(buffer, apply(fromBase64, Bytes, [text]), []);
    const binary = decode(text);
    const bytes = new Bytes(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = apply(charCode, binary, [i]);
    return apply(buffer, bytes, []);
  }
  let token = '';
  for (const word of crypto.getRandomValues(new Uint32Array(4))) {
    token += word.toString(16).padStart(8, '0');
  }
  Object.defineProperty(window, '{{page_token}}', { value: token });
  function answer(reply) {
    if (typeof reply !== 'string') return;
    const read = parse(reply);
    if (typeof read === 'string') {
      console.error(read);
    } else if (typeof read === 'object' && read !== null) {
      internals.runCallback(read[0], read[2] ? bytesOf(read[1]) : read[1]);
    }
  }
  function ignore() {}
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: function postMessage(message) {
        apply(then, post(token + message), [answer, ignore]);
      },
    }),
  });
})();
