// The web view's own channel: window.ipc.postMessage hands a text to the native message handler.
// Every text goes out behind this page load's token, which tells the native side which page
// posted it (the web view does not say). The answers come back through a global named after the
// token, which no other page load has.
(function () {
  const handler = window.webkit.messageHandlers.{{message_handler}};
  // Bound now, so a page that later replaces the prototype method sees nothing.
  const post = handler.postMessage.bind(handler);
  let token = '';
  for (const word of crypto.getRandomValues(new Uint32Array(4))) {
    token += word.toString(16).padStart(8, '0');
  }
  Object.defineProperty(window, '{{page_token}}', { value: token });
  Object.defineProperty(window, '{{page_channel_prefix}}' + token, {
    value: Object.freeze({
      runCallback: function runCallback(id, value) {
        window.{{internals}}.runCallback(id, value);
      },
    }),
  });
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: function postMessage(message) {
        post(token + message);
      },
    }),
  });
})();
