// The web view's own channel: window.ipc.postMessage hands a text to the native message handler.
(function () {
  const handler = window.webkit.messageHandlers.{{message_handler}};
  // Bound now, so a page that later replaces the prototype method sees nothing.
  const post = handler.postMessage.bind(handler);
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: function postMessage(message) {
        post(message);
      },
    }),
  });
})();
