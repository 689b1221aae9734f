'use strict';
// The native modules that the package ships, and the cmake-js that builds them.
const packageJson = require('../package.json');

module.exports = {
  targets: ['bridge', 'bridge_async', 'bridge_vault'],
  cmakeJsVersion: packageJson.devDependencies['cmake-js'],
};
