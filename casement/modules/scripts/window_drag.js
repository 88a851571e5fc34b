// Drag regions: a mousedown on one starts a window drag, a double click toggles maximisation.
(function () {
  const internals = window.{{internals}};
  const ATTRIBUTE = '{{drag_attribute}}';
  const CLICKABLE_TAGS = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY']);
  const CLICKABLE_ROLES = new Set([
    'button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option',
  ]);

  function isClickable(element) {
    if (CLICKABLE_TAGS.has(element.tagName)) return true;
    const editable = element.getAttribute('contenteditable');
    if (editable !== null && editable !== 'false') return true;
    const tabindex = element.getAttribute('tabindex');
    if (tabindex !== null && tabindex !== '-1') return true;
    return CLICKABLE_ROLES.has(element.getAttribute('role'));
  }

  function isDragRegion(path) {
    for (let i = 0; i < path.length; i++) {
      const element = path[i];
      if (!(element instanceof Element)) continue;
      const value = element.getAttribute(ATTRIBUTE);
      if (value === null) {
        if (isClickable(element)) return false;
        continue;
      }
      if (value === 'false') return false;
      if (value === 'deep') return true;
      if (value === '' || value === 'true') return i === 0;
    }
    return false;
  }

  window.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
    if (!isDragRegion(event.composedPath())) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    const command = event.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging';
    internals.invoke('plugin:window|' + command);
  });
})();
