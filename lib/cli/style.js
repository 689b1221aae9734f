'use strict';
// Colour only on a terminal, and never when NO_COLOR is set (no-color.org).
const util = require('node:util');

function colourEnabled(stream, env) {
  return Boolean(stream.isTTY) && env.TERM !== 'dumb' && !env.NO_COLOR;
}

function styler(stream, env) {
  const enabled = colourEnabled(stream, env);
  return (format, text) => (enabled ? util.styleText(format, text) : text);
}

module.exports = { colourEnabled, styler };
