'use strict';
// The module's exports object itself: the 14 functions of the native module.
module.exports = require('./native').load('bridge');
