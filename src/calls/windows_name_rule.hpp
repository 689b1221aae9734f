#pragma once
// Names that Windows would quietly read as another file than their bytes say.
// Its path functions drop dots and spaces at the end of a component, open a
// device for CON, NUL, COM1 and the like (with any extension), read ":" as a
// stream or drive and "<>\"|?*" as wildcards. The rule is plain byte work, so
// it is tested on every platform; only the Windows storage location applies it
// (elsewhere such names are files of their own, and existing files bear them).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vault_calls {

// Why name would not denote a file of its own on Windows; empty when it would.
// The name follows the storage base directly, so the part before its first
// separator ends the product directory's component ("zuvuroridur" + part):
// it can end in a dot, never be a device name.
//
// Refused: control characters (bytes below 0x20, and 0x7F, which also keeps
// the temporary files of saves out of every name's reach), any of <>:"|?*, a
// component that ends in "." or " " (but for "." and "..", which name the
// same directories on every platform), and a component that is a device name
// (CON, PRN, AUX, NUL, COM0-9, LPT0-9, COM or LPT with a superscript 1-3 in
// the ANSI or UTF-8 code page, CONIN$, CONOUT$), case ignored, with or
// without an extension or spaces before it. Multi-byte characters of an East
// Asian code page whose second byte reads as one of these in ASCII are
// refused too: a byte rule errs on the side of refusing.
std::string_view windows_name_fault(std::string_view name);

// A narrow code page as Windows' narrow file functions use it: read turns
// bytes into UTF-16 as they do (bytes that are no character of the page
// become its default character); write turns UTF-16 back into bytes, nullopt
// where a character has no bytes of its own in the page (where the default
// character or a "best fit" would stand for it).
struct NarrowCodePage {
  std::function<std::u16string(std::string_view)> read;
  std::function<std::optional<std::string>(std::u16string_view)> write;
};

// Why name would not come back from its reading in the code page; empty when
// it would. A name whose bytes read as characters that write back as other
// bytes could share its file with another name (under a double-byte code
// page "/\xC3\x81" and "/\xC3\x83" read alike, and a lead byte can swallow
// the separator after it), so it is refused. ASCII always comes back.
std::string_view code_page_fault(std::string_view name, const NarrowCodePage& page);

}  // namespace vault_calls
