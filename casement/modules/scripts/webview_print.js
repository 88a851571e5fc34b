(function () {
  const internals = window.{{internals}};
  window.print = function print() {
    return internals.invoke('plugin:webview|print');
  };
})();
