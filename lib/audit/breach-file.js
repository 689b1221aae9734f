'use strict';
// Offline lookups in a Pwned Passwords download: one line per breached
// password, `SHA1-HEX:COUNT` (the SHA-1 of the password's UTF-8 bytes, 40
// upper-case hex digits, then how often it was seen), sorted by the hash,
// lines ending in CRLF or LF. The file is tens of gigabytes, so it is never
// loaded: each hash is found by a binary search over byte offsets, reading
// one short stretch of the file per step. Nothing goes to a network.
//
// A line the search reads that is not in that layout fails with the code
// breach_file_invalid; lines that the search finds out of order fail with
// breach_file_unsorted. The file is not read whole to prove it sorted: only
// the lines a search meets are checked against each other.
const fs = require('node:fs');
const crypto = require('node:crypto');

const hashLength = 40;
// The longest line of the layout: the hash, ':', a count of up to 20 digits, CRLF.
const longestLine = hashLength + 1 + 20 + 2;
// What one step reads: the end of the line the offset falls in, and a whole line after it.
const stretch = 2 * longestLine;
// The first steps of a search, whose lines are kept: at most 2^12 of them.
const sharedSteps = 12;
const lineForm = /^[0-9A-F]{40}:[0-9]{1,20}\r?$/;

function failure(code, message) {
  return Object.assign(new Error(message), { code });
}

// The upper-case hex SHA-1 of password's UTF-8 bytes, as the file keys its lines.
function breachHash(password) {
  return crypto.createHash('sha1').update(password, 'utf8').digest('hex').toUpperCase();
}

class BreachFile {
  #fd;
  #size;
  #path;
  #buffer = Buffer.alloc(stretch);
  // The lines at the offsets of the first steps, which every search takes
  // alike until it parts from the others: by offset.
  #known = new Map();

  constructor(path) {
    this.#path = path;
    this.#fd = fs.openSync(path, 'r');
    this.#size = fs.fstatSync(this.#fd).size;
  }

  close() {
    fs.closeSync(this.#fd);
  }

  // The first line that starts at or after offset: { start, end, hash, count },
  // end the start of the next line; null when none starts before the file ends.
  #lineFrom(offset, step) {
    const shared = step < sharedSteps;
    if (shared && this.#known.has(offset)) return this.#known.get(offset);
    const line = this.#readLineFrom(offset);
    if (shared) this.#known.set(offset, line);
    return line;
  }

  #readLineFrom(offset) {
    // From one byte before, so that a line starting exactly at offset is seen to start there.
    const from = offset === 0 ? 0 : offset - 1;
    const read = fs.readSync(this.#fd, this.#buffer, 0, stretch, from);
    let start = 0;
    if (offset !== 0) {
      start = this.#buffer.indexOf(0x0a, 0);
      if (start < 0 || start >= read) {
        if (from + read >= this.#size && read < stretch) return null;
        throw this.#invalid(from);
      }
      start += 1;
    }
    if (from + start >= this.#size) return null;
    let end = this.#buffer.indexOf(0x0a, start);
    // The last line may lack its line break.
    const last = end < 0 || end >= read;
    if (last && from + read < this.#size) throw this.#invalid(from + start);
    if (last) end = read;
    const text = this.#buffer.toString('latin1', start, end);
    if (!lineForm.test(text)) throw this.#invalid(from + start);
    const colon = hashLength;
    return {
      start: from + start,
      end: from + end + (last ? 0 : 1),
      hash: text.slice(0, colon),
      count: Number(text.slice(colon + 1).replace('\r', '')),
    };
  }

  #invalid(offset) {
    return failure('breach_file_invalid',
      `${this.#path} is not a Pwned Passwords file: the line at byte ${offset} is not HASH:COUNT`);
  }

  #unsorted(offset) {
    return failure('breach_file_unsorted', `${this.#path} is not sorted by hash (near byte ${offset})`);
  }

  // How often the breach list saw the password of hash (upper-case hex SHA-1); 0 when absent.
  count(hash) {
    // Every line that starts in [low, high) may be the one; the hashes of the
    // lines just before low and at high bound what those lines may hold.
    let low = 0;
    let high = this.#size;
    let below = '';
    let above = 'G';
    for (let step = 0; low < high; step += 1) {
      const middle = low + Math.floor((high - low) / 2);
      const line = this.#lineFrom(middle, step);
      if (line === null || line.start >= high) {
        high = middle;
        continue;
      }
      if (line.hash <= below || line.hash >= above) throw this.#unsorted(line.start);
      if (line.hash === hash) return line.count;
      if (line.hash < hash) {
        low = line.end;
        below = line.hash;
      } else {
        high = line.start;
        above = line.hash;
      }
    }
    return 0;
  }
}

// The count of each of hashes in the file at path, in their order.
function breachCounts(path, hashes) {
  const file = new BreachFile(path);
  try {
    return hashes.map((hash) => file.count(hash));
  } finally {
    file.close();
  }
}

module.exports = { breachHash, breachCounts, BreachFile };
