(function () {
  const internals = window.{{internals}};
  const events = window.{{event_internals}};
  function unregisterListener(event, eventId) {
    internals.unregisterCallback(eventId);
    return internals.invoke('plugin:event|unlisten', { event, eventId });
  }
  Object.defineProperty(events, 'unregisterListener', {
    value: unregisterListener,
    enumerable: true,
  });
  Object.freeze(events);
})();
