'use strict';
// Database names as typed (`personal`) and as the module takes them
// (`/personal`, a name inside the storage directory).
function databaseName(typed) {
  return /^[/\\]/.test(typed) ? typed : `/${typed}`;
}

module.exports = { databaseName };
