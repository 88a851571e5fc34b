(function () {
  Object.defineProperty(window, '{{presence_flag}}', { value: true });
  if (!Object.prototype.hasOwnProperty.call(window, '{{internals}}')) {
    const internals = {};
    Object.defineProperty(internals, 'plugins', { value: {}, enumerable: true });
    Object.defineProperty(window, '{{internals}}', { value: internals });
  }
})();
