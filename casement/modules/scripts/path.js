window.{{internals}}.plugins.path = { sep: '/', delimiter: ':' };
