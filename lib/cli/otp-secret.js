'use strict';
// One-time code secrets as the client meets them in imports: an otpauth://
// URI or a bare base32 secret (spaces allowed, as sites print them).
const base32 = /^[A-Z2-7]+=*$/;

const bare = (text) => text.replace(/\s+/g, '').toUpperCase();

// The base32 secret of a URI or of a bare secret; null when it holds none.
function secretOf(text) {
  if (/^otpauth:/i.test(text)) {
    let url;
    try {
      url = new URL(text);
    } catch {
      return null;
    }
    const secret = url.searchParams.get('secret');
    return url.host.toLowerCase() === 'totp' && secret && base32.test(bare(secret)) ? bare(secret).replace(/=+$/, '') : null;
  }
  return base32.test(bare(text)) ? bare(text).replace(/=+$/, '') : null;
}

const otpAccepted = (text) => secretOf(text) !== null;

// Whether two values hold the same secret, the one bare and the other the URI the vault made of it.
const sameSecret = (a, b) => a === b || (a !== '' && b !== '' && secretOf(a) === secretOf(b));

module.exports = { otpAccepted, sameSecret };
