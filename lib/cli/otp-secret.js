'use strict';
// One-time code secrets as imports bring them: an otpauth://totp/ URI or a
// bare base32 secret (spaces, lower case and padding allowed, as sites print
// them), read by the same library and rules as the vault's, so that a row
// the vault would refuse is known before the one save of an import.
const OTPAuth = require('otpauth');

const hashes = new Set(['SHA1', 'SHA256', 'SHA512']);

// The secret's bytes in base32, or null when the vault would not take the text.
function secretOf(text) {
  try {
    if (/^otpauth:/i.test(text)) {
      const otp = OTPAuth.URI.parse(text);
      const usable = otp instanceof OTPAuth.TOTP && hashes.has(otp.algorithm) && otp.digits >= 6 && otp.digits <= 8;
      return usable && otp.secret.bytes.length > 0 ? otp.secret.base32 : null;
    }
    const secret = OTPAuth.Secret.fromBase32(text.replace(/\s+/g, '').toUpperCase());
    return secret.bytes.length > 0 ? secret.base32 : null;
  } catch {
    return null;
  }
}

const otpAccepted = (text) => secretOf(text) !== null;

// Whether two values hold the same secret: a bare one and the URI the vault made of it do.
const sameSecret = (a, b) => a === b || (a !== '' && b !== '' && secretOf(a) !== null && secretOf(a) === secretOf(b));

module.exports = { otpAccepted, sameSecret };
