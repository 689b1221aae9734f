'use strict';
// A reader that stops early (`vault list db | head -1`) closes the pipe of
// standard output: the next write fails with EPIPE. As for ls or cat, that
// ends nothing loudly: what is left to write is dropped, and the client
// exits with 141, the status a shell gives a tool that SIGPIPE ended.
// Standard error may close too (EPIPE, or EIO once the terminal is gone).
const { exitCodes } = require('./exit-codes');

const quietCodes = { stdout: ['EPIPE'], stderr: ['EPIPE', 'EIO'] };

// Returns a function that gives the exit code of a closed standard output, else null.
function endsQuietly(stdout, stderr) {
  let closed = false;
  stdout.on('error', (error) => {
    if (!quietCodes.stdout.includes(error.code)) throw error;
    closed = true;
  });
  stderr.on('error', (error) => {
    if (!quietCodes.stderr.includes(error.code)) throw error;
  });
  return () => (closed ? exitCodes.closedOutput : null);
}

module.exports = { endsQuietly };
