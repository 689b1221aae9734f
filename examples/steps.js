'use strict';
// Numbered, narrated steps for the demos, and the check that stops one.
class StepFailed extends Error {}

function steps() {
  let number = 0;
  return {
    step(title, ...narration) {
      number += 1;
      console.log(`\n${number}. ${title}`);
      for (const line of narration) console.log(`   ${line}`);
    },
    check(condition, message) {
      if (!condition) throw new StepFailed(message);
    },
    // Where a failure stopped the demo, in words.
    failed(failure) {
      return `step ${number}: ${failure instanceof StepFailed ? failure.message : failure.stack}`;
    },
  };
}

module.exports = { steps };
