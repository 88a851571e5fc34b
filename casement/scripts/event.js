// Events reach page listeners through the callback registry: the native side calls emit with
// the identifiers of the listeners registered for the event.
(function () {
  const internals = window.{{internals}};
  function emit(event, payload, listeners) {
    for (const id of listeners) internals.runCallback(id, { event, id, payload });
  }
  const events = {};
  Object.defineProperty(events, 'emit', { value: emit, enumerable: true });
  Object.defineProperty(window, '{{event_internals}}', { value: events });
})();
