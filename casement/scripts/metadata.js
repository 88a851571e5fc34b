Object.defineProperty(window.{{internals}}, 'metadata', {
  value: {
    currentWindow: { label: {{window_label}} },
    currentWebview: { label: {{webview_label}} },
  },
  enumerable: true,
});
