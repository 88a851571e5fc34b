// Events reach page listeners through the callback registry: the native side calls emit with
// the [listener id, callback id] pairs of this page's listeners for the event.
(function () {
  const internals = window.{{internals}};
  function emit(event, payload, listeners) {
    for (const [id, handler] of listeners) internals.runCallback(handler, { event, id, payload });
  }
  const events = {};
  Object.defineProperty(events, 'emit', { value: emit, enumerable: true });
  Object.defineProperty(window, '{{event_internals}}', { value: events });
})();
