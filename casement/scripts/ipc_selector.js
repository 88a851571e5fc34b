(function () {
  const internals = window.{{internals}};
  Object.defineProperty(internals, 'ipc', {
    value: function ipc(message) {
      internals.postMessage(message);
    },
    enumerable: true,
  });
})();
