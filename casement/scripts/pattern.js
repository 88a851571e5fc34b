(function () {
  function deepFreeze(object) {
    for (const value of Object.values(object)) {
      if (value !== null && typeof value === 'object') deepFreeze(value);
    }
    return Object.freeze(object);
  }
  Object.defineProperty(window.{{internals}}, '{{pattern_member}}', {
    value: deepFreeze({ pattern: 'brownfield' }),
    enumerable: true,
  });
})();
