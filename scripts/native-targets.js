'use strict';
// The native modules that the package ships, and the cmake-js that builds them.
const packageJson = require('../package.json');

module.exports = {
  targets: ['bridge', 'bridge_async'],
  cmakeJsVersion: packageJson.devDependencies['cmake-js'],
};
