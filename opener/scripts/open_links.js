// Link clicks meant for another window (target "_blank", Ctrl or Shift held) open in the
// system's handler instead. Bubbling on window: the page's own handlers decide first.
(function () {
  const internals = window.{{internals}};
  const PROTOCOLS = ['http:', 'https:', 'mailto:', 'tel:'];

  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event
      .composedPath()
      .find((entry) => entry instanceof Node && entry.nodeName.toUpperCase() === 'A');
    if (!link || !link.href) return;
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    // An SVG link's href is no text, and throws here: the click then goes on as usual.
    const url = new URL(link.href);
    if (!PROTOCOLS.includes(url.protocol)) return;
    event.preventDefault();
    internals.invoke('plugin:opener|open_url', { url });
  });
})();
